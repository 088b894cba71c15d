"""The references that subscriptions keep on listeners belong to the object
subscribed to: they go once no Python object reaches it any more (none of its
own, however obtained, and for a provider or table manager none of its
session's), and an object later made at a released one's address starts with
none."""
import gc
import sys
import threading
import weakref

import pytest
import roviveve as r

import standin
from standin import ChartListener, PropertiesListener, StatusListener
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")


class Responses(r.AK4VResponseListener):
    def on_request_completed(self, request_id, response):
        pass

    def on_request_failed(self, request_id, error):
        pass

    def on_tables_updates(self, response):
        pass


class Commissions(r.AK4VCommissionProviderListener):
    def on_change_commission_provider_status(self, status):
        pass

    def on_need_update_commissions(self):
        pass


class Rollovers(r.AK4VRolloverProviderListener):
    def __init__(self, calls=None):
        super().__init__()
        self.calls = calls

    def on_status_changed(self, status):
        if self.calls is not None:
            self.calls.append(status)


def the_session(session):
    return session


OWNERS = [
    pytest.param(the_session, "session_status", StatusListener, id="session_status"),
    pytest.param(the_session, "response", Responses, id="response"),
    pytest.param(the_session, "system_properties_change", PropertiesListener, id="system_properties"),
    pytest.param(the_session, "chart_session_status", ChartListener, id="chart_session_status"),
    pytest.param(lambda session: session.commissions_provider, "", Commissions, id="commissions_provider"),
    pytest.param(lambda session: session.rollover_provider, "", Rollovers, id="rollover_provider"),
]


def members(owner, kind):
    suffix = "_" + kind if kind else ""
    return getattr(owner, "subscribe" + suffix), getattr(owner, "unsubscribe" + suffix)


@pytest.mark.parametrize("owner_of, kind, listener_class", OWNERS)
def test_a_released_owner_gives_back_the_references_of_its_subscriptions(owner_of, kind, listener_class):
    session, sid = standin.new_session()
    owner = owner_of(session)
    subscribe, unsubscribe = members(owner, kind)
    listener, anonymous = listener_class(), listener_class()
    base = sys.getrefcount(listener)
    gone = weakref.ref(anonymous)
    subscribe(listener)
    subscribe(listener)
    subscribe(anonymous)
    del anonymous
    assert sys.getrefcount(listener) == base + 2 and gone() is not None
    del owner, subscribe, unsubscribe
    gc.collect()
    if owner_of is not the_session:
        # A provider read from the session is an object of the session: what was
        # subscribed through a passing Python object of it stays while the
        # session's Python object lives, and unsubscribing through another
        # object of it ends one subscription.
        assert sys.getrefcount(listener) == base + 2 and gone() is not None
        members(owner_of(session), kind)[1](listener)
        assert sys.getrefcount(listener) == base + 1
    del session
    gc.collect()
    assert sys.getrefcount(listener) == base, "the references went with their owner"
    assert gone() is None, "a listener nobody else holds went with its owner"


def test_a_listener_subscribed_through_a_passing_provider_object_is_notified():
    session, sid = standin.new_session()
    calls = []
    session.rollover_provider.subscribe(Rollovers(calls))
    gc.collect()
    session.rollover_provider.refresh_rollover_profiles()
    standin.wait_idle(sid)
    assert calls, "the listener lives as long as its session"


def test_a_notification_that_arrives_after_its_owner_went_is_dropped():
    session, sid = standin.new_session()
    calls = []
    session.rollover_provider.subscribe(Rollovers(calls))
    standin.hold(sid, True)  # the refresh's statuses wait on the dispatcher
    session.rollover_provider.refresh_rollover_profiles()
    del session  # its last Python object: the session is released, still held
    gc.collect()
    standin.wait_idle(0)
    assert calls == []


def test_a_session_made_at_a_released_sessions_address_starts_with_no_references():
    listener = StatusListener()
    base = sys.getrefcount(listener)
    session, sid = standin.new_session()
    address = standin.session_object(sid)
    assert address is not None
    session.subscribe_session_status(listener)
    del session
    gc.collect()
    assert sys.getrefcount(listener) == base
    kept = []
    for _ in range(50):
        fresh, fresh_id = standin.new_session()
        if standin.session_object(fresh_id) == address:
            break
        kept.append(fresh)
    else:
        pytest.skip("no session was made at the released address (freed memory is held back, "
                    "as under AddressSanitizer)")
    fresh.unsubscribe_session_status(listener)
    assert sys.getrefcount(listener) == base, "an unsubscribe it never matched drops nothing"
    fresh.subscribe_session_status(listener)
    assert sys.getrefcount(listener) == base + 1
    fresh.unsubscribe_session_status(listener)
    fresh.unsubscribe_session_status(listener)
    assert sys.getrefcount(listener) == base


# --- any Python object of the owner keeps what was subscribed through another ---

@pytest.mark.parametrize("through_passing_object", [False, True], ids=["held_object", "passing_object"])
def test_a_rollover_listener_lives_while_a_provider_object_is_held_after_the_session_went(through_passing_object):
    session, sid = standin.new_session()
    calls = []
    listener = Rollovers(calls)
    gone = weakref.ref(listener)
    if through_passing_object:
        session.rollover_provider.subscribe(listener)
        provider = session.rollover_provider
    else:
        provider = session.rollover_provider
        provider.subscribe(listener)
    del listener, session
    gc.collect()
    assert gone() is not None, "the provider object still reaches the subscription"
    provider.refresh_rollover_profiles()
    standin.wait_idle(0)
    assert calls, "the listener still hears its provider"
    del provider
    gc.collect()
    assert gone() is None, "no Python object reaches the provider any more"


def test_an_updates_process_listener_subscribed_through_a_notifications_manager_lives_with_the_manager():
    """The manager handed to on_status_changed is freed after the notification;
    the session and another object of the manager are held: the listener
    subscribed through the freed one keeps hearing."""
    from trading import C, Desk
    desk = Desk()
    heard, loaded, argument_freed = threading.Event(), threading.Event(), threading.Event()
    processes = []

    class Process(r.AK4VUpdatesProcessStatusListener):
        def on_updates_process_status_changed(self, status):
            heard.set()

    class Managers(r.AK4VTableManagerListener):
        def on_status_changed(self, status, manager):
            if status == r.K4VTableManagerStatus.TABLES_LOADED:
                process = Process()
                processes.append(weakref.ref(process))
                manager.subscribe_updates_process_status(process)
                weakref.finalize(manager, argument_freed.set)
                loaded.set()

    managers = Managers()
    desk.session.use_table_manager(r.K4VTableManagerMode.YES, managers)
    try:
        assert loaded.wait(standin.TIMEOUT_S)
        manager = desk.session.table_manager
        assert argument_freed.wait(standin.TIMEOUT_S)
        gc.collect()
        assert processes[0]() is not None, "the listener went with the notification's manager object"
        kind, _, _ = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, amount=10000))
        assert kind == "completed"
        assert heard.wait(standin.TIMEOUT_S), "the listener still hears the manager"
        del manager
    finally:
        desk.close()
    gc.collect()
    assert processes[0]() is None, "no Python object reaches the manager or its session any more"


# --- a listener that holds its session -----------------------------------------

class SessionKeeper(r.AK4VSessionStatus):
    def __init__(self, session, hold):
        super().__init__()
        self.session = hold(session)

    def on_session_status_changed(self, status):
        pass

    def on_login_failed(self, error):
        pass


@pytest.mark.parametrize("hold, unsubscribe, kept", [
    pytest.param(the_session, False, True, id="held"),
    pytest.param(the_session, True, False, id="held_unsubscribed"),
    pytest.param(weakref.ref, False, False, id="weak"),
])
def test_a_listener_holding_its_session_keeps_it_until_unsubscribed(hold, unsubscribe, kept):
    """The subscription's reference is one the collector does not see: a listener
    that holds its session keeps both after the program dropped them."""
    session, sid = standin.new_session()
    listener = SessionKeeper(session, hold)
    session.subscribe_session_status(listener)
    if unsubscribe:
        session.unsubscribe_session_status(listener)
    session_gone, listener_gone = weakref.ref(session), weakref.ref(listener)
    del session, listener
    gc.collect()
    assert (session_gone() is not None, listener_gone() is not None) == (kept, kept)
    assert (standin.session_object(sid) is not None) == kept
    if kept:
        listener = listener_gone()
        listener.session.unsubscribe_session_status(listener)
        del listener
        gc.collect()
        assert (session_gone(), listener_gone(), standin.session_object(sid)) == (None, None, None)


# --- Python code run inside the book's bookkeeping ---------------------------------

# The manager handed to the first on_status_changed ends up alone in a garbage
# cycle, the only Python object of its manager, once the session's object is
# gone; the collection that frees it is due while the second notification's
# manager object is being counted (the generation-0 threshold set just before).
_COLLECTED_WHILE_COUNTED = (
    "import gc, sys, threading, roviveve as r, standin\n"
    "threshold = int(sys.argv[1])\n"
    "first, session_gone, second = threading.Event(), threading.Event(), threading.Event()\n"
    "class Managers(r.AK4VTableManagerListener):\n"
    "    def on_status_changed(self, status, manager):\n"
    "        if status == r.K4VTableManagerStatus.TABLES_LOADING:\n"
    "            first.set()\n"
    "            assert session_gone.wait(10)\n"
    "            gc.collect()\n"
    "            gc.set_threshold(threshold)\n"
    "            cycle = [manager]\n"
    "            cycle.append(cycle)\n"
    "        else:\n"
    "            second.set()\n"
    "listener = Managers()\n"
    "session, sid = standin.new_session()\n"
    "session.use_table_manager(r.K4VTableManagerMode.YES, listener)\n"
    "assert session.login(*standin.demo_login())\n"
    "assert first.wait(10)\n"
    "standin.wait_idle(sid)\n"
    "del session\n"
    "session_gone.set()\n"
    "assert second.wait(10), 'the second status never came'\n"
    "gc.set_threshold(700)\n"
    "gc.collect()\n"
    "print('done')\n"
)


@pytest.mark.parametrize("threshold", range(1, 9))
def test_a_collection_while_an_owner_object_is_counted_frees_its_other_objects_safely(threshold):
    """Each threshold puts the collection at another allocation of the second
    notification's way in; one of them is the weak reference the book makes."""
    done = standin.run_child(_COLLECTED_WHILE_COUNTED, str(threshold))
    assert (done.returncode, done.stdout, done.stderr) == (0, "done\n", "")

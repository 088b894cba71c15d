"""Subscribing and unsubscribing the session-side listeners, and what a listener
that fails does to the session."""
import gc
import pydoc
import re
import sys
import threading
import weakref

import pytest
import roviveve

import standin
from standin import ChartListener, PropertiesListener, StatusListener, subscribed
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

S = roviveve.AK4VSessionStatus.K4VSessionStatus
C = roviveve.AK4VChartSessionStatus.K4VChartSessionStatus


def test_no_callback_after_unsubscribe_returns():
    session, sid = standin.new_session()
    listener = StatusListener()
    session.subscribe_session_status(listener)
    standin.hold(sid, True)  # events queue up behind the hold
    standin.fire_status(sid, S.CONNECTING)
    standin.fire_login_failed(sid, "late")
    session.unsubscribe_session_status(listener)
    standin.hold(sid, False)
    standin.wait_idle(sid)
    assert listener.events == []


def test_unsubscribe_waits_for_a_callback_in_flight():
    session, sid = standin.new_session()
    entered, go, unsubscribed = threading.Event(), threading.Event(), threading.Event()
    seen_unsubscribed_in_callback = []

    class Slow(StatusListener):
        def on_session_status_changed(self, status):
            entered.set()
            go.wait(standin.TIMEOUT_S)
            seen_unsubscribed_in_callback.append(unsubscribed.is_set())
            super().on_session_status_changed(status)

    listener = Slow()
    session.subscribe_session_status(listener)
    standin.fire_status(sid, S.CONNECTING)
    standin.fire_status(sid, S.CONNECTED)
    assert entered.wait(standin.TIMEOUT_S)

    def unsubscribe():
        session.unsubscribe_session_status(listener)
        unsubscribed.set()

    worker = threading.Thread(target=unsubscribe)
    worker.start()
    assert not unsubscribed.wait(0.2), "unsubscribe returned while the callback ran"
    go.set()
    worker.join(standin.TIMEOUT_S)
    assert unsubscribed.is_set()
    count = len(listener.events)
    standin.wait_idle(sid)
    assert seen_unsubscribed_in_callback == [False], "unsubscribe returned while the callback ran"
    assert listener.statuses() == [S.CONNECTING] and len(listener.events) == count


def test_a_listener_destroyed_while_the_library_still_holds_its_helper():
    session, sid = standin.new_session()
    entered, go = threading.Event(), threading.Event()
    late_calls = []

    class First(StatusListener):
        def on_session_status_changed(self, status):
            entered.set()
            go.wait(standin.TIMEOUT_S)

    class Late(roviveve.AK4VSessionStatus):
        def on_session_status_changed(self, status):
            late_calls.append(status)

        def on_login_failed(self, error):
            late_calls.append(error)

    first, late = First(), Late()
    session.subscribe_session_status(first)
    session.subscribe_session_status(late)
    standin.fire_status(sid, S.CONNECTING)  # the server holds both listeners for this event
    assert entered.wait(standin.TIMEOUT_S)
    session.unsubscribe_session_status(late)
    gone = weakref.ref(late)
    del late
    gc.collect()
    assert gone() is None
    go.set()
    standin.wait_idle(sid)
    assert late_calls == []
    session.unsubscribe_session_status(first)


def test_subscribing_twice_takes_two_references_and_one_unsubscribe_mutes_the_listener():
    session, sid = standin.new_session()
    listener = StatusListener()
    base = sys.getrefcount(listener)
    session.subscribe_session_status(listener)
    session.subscribe_session_status(listener)
    assert sys.getrefcount(listener) == base + 2
    standin.fire_status(sid, S.CONNECTING)
    standin.wait_idle(sid)
    assert listener.statuses() == [S.CONNECTING], "one call per event however often subscribed"

    session.unsubscribe_session_status(listener)
    assert sys.getrefcount(listener) == base + 1
    standin.fire_status(sid, S.CONNECTED)
    standin.wait_idle(sid)
    assert listener.statuses() == [S.CONNECTING], "the gate is closed by any unsubscribe"

    session.subscribe_session_status(listener)  # opens the gate again
    standin.fire_status(sid, S.DISCONNECTED)
    standin.wait_idle(sid)
    assert listener.statuses() == [S.CONNECTING, S.DISCONNECTED]

    session.unsubscribe_session_status(listener)
    session.unsubscribe_session_status(listener)
    assert sys.getrefcount(listener) == base


def test_one_unsubscribe_mutes_the_listener_on_every_session():
    first, first_id = standin.new_session()
    second, second_id = standin.new_session()
    listener = StatusListener()
    first.subscribe_session_status(listener)
    second.subscribe_session_status(listener)
    first.unsubscribe_session_status(listener)
    standin.fire_status(second_id, S.CONNECTING)
    standin.wait_idle(second_id)
    assert listener.events == []

    first.subscribe_session_status(listener)
    standin.fire_status(second_id, S.CONNECTED)
    standin.wait_idle(second_id)
    assert listener.statuses() == [S.CONNECTED]
    first.unsubscribe_session_status(listener)
    second.unsubscribe_session_status(listener)


def test_unsubscribe_without_subscribe_keeps_the_callers_reference():
    session, sid = standin.new_session()
    listener = StatusListener()
    base = sys.getrefcount(listener)
    session.unsubscribe_session_status(listener)
    assert sys.getrefcount(listener) == base


@pytest.mark.parametrize("kind", ["session_status", "chart_session_status", "system_properties_change", "response"])
@pytest.mark.parametrize("action", ["subscribe", "unsubscribe"])
def test_none_as_listener_is_refused_before_the_library_hears_of_it(kind, action):
    session, sid = standin.new_session()
    standin.log_clear()
    with pytest.raises(TypeError):
        getattr(session, "%s_%s" % (action, kind))(None)
    assert standin.log() == []


def test_a_listener_without_the_base_initialiser_is_refused():
    class Uninitialised(roviveve.AK4VSessionStatus):
        def __init__(self):
            pass

    session, sid = standin.new_session()
    with pytest.raises(TypeError, match="did not match C\\+\\+ signature"):
        session.subscribe_session_status(Uninitialised())


def test_a_listener_may_unsubscribe_itself_from_its_own_callback():
    session, sid = standin.new_session()

    class Once(StatusListener):
        def on_session_status_changed(self, status):
            super().on_session_status_changed(status)
            session.unsubscribe_session_status(self)

    listener = Once()
    session.subscribe_session_status(listener)
    standin.fire_status(sid, S.CONNECTING)
    standin.fire_status(sid, S.CONNECTED)
    standin.wait_idle(sid)
    assert listener.statuses() == [S.CONNECTING]


def refresh_offers(session):
    return session.request_factory.create_refresh_table_request(roviveve.K4VTableType.OFFERS)


def _diagnostic(function, missing=None, error=None):
    """The pattern of the diagnostic a failing callback prints."""
    if missing:
        error = re.escape("Exception: Pure virtual method called: '%s'" % missing)
    # The file is named as in the source tree, whatever tree the module was built in.
    return re.compile(r"Exception (?s:.*?)%s\s* in function '%s' in file 'source/\S+\.(?:cpp|h)' line \d+"
                      % (error, function))


FAMILIES = [
    # listener base, subscription, what the stand-in fires, callback, missing-override name, function
    (roviveve.AK4VSessionStatus, "session_status",
     lambda session, sid: standin.fire_status(sid, S.CONNECTING),
     "on_session_status_changed", "AK4VSessionStatus::on_session_status_changed",
     "onSessionStatusChanged"),
    (roviveve.AK4VSessionStatus, "session_status",
     lambda session, sid: standin.fire_login_failed(sid, "no"),
     "on_login_failed", "AK4VSessionStatus::on_login_failed", "onLoginFailed"),
    (roviveve.AK4VChartSessionStatus, "chart_session_status",
     lambda session, sid: standin.fire_chart_status(sid, C.CONNECTING),
     "on_chart_session_status_changed", "AK4VChartSessionStatus::on_chart_session_status_changed",
     "onChartSessionStatusChanged"),
    (roviveve.AK4VChartSessionStatus, "chart_session_status",
     lambda session, sid: standin.fire_chart_login_failed(sid, "no"),
     "on_chart_session_login_failed", "AK4VChartSessionStatus::on_chart_session_login_failed",
     "onChartSessionLoginFailed"),
    (roviveve.AK4VSystemPropertiesListener, "system_properties_change",
     lambda session, sid: standin.fire_property_change(sid, "A", "B"),
     "on_change_property", "AK4VSystemPropertiesListener::on_change_property", "onChangeProperty"),
    (roviveve.AK4VResponseListener, "response",
     lambda session, sid: session.send_request(refresh_offers(session)),  # refused: not connected
     "on_request_failed", "AK4VResponseListener::on_request_failed", "onRequestFailed"),
]


@pytest.mark.parametrize("base, kind, fire, method, missing, function", FAMILIES,
                         ids=[family[3] for family in FAMILIES])
def test_missing_override_is_printed_and_the_session_goes_on(capfd, base, kind, fire, method, missing,
                                                             function):
    session, sid = standin.new_session()
    listener = type("Empty", (base,), {})()
    with subscribed(session, listener, kind):
        fire(session, sid)
        fire(session, sid)
        standin.wait_idle(sid)
    err = capfd.readouterr().err
    assert len(_diagnostic(function, missing=missing).findall(err)) == 2, err


@pytest.mark.parametrize("base, kind, fire, method, missing, function", FAMILIES,
                         ids=[family[3] for family in FAMILIES])
def test_raising_override_is_printed_and_later_callbacks_run(capfd, base, kind, fire, method, missing,
                                                             function):
    calls = []

    def callback(self, *args):
        calls.append(args)
        if len(calls) == 1:
            raise ZeroDivisionError("first call fails")

    session, sid = standin.new_session()
    listener = type("Raising", (base,), {method: callback})()
    with subscribed(session, listener, kind):
        fire(session, sid)
        fire(session, sid)
        standin.wait_idle(sid)
    err = capfd.readouterr().err
    assert len(calls) == 2
    assert _diagnostic(function, error="ZeroDivisionError: first call fails").search(err), err
    assert "Traceback" in err and "in callback" in err
    assert err.count("in function '%s'" % function) == 1


class LoggedIn:
    """A logged-in session that the test drops at its end (pytest keeps fixture
    values until after the teardowns, the ledger check included)."""

    def __init__(self):
        self.session, self.sid = standin.new_session()
        assert self.session.login(*standin.demo_login())
        standin.wait_idle(self.sid)

    def close(self):
        self.session.logout()
        standin.wait_idle(self.sid)
        self.session = None


@pytest.fixture
def logged_in():
    holder = LoggedIn()
    yield holder
    holder.close()


def test_a_response_listener_with_only_on_request_completed_goes_on_after_a_failure(capfd, logged_in):
    session, sid = logged_in.session, logged_in.sid
    completed = []

    class Completions(roviveve.AK4VResponseListener):
        def on_request_completed(self, request_id, response):
            completed.append(response.type)

    with subscribed(session, Completions(), "response"):
        session.send_request(session.request_factory.create_refresh_table_request_by_account(
            roviveve.K4VTableType.ORDERS, "nobody"))
        standin.wait_idle(sid)
        standin.fire_response(sid, roviveve.K4VResponseType.COMMAND_RESPONSE)
        standin.wait_idle(sid)
    err = capfd.readouterr().err
    assert len(_diagnostic("onRequestFailed", missing="AK4VResponseListener::on_request_failed").findall(err)) == 1
    assert completed == [roviveve.K4VResponseType.COMMAND_RESPONSE]


@pytest.mark.parametrize("keep", [False, True])
def test_a_completed_response_lives_as_long_as_python_keeps_it(logged_in, keep):
    session, sid = logged_in.session, logged_in.sid
    kept = []

    class Completions(roviveve.AK4VResponseListener):
        def on_request_completed(self, request_id, response):
            if keep:
                kept.append(response)

    before = standin.live("answer_response")
    with subscribed(session, Completions(), "response"):
        standin.fire_response(sid, roviveve.K4VResponseType.COMMAND_RESPONSE)
        standin.wait_idle(sid)
    assert standin.live("answer_response") == before + len(kept)
    if keep:
        assert (kept[0].type, kept[0].request_id) == (roviveve.K4VResponseType.COMMAND_RESPONSE, "")
        kept.clear()
        assert standin.live("answer_response") == before


def test_calling_a_missing_method_from_python_raises():
    listener = type("Empty", (roviveve.AK4VSessionStatus,), {})()
    with pytest.raises(RuntimeError, match="Pure virtual function called"):
        listener.on_session_status_changed(S.CONNECTED)


def test_status_enums_live_in_their_listener_classes():
    assert roviveve.AK4VSessionStatus.CONNECTED is S.CONNECTED
    assert int(roviveve.AK4VSessionStatus.CONNECTED) == 3
    assert int(C.CONNECTED) == 3
    assert not hasattr(roviveve.AK4VChartSessionStatus, "CONNECTED")
    assert [int(v) for v in sorted(S.values)] == list(range(10))
    assert sorted(int(v) for v in C.values) == [0, 1, 3, 4, 5, 6]


# Every method a listener class lets Python override, with the text it is
# documented with.
RESERVED = "Reserved for future use."
OVERRIDABLE = [
    ("AK4VSessionStatus", "on_session_status_changed", "Processes notifications about the session status change."),
    ("AK4VSessionStatus", "on_login_failed", "Processes notifications about the login failure."),
    ("AK4VChartSessionStatus", "on_chart_session_status_changed",
     "The method processes notifications about session status changes."),
    ("AK4VChartSessionStatus", "on_chart_session_login_failed",
     "The method processes notifications about login failures."),
    ("AK4VResponseListener", "on_request_completed", "Processes a notification about the successful request completion."),
    ("AK4VResponseListener", "on_request_failed", "Processes notification about a request failure."),
    ("AK4VResponseListener", "on_tables_updates", "Processes notifications about tables updates."),
    ("AK4VSystemPropertiesListener", "on_change_property", RESERVED),
    ("AK4VCommissionProviderListener", "on_change_commission_provider_status",
     "Processes notifications about commission status changes."),
    ("AK4VCommissionProviderListener", "on_need_update_commissions",
     "Processes notifications about commission updating. The commissions must be recalculated."),
    ("AK4VRolloverProviderListener", "on_status_changed",
     "The method processes notifications about rollover status updating."),
    ("AK4VTableListener", "on_added", "Processes a notification about the row addition to a table."),
    ("AK4VTableListener", "on_changed", "Processes a notification about the row change in a table."),
    ("AK4VTableListener", "on_deleted", "Processes a notification about the row deletion from a table."),
    ("AK4VTableListener", "on_status_changed", "Processes notifications about a table status changes."),
    ("AK4VEachRowListener", "on_each_row", "Iterates through the rows of the table."),
    ("AK4VTableManagerListener", "on_status_changed", "Processes notifications about the table manager status changes."),
    ("AK4VAllEventQueueListener", "on_put_in_queue", RESERVED),
    ("AK4VUpdateEventQueueListener", "on_put_in_queue", RESERVED),
    ("AK4VUpdatesProcessStatusListener", "on_updates_process_status_changed", RESERVED),
    ("APriceHistoryCommunicatorListener", "on_request_completed", RESERVED),
    ("APriceHistoryCommunicatorListener", "on_request_failed", RESERVED),
    ("APriceHistoryCommunicatorListener", "on_request_cancelled", RESERVED),
    ("APriceHistoryCommunicatorStatusListener", "on_communicator_status_changed", RESERVED),
    ("APriceHistoryCommunicatorStatusListener", "on_communicator_init_failed", RESERVED),
]


@pytest.mark.parametrize("cls, method, text", OVERRIDABLE, ids=["%s.%s" % case[:2] for case in OVERRIDABLE])
def test_an_overridable_method_is_documented_once(cls, method, text):
    """Its docstring reads as every other method's (a line break, then the text),
    and help() shows the text once."""
    listener_class = getattr(roviveve, cls)
    function = vars(listener_class)[method]
    assert function.__doc__ == "\n" + text
    assert pydoc.render_doc(function, renderer=pydoc.plaintext).count(text) == 1


def test_every_overridable_method_is_in_the_table():
    """The table above holds each method the listener classes let Python override."""
    found = set()
    for name, value in vars(roviveve).items():
        if isinstance(value, type) and name.startswith("A") and name not in ("AK4VTableIterator",):
            for method, function in vars(value).items():
                if method.startswith("on_") and type(function).__name__ == "function":
                    found.add((name, method))
    assert found == {case[:2] for case in OVERRIDABLE}

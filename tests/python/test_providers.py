"""The commissions and rollover providers of a session, with their Python listeners."""
import gc
import sys
import threading
import weakref

import pytest
import roviveve as r

import standin
from standin import Recorder, Recording
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import Desk, T, desk  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

CS = r.K4VCommissionStatus
RS = r.K4VRolloverStatus
Stage = r.K4VCommissionStage
Unit = r.K4VCommissionUnitType
ACCOUNT = standin.os.environ.get("STANDIN_ACCOUNT", "01100001")


class Commissions(Recording, r.AK4VCommissionProviderListener):
    def on_change_commission_provider_status(self, status):
        self.recorder.record("status", status)

    def on_need_update_commissions(self):
        self.recorder.record("update")


class Rollovers(Recording, r.AK4VRolloverProviderListener):
    def __init__(self, then=None):
        super().__init__()
        self.then = then

    def on_status_changed(self, status):
        self.recorder.record("status", status)
        if self.then is not None:
            self.then(self)


def login(session, sid):
    assert session.login(*standin.demo_login())
    standin.wait_idle(sid)


def test_commission_statuses_reach_a_python_listener_on_the_dispatcher():
    session, sid = standin.new_session()
    provider = session.commissions_provider
    assert provider.status == CS.COMMISSION_STATUS_DISABLED
    listener = Commissions()
    provider.subscribe(listener)
    login(session, sid)
    assert provider.status == CS.COMMISSION_STATUS_READY
    standin.commissions_changed(sid)
    session.logout()
    standin.wait_idle(sid)
    assert listener.recorder.events == [("status", CS.COMMISSION_STATUS_LOADING),
                                        ("status", CS.COMMISSION_STATUS_READY), ("update",),
                                        ("status", CS.COMMISSION_STATUS_DISABLED)]
    assert listener.recorder.threads == {standin.dispatcher_thread(sid)}
    provider.unsubscribe(listener)
    standin.commissions_changed(sid)
    standin.wait_idle(sid)
    assert len(listener.recorder.events) == 4


@pytest.mark.parametrize("offer, account, expected", [
    ("1", ACCOUNT, [(Stage.OPEN_COMMISSION, Unit.COMMISSION_PER_LOT, 0.04, 0.0),
                    (Stage.CLOSE_COMMISSION, Unit.COMMISSION_PER_LOT, 0.04, 0.0)]),
    ("6", ACCOUNT, [(Stage.ANY_DEAL_COMMISSION, Unit.COMMISSION_PER_ORDER, 1.5, 0.0)]),
    ("4", ACCOUNT, []),
    ("999", ACCOUNT, None),
    ("1", "nobody", None),
])
def test_commission_descriptions(offer, account, expected):
    session, sid = standin.new_session()
    provider = session.commissions_provider
    assert provider.get_commission_descriptions(offer, account) is None  # not loaded before login
    login(session, sid)
    rules = provider.get_commission_descriptions(offer, account)
    if expected is None:
        assert rules is None
        return
    assert isinstance(rules, r.K4VCommissionDescriptionsCollection)
    assert rules.size == len(rules) == len(expected)
    assert [(d.stage, d.unit_type, d.commission_value, d.min_commission) for d in rules] == expected
    assert rules.get(len(expected)) is None
    assert provider.get_commission_descriptions(offer, account) is not rules


def _commissions_fire(session, sid, provider):
    login(session, sid)
    standin.commissions_changed(sid)


def _rollovers_fire(session, sid, provider):
    provider.refresh_rollover_profiles()


@pytest.mark.parametrize("getter, base, kept, fire, missing, function, seen", [
    ("commissions_provider", r.AK4VCommissionProviderListener, "on_change_commission_provider_status",
     _commissions_fire, "AK4VCommissionProviderListener::on_need_update_commissions", "onNeedUpdateCommissions",
     [(CS.COMMISSION_STATUS_LOADING,), (CS.COMMISSION_STATUS_READY,)]),
    ("rollover_provider", r.AK4VRolloverProviderListener, None,
     _rollovers_fire, "AK4VRolloverProviderListener::on_status_changed", "onStatusChanged", []),
])
def test_a_missing_override_is_reported_and_the_others_still_run(capfd, getter, base, kept, fire, missing,
                                                                 function, seen):
    recorder = Recorder()
    methods = {} if kept is None else {kept: lambda self, *args: recorder.record(*args)}
    session, sid = standin.new_session()
    provider = getattr(session, getter)
    listener = type("Partial", (base,), methods)()
    provider.subscribe(listener)
    fire(session, sid, provider)
    standin.wait_idle(sid)
    err = capfd.readouterr().err
    assert "Pure virtual method called: '%s'" % missing in err
    assert "in function '%s'" % function in err
    assert recorder.events == seen
    provider.unsubscribe(listener)
    if kept is not None:
        session.logout()
        standin.wait_idle(sid)


@pytest.mark.parametrize("provider, listener", [
    ("commissions_provider", Rollovers), ("rollover_provider", Commissions),
])
def test_a_listener_of_the_other_provider_or_none_is_refused(provider, listener):
    session, sid = standin.new_session()
    p = getattr(session, provider)
    for wrong in (listener(), None):
        with pytest.raises(TypeError):
            p.subscribe(wrong)
        with pytest.raises(TypeError):
            p.unsubscribe(wrong)


@pytest.mark.parametrize("provider, listener", [
    ("commissions_provider", Commissions), ("rollover_provider", Rollovers),
])
def test_a_subscription_keeps_the_listener_alive(provider, listener):
    session, sid = standin.new_session()
    p = getattr(session, provider)
    l = listener()
    count = sys.getrefcount(l)
    p.subscribe(l)
    assert sys.getrefcount(l) == count + 1
    p.unsubscribe(l)
    p.unsubscribe(l)  # no second reference is dropped
    assert sys.getrefcount(l) == count


def test_rollover_status_after_a_refresh():
    session, sid = standin.new_session()
    provider = session.rollover_provider
    assert provider.status == RS.ROLLOVER_NOT_LOADED
    listener = Rollovers()
    provider.subscribe(listener)
    login(session, sid)
    standin.hold(sid, True)  # the dispatcher would otherwise finish the load at once
    provider.refresh_rollover_profiles()
    assert provider.status == RS.ROLLOVER_LOADING
    assert listener.recorder.events == []
    standin.hold(sid, False)
    standin.wait_idle(sid)
    assert provider.status == RS.ROLLOVER_READY
    assert listener.recorder.events == [("status", RS.ROLLOVER_LOADING), ("status", RS.ROLLOVER_READY)]
    assert listener.recorder.threads == {standin.dispatcher_thread(sid)}
    provider.unsubscribe(listener)
    provider.refresh_rollover_profiles()
    standin.wait_idle(sid)
    assert len(listener.recorder.events) == 2
    session.logout()
    standin.wait_idle(sid)


def test_a_refresh_while_disconnected_fails_to_load():
    session, sid = standin.new_session()
    provider = session.rollover_provider
    listener = Rollovers()
    provider.subscribe(listener)
    provider.refresh_rollover_profiles()
    standin.wait_idle(sid)
    assert provider.status == RS.FAIL_TO_LOAD
    assert listener.recorder.events == [("status", RS.ROLLOVER_LOADING), ("status", RS.FAIL_TO_LOAD)]
    provider.unsubscribe(listener)


def test_the_providers_of_a_released_session_have_no_server():
    session, sid = standin.new_session()
    rollovers, commissions = session.rollover_provider, session.commissions_provider
    login(session, sid)
    assert commissions.status == CS.COMMISSION_STATUS_READY
    session = None
    gc.collect()
    standin.wait_idle(0)
    assert commissions.status == CS.COMMISSION_STATUS_DISABLED
    listener = Rollovers()
    rollovers.subscribe(listener)
    rollovers.refresh_rollover_profiles()  # no session thread is left: told at once
    assert rollovers.status == RS.FAIL_TO_LOAD
    assert listener.recorder.events == [("status", RS.ROLLOVER_LOADING), ("status", RS.FAIL_TO_LOAD)]
    rollovers.unsubscribe(listener)


def test_a_rollover_listener_may_unsubscribe_itself_while_notified():
    session, sid = standin.new_session()
    provider = session.rollover_provider
    listener = Rollovers(then=lambda self: provider.unsubscribe(self))
    provider.subscribe(listener)
    provider.refresh_rollover_profiles()
    standin.wait_idle(sid)
    assert listener.recorder.events == [("status", RS.ROLLOVER_LOADING)]
    listener.then = None


def test_unsubscribe_waits_for_the_notification_in_progress():
    session, sid = standin.new_session()
    provider = session.rollover_provider
    entered, release = threading.Event(), threading.Event()

    def block(self):
        entered.set()
        assert release.wait(standin.TIMEOUT_S)
    listener = Rollovers(then=block)
    provider.subscribe(listener)
    provider.refresh_rollover_profiles()
    assert entered.wait(standin.TIMEOUT_S)
    done = threading.Event()
    worker = threading.Thread(target=lambda: (provider.unsubscribe(listener), done.set()))
    worker.start()
    assert not done.wait(0.2)  # still inside the notification
    release.set()
    worker.join(standin.TIMEOUT_S)
    assert done.is_set()
    standin.wait_idle(sid)
    assert listener.recorder.events == [("status", RS.ROLLOVER_LOADING)]
    listener.then = None


def test_a_rollover_listener_lives_while_another_provider_has_it():
    """An unsubscribe drops only a reference that a subscription to its own provider
    took: unsubscribing twice from one provider, or from one the listener never
    joined, leaves it alive while another provider still has it (muted, since any
    unsubscribe closes it); that provider's unsubscribe lets it go."""
    first, first_id = standin.new_session()
    second, second_id = standin.new_session()
    third, third_id = standin.new_session()
    one, other, never = first.rollover_provider, second.rollover_provider, third.rollover_provider
    calls, witness = [], Rollovers()
    listener = Rollovers(then=lambda self: calls.append("muted listener called"))
    one.subscribe(listener)
    other.subscribe(listener)
    other.subscribe(witness)
    one.unsubscribe(listener)
    one.unsubscribe(listener)
    never.unsubscribe(listener)
    alive = weakref.ref(listener)
    del listener
    gc.collect()
    assert alive() is not None
    other.refresh_rollover_profiles()
    standin.wait_idle(second_id)
    assert calls == []
    assert witness.recorder.events == [("status", RS.ROLLOVER_LOADING), ("status", RS.FAIL_TO_LOAD)]
    second.rollover_provider.unsubscribe(alive())  # another wrapper of the same provider
    gc.collect()
    assert alive() is None
    other.unsubscribe(witness)


def _reader_rows(desk):
    return {o.offer_id: o for o in desk.rows(T.OFFERS)}, desk.rows(T.ACCOUNTS)[0]


@pytest.mark.parametrize("rows, classes", [
    (_reader_rows, (r.K4VOfferRow, r.K4VAccountRow)),
    (Desk.table_rows, (r.K4VOfferTableRow, r.K4VAccountTableRow)),
])
def test_rollovers_of_rows_read_from_the_server(desk, rows, classes):
    provider = desk.session.rollover_provider
    offers, account = rows(desk)
    assert (type(offers["1"]), type(account)) == classes
    assert provider.get_rollover_buy(offers["1"], account) == 0.0  # not loaded yet
    provider.refresh_rollover_profiles()
    standin.wait_idle(desk.sid)
    # One lot's day for the USD account, long and short: the dollar profiles as the
    # guide gives them (EUR/USD a lot of 1000, gold of 1 ounce, silver of 50, US30 of
    # 1 contract), USD/JPY's and GBP/JPY's from yen at USD/JPY's mid price.
    yen = 1 / ((offers["2"].bid + offers["2"].ask) / 2)
    expected = {"1": (-0.055, 0.025), "6": (-0.205, 0.065), "12": (-0.215, 0.045), "13": (-6.315, 0.965),
                "2": (19.4 * yen, -23.5 * yen), "11": (24.0 * yen, -29.2 * yen)}
    for offer_id, (buy, sell) in expected.items():
        assert provider.get_rollover_buy(offers[offer_id], account) == pytest.approx(buy)
        assert provider.get_rollover_sell(offers[offer_id], account) == pytest.approx(sell)
    with pytest.raises(TypeError):
        provider.get_rollover_buy(account, offers["1"])

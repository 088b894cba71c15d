"""The commissions and rollover providers of a session, with their Python listeners."""
import os
import subprocess
import sys
import threading

import pytest
import roviveve as r

import standin
from standin import Recorder
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

CS = r.K4VCommissionStatus
RS = r.K4VRolloverStatus
Stage = r.K4VCommissionStage
Unit = r.K4VCommissionUnitType
ACCOUNT = standin.os.environ.get("STANDIN_ACCOUNT", "01100001")


class Commissions(r.AK4VCommissionProviderListener):
    def __init__(self):
        super().__init__()
        self.recorder = Recorder()

    def on_change_commission_provider_status(self, status):
        self.recorder.record("status", status)

    def on_need_update_commissions(self):
        self.recorder.record("update")


class Rollovers(r.AK4VRolloverProviderListener):
    def __init__(self, then=None):
        super().__init__()
        self.recorder = Recorder()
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


def test_a_missing_override_is_reported_and_the_others_still_run(capfd):
    class OnlyStatus(r.AK4VCommissionProviderListener):
        def __init__(self):
            super().__init__()
            self.recorder = Recorder()

        def on_change_commission_provider_status(self, status):
            self.recorder.record(status)

    session, sid = standin.new_session()
    provider = session.commissions_provider
    listener = OnlyStatus()
    provider.subscribe(listener)
    login(session, sid)
    standin.commissions_changed(sid)
    standin.wait_idle(sid)
    err = capfd.readouterr().err
    assert "Pure virtual method called: 'AK4VCommissionProviderListener::on_need_update_commissions'" in err
    assert "in function 'onNeedUpdateCommissions'" in err
    assert listener.recorder.events == [(CS.COMMISSION_STATUS_LOADING,), (CS.COMMISSION_STATUS_READY,)]
    provider.unsubscribe(listener)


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
    provider.refresh_rollover_profiles()
    assert provider.status == RS.ROLLOVER_LOADING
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


def test_an_unsubscribe_from_another_provider_keeps_the_listener_of_the_first():
    """The rollover provider keeps its listeners uncounted: an unsubscribe from a
    provider the listener never joined must not let it go while the first one still
    calls it. Run in a child process, so that a crash fails only this test."""
    code = (
        "import gc, sys, weakref, roviveve as r, standin\n"
        "a, aid = standin.new_session()\n"
        "b, bid = standin.new_session()\n"
        "first, other = a.rollover_provider, b.rollover_provider\n"
        "seen = []\n"
        "class L(r.AK4VRolloverProviderListener):\n"
        "    def on_status_changed(self, status):\n"
        "        seen.append(status)\n"
        "listener = L()\n"
        "first.subscribe(listener)\n"
        "other.unsubscribe(listener)\n"
        "alive = weakref.ref(listener)\n"
        "del listener\n"
        "gc.collect()\n"
        "assert alive() is not None, 'the first subscription keeps the listener'\n"
        "first.refresh_rollover_profiles()\n"
        "standin.wait_idle(aid)\n"
        "assert seen == [], 'the unsubscribe closed the listener for every provider'\n"
        "a.rollover_provider.unsubscribe(alive())\n"
        "gc.collect()\n"
        "assert alive() is None, 'its own unsubscribe lets it go'\n"
    )
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([here] + sys.path))
    done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, (done.returncode, done.stderr)

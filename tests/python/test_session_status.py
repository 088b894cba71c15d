"""A session's status as a Python listener sees it: login, trading-session choice,
logout, lost connection, chart session and system properties."""
import gc
import threading

import pytest
import roviveve

import standin
from standin import ChartListener, PropertiesListener, StatusListener, subscribed
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

S = roviveve.AK4VSessionStatus.K4VSessionStatus
C = roviveve.AK4VChartSessionStatus.K4VChartSessionStatus


@pytest.fixture
def reconnections():
    """Restores the transport's number of reconnections (the stand-in's default 3)."""
    yield roviveve.K4VTransport.set_number_of_reconnections
    roviveve.K4VTransport.set_number_of_reconnections(3)


def log_in(session, sid, credentials, listener):
    assert session.login(*credentials) is True
    standin.wait_idle(sid)
    return listener.events


def test_good_login_on_the_dispatcher_thread_with_the_status_already_set():
    session, sid = standin.new_session()
    listener = StatusListener(session)
    with subscribed(session, listener):
        events = log_in(session, sid, standin.demo_login(), listener)
        assert events == [("status", S.CONNECTING, S.CONNECTING), ("status", S.CONNECTED, S.CONNECTED)]
        assert listener.recorder.threads == {standin.dispatcher_thread(sid)}
        assert threading.get_ident() not in listener.recorder.threads
        assert session.session_status == S.CONNECTED
        session.logout()
        standin.wait_idle(sid)
    listener.session = None
    assert listener.statuses()[2:] == [S.DISCONNECTING, S.DISCONNECTED]
    assert session.session_status == S.DISCONNECTED


@pytest.mark.parametrize("change, error", [
    ({"password": "wrong"}, "Wrong user name or password"),
    ({"user": "nobody"}, "Wrong user name or password"),
    ({"user": None, "password": None}, "Wrong user name or password"),
    ({"connection": "Real"}, "Wrong user name or password"),
    ({"connection": "Paper"}, "Unknown connection 'Paper'"),
    ({"url": "https://elsewhere.invalid/Hosts.jsp"},
     "Cannot reach the trading server list at 'https://elsewhere.invalid/Hosts.jsp'"),
])
def test_refused_login_reports_the_failure_then_disconnects(change, error):
    user, password, url, connection = standin.demo_login()
    arguments = dict(user=user, password=password, url=url, connection=connection)
    arguments.update(change)
    session, sid = standin.new_session()
    listener = StatusListener()
    with subscribed(session, listener):
        events = log_in(session, sid, (arguments["user"], arguments["password"], arguments["url"],
                                       arguments["connection"]), listener)
    assert events == [("status", S.CONNECTING), ("failed", error), ("status", S.DISCONNECTED)]
    assert session.session_status == S.DISCONNECTED
    assert session.user_name == ""


def test_login_while_connected_is_refused_and_a_new_login_after_a_failure_works():
    session, sid = standin.new_session()
    listener = StatusListener()
    user, password, url, connection = standin.demo_login()
    with subscribed(session, listener):
        standin.hold(sid, True)  # the refused login stays pending
        assert session.login(user, "wrong", url, connection)
        assert session.login(user, password, url, connection) is False  # one login at a time
        standin.hold(sid, False)
        standin.wait_idle(sid)
        assert session.login(user, password, url, connection) is True
        standin.wait_idle(sid)
        assert session.login(user, password, url, connection) is False
        session.logout()
        standin.wait_idle(sid)
    assert listener.statuses() == [S.CONNECTING, S.DISCONNECTED, S.CONNECTING, S.CONNECTED,
                                   S.DISCONNECTING, S.DISCONNECTED]


@pytest.mark.parametrize("choice, pin, outcome", [
    ("MAIN", None, "MAIN"),
    ("SECURE", "PIN", "SECURE"),
    ("SECURE", "0000", "Wrong PIN for trading session 'SECURE'"),
    ("SECURE", None, "Wrong PIN for trading session 'SECURE'"),
    ("NONE", None, "Unknown trading session 'NONE'"),
    (None, None, "Unknown trading session ''"),
])
def test_trading_session_choice(choice, pin, outcome):
    session, sid = standin.new_session()
    listener = StatusListener()
    with subscribed(session, listener):
        events = log_in(session, sid, standin.real_login(), listener)
        assert events == [("status", S.CONNECTING), ("status", S.TRADING_SESSION_REQUESTED)]
        assert session.session_status == S.TRADING_SESSION_REQUESTED
        descriptors = [(d.id, d.name, d.description, d.requires_pin)
                       for d in session.trading_session_descriptors]
        assert descriptors == [("MAIN", "Main", "Main trading session", False),
                               ("SECURE", "Secure", "Trading session protected by a PIN", True)]

        session.set_trading_session(choice, standin.pin() if pin == "PIN" else pin)
        standin.wait_idle(sid)
        if outcome in ("MAIN", "SECURE"):
            assert listener.events[2:] == [("status", S.CONNECTED)]
            assert session.session_sub_id == outcome
            assert session.user_kind == roviveve.K4VUserKind.CUSTOMER
            session.logout()
            standin.wait_idle(sid)
        else:
            assert listener.events[2:] == [("failed", outcome), ("status", S.DISCONNECTED)]
            assert len(session.trading_session_descriptors) == 0


def test_set_trading_session_when_none_was_asked_for_does_nothing():
    session, sid = standin.new_session()
    listener = StatusListener()
    with subscribed(session, listener):
        session.set_trading_session("MAIN", None)
        standin.wait_idle(sid)
        assert listener.events == []
        assert session.session_status == S.DISCONNECTED


def test_lost_connection_reconnects_until_the_reconnections_are_used_up(reconnections):
    reconnections(2)
    session, sid = standin.new_session()
    listener = StatusListener()
    with subscribed(session, listener):
        log_in(session, sid, standin.demo_login(), listener)
        standin.lose_connection(sid)                      # uses one of two
        standin.wait_idle(sid)
        assert listener.statuses()[2:] == [S.RECONNECTING, S.CONNECTED]
        assert session.session_status == S.CONNECTED
        standin.lose_connection(sid, failing_attempts=1)  # needs two, one is left
        standin.wait_idle(sid)
        assert listener.statuses()[4:] == [S.RECONNECTING, S.SESSION_LOST, S.DISCONNECTED]
        assert session.session_status == S.DISCONNECTED
        assert session.user_name == ""

        # A new login has all its reconnections again.
        log_in(session, sid, standin.demo_login(), listener)
        standin.lose_connection(sid, failing_attempts=1)
        standin.wait_idle(sid)
        assert listener.statuses()[9:] == [S.RECONNECTING, S.CONNECTED]
        session.logout()
        standin.wait_idle(sid)


def test_no_reconnections_loses_the_session_at_once(reconnections):
    reconnections(0)
    session, sid = standin.new_session()
    listener = StatusListener()
    with subscribed(session, listener):
        log_in(session, sid, standin.demo_login(), listener)
        standin.lose_connection(sid)
        standin.wait_idle(sid)
    assert listener.statuses() == [S.CONNECTING, S.CONNECTED, S.RECONNECTING, S.SESSION_LOST,
                                   S.DISCONNECTED]


def test_login_with_a_token_that_another_session_gave():
    first, first_id = standin.new_session()
    user, password, url, connection = standin.demo_login()
    first.login(user, password, url, connection)
    standin.wait_idle(first_id)
    token = first.token
    assert token == first.token, "the same token for the whole login"

    second, second_id = standin.new_session()
    listener = StatusListener()
    with subscribed(second, listener):
        assert second.login_with_token(user, "SSO-0-forged", url, connection)
        standin.wait_idle(second_id)
        assert second.login_with_token(user, token, url, connection)
        standin.wait_idle(second_id)
        assert listener.events == [("status", S.CONNECTING),
                                   ("failed", "The token is not valid for user '%s'" % user),
                                   ("status", S.DISCONNECTED),
                                   ("status", S.CONNECTING), ("status", S.CONNECTED)]
        assert second.user_name == user
        assert second.token != token, "each login gets a token of its own"
        second.logout()
        first.logout()
        standin.wait_idle(0)


@pytest.mark.parametrize("released", [False, True], ids=["logged out", "released"])
def test_a_token_ends_with_the_login_that_got_it(released):
    first, first_id = standin.new_session()
    user, password, url, connection = standin.demo_login()
    first.login(user, password, url, connection)
    standin.wait_idle(first_id)
    token = first.token
    if released:
        first = None
        gc.collect()
    else:
        first.logout()
    standin.wait_idle(0)

    second, second_id = standin.new_session()
    listener = StatusListener()
    with subscribed(second, listener):
        assert second.login_with_token(user, token, url, connection)
        standin.wait_idle(second_id)
        assert listener.events == [("status", S.CONNECTING),
                                   ("failed", "The token is not valid for user '%s'" % user),
                                   ("status", S.DISCONNECTED)]
    first = None


def test_force_close_disconnects_without_the_logout_exchange():
    session, sid = standin.new_session()
    listener = StatusListener()
    with subscribed(session, listener):
        log_in(session, sid, standin.demo_login(), listener)
        session.force_close()
        standin.wait_idle(sid)
    assert listener.statuses() == [S.CONNECTING, S.CONNECTED, S.DISCONNECTED]


def test_fired_status_and_login_failure_reach_the_listener():
    session, sid = standin.new_session()
    listener = StatusListener(session)
    with subscribed(session, listener):
        standin.fire_status(sid, S.PRICE_SESSION_RECONNECTING)
        standin.fire_login_failed(sid, "Password expired")
        standin.fire_login_failed(sid, "")
        standin.wait_idle(sid)
    listener.session = None
    assert listener.events == [("status", S.PRICE_SESSION_RECONNECTING, S.PRICE_SESSION_RECONNECTING),
                               ("failed", "Password expired"), ("failed", "")]


def test_chart_session_follows_the_session():
    session, sid = standin.new_session()
    session.chart_session_mode = roviveve.K4VChartSessionMode.ATTACHED
    status, chart = StatusListener(), ChartListener()
    with subscribed(session, status), subscribed(session, chart, "chart_session_status"):
        log_in(session, sid, standin.demo_login(), status)
        assert chart.events == [("status", C.CONNECTING), ("status", C.CONNECTED)]
        assert session.chart_session_status == C.CONNECTED
        assert chart.recorder.threads == {standin.dispatcher_thread(sid)}

        standin.fire_chart_login_failed(sid, "Chart server busy")
        standin.fire_chart_status(sid, C.RECONNECTING)
        standin.wait_idle(sid)
        assert chart.events[2:] == [("failed", "Chart server busy"), ("status", C.RECONNECTING)]
        assert session.chart_session_status == C.RECONNECTING

        session.logout()
        standin.wait_idle(sid)
    assert chart.events[4:] == [("status", C.DISCONNECTING), ("status", C.DISCONNECTED)]
    assert status.statuses()[2:] == [S.DISCONNECTING, S.DISCONNECTED]


def test_without_a_chart_session_the_chart_listener_hears_nothing():
    session, sid = standin.new_session()
    status, chart = StatusListener(), ChartListener()
    with subscribed(session, status), subscribed(session, chart, "chart_session_status"):
        log_in(session, sid, standin.demo_login(), status)
        session.logout()
        standin.wait_idle(sid)
    assert chart.events == []
    assert session.chart_session_status == C.DISCONNECTED


def test_property_change_reaches_the_system_properties_listener():
    session, sid = standin.new_session()
    listener = PropertiesListener()
    with subscribed(session, listener, "system_properties_change"):
        standin.fire_property_change(sid, "BASE_CRNCY", "EUR")
        standin.fire_property_change(sid, "", "")
        standin.wait_idle(sid)
    assert listener.events == [("property", "BASE_CRNCY", "EUR"), ("property", "", "")]
    assert listener.recorder.threads == {standin.dispatcher_thread(sid)}


def test_releasing_a_connected_session_gives_back_its_listeners():
    held = standin.live("listener_ref")
    session, sid = standin.new_session()
    listener = StatusListener()
    session.subscribe_session_status(listener)
    log_in(session, sid, standin.demo_login(), listener)
    assert standin.live("listener_ref") == held + 1
    del session  # the ledger guard checks that the session's objects are gone
    standin.wait_idle(0)
    assert standin.live("listener_ref") == held

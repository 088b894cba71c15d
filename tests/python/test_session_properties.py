"""What a session reports: its settings, the server's clock, the trading-session
descriptors, the single-sign-on token and the report URL."""
import datetime

import pytest
import roviveve

import standin
from standin import StatusListener, subscribed
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

S = roviveve.AK4VSessionStatus.K4VSessionStatus
C = roviveve.AK4VChartSessionStatus.K4VChartSessionStatus


def connected(credentials=None):
    session, sid = standin.new_session()
    assert session.login(*(credentials or standin.demo_login()))
    standin.wait_idle(sid)
    return session, sid


def test_a_new_session_reports_its_defaults():
    session, sid = standin.new_session()
    assert session.session_status == S.DISCONNECTED
    assert session.chart_session_status == C.DISCONNECTED
    assert session.chart_session_mode == roviveve.K4VChartSessionMode.NO_CHART_SESSION
    assert session.user_kind == roviveve.K4VUserKind.UNDEFINED
    assert session.user_name == ""
    assert session.session_sub_id == ""
    assert session.requests_timeout == 30000
    assert session.price_update_mode == roviveve.K4VPriceUpdateMode.DEFAULT
    assert (session.min_price_refresh_rate, session.price_refresh_rate, session.max_price_refresh_rate) == \
        (100, 1000, 10000)


@pytest.mark.parametrize("credentials, user_kind, sub_id", [
    (standin.demo_login(), roviveve.K4VUserKind.TRADER, "DEMO"),
])
def test_a_logged_in_session_reports_its_user(credentials, user_kind, sub_id):
    session, sid = connected(credentials)
    assert session.user_name == credentials[0]
    assert session.user_kind == user_kind
    assert session.session_sub_id == sub_id
    session.logout()
    standin.wait_idle(sid)
    assert (session.user_name, session.session_sub_id) == ("", "")
    assert session.user_kind == roviveve.K4VUserKind.UNDEFINED


@pytest.mark.parametrize("name, values", [
    ("requests_timeout", [0, 1, 2**64 - 1, 30000]),
    ("price_update_mode", [roviveve.K4VPriceUpdateMode.NO_PRICE, roviveve.K4VPriceUpdateMode.DEFAULT]),
    ("chart_session_mode", [roviveve.K4VChartSessionMode.DETACHED, roviveve.K4VChartSessionMode.ATTACHED,
                            roviveve.K4VChartSessionMode.NO_CHART_SESSION]),
    ("price_refresh_rate", [100, 10000, 2500]),
])
def test_settings_round_trip(name, values):
    session, sid = standin.new_session()
    for value in values:
        setattr(session, name, value)
        assert getattr(session, name) == value


@pytest.mark.parametrize("rate", [99, 10001, -1, 0])
def test_a_refused_price_refresh_rate_raises_nothing_and_changes_nothing(rate):
    session, sid = standin.new_session()
    standin.log_clear()
    session.price_refresh_rate = rate
    assert session.price_refresh_rate == 1000
    assert standin.log() == ["IK4VSession::setPriceRefreshRate(%d)" % rate]


@pytest.mark.parametrize("name, value", [
    ("requests_timeout", -1),
    ("price_update_mode", 1),
    ("chart_session_status", C.CONNECTED),
    ("session_status", S.CONNECTED),
    ("user_name", "x"),
])
def test_read_only_or_mistyped_assignments_raise(name, value):
    session, sid = standin.new_session()
    with pytest.raises((AttributeError, TypeError, OverflowError)):
        setattr(session, name, value)


@pytest.mark.parametrize("zone, expected", [
    ("UTC", datetime.datetime(2024, 3, 10, 6, 59, 30)),
    ("EST", datetime.datetime(2024, 3, 10, 1, 59, 30)),
    ("+03:00", datetime.datetime(2024, 3, 10, 9, 59, 30)),
    ("-05:30", datetime.datetime(2024, 3, 10, 1, 29, 30)),
    ("nonsense", datetime.datetime(2024, 3, 10, 6, 59, 30)),
])
def test_server_time_is_the_server_clock_in_the_server_zone(monkeypatch, zone, expected):
    monkeypatch.setenv("STANDIN_SERVER_TIME", "2024-03-10 06:59:30")
    monkeypatch.setenv("STANDIN_SERVER_TZ", zone)
    session, sid = standin.new_session()
    assert session.server_time == expected


def test_server_time_follows_the_system_clock_by_default(monkeypatch):
    monkeypatch.delenv("STANDIN_SERVER_TIME", raising=False)
    monkeypatch.delenv("STANDIN_SERVER_TZ", raising=False)
    session, sid = standin.new_session()
    now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    reported = session.server_time
    assert type(reported) is datetime.datetime and reported.microsecond == 0
    assert abs(reported - now) < datetime.timedelta(minutes=1)


def test_trading_session_descriptors_before_and_after_login():
    session, sid = standin.new_session()
    empty = session.trading_session_descriptors
    assert (len(empty), empty.size, list(empty), empty.get(0)) == (0, 0, [], None)

    assert session.login(*standin.real_login())
    standin.wait_idle(sid)
    first, second = session.trading_session_descriptors, session.trading_session_descriptors
    assert first is not second
    assert (len(first), first.size) == (2, 2)
    assert [d.id for d in first] == ["MAIN", "SECURE"]
    assert first.get(1).requires_pin is True and first.get(0).requires_pin is False
    assert first.get(2) is None
    with pytest.raises(OverflowError):
        first.get(-1)
    session.logout()
    standin.wait_idle(sid)
    del session
    # Handed-out objects live on without the session.
    assert [d.name for d in second] == ["Main", "Secure"]


@pytest.mark.parametrize("operation, member, cls", [
    ("IK4VSession::getLoginRules", "login_rules", roviveve.K4VLoginRules),
    ("IK4VSession::getTradingSessionDescriptors", "trading_session_descriptors",
     roviveve.K4VSessionDescriptorCollection),
    ("IK4VSession::getRequestFactory", "request_factory", roviveve.K4VRequestFactory),
    ("IK4VSession::getResponseReaderFactory", "response_reader_factory", roviveve.K4VResponseReaderFactory),
    ("IK4VSession::getTimeConverter", "time_converter", roviveve.K4VTimeConverter),
    ("IK4VSession::getCommissionsProvider", "commissions_provider", roviveve.K4VCommissionsProvider),
    ("IK4VSession::getRolloverProvider", "rollover_provider", roviveve.K4VRolloverProvider),
])
def test_getters_give_none_for_a_null_object(operation, member, cls):
    session, sid = connected()
    standin.fault(operation)
    assert getattr(session, member) is None
    assert type(getattr(session, member)) is cls
    session.logout()
    standin.wait_idle(sid)


def test_server_time_outside_the_date_range_raises():
    session, sid = standin.new_session()
    standin.fault("IK4VSession::getServerTime", 1e9)
    with pytest.raises(ValueError, match="^Can't convert time$"):
        session.server_time


# --- token -------------------------------------------------------------------

def test_token_of_a_logged_in_session_by_the_two_call_protocol():
    session, sid = connected()
    standin.log_clear()
    token = session.token
    assert token.startswith("SSO-")
    assert standin.log() == ["IK4VSession::getToken(null, 0)",
                             "IK4VSession::getToken(buffer, %d)" % (len(token) + 1)]
    session.logout()
    standin.wait_idle(sid)


def test_token_of_a_session_not_logged_in():
    session, sid = standin.new_session()
    standin.log_clear()
    with pytest.raises(AttributeError, match="^Session not logged$"):
        session.token
    assert standin.log() == ["IK4VSession::getToken(null, 0)"], "no second call after a failure"


TOKEN_CODES = [(-1, "Token is not supported"), (-2, "The buffer is too small"), (-3, "Session not logged"),
               (-4, "Session is not valid"), (-5, "Token not received"), (-6, "UnknownError"),
               (-100, "UnknownError")]


def test_token_of_size_zero_is_empty():
    session, sid = connected()
    standin.fault("IK4VSession::getToken", 0, times=2)
    standin.log_clear()
    assert session.token == ""
    assert standin.log() == ["IK4VSession::getToken(null, 0)"] * 2
    session.logout()
    standin.wait_idle(sid)


# --- report URL ----------------------------------------------------------------

FROM, TO = datetime.datetime(2024, 1, 1), datetime.datetime(2024, 1, 31, 23, 59, 59)


def test_report_url_of_a_logged_in_session():
    session, sid = connected()
    standin.log_clear()
    url = session.get_report_url("01100001", FROM, TO, "pdf", None)
    assert url == ("https://standin.invalid/cas?account=01100001&subid=DEMO&from=2024-01-01&to=2024-01-31"
                   "&format=pdf&language=enu")
    assert standin.log() == [
        'IK4VSession::getReportURL(null, 0, "01100001", "pdf", null, 45292, 45322.9999884259)',
        'IK4VSession::getReportURL(buffer, %d, "01100001", "pdf", null, 45292, 45322.9999884259)'
        % (len(url) + 1)]
    aware = session.get_report_url("01100001", FROM.replace(tzinfo=datetime.timezone(datetime.timedelta(hours=5))),
                                   TO.replace(microsecond=999999), "pdf", None)
    assert aware == url, "time zones ignored, fractions of a second dropped"
    session.logout()
    standin.wait_idle(sid)


@pytest.mark.parametrize("environment, account, message", [
    ({}, "01100001", "Session not logged"),
    ({"STANDIN_REPORT_URL": ""}, "01100001", "Report URL is not supported"),
])
def test_report_url_refused_by_the_server(monkeypatch, environment, account, message):
    for name, value in environment.items():
        monkeypatch.setenv(name, value)
    session, sid = standin.new_session()
    with pytest.raises(AttributeError, match="^%s$" % message):
        session.get_report_url(account, FROM, TO, None, None)


# None, empty, another user's account, an account the server does not know.
@pytest.mark.parametrize("account", [None, "", "02200002", "99999999"])
def test_report_url_needs_an_account(account):
    session, sid = connected()
    with pytest.raises(AttributeError, match="^Expected account id, but not given$"):
        session.get_report_url(account, FROM, TO, None, None)
    session.logout()
    standin.wait_idle(sid)


REPORT_CODES = [(-1, "Report URL is not supported"), (-2, "The buffer is too small"), (-3, "Session not logged"),
                (-4, "Session is not valid"), (-5, "Not enough memory"), (-6, "Token not received"),
                (-7, "Session doesn't have auth id"), (-8, "Expected subid, but not given"),
                (-9, "Expected account id, but not given"), (-10, "UnknownError")]


def _token(session):
    return session.token


def _report_url(session):
    return session.get_report_url("01100001", FROM, TO, None, None)


@pytest.mark.parametrize("operation, read, code, message",
                         [("IK4VSession::getToken", _token) + case for case in TOKEN_CODES]
                         + [("IK4VSession::getReportURL", _report_url) + case for case in REPORT_CODES])
@pytest.mark.parametrize("failing_call", [1, 2])
def test_token_and_report_url_failure_codes(operation, read, code, message, failing_call):
    session, sid = connected()
    standin.fault(operation, code, skip=failing_call - 1)
    standin.log_clear()
    with pytest.raises(AttributeError, match="^%s$" % message):
        read(session)
    assert len(standin.calls(operation)) == failing_call
    session.logout()
    standin.wait_idle(sid)


@pytest.mark.parametrize("dates", [("2024-01-01", TO), (FROM, "2024-01-31"), (None, TO), (FROM, 45292.0)])
def test_report_url_with_a_date_that_is_not_a_datetime(dates):
    session, sid = connected()
    standin.log_clear()
    with pytest.raises(ValueError, match="^Expected DateTime type$"):
        session.get_report_url("01100001", dates[0], dates[1], None, None)
    assert standin.calls("IK4VSession::getReportURL") == []
    session.logout()
    standin.wait_idle(sid)


def test_report_url_of_size_zero_is_empty():
    session, sid = connected()
    standin.fault("IK4VSession::getReportURL", 0, times=2)
    assert session.get_report_url("01100001", FROM, TO, None, None) == ""
    session.logout()
    standin.wait_idle(sid)

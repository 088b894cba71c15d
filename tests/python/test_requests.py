"""Value maps, requests and the request factory of a session, and the server's
answers to sent requests through a response listener."""
import datetime

import pytest
import roviveve as r

import standin
from standin import Recorder, StatusListener
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

P = r.K4VRequestParamsEnum
C = r.Constants
T = r.K4VTableType
S = r.AK4VSessionStatus.K4VSessionStatus
ACCOUNT = standin.os.environ.get("STANDIN_ACCOUNT", "01100001")


class Connected:
    """A logged-in session, its number and its request factory. The test's fixture
    values outlive the fixtures' teardown: the teardown empties this holder so that
    the ledger sees the session go."""

    def __init__(self):
        self.session, self.sid = standin.new_session()
        assert self.session.login(*standin.demo_login())
        standin.wait_idle(self.sid)
        assert self.session.session_status == S.CONNECTED
        self.factory = self.session.request_factory

    def close(self):
        self.session.logout()
        standin.wait_idle(self.sid)
        self.session = self.factory = None


@pytest.fixture
def connected():
    holder = Connected()
    yield holder
    holder.close()


class Responses(r.AK4VResponseListener):
    def __init__(self):
        super().__init__()
        self.recorder = Recorder()

    def on_request_completed(self, request_id, response):
        self.recorder.record("completed", request_id)

    def on_request_failed(self, request_id, error):
        self.recorder.record("failed", request_id, error)

    def on_tables_updates(self, response):
        self.recorder.record("tables")


def order(factory, order_type=C.Orders.TRUE_MARKET_OPEN, offer="1", amount=10000, **extra):
    m = factory.create_value_map()
    m.set_string(P.COMMAND, C.Commands.CREATE_ORDER)
    m.set_string(P.ORDER_TYPE, order_type)
    m.set_string(P.ACCOUNT_ID, ACCOUNT)
    m.set_string(P.OFFER_ID, offer)
    m.set_string(P.BUY_SELL, C.BUY)
    m.set_int(P.AMOUNT, amount)
    for name, value in extra.items():
        m.set_double(getattr(P, name), value)
    return m


# --- value maps -------------------------------------------------------------------

@pytest.mark.parametrize("setter, param, value, logged", [
    ("set_string", P.OFFER_ID, "7", 'IK4VValueMap::setString(3, "7")'),
    ("set_string", P.CUSTOM_ID, None, "IK4VValueMap::setString(13, null)"),
    ("set_double", P.RATE, 1.25, "IK4VValueMap::setDouble(7, 1.25)"),
    ("set_int", P.AMOUNT, -3, "IK4VValueMap::setInt(6, -3)"),
    ("set_boolean", P.NET_QUANTITY, True, "IK4VValueMap::setBoolean(21, true)"),
    ("set_string", P.MSG_TEXT, "hé", 'IK4VValueMap::setString(-102, "hé")'),
])
def test_every_setter_reaches_the_library(connected, setter, param, value, logged):
    factory = connected.factory
    m = factory.create_value_map()
    standin.log_clear()
    getattr(m, setter)(param, value)
    assert standin.calls("IK4VValueMap::") == [logged]


@pytest.mark.parametrize("setter, value", [
    ("set_string", "x"), ("set_double", 1.0), ("set_int", 1), ("set_boolean", True),
])
def test_a_plain_int_key_is_refused(connected, setter, value):
    factory = connected.factory
    with pytest.raises(TypeError):
        getattr(factory.create_value_map(), setter)(6, value)


def test_children_clone_and_clear(connected):
    factory = connected.factory
    parent, child = factory.create_value_map(), factory.create_value_map()
    child.set_int(P.AMOUNT, 1)
    parent.append_child(child)
    parent.append_child(child.clone())
    parent.append_child(parent)  # a map cannot contain itself
    assert parent.children_count == len(parent) == 2
    assert isinstance(parent.get_child(0), r.K4VValueMap)
    assert parent.get_child(0) is not parent.get_child(0)
    assert [parent.get_child(i) for i in (2, -1, 2 ** 40)] == [None, None, None]
    copy = parent.clone()
    parent.clear()
    assert (len(parent), len(copy), len(copy.get_child(1))) == (0, 2, 0)


@pytest.mark.parametrize("operation, make", [
    ("IK4VRequestFactory::createValueMap", lambda f: f.create_value_map()),
    ("IK4VValueMap::clone", lambda f: f.create_value_map().clone()),
])
def test_a_null_map_from_the_library_is_none(connected, operation, make):
    factory = connected.factory
    standin.fault(operation)
    assert make(factory) is None


# --- the factory's requests ------------------------------------------------------

def contingent(factory, command, children):
    m = factory.create_value_map()
    m.set_string(P.COMMAND, command)
    for child in children:
        m.append_child(child)
    return m


def oco(factory):
    return contingent(factory, C.Commands.CREATE_OCO, [order(factory, C.Orders.LIMIT_ENTRY, RATE=1.0),
                                                        order(factory, C.Orders.STOP_ENTRY, RATE=1.2)])


@pytest.mark.parametrize("make, children, error", [
    (lambda f: f.create_refresh_table_request(T.OFFERS), 0, None),
    (lambda f: f.create_refresh_table_request(T.TABLE_UNKNOWN), None, "Unknown table -1"),
    (lambda f: f.create_refresh_table_request_by_account(T.TRADES, ACCOUNT), 0, None),
    (lambda f: f.create_refresh_table_request_by_account(T.TRADES, None), None, "The account is not specified"),
    (lambda f: f.create_order_request(order(f)), 0, None),
    (lambda f: f.create_order_request(order(f, C.Orders.LIMIT_ENTRY)), None, "The parameter RATE is missing"),
    (lambda f: f.create_order_request(order(f, "Q")), None, "Unknown order type 'Q'"),
    (lambda f: f.create_order_request(order(f, amount=0)), None, "The parameter AMOUNT must be positive, not 0"),
    (lambda f: f.create_order_request(f.create_value_map()), None, "The parameter COMMAND is missing"),
    (lambda f: f.create_order_request(None), None, "The value map is not specified"),
    (lambda f: f.create_order_request(oco(f)), 2, None),
    (lambda f: f.create_order_request(contingent(f, C.Commands.CREATE_OTO, [order(f)])), None,
     "The command CreateOTO needs at least 2 child value maps, it has 1"),
    (lambda f: f.create_market_data_snapshot_request_instrument("EUR/USD", f.timeframe_collection.get("m1")),
     0, None),
    (lambda f: f.create_market_data_snapshot_request_instrument("EUR/USD", None), None,
     "The timeframe is not specified"),
    (lambda f: f.create_confirmation_mail_request(None), None, "The message row is not specified"),
])
def test_each_kind_of_request(connected, make, children, error):
    factory = connected.factory
    request = make(factory)
    if error is None:
        assert isinstance(request, r.K4VRequest) and request.request_id.isdigit()
        assert (request.size, request.children_count, len(request)) == (children,) * 3
        assert factory.last_error is None
    else:
        assert request is None
        assert factory.last_error.startswith(error)


@pytest.mark.parametrize("table", list(T.values.values())[1:])
def test_every_table_can_be_refreshed(connected, table):
    factory = connected.factory
    assert factory.create_refresh_table_request(table) is not None


def test_a_plain_int_table_is_refused(connected):
    factory = connected.factory
    with pytest.raises(TypeError):
        factory.create_refresh_table_request(2)


def test_children_of_a_contingent_request(connected):
    factory = connected.factory
    otoco = contingent(factory, C.Commands.CREATE_OTOCO, [order(factory), oco(factory)])
    request = factory.create_order_request(otoco)
    assert request is not None, factory.last_error
    primary, pair = list(request)
    assert (len(primary), len(pair)) == (0, 2)
    assert len({request.request_id, primary.request_id, pair.request_id, pair[0].request_id}) == 4
    assert request.get_child_request(0).request_id == primary.request_id
    for index in (2, -1, 2 ** 40):
        assert request.get_child_request(index) is None
        with pytest.raises(IndexError, match="^Index out of bounds$"):
            request[index]


def test_snapshot_bar_count_and_time_range_reach_the_library(connected):
    factory = connected.factory
    m1 = factory.timeframe_collection.get_by_id("m1")
    standin.log_clear()
    request = factory.create_market_data_snapshot_request_instrument("EUR/USD", m1)
    assert factory.create_market_data_snapshot_request_instrument("EUR/USD", m1, 0) is not None
    assert factory.create_market_data_snapshot_request_instrument("EUR/USD", m1, -1) is None
    assert factory.last_error == "The number of bars must not be negative, not -1"
    factory.fill_market_data_snapshot_request_time(request)
    factory.fill_market_data_snapshot_request_time(request, None, datetime.datetime(2025, 1, 1, 12, 0, 0, 999),
                                                   True, r.K4VCandleOpenPriceMode.FIRST_TICK)
    bars = [line.rsplit(", ", 1)[1] for line in standin.calls("IK4VRequestFactory::createMarket")]
    assert bars == ["300)", "0)", "-1)"]
    assert [line.split(", ", 1)[1] for line in standin.calls("IK4VRequestFactory::fill")] == \
        ["0, 0, false, 0)", "0, 45658.5, true, 1)"]


@pytest.mark.parametrize("start, end", [("2025-01-01", None), (None, datetime.date(2025, 1, 1)), (5, None)])
def test_a_date_that_is_not_a_datetime_changes_nothing(connected, start, end):
    factory = connected.factory
    request = factory.create_refresh_table_request(T.OFFERS)
    standin.log_clear()
    with pytest.raises(ValueError, match="^Expected DateTime type$"):
        factory.fill_market_data_snapshot_request_time(request, start, end)
    assert standin.calls("IK4VRequestFactory::") == []


def test_none_as_the_request_is_refused_before_anything_happens(connected):
    session, sid = connected.session, connected.sid
    standin.log_clear()
    with pytest.raises(TypeError):
        session.request_factory.fill_market_data_snapshot_request_time(None)
    with pytest.raises(TypeError):
        session.send_request(None)
    assert standin.calls("IK4VRequestFactory::fill") + standin.calls("IK4VSession::sendRequest") == []


def test_each_read_of_the_timeframes_is_a_new_collection(connected):
    factory = connected.factory
    first, second = factory.timeframe_collection, factory.timeframe_collection
    assert first is not second and len(first) == len(second) > 0
    del first
    assert second.get_by_id("H1").id == "H1"


@pytest.mark.parametrize("getter", ["request_factory", "commissions_provider", "rollover_provider"])
def test_the_session_hands_out_new_objects_or_none(getter):
    session, sid = standin.new_session()
    assert getattr(session, getter) is not getattr(session, getter)
    standin.fault("IK4VSession::get" + getter.title().replace("_", ""))
    assert getattr(session, getter) is None


# --- sending ---------------------------------------------------------------------

@pytest.mark.parametrize("make, error", [
    (lambda f: f.create_order_request(order(f, offer="999")), "Offer '999' is not found"),
    (lambda f: f.create_order_request(order(f, amount=6000000)),
     "Amount 6000000 is outside the limits of EUR/USD for account '%s' (1000 to 5000000)" % ACCOUNT),
    (lambda f: f.create_order_request(order(f, amount=1500)),
     "Amount 1500 is not a multiple of the lot of account '%s' (1000)" % ACCOUNT),
    (lambda f: f.create_refresh_table_request_by_account(T.ORDERS, "nobody"), "Account 'nobody' is not found"),
    (lambda f: f.create_market_data_snapshot_request_instrument("ABC/XYZ", f.timeframe_collection.get("H1")),
     "Instrument 'ABC/XYZ' is not found"),
])
def test_a_refused_request_fails_on_the_dispatcher(connected, make, error):
    session, sid = connected.session, connected.sid
    listener = Responses()
    session.subscribe_response(listener)
    request = make(session.request_factory)
    session.send_request(request)
    listener.recorder.wait_for_count(1)
    assert listener.recorder.events == [("failed", request.request_id, error)]
    assert listener.recorder.threads == {standin.dispatcher_thread(sid)}
    session.unsubscribe_response(listener)


def test_a_request_sent_while_not_connected_fails():
    session, sid = standin.new_session()
    listener = Responses()
    session.subscribe_response(listener)
    request = session.request_factory.create_refresh_table_request(T.OFFERS)
    session.send_request(request)
    listener.recorder.wait_for_count(1)
    assert listener.recorder.events == [("failed", request.request_id, "The session is not connected")]
    session.unsubscribe_response(listener)


def test_a_request_stays_valid_after_it_is_sent(connected):
    session, sid = connected.session, connected.sid
    listener = Responses()
    session.subscribe_response(listener)
    request = session.request_factory.create_order_request(order(session.request_factory, offer="999"))
    session.send_request(request)
    session.send_request(request)
    listener.recorder.wait_for_count(2)
    assert [e[1] for e in listener.recorder.events] == [request.request_id] * 2
    session.unsubscribe_response(listener)
    session.send_request(request)
    standin.wait_idle(sid)
    assert len(listener.recorder.events) == 2


def test_a_missing_failure_override_is_reported_and_completions_go_on(connected, capfd):
    class OnlyCompleted(r.AK4VResponseListener):
        def __init__(self):
            super().__init__()
            self.recorder = Recorder()

        def on_request_completed(self, request_id, response):
            self.recorder.record(request_id, response.type)

    session, sid = connected.session, connected.sid
    factory = session.request_factory
    listener = OnlyCompleted()
    session.subscribe_response(listener)
    refused = factory.create_order_request(order(factory, offer="999"))
    session.send_request(refused)
    standin.wait_idle(sid)
    refresh = factory.create_refresh_table_request(T.OFFERS)
    session.send_request(refresh)
    listener.recorder.wait_for_count(1)
    session.unsubscribe_response(listener)
    err = capfd.readouterr().err
    assert "Pure virtual method called: 'AK4VResponseListener::on_request_failed'" in err
    assert err.count("in function 'onRequestFailed'") == 1
    assert listener.recorder.events == [(refresh.request_id, r.K4VResponseType.GET_OFFERS)]

"""create_reader over every response type (-1 to 15), and the readers of orders, last order
updates, market data, snapshots, system properties and depth of market."""
import datetime

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import ACCOUNT, C, P, RT, T, U, Desk

pytestmark = pytest.mark.usefixtures("ledger_guard")

# The server's clock in the tests that read quotes: a Tuesday, markets open.
CLOCK = datetime.datetime(2024, 3, 5, 14, 30, 17)


@pytest.fixture
def desk(monkeypatch):
    monkeypatch.setenv("STANDIN_SERVER_TIME", CLOCK.strftime("%Y-%m-%d %H:%M:%S"))
    holder = Desk()
    yield holder
    holder.close()


def completed(desk, request):
    kind, _, response = desk.send(request)
    assert kind == "completed", response
    return response


def command(desk, name, **params):
    m = desk.factory.create_value_map()
    m.set_string(P.COMMAND, name)
    for key, value in params.items():
        m.set_string(getattr(P, key), value)
    return completed(desk, desk.factory.create_order_request(m))


def unsolicited(desk, fire, *args):
    """What the server sends on its own: the response of the next completion without a request id."""
    count = len(desk.trader.events)
    fire(desk.sid, *args)
    event = desk.trader.wait(lambda e: desk.trader.events.index(e) >= count and e[0] == "completed")
    assert event[1] == ""
    return event[2]


def snapshot(desk, instrument, timeframe, bars, start=None, end=None):
    factory = desk.factory
    request = factory.create_market_data_snapshot_request_instrument(
        instrument, factory.timeframe_collection.get_by_id(timeframe), bars)
    factory.fill_market_data_snapshot_request_time(request, start, end)
    return completed(desk, request)


def waiting_order_id(desk):
    return desk.rows(T.ORDERS)[0].order_id


# --- create_reader over every response type -------------------------------------------

def _tables_updates(desk):
    count = desk.trader.keep_tables()
    completed(desk, desk.order(C.Orders.TRUE_MARKET_OPEN))
    desk.trader.wait(lambda e: e[0] == "tables" and len(desk.trader.updates()) > count)
    return desk.trader.updates()[count]


def _check_tables_updates(desk, reader):
    assert len(reader) > 0


def _check_snapshot(desk, reader):
    assert len(reader) == 5 and reader.is_bar()


def _table(table):
    return lambda desk: desk.refresh(table)


def _check_table(row_class):
    def check(desk, reader):
        rows = list(reader)
        assert rows and all(isinstance(row, row_class) for row in rows)
    return check


def _check_order(desk, reader):
    assert reader.order_id in [row.order_id for row in desk.rows(T.ORDERS)] + \
        [row.open_order_id for row in desk.rows(T.TRADES)]
    assert reader.is_under_dealer_intervention() is False


def _check_properties(desk, reader):
    assert reader.find_property("BASE_CRNCY") == "USD"


def _last_order_update(desk):
    return command(desk, C.Commands.GET_LAST_ORDER_UPDATE, ORDER_ID=waiting_order_id(desk), ACCOUNT_NAME=ACCOUNT)


def _check_last_order_update(desk, reader):
    assert reader.update_type == U.UPDATE
    assert reader.order.order_id == waiting_order_id(desk)


def _check_market_data(desk, reader):
    assert reader.instrument == "EUR/USD"


def _check_level2(desk, reader):
    assert reader.price_quotes_count == 2


CASES = [
    (-1, lambda desk: unsolicited(desk, standin.fire_response, -1), None, None),
    (0, _tables_updates, r.K4VTablesUpdatesReader, _check_tables_updates),
    (1, lambda desk: snapshot(desk, "EUR/USD", "H1", 5), r.K4VMarketDataSnapshotResponseReader, _check_snapshot),
    (2, _table(T.ACCOUNTS), r.K4VGenericTableResponseReader, _check_table(r.K4VAccountRow)),
    (3, _table(T.OFFERS), r.K4VGenericTableResponseReader, _check_table(r.K4VOfferRow)),
    (4, _table(T.ORDERS), r.K4VGenericTableResponseReader, _check_table(r.K4VOrderRow)),
    (5, _table(T.TRADES), r.K4VGenericTableResponseReader, _check_table(r.K4VTradeRow)),
    (6, _table(T.CLOSED_TRADES), r.K4VGenericTableResponseReader, _check_table(r.K4VClosedTradeRow)),
    (7, _table(T.MESSAGES), r.K4VGenericTableResponseReader, _check_table(r.K4VMessageRow)),
    (8, lambda desk: completed(desk, desk.order(C.Orders.TRUE_MARKET_OPEN)), r.K4VOrderResponseReader,
     _check_order),
    (9, lambda desk: desk.session.login_rules.system_properties_response, r.K4VSystemPropertiesReader,
     _check_properties),
    (10, lambda desk: command(desk, C.Commands.SET_SUBSCRIPTION_STATUS, OFFER_ID="1",
                              SUBSCRIPTION_STATUS=C.SubscriptionStatuses.TRADABLE), None, None),
    (11, lambda desk: command(desk, C.Commands.UPDATE_MARGIN_REQUIREMENTS), bool, None),
    (12, _last_order_update, r.K4VLastOrderUpdateResponseReader, _check_last_order_update),
    (13, lambda desk: unsolicited(desk, standin.fire_market_data, "EUR/USD"), r.K4VMarketDataResponseReader,
     _check_market_data),
    (14, lambda desk: unsolicited(desk, standin.fire_level2, ["EUR/USD", "USD/JPY"]),
     r.K4VLevel2MarketDataUpdatesReader, _check_level2),
    (15, lambda desk: unsolicited(desk, standin.fire_response, 15), None, None),
]


@pytest.mark.parametrize("type_value, make, reader_class, check", CASES, ids=[str(c[0]) for c in CASES])
def test_create_reader_by_response_type(desk, type_value, make, reader_class, check):
    response = make(desk)
    assert isinstance(response, r.K4VResponse)
    assert int(response.type) == type_value
    first, second = desk.readers.create_reader(response), desk.readers.create_reader(response)
    if reader_class is None:
        assert first is None and second is None
        return
    assert type(first) is reader_class
    if reader_class is bool:
        assert first is True
        return
    assert first is not second
    del response
    check(desk, first)


# A response of the right type without content: the library gives no reader.
@pytest.mark.parametrize("response_type", [RT.MARKET_DATA_SNAPSHOT, RT.CREATE_ORDER_RESPONSE,
                                           RT.GET_SYSTEM_PROPERTIES, RT.GET_LAST_ORDER_UPDATE, RT.MARKET_DATA,
                                           RT.LEVEL2_MARKET_DATA])
def test_a_null_reader_is_none(desk, response_type):
    response = unsolicited(desk, standin.fire_response, int(response_type))
    assert response.type == response_type
    assert desk.readers.create_reader(response) is None


# --- snapshots ----------------------------------------------------------------------------

def bars(reader):
    return [(item.date, item.bid_open, item.bid_high, item.bid_low, item.bid_close, item.ask_open, item.ask_high,
             item.ask_low, item.ask_close, item.volume) for item in reader]


START = datetime.datetime(2024, 3, 5, 9, 0, 0)
END = datetime.datetime(2024, 3, 5, 11, 59, 59)


@pytest.mark.parametrize("timeframe, count, step", [
    ("m1", 180, datetime.timedelta(minutes=1)),
    ("m15", 12, datetime.timedelta(minutes=15)),
    ("H1", 3, datetime.timedelta(hours=1)),
])
def test_snapshot_bars_lie_on_their_timeframe(desk, timeframe, count, step):
    reader = desk.readers.create_reader(snapshot(desk, "EUR/USD", timeframe, 1000, START, END))
    assert reader.is_bar()
    assert reader.size == len(reader) == count
    dates = [item.date for item in reader]
    assert dates == [START + i * step for i in range(count)]
    for i, item in enumerate(reader):
        assert (item.bid, item.ask) == (item.bid_close, item.ask_close)
        assert item.bid_low <= min(item.bid_open, item.bid_close) <= max(item.bid_open, item.bid_close) <= \
            item.bid_high
        assert item.ask_close > item.bid_close and item.volume >= 1
        # The getters by index read what the items read.
        assert (reader.get_date(i), reader.get_bid_open(i), reader.get_bid_high(i), reader.get_bid_low(i),
                reader.get_bid_close(i), reader.get_ask_open(i), reader.get_ask_high(i), reader.get_ask_low(i),
                reader.get_ask_close(i), reader.get_volume(i), reader.get_bid(i), reader.get_ask(i)) == \
            (item.date, item.bid_open, item.bid_high, item.bid_low, item.bid_close, item.ask_open, item.ask_high,
             item.ask_low, item.ask_close, item.volume, item.bid, item.ask)
    assert reader.get_last_bar_volume() == reader.get_volume(count - 1)
    last_time = reader.get_last_bar_time()
    assert dates[-1] <= last_time < dates[-1] + step and last_time.microsecond == 0


def test_an_hour_bar_agrees_with_its_minute_bars(desk):
    hours = bars(desk.readers.create_reader(snapshot(desk, "USD/JPY", "H1", 100, START, END)))
    minutes = bars(desk.readers.create_reader(snapshot(desk, "USD/JPY", "m1", 1000, START, END)))
    assert len(hours) == 3 and len(minutes) == 180
    for h, hour in enumerate(hours):
        part = minutes[60 * h:60 * (h + 1)]
        assert hour[0] == part[0][0]
        assert hour[1] == part[0][1] and hour[5] == part[0][5]                            # open
        assert hour[2] == max(m[2] for m in part) and hour[6] == max(m[6] for m in part)  # high
        assert hour[3] == min(m[3] for m in part) and hour[7] == min(m[7] for m in part)  # low
        assert hour[4] == part[-1][4] and hour[8] == part[-1][8]                          # close
        assert hour[9] == sum(m[9] for m in part)                                         # volume


def test_snapshots_are_the_same_each_time(desk):
    first = bars(desk.readers.create_reader(snapshot(desk, "EUR/USD", "m5", 10, None, END)))
    second = bars(desk.readers.create_reader(snapshot(desk, "EUR/USD", "m5", 10, None, END)))
    assert len(first) == 10 and first == second
    assert first[-1][0] == datetime.datetime(2024, 3, 5, 11, 55)


@pytest.mark.parametrize("timeframe", ["m1", "H1", "D1", "M1"])
def test_the_bar_in_progress_holds_no_tick_after_the_server_clock(desk, timeframe):
    reader = desk.readers.create_reader(snapshot(desk, "EUR/USD", timeframe, 2))
    assert reader.get_date(1) <= CLOCK and reader.get_last_bar_time() <= CLOCK
    ticks = desk.readers.create_reader(snapshot(desk, "EUR/USD", "t1", 1))
    assert (reader.get_last_bar_time(), reader.get_bid_close(1)) == (ticks.get_date(0), ticks.get_bid(0))


def test_tick_snapshot(desk):
    reader = desk.readers.create_reader(snapshot(desk, "EUR/USD", "t1", 20, None, END))
    assert reader.is_bar() is False
    items = list(reader)
    assert len(items) == 20
    dates = [item.date for item in items]
    assert dates == sorted(dates) and dates[-1] <= END
    for item in items:
        assert item.bid == item.bid_open == item.bid_high == item.bid_low == item.bid_close
        assert item.ask == item.ask_close and item.volume == 0
    assert reader.get_last_bar_time() == dates[-1]


def test_snapshot_of_the_weekend_is_empty(desk):
    saturday = datetime.datetime(2024, 3, 9)
    reader = desk.readers.create_reader(snapshot(desk, "EUR/USD", "H1", 10, saturday,
                                                 saturday + datetime.timedelta(hours=23)))
    assert reader.size == len(reader) == 0
    assert list(reader) == []
    assert reader.get_last_bar_volume() == 0


@pytest.mark.parametrize("getter", ["get_date", "get_bid", "get_ask", "get_bid_open", "get_bid_high",
                                    "get_bid_low", "get_bid_close", "get_ask_open", "get_ask_high",
                                    "get_ask_low", "get_ask_close", "get_volume"])
@pytest.mark.parametrize("index", [-1, 3, 2**31, 2**40, 2**64, -2**64])
def test_snapshot_getters_check_the_index(desk, getter, index):
    reader = desk.readers.create_reader(snapshot(desk, "EUR/USD", "H1", 3, None, END))
    with pytest.raises(IndexError, match="^Index out of bounds$"):
        getattr(reader, getter)(index)


def test_index_arguments_of_another_type_are_refused(desk):
    reader = desk.readers.create_reader(snapshot(desk, "EUR/USD", "H1", 3, None, END))
    depth_reader = depth(desk)
    quote = depth_reader.get_prices(0)
    for call in (lambda: reader.get_bid("0"), lambda: reader.get_date(0.5), lambda: depth_reader.get_rate(0, "1"),
                 lambda: depth_reader.get_prices(None), lambda: quote.get_rate("1"), lambda: quote.get_price(1.0)):
        with pytest.raises(TypeError):
            call()


def test_snapshot_items_and_iterators_outlive_the_reader(desk):
    reader = desk.readers.create_reader(snapshot(desk, "EUR/USD", "H1", 3, None, END))
    expected = bars(reader)
    iterator = iter(reader)
    item = next(iterator)
    del reader
    assert bars([item] + list(iterator)) == expected


# --- system properties -----------------------------------------------------------------------

def system_properties(desk):
    return desk.readers.create_reader(desk.session.login_rules.system_properties_response)


@pytest.mark.parametrize("lookup", [
    lambda reader, name: reader.find_property(name),
    lambda reader, name: reader[name],
    lambda reader, name: getattr(reader, name),
], ids=["find_property", "item", "attribute"])
@pytest.mark.parametrize("name, value", [("BASE_CRNCY", "USD"), ("BASE_UNIT_SIZE", "1000"),
                                         ("SERVER_TIME_UTC", "Y"), ("END_TRADING_DAY", "21:00:00")])
def test_property_lookup_hit(desk, lookup, name, value):
    properties = system_properties(desk)
    assert lookup(properties, name) == value


def test_property_lookup_miss(desk):
    properties = system_properties(desk)
    assert properties.find_property("NO_SUCH") is None
    for lookup in (lambda: properties["NO_SUCH"], lambda: properties.NO_SUCH):
        with pytest.raises(ValueError, match="^System property NO_SUCH not found$"):
            lookup()


@pytest.mark.parametrize("key", [-1, 2**31, 2**64, "size"])
def test_property_index_out_of_range(desk, key):
    properties = system_properties(desk)
    if key == "size":
        key = properties.size
    with pytest.raises(IndexError, match="^Index out of bounds$"):
        properties[key]
    assert properties.get_by_name(key) is None
    if key >= 0:
        with pytest.raises(IndexError, match="^Index out of bounds$"):
            properties.get(key)
    else:
        with pytest.raises(OverflowError):  # refused by the argument conversion
            properties.get(key)


@pytest.mark.parametrize("key", [1.5, None, [], object()])
def test_property_key_of_a_wrong_type(desk, key):
    properties = system_properties(desk)
    with pytest.raises(ValueError, match="^Strings and integer only support as value$"):
        properties[key]


def test_properties_by_index_and_iteration(desk):
    properties = system_properties(desk)
    listed = [(p.name, p.value) for p in properties]
    assert len(listed) == properties.size == len(properties) > 20
    assert listed[0] == ("BASE_CRNCY", "USD")
    for i, (name, value) in enumerate(listed):
        assert (properties.get(i).name, properties.get(i).value) == (name, value)
        assert (properties[i].name, properties.get_by_name(i).value) == (name, value)
        if value:
            assert properties[name] == value
    assert properties[True].name == listed[1][0]
    with pytest.raises(IndexError, match="^Index out of bounds$"):
        properties.get(len(listed))
    # A property the server sends without a value reads as empty.
    assert ("TP_86", "") in listed
    assert properties.find_property("TP_86") is None


def test_members_win_over_properties(desk):
    for name in ("size", "get"):
        standin.fire_property_change(desk.sid, name, "from the server")
    standin.wait_idle(desk.sid)
    properties = system_properties(desk)
    assert properties["size"] == properties.find_property("get") == "from the server"
    assert properties.size == len(properties) and type(properties.size) is int
    assert properties.get(0).name == "BASE_CRNCY"


def test_a_property_change_reaches_new_login_rules(desk):
    standin.fire_property_change(desk.sid, "BASE_CRNCY", "EUR")
    standin.wait_idle(desk.sid)
    reader = desk.readers.create_reader(desk.session.login_rules.system_properties_response)
    assert reader.BASE_CRNCY == "EUR"


# --- market data -----------------------------------------------------------------------------

def test_market_data_quote_agrees_with_the_ticks(desk):
    reader = desk.readers.create_reader(unsolicited(desk, standin.fire_market_data, "USD/JPY"))
    assert (reader.instrument, reader.symbol_id) == ("USD/JPY", 2)
    assert reader.date_time <= CLOCK and reader.date_time.microsecond == 0
    ticks = desk.readers.create_reader(snapshot(desk, "USD/JPY", "t1", 1, None, CLOCK))
    assert (reader.date_time, reader.bid_close, reader.ask_close) == \
        (ticks.get_date(0), ticks.get_bid(0), ticks.get_ask(0))
    assert reader.bid_low <= reader.bid_close <= reader.bid_high
    assert reader.ask_low <= reader.ask_close <= reader.ask_high
    assert reader.low <= reader.bid_close <= reader.high
    assert reader.timing_interval == 60 and isinstance(reader.candle_completed, bool)
    assert reader.quote_id and reader.bid_id and reader.ask_id
    assert (reader.bid_quote_condition, reader.ask_quote_condition) == ("A", "A")
    assert (reader.bid_quote_type, reader.ask_quote_type, reader.continuos_flag) == (1, 1, 1)
    assert reader.market_data_request_id == ""
    assert reader.trading_session_id and reader.trading_session_sub_id
    assert reader.bid_expire_date_time == reader.ask_expire_date_time == \
        reader.date_time + datetime.timedelta(seconds=30)


# --- depth of market -------------------------------------------------------------------------

def depth(desk):
    return desk.readers.create_reader(unsolicited(desk, standin.fire_level2, ["EUR/USD", "XAU/USD"]))


def test_level2_quotes_and_prices(desk):
    reader = depth(desk)
    assert reader.price_quotes_count == 2
    quote = desk.readers.create_reader(unsolicited(desk, standin.fire_market_data, "EUR/USD"))
    epoch = datetime.datetime(1899, 12, 30)
    assert reader.get_symbol_id(0) == 1 and reader.get_symbol_id(1) == 6  # the offer ids
    assert epoch + datetime.timedelta(days=reader.get_date_time(0)) == quote.date_time
    assert reader.get_volume(0) > 0
    assert reader.get_prices_count(0) == 8
    flags = [(reader.is_bid(0, p), reader.is_ask(0, p), reader.is_low(0, p), reader.is_high(0, p))
             for p in range(8)]
    assert flags == [(False, True, False, False)] * 3 + [(True, False, False, False)] * 3 + \
        [(False, False, True, False), (False, False, False, True)]
    rates = [reader.get_rate(0, p) for p in range(8)]
    assert rates[0] == quote.ask_close and rates[3] == quote.bid_close
    assert rates[0] <= rates[1] <= rates[2] and rates[3] >= rates[4] >= rates[5]
    assert rates[6] <= rates[3] <= rates[7]
    assert [reader.get_condition(0, p) for p in range(6)] == ["A", "A", "I", "A", "A", "I"]
    assert all(reader.get_originator(0, p) for p in range(8))
    assert all(reader.get_amount(0, p) > 0 for p in range(6))


def test_level2_quote_objects(desk):
    reader = depth(desk)
    quote = reader.get_prices(0)
    assert isinstance(quote, r.K4VLevel2MarketDataUpdatesReaderL1)
    assert quote.prices_count == 8
    assert (quote.get_ask(), quote.get_bid(), quote.get_low(), quote.get_high()) == \
        (reader.get_rate(0, 0), reader.get_rate(0, 3), reader.get_rate(0, 6), reader.get_rate(0, 7))
    for p in range(8):
        price = quote.get_price(p)
        assert (price.is_bid(), price.is_ask(), price.is_low(), price.is_high()) == \
            (quote.is_bid(p), quote.is_ask(p), quote.is_low(p), quote.is_high(p)) == \
            (reader.is_bid(0, p), reader.is_ask(0, p), reader.is_low(0, p), reader.is_high(0, p))
        assert (price.rate, price.amount, price.condition, price.originator) == \
            (quote.get_rate(p), quote.get_amount(p), quote.get_condition(p), quote.get_originator(p)) == \
            (reader.get_rate(0, p), reader.get_amount(0, p), reader.get_condition(0, p),
             reader.get_originator(0, p))
    # Outside the quote's prices: nothing, without an error.
    for p in (-1, 8, 2**40, 2**64):
        assert (quote.is_bid(p), quote.get_rate(p), quote.get_amount(p), quote.get_condition(p),
                quote.get_originator(p)) == (False, 0.0, 0.0, None, None)
    assert quote.get_price(8) is None and quote.get_price(2**32) is None and quote.get_price(2**64) is None
    for p in (-1, -2**64):
        with pytest.raises(OverflowError):  # refused by the argument conversion
            quote.get_price(p)
    # Iterating a quote walks the reader's quotes.
    walked = list(quote)
    assert len(walked) == 2 and [q.get_bid() for q in walked] == [reader.get_prices(i).get_bid() for i in (0, 1)]
    assert [q.get_bid() for q in reader] == [q.get_bid() for q in walked]


@pytest.mark.parametrize("quote", [-1, 2, 2**31, 2**40, 2**64])
def test_level2_get_prices_outside_the_quotes_is_none(desk, quote):
    assert depth(desk).get_prices(quote) is None


@pytest.mark.parametrize("call", [
    lambda reader: reader.get_date_time(2),
    lambda reader: reader.get_symbol_id(-1),
    lambda reader: reader.get_volume(2**31),
    lambda reader: reader.get_prices_count(5),
    lambda reader: reader.is_bid(0, 8),
    lambda reader: reader.is_ask(2, 0),
    lambda reader: reader.is_low(0, -1),
    lambda reader: reader.is_high(-1, 0),
    lambda reader: reader.get_rate(0, 2**40),
    lambda reader: reader.get_rate(2**64, 0),
    lambda reader: reader.get_amount(1, 8),
    lambda reader: reader.get_condition(0, 99),
    lambda reader: reader.get_originator(3, 0),
])
def test_level2_reader_checks_its_indexes(desk, call):
    reader = depth(desk)
    with pytest.raises(IndexError, match="^Index out of bounds$"):
        call(reader)


def test_level2_objects_outlive_the_reader(desk):
    reader = depth(desk)
    quote = reader.get_prices(1)
    price = quote.get_price(3)
    expected = (price.rate, price.condition)
    iterator = iter(reader)
    del reader
    assert (price.rate, price.condition) == expected
    assert quote.get_bid() == expected[0]
    assert len(list(iterator)) == 2


def test_level2_without_quotes(desk):
    reader = desk.readers.create_reader(unsolicited(desk, standin.fire_level2, []))
    assert reader.price_quotes_count == 0
    assert list(reader) == [] and reader.get_prices(0) is None


# --- order and last order update ----------------------------------------------------------------

def test_last_order_update_without_an_order_row(desk):
    reader = desk.readers.create_reader(_last_order_update(desk))
    standin.fault("IK4VLastOrderUpdateResponseReader::getOrder")
    assert reader.order is None
    assert reader.order.order_id == waiting_order_id(desk)


def test_last_order_update_order_rows(desk):
    order_id = waiting_order_id(desk)
    reader = desk.readers.create_reader(_last_order_update(desk))
    first, second = reader.order, reader.order
    assert type(first) is r.K4VOrderRow and first is not second
    assert first.order_id == second.order_id == order_id
    del reader
    assert first.order_id == order_id

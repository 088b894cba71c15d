"""Orders from sending to the changed tables: the response listener's answers, the
order response, and the TABLES_UPDATES responses with the rows the order changed."""
import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import ACCOUNT, C, RT, T, U, Desk, Trader, desk  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")


def find(changes, table, update):
    return [row for u, t, row in changes if t == table and u == update]


def offer(desk, offer_id):
    return next(o for o in desk.rows(T.OFFERS) if o.offer_id == offer_id)


def account(desk):
    return desk.rows(T.ACCOUNTS)[0]


class ReadingTrader(Trader):
    """Reads every table update inside the callback, as a program would."""

    def __init__(self, readers):
        super().__init__()
        self.readers = readers
        self.read = []

    def on_tables_updates(self, response):
        reader = self.readers.create_reader(response)
        self.read.append([(item.table, item.type, type(item.row).__name__) for item in reader if item])
        super().on_tables_updates(response)


def test_a_market_order_from_send_to_the_changed_tables(desk):
    # The account as the live table computes it, before the order.
    before = find(desk.step_changes(0), T.ACCOUNTS, U.UPDATE)[0]
    eurusd = offer(desk, "1")
    count = desk.trader.keep_tables()
    reading = ReadingTrader(desk.readers)
    desk.session.subscribe_response(reading)
    request = desk.order(C.Orders.TRUE_MARKET_OPEN, amount=20000)
    kind, request_id, response = desk.send(request)

    # on_request_completed, on the session's thread, with the order response.
    assert (kind, request_id) == ("completed", request.request_id)
    assert response.type == RT.CREATE_ORDER_RESPONSE and response.request_id == request.request_id
    assert desk.trader.threads == {standin.dispatcher_thread(desk.sid)}

    # on_tables_updates: the order came and went, the trade is in, the account changed.
    changes = desk.changes_after(count)
    assert [(u, t) for u, t, _ in changes] == [(U.INSERT, T.ORDERS), (U.INSERT, T.TRADES), (U.DELETE, T.ORDERS),
                                               (U.UPDATE, T.ACCOUNTS), (U.UPDATE, T.SUMMARY)]
    placed, trade, filled, changed = (row for _, _, row in changes[:4])
    assert placed.request_id == request.request_id and placed.status == "E" and placed.offer_id == "1"
    assert filled.order_id == placed.order_id and filled.status == "F"
    assert trade.open_order_id == placed.order_id and trade.open_order_req_id == request.request_id
    assert (trade.buy_sell, trade.amount, trade.account_id) == (C.BUY, 20000, ACCOUNT)
    assert trade.open_rate == eurusd.ask and trade.close == eurusd.bid
    assert trade.gross_pl == pytest.approx((eurusd.bid - eurusd.ask) * 20000, abs=0.01)
    assert changed.used_margin == pytest.approx(before.used_margin + trade.used_margin, abs=0.01)
    assert changed.equity == pytest.approx(changed.balance + changed.gross_pl, abs=0.01)
    # Cell 6 is the used margin, which the trade changed; cell 0 the account id.
    assert changed.is_cell_changed(6) and not changed.is_cell_changed(0)

    # The tables the program refreshes now hold the trade.
    assert trade.trade_id in [t.trade_id for t in desk.rows(T.TRADES)]
    assert placed.order_id not in [o.order_id for o in desk.rows(T.ORDERS)]

    # A listener may create readers inside its callback.
    reading.wait(lambda e: e[0] == "tables")
    desk.session.unsubscribe_response(reading)
    assert reading.read[0][:2] == [(T.ORDERS, U.INSERT, "K4VOrderTableRow"), (T.TRADES, U.INSERT, "K4VTradeTableRow")]


def test_every_session_of_the_user_sees_the_changes(desk):
    other = Desk()
    try:
        count = other.trader.keep_tables()
        kind, _, _ = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, offer="2", side=C.SELL))
        assert kind == "completed"
        changes = other.changes_after(count)
        trade = find(changes, T.TRADES, U.INSERT)[0]
        assert (trade.offer_id, trade.buy_sell) == ("2", C.SELL)
        assert other.trader.threads == {standin.dispatcher_thread(other.sid)}
        # Only the session that sent the order hears of its completion.
        assert [e for e in other.trader.events if e[0] != "tables"] == []
    finally:
        other.close()


def test_an_entry_order_waits_until_the_price_reaches_it(desk):
    eurusd = offer(desk, "1")
    rate = round(eurusd.ask - 0.0020, 5)
    count = desk.trader.keep_tables()
    kind, _, response = desk.send(desk.order(C.Orders.LIMIT_ENTRY, rate=rate))
    assert kind == "completed" and response.type == RT.CREATE_ORDER_RESPONSE
    waiting = find(desk.changes_after(count), T.ORDERS, U.INSERT)[0]
    assert (waiting.status, waiting.type, waiting.rate) == ("W", C.Orders.LIMIT_ENTRY, rate)
    assert waiting.order_id in [o.order_id for o in desk.rows(T.ORDERS)]

    # A step that does not reach the rate fills nothing.
    changes = desk.step_changes(-5)
    assert find(changes, T.TRADES, U.INSERT) == [] and find(changes, T.ORDERS, U.DELETE) == []
    assert waiting.order_id in [o.order_id for o in desk.rows(T.ORDERS)]

    # The price reaches it: the order is filled at the new ask.
    count = desk.trader.keep_tables()
    standin.set_price(desk.sid, "EUR/USD", rate - 0.0003, rate - 0.0001)
    changes = desk.changes_after(count)
    moved = find(changes, T.OFFERS, U.UPDATE)[0]
    assert (moved.instrument, moved.bid, moved.ask) == ("EUR/USD", round(rate - 0.0003, 5), round(rate - 0.0001, 5))
    assert moved.bid_change_direction == -1
    assert [o.order_id for o in find(changes, T.ORDERS, U.DELETE)] == [waiting.order_id]
    trade = find(changes, T.TRADES, U.INSERT)[0]
    assert (trade.open_order_id, trade.open_rate, trade.amount) == (waiting.order_id, moved.ask, 10000)
    assert find(changes, T.ACCOUNTS, U.UPDATE)
    assert waiting.order_id not in [o.order_id for o in desk.rows(T.ORDERS)]


@pytest.mark.parametrize("order_type, rate_offset, error", [
    (C.Orders.LIMIT_ENTRY, +0.0010, "The rate %s of a limit entry order to buy must be at or below %s"),
    (C.Orders.STOP_ENTRY, -0.0010, "The rate %s of a stop entry order to buy must be at or above %s"),
])
def test_an_entry_order_on_the_wrong_side_is_refused(desk, order_type, rate_offset, error):
    eurusd = offer(desk, "1")
    rate = round(eurusd.ask + rate_offset, 5)
    count = len(desk.trader.events)
    kind, _, text = desk.send(desk.order(order_type, rate=rate))
    limit = eurusd.ask + (-1 if order_type == C.Orders.LIMIT_ENTRY else 1) * 2 * 0.0001
    assert (kind, text) == ("failed", error % ("%.5f" % rate, "%.5f" % limit))
    standin.wait_idle(desk.sid)
    assert [e for e in desk.trader.events[count:] if e[0] == "tables"] == []


@pytest.mark.parametrize("order_type, side", [(C.Orders.LIMIT_ENTRY, -1), (C.Orders.STOP_ENTRY, 1)])
def test_an_entry_order_at_the_limit_the_check_names_waits(desk, order_type, side):
    """The rate the refusal names is the nearest the check accepts."""
    eurusd = offer(desk, "1")
    limit = round(eurusd.ask + side * 2 * 0.0001, 5)
    kind, _, text = desk.send(desk.order(order_type, rate=round(limit - side * 0.00001, 5)))
    assert kind == "failed" and text.endswith(" at or %s %.5f" % ("below" if side < 0 else "above", limit))
    assert desk.send(desk.order(order_type, rate=limit))[0] == "completed"


@pytest.mark.parametrize("amount, remaining", [(10000, None), (4000, 6000)])
def test_closing_a_position(desk, amount, remaining):
    trade = next(t for t in desk.rows(T.TRADES) if t.offer_id == "1")
    balance = account(desk).balance
    eurusd = offer(desk, "1")
    count = desk.trader.keep_tables()
    kind, _, response = desk.send(desk.order(C.Orders.TRUE_MARKET_CLOSE, side=C.SELL, amount=amount,
                                             trade=trade.trade_id))
    assert kind == "completed" and response.type == RT.CREATE_ORDER_RESPONSE
    changes = desk.changes_after(count)
    closed = find(changes, T.CLOSED_TRADES, U.INSERT)[0]
    assert (closed.amount, closed.buy_sell, closed.open_rate) == (amount, C.BUY, trade.open_rate)
    assert closed.close_rate == eurusd.bid
    assert closed.gross_pl == pytest.approx((eurusd.bid - trade.open_rate) * amount, abs=0.01)
    after = find(changes, T.ACCOUNTS, U.UPDATE)[0]
    # The open commission was charged at the open and the rollover at the turns
    # of the trading day (the seed's before the book began): the close adds the
    # P/L and charges the close commission, to the cent.
    open_part = round(trade.commission * amount / trade.amount, 2)
    assert after.balance == pytest.approx(balance + closed.gross_pl + (closed.commission - open_part), abs=1e-6)
    trades = {t.trade_id: t for t in desk.rows(T.TRADES)}
    # The closed trade keeps the trade's id; what remains stays open under a new one.
    assert [t.trade_id for t in find(changes, T.TRADES, U.DELETE)] == [trade.trade_id]
    assert closed.trade_id == trade.trade_id and trade.trade_id not in trades
    if remaining is not None:
        rest = find(changes, T.TRADES, U.INSERT)[0]
        assert (rest.amount, trades[rest.trade_id].amount) == (remaining, remaining)
    assert closed.trade_id in [c.trade_id for c in desk.rows(T.CLOSED_TRADES)]


@pytest.mark.parametrize("make, error", [
    (lambda d: d.order(C.Orders.TRUE_MARKET_CLOSE, side=C.SELL, trade="404"), "Trade '404' is not found"),
    (lambda d: d.order(C.Orders.TRUE_MARKET_OPEN, offer="14", amount=10), "The market of GER30 is closed; it opens at Thursday 2024-06-06 07:00 UTC"),
    (lambda d: d.order(C.Orders.TRUE_MARKET_CLOSE, side=C.SELL, amount=30000, trade="70000001"),
     "Amount 30000 is more than trade '70000001' holds (10000)"),
])
def test_a_refused_order_changes_nothing(desk, make, error):
    count = len(desk.trader.events)
    kind, _, text = desk.send(make(desk))
    assert (kind, text) == ("failed", error)
    standin.wait_idle(desk.sid)
    assert [e for e in desk.trader.events[count:] if e[0] == "tables"] == []


def test_commissions_of_rows_read_from_the_server(desk):
    provider = desk.session.commissions_provider
    standin.wait_idle(desk.sid)
    assert provider.status == r.K4VCommissionStatus.COMMISSION_STATUS_READY
    changes = desk.step_changes(0)
    offers = {o.offer_id: o for o in find(changes, T.OFFERS, U.UPDATE)}
    acct = find(changes, T.ACCOUNTS, U.UPDATE)[0]
    # 0.04 a lot of 1000 each way on EUR/USD; per order on gold; nothing on US30.
    assert provider.calc_open_commission(offers["1"], acct, 100000, C.BUY, 1.085) == pytest.approx(4.0)
    assert provider.calc_total_commission(offers["1"], acct, 100000, C.SELL, 1.085, 1.09) == pytest.approx(8.0)
    assert provider.calc_close_commission(offers["6"], acct, 10, C.BUY, 2030.0) == pytest.approx(1.5)
    assert provider.calc_open_commission(offers["13"], acct, 5, C.BUY, 38500.0) == 0.0
    # The calculations take the live table's rows, not the rows of a response.
    with pytest.raises(TypeError):
        provider.calc_open_commission(desk.rows(T.OFFERS)[0], acct, 1000, C.BUY, 1.0)


def test_editing_and_deleting_a_waiting_order(desk):
    gold = next(o for o in desk.rows(T.ORDERS) if o.offer_id == "6")
    count = desk.trader.keep_tables()
    kind, _, _ = desk.send(desk.order_command(C.Commands.EDIT_ORDER, gold.order_id, RATE=gold.rate - 1.0))
    assert kind == "completed"
    edited = find(desk.changes_after(count), T.ORDERS, U.UPDATE)[0]
    assert (edited.order_id, edited.rate) == (gold.order_id, pytest.approx(gold.rate - 1.0))
    # Cell 2 is the rate, cell 0 the order id.
    assert edited.is_cell_changed(2) and not edited.is_cell_changed(0)

    count = desk.trader.keep_tables()
    kind, _, response = desk.send(desk.order_command(C.Commands.DELETE_ORDER, gold.order_id))
    assert kind == "completed" and response.type == RT.COMMAND_RESPONSE
    assert [o.order_id for o in find(desk.changes_after(count), T.ORDERS, U.DELETE)] == [gold.order_id]
    assert desk.rows(T.ORDERS) == []
    kind, _, error = desk.send(desk.order_command(C.Commands.DELETE_ORDER, gold.order_id))
    assert (kind, error) == ("failed", "Order '%s' is not found" % gold.order_id)


def test_the_stop_of_a_position_closes_it(desk):
    trade = next(t for t in desk.rows(T.TRADES) if t.offer_id == "1")
    eurusd = offer(desk, "1")
    stop = round(eurusd.bid - 0.0010, 5)
    count = desk.trader.keep_tables()
    kind, _, _ = desk.send(desk.order(C.Orders.STOP, side=C.SELL, trade=trade.trade_id, rate=stop))
    assert kind == "completed"
    changes = desk.changes_after(count)
    placed = find(changes, T.ORDERS, U.INSERT)[0]
    protected = find(changes, T.TRADES, U.UPDATE)[0]
    assert (placed.trade_id, placed.stage, placed.buy_sell, placed.amount) == (trade.trade_id, "C", C.SELL, 10000)
    assert (protected.stop, protected.stop_order_id) == (stop, placed.order_id)

    count = desk.trader.keep_tables()
    standin.set_price(desk.sid, "EUR/USD", stop - 0.0001, stop + 0.0001)
    changes = desk.changes_after(count)
    assert [t.trade_id for t in find(changes, T.TRADES, U.DELETE)] == [trade.trade_id]
    closed = find(changes, T.CLOSED_TRADES, U.INSERT)[0]
    assert (closed.trade_id, closed.close_rate, closed.close_order_id) == (trade.trade_id, round(stop - 0.0001, 5),
                                                                          placed.order_id)
    assert [o.order_id for o in find(changes, T.ORDERS, U.DELETE)] == [placed.order_id]


def test_a_contingent_command_places_each_of_its_orders(desk):
    eurusd = offer(desk, "1")
    m = desk.factory.create_value_map()
    m.set_string(r.K4VRequestParamsEnum.COMMAND, C.Commands.CREATE_OCO)
    for order_type, rate in ((C.Orders.LIMIT_ENTRY, eurusd.ask - 0.0050), (C.Orders.STOP_ENTRY, eurusd.ask + 0.0050)):
        child = desk.factory.create_value_map()
        for key, value in (("ORDER_TYPE", order_type), ("ACCOUNT_ID", ACCOUNT), ("OFFER_ID", "1"),
                           ("BUY_SELL", C.BUY)):
            child.set_string(getattr(r.K4VRequestParamsEnum, key), value)
        child.set_int(r.K4VRequestParamsEnum.AMOUNT, 3000)
        child.set_double(r.K4VRequestParamsEnum.RATE, round(rate, 5))
        m.append_child(child)
    count = desk.trader.keep_tables()
    kind, _, _ = desk.send(desk.factory.create_order_request(m))
    assert kind == "completed"
    placed = find(desk.changes_after(count), T.ORDERS, U.INSERT)
    assert [(o.type, o.status, o.amount) for o in placed] == [(C.Orders.LIMIT_ENTRY, "W", 3000),
                                                              (C.Orders.STOP_ENTRY, "W", 3000)]

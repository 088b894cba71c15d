"""What the server checks of an order, as a trader meets it: the rate of a waiting
order (entry orders, a trade's stop and limit) in the instrument's own precision, the
rules of a new order applied to an edit, and the margin a new position takes."""
import datetime
import re
from decimal import Decimal

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import ACCOUNT, C, T, U, Desk, desk  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

OFFER_IDS = {"EUR/USD": "1", "USD/JPY": "2", "USD/CHF": "4", "XAU/USD": "6", "EUR/GBP": "7", "USD/CAD": "8",
             "EUR/JPY": "10", "GBP/JPY": "11", "XAG/USD": "12", "US30": "13"}
SATURDAY = datetime.datetime(2024, 6, 8, 12, 0, 0)


def offer_of(desk, instrument):
    return next(o for o in desk.rows(T.OFFERS) if o.instrument == instrument)


def account_of(desk):
    """The account as the live table computes it (its margins), after a step of no points."""
    return [row for u, t, row in desk.step_changes(0) if t == T.ACCOUNTS][-1]


def provider_and_account(desk):
    rules = desk.session.login_rules
    account = desk.readers.create_reader(rules.get_table_refresh_response(T.ACCOUNTS)).get_row(0)
    return rules.trading_settings_provider, account


def placed(desk, request):
    """Sends a new order that must complete; its waiting order's id, or the trade it opened."""
    kind, _, answer = desk.send(request)
    assert kind == "completed", answer
    for order in desk.rows(T.ORDERS):
        if order.request_id == request.request_id:
            return order.order_id
    (trade,) = [t for t in desk.rows(T.TRADES) if t.open_order_req_id == request.request_id]
    return trade.trade_id


def edit(desk, order_id, **values):
    """An EditOrder request of `order_id` with a new RATE (float) or AMOUNT (int)."""
    m = desk.factory.create_value_map()
    m.set_string(r.K4VRequestParamsEnum.COMMAND, C.Commands.EDIT_ORDER)
    m.set_string(r.K4VRequestParamsEnum.ORDER_ID, order_id)
    m.set_string(r.K4VRequestParamsEnum.ACCOUNT_ID, ACCOUNT)
    if "rate" in values:
        m.set_double(r.K4VRequestParamsEnum.RATE, values["rate"])
    if "amount" in values:
        m.set_int(r.K4VRequestParamsEnum.AMOUNT, values["amount"])
    return desk.factory.create_order_request(m)


def text(value, digits):
    """A rate as the instrument quotes it."""
    return "%.*f" % (digits, value)


def limit_of(price, distance, point, digits, above):
    """The nearest rate accepted: the price plus or minus the distance, in decimals."""
    step = distance * Decimal(text(point, digits))
    exact = Decimal(text(price, digits)) + (step if above else -step)
    return exact.quantize(Decimal(1).scaleb(-digits))


# --- the rate of a waiting order --------------------------------------------------------

# (instrument, the side of the market the orders wait on, bid, ask): prices at which
# the market plus or minus the instrument's distance is not exact in binary floating
# point (148.501 + 0.02 gives 148.52100000000002), and instruments at their seed's quote.
EDGES = [
    ("USD/JPY", "above", 148.501, 148.502), ("USD/JPY", "below", 148.503, 148.504),
    ("USD/CHF", "above", 0.99982, 0.99992), ("USD/CHF", "below", 1.00002, 1.00012),
    ("EUR/GBP", "above", 0.99982, 0.99992), ("EUR/GBP", "below", 1.00002, 1.00012),
    ("XAU/USD", "above", 2047.64, 2047.68), ("XAU/USD", "below", 2048.14, 2048.16),
    ("EUR/JPY", "above", 161.104, 161.110), ("EUR/JPY", "below", 161.128, 161.134),
    ("GBP/JPY", "above", 187.848, 187.854), ("GBP/JPY", "below", 187.878, 187.884),
    ("XAG/USD", "above", 31.992, 31.995), ("XAG/USD", "below", 32.032, 32.035),
    ("EUR/USD", "above", None, None), ("EUR/USD", "below", None, None),
    ("US30", "above", None, None), ("US30", "below", None, None),
]

# The orders that wait on each side: (order type, side of an entry order or None for
# a trade's, side of the trade it protects, the price its distance is measured from,
# what the refusal calls it).
WAITING = {
    "above": [(C.Orders.STOP_ENTRY, C.BUY, None, "ask", "a stop entry order to buy"),
              (C.Orders.LIMIT_ENTRY, C.SELL, None, "bid", "a limit entry order to sell"),
              (C.Orders.LIMIT, None, C.BUY, "bid", "the limit of trade '%s'"),
              (C.Orders.STOP, None, C.SELL, "ask", "the stop of trade '%s'")],
    "below": [(C.Orders.LIMIT_ENTRY, C.BUY, None, "ask", "a limit entry order to buy"),
              (C.Orders.STOP_ENTRY, C.SELL, None, "bid", "a stop entry order to sell"),
              (C.Orders.STOP, None, C.BUY, "bid", "the stop of trade '%s'"),
              (C.Orders.LIMIT, None, C.SELL, "ask", "the limit of trade '%s'")],
}


@pytest.mark.parametrize("instrument, side, bid, ask", EDGES)
def test_the_rate_a_refusal_names_is_accepted(desk, instrument, side, bid, ask):
    """A rate one digit on the wrong side of the limit is refused with a text naming
    the limit, computed in the instrument's digits; the limit itself is accepted and
    kept as sent."""
    provider, account = provider_and_account(desk)
    offer_id = OFFER_IDS[instrument]
    amount = provider.get_min_quantity(instrument, account)
    distance = provider.get_cond_dist_entry_limit(instrument)
    assert {getattr(provider, "get_cond_dist_" + kind)(instrument)
            for kind in ("stop_for_trade", "limit_for_trade", "entry_stop", "entry_limit")} == {distance}
    del account
    trades = {side_: placed(desk, desk.order(C.Orders.TRUE_MARKET_OPEN, offer=offer_id, side=side_, amount=amount))
              for side_ in (C.BUY, C.SELL)}
    if bid is not None:
        standin.set_price(desk.sid, instrument, bid, ask)
    quote = offer_of(desk, instrument)
    digits, above = quote.digits, side == "above"
    one = Decimal(1).scaleb(-digits)
    for order_type, entry_side, trade_side, price, what in WAITING[side]:
        limit = limit_of(getattr(quote, price), distance, quote.point_size, digits, above)
        past = limit - one if above else limit + one
        trade = trades[trade_side] if trade_side else None
        named = what % trade if trade else what
        side_ = entry_side or (C.SELL if trade_side == C.BUY else C.BUY)

        def order(rate):
            return desk.order(order_type, offer=offer_id, side=side_, amount=amount, trade=trade, rate=float(rate))
        kind, _, refusal = desk.send(order(past))
        assert (kind, refusal) == ("failed", "The rate %s of %s must be at or %s %s"
                                   % (past, named, "above" if above else "below", limit))
        order_id = placed(desk, order(limit))
        (waiting,) = [o for o in desk.rows(T.ORDERS) if o.order_id == order_id]
        assert (waiting.type, waiting.status, Decimal(text(waiting.rate, digits))) == (order_type, "W", limit)


# --- an edit is checked as a new order ----------------------------------------------------

def trade_stop(desk):
    """The seed's long EUR/USD trade and a stop placed 20 points under the bid."""
    trade = next(t for t in desk.rows(T.TRADES) if t.offer_id == "1")
    eurusd = offer_of(desk, "EUR/USD")
    return placed(desk, desk.order(C.Orders.STOP, side=C.SELL, trade=trade.trade_id,
                                   rate=round(eurusd.bid - 0.0020, 5))), "bid", "the stop of trade '%s'" % trade.trade_id


def entry_buy(desk):
    """A limit entry order to buy EUR/USD 20 points under the ask."""
    eurusd = offer_of(desk, "EUR/USD")
    return placed(desk, desk.order(C.Orders.LIMIT_ENTRY, rate=round(eurusd.ask - 0.0020, 5))), "ask", \
        "a limit entry order to buy"


# (what waits, how many points from its price the edit moves it: over the market, or
# nearer than the distance; None: to the limit itself, accepted)
EDITS = [
    (trade_stop, 50), (trade_stop, -1), (trade_stop, None),
    (entry_buy, 100), (entry_buy, -1), (entry_buy, None),
]


@pytest.mark.parametrize("waiting, points", EDITS, ids=["stop_above_the_bid", "stop_too_near", "stop_at_the_limit",
                                                        "entry_above_the_ask", "entry_too_near",
                                                        "entry_at_the_limit"])
def test_an_edited_rate_is_checked_as_a_new_orders(desk, waiting, points):
    """An edit that moves a waiting order over the market, or nearer to it than the
    instrument's distance, is refused with the text of a new order and changes
    nothing; the next price step fills nothing. An edit to the limit is accepted."""
    order_id, price, named = waiting(desk)
    (before,) = [o for o in desk.rows(T.ORDERS) if o.order_id == order_id]
    eurusd = offer_of(desk, "EUR/USD")
    limit = limit_of(getattr(eurusd, price), 2, eurusd.point_size, 5, above=False)
    rate = limit if points is None else Decimal(text(getattr(eurusd, price), 5)) + points * Decimal("0.0001")
    kind, _, answer = desk.send(edit(desk, order_id, rate=float(rate)))
    (after,) = [o for o in desk.rows(T.ORDERS) if o.order_id == order_id]
    if points is None:
        assert (kind, Decimal(text(after.rate, 5))) == ("completed", limit)
        return
    assert (kind, answer) == ("failed", "The rate %s of %s must be at or below %s" % (rate, named, limit))
    assert after.rate == before.rate
    trades = desk.rows(T.TRADES)
    desk.step_changes(0)
    assert [o.order_id for o in desk.rows(T.ORDERS) if o.order_id == order_id] == [order_id]
    assert [t.trade_id for t in desk.rows(T.TRADES)] == [t.trade_id for t in trades]


@pytest.mark.parametrize("values", [{"rate": 1500.0}, {"amount": 3}])
def test_an_edit_on_a_closed_market_is_refused_as_a_new_order(monkeypatch, values):
    """On a Saturday an edit of the seed's gold order is refused with the text a new
    order gets; deleting it is allowed."""
    monkeypatch.setenv("STANDIN_SERVER_TIME", SATURDAY.strftime("%Y-%m-%d %H:%M:%S"))
    desk = Desk()
    try:
        gold = next(o for o in desk.rows(T.ORDERS) if o.offer_id == "6")
        refusals = [desk.send(edit(desk, gold.order_id, **values))[::2],
                    desk.send(desk.order(C.Orders.LIMIT_ENTRY, offer="6", amount=2, rate=1500.0))[::2]]
        assert refusals == [("failed", "The market of XAU/USD is closed; it opens at Sunday 2024-06-09 21:00 UTC")] * 2
        (kept,) = desk.rows(T.ORDERS)
        assert (kept.order_id, kept.rate, kept.amount) == (gold.order_id, gold.rate, gold.amount)
        m = desk.factory.create_value_map()
        m.set_string(r.K4VRequestParamsEnum.COMMAND, C.Commands.DELETE_ORDER)
        m.set_string(r.K4VRequestParamsEnum.ORDER_ID, gold.order_id)
        m.set_string(r.K4VRequestParamsEnum.ACCOUNT_ID, ACCOUNT)
        assert desk.send(desk.factory.create_order_request(m))[0] == "completed"
        assert desk.rows(T.ORDERS) == []
    finally:
        desk.close()


# --- margin -----------------------------------------------------------------------------

MARGIN_REFUSAL = re.compile(r"^The order needs (\d+\.\d\d) USD of margin; account '%s' has (-?\d+\.\d\d) USD of "
                            r"usable margin$" % ACCOUNT)

# Market orders in turn on the 50000 of the seed (EUR/USD margin: 33 a lot of 1000):
# (side, amount, accepted). A sell against the long holds both sides: the hedged
# amount takes half its margin on each side, so it needs no more margin.
ORDERS = [
    [(C.BUY, 5000000, False), (C.BUY, 1000000, True), (C.BUY, 500000, False), (C.BUY, 400000, True),
     (C.BUY, 100000, False), (C.SELL, 1400000, True), (C.SELL, 100000, False), (C.BUY, 50000, True)],
    [(C.BUY, 5000000, False)] * 4,
]


@pytest.mark.parametrize("orders", ORDERS, ids=["filling_up", "four_of_the_most"])
def test_a_position_the_account_cannot_margin_is_refused(desk, orders):
    """A new position needs its margin (by the account's hedging rule), its open
    commission and the spread it opens at from the usable margin; one that needs more
    is refused with a text naming both, and changes nothing. No order takes the usable
    margin below zero."""
    for side, amount, accepted in orders:
        before = account_of(desk)
        kind, _, answer = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, side=side, amount=amount))
        after = account_of(desk)
        if accepted:
            assert kind == "completed", answer
            assert 0.0 <= after.usable_margin < before.usable_margin
            continue
        assert kind == "failed"
        needed, available = (float(x) for x in MARGIN_REFUSAL.match(answer).groups())
        assert available == before.usable_margin == after.usable_margin and needed > available
        # What it needs is at least its own margin, unhedged: the account holds no sell.
        if side == C.BUY:
            assert needed > 33.0 * amount / 1000
        assert (after.used_margin, after.balance) == (before.used_margin, before.balance)
    account = account_of(desk)
    assert account.usable_margin >= 0.0 and account.margin_call_flag == "N"
    # The used margin is the trades' margins.
    assert account.used_margin == pytest.approx(sum(t.used_margin for t in table_trades(desk)), abs=0.001)


def table_trades(desk):
    """The trades as the live table computes them (their margins)."""
    trades = {}
    for u, t, row in desk.step_changes(0):
        if t == T.TRADES:
            trades[row.trade_id] = row
    return list(trades.values())


def test_an_entry_order_that_cannot_be_margined_when_reached_is_deleted(desk):
    """The server deletes the order (status R, no trade) and tells why in a message
    with the text a market order would be refused with."""
    eurusd = offer_of(desk, "EUR/USD")
    rate = round(eurusd.ask - 0.0010, 5)
    order_id = placed(desk, desk.order(C.Orders.LIMIT_ENTRY, amount=4000000, rate=rate))
    refused = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, amount=4000000))[2]
    assert MARGIN_REFUSAL.match(refused)
    count = desk.trader.keep_tables()
    standin.set_price(desk.sid, "EUR/USD", round(rate - 0.0002, 5), rate)
    changes = desk.changes_after(count)
    assert [row for u, t, row in changes if t == T.TRADES and u == U.INSERT] == []
    (deleted,) = [row for u, t, row in changes if t == T.ORDERS and u == U.DELETE]
    (message,) = [row for u, t, row in changes if t == T.MESSAGES and u == U.INSERT]
    assert (deleted.order_id, deleted.status) == (order_id, "R")
    assert message.subject == "Order '%s' is deleted" % order_id
    assert MARGIN_REFUSAL.match(message.text)
    assert [o.order_id for o in desk.rows(T.ORDERS) if o.order_id == order_id] == []
    assert account_of(desk).usable_margin >= 0.0


@pytest.mark.parametrize("instrument, lots", [("USD/CHF", 7), ("EUR/GBP", 7), ("USD/CAD", 9), ("EUR/JPY", 3)])
def test_a_trades_margin_is_the_margin_per_lot_the_settings_give(desk, instrument, lots):
    """One way to compute margins: a trade takes its lots times the trading settings'
    margin per lot, and the account's used margin is the sum of its trades'."""
    provider, account = provider_and_account(desk)
    per_lot = provider.get_mmr(instrument, account)
    lot = provider.get_base_unit_size(instrument, account)
    del account
    trade_id = placed(desk, desk.order(C.Orders.TRUE_MARKET_OPEN, offer=OFFER_IDS[instrument], amount=lots * lot))
    trades = table_trades(desk)
    (trade,) = [t for t in trades if t.trade_id == trade_id]
    assert trade.used_margin == pytest.approx(round(lots * per_lot, 2), abs=1e-9)
    assert account_of(desk).used_margin == pytest.approx(round(sum(t.used_margin for t in trades), 2), abs=1e-9)

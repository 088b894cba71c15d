"""Every kind of order the request factory takes, carried out as asked or refused at
once: market orders bounded by a rate or a range, a trade's stop and limit given with
the order that opens it, OCO groups, the commands that are not carried out, the trade
an order names, edits of a trade's stop and limit, what a filled order reports, and
the texts of the refusals."""
import datetime

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import ACCOUNT, C, P, T, U, Desk, desk  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

O = C.Orders
BID, ASK = 1.10000, 1.10020  # EUR/USD, as the tests quote it
CARRIED = "OM, O, OR, OL, CM, C, CR, CL, SE, LE, E, S and L"


def value_map(desk, command, **params):
    """A value map of `command` with the parameters given by name (str, int or float)."""
    m = desk.factory.create_value_map()
    m.set_string(P.COMMAND, command)
    for name, value in params.items():
        key = getattr(P, name)
        if isinstance(value, str):
            m.set_string(key, value)
        elif isinstance(value, int):
            m.set_int(key, value)
        else:
            m.set_double(key, value)
    return m


def order_map(desk, order_type, side=C.BUY, offer="1", amount=10000, **params):
    return value_map(desk, C.Commands.CREATE_ORDER, ORDER_TYPE=order_type, ACCOUNT_ID=ACCOUNT, OFFER_ID=offer,
                     BUY_SELL=side, AMOUNT=amount, **params)


def request(desk, m):
    made = desk.factory.create_order_request(m)
    assert made is not None, desk.factory.last_error
    return made


def send(desk, m):
    """(kind, error or None, the changes it sent) of the request of value map `m`."""
    count = desk.trader.keep_tables()
    kind, _, answer = desk.send(request(desk, m))
    if kind == "failed":
        return kind, answer, []
    return kind, None, desk.changes_after(count)


def find(changes, table, update):
    return [row for u, t, row in changes if t == table and u == update]


def book(desk):
    """The orders and the trades as a fresh load shows them."""
    return ([(o.order_id, o.type, o.rate, o.amount) for o in desk.rows(T.ORDERS)],
            [(t.trade_id, t.amount, t.open_rate) for t in desk.rows(T.TRADES)])


def quoted(desk, bid=BID, ask=ASK):
    """Quotes EUR/USD at bid/ask, and waits for the changes it sends."""
    count = desk.trader.keep_tables()
    standin.set_price(desk.sid, "EUR/USD", bid, ask)
    desk.changes_after(count)


def seed_trade(desk):
    """The seed's long EUR/USD trade (10,000)."""
    return next(t for t in desk.rows(T.TRADES) if t.offer_id == "1")


# --- market orders bounded by a rate or a range ----------------------------------------------

# (order type, side, its rate or range, whether it fills); quoted at BID/ASK. A fill is at
# the market, the order's row keeps the trader's rate or range.
OPENING = [
    (O.OPEN_LIMIT, C.BUY, {"RATE": 1.10030}, True),
    (O.OPEN_LIMIT, C.BUY, {"RATE": 1.10019}, False),
    (O.OPEN_LIMIT, C.SELL, {"RATE": 1.09990}, True),
    (O.OPEN_LIMIT, C.SELL, {"RATE": 1.10001}, False),
    (O.MARKET_OPEN, C.BUY, {"RATE": 1.10025}, True),
    (O.MARKET_OPEN, C.BUY, {"RATE": 1.00000}, False),
    (O.MARKET_OPEN, C.SELL, {"RATE": 1.09999}, True),
    (O.MARKET_OPEN, C.SELL, {"RATE": 1.20000}, False),
    (O.MARKET_OPEN_RANGE, C.BUY, {"RATE_MIN": 1.10010, "RATE_MAX": 1.10020}, True),
    (O.MARKET_OPEN_RANGE, C.BUY, {"RATE_MIN": 1.00000, "RATE_MAX": 1.01000}, False),
    (O.MARKET_OPEN_RANGE, C.SELL, {"RATE_MIN": 1.10000, "RATE_MAX": 1.10100}, True),
    (O.MARKET_OPEN_RANGE, C.SELL, {"RATE_MIN": 1.10001, "RATE_MAX": 1.10100}, False),
]


def refusal(side, bound):
    price = ASK if side == C.BUY else BID
    quote = "The %s %.5f of EUR/USD" % ("ask" if side == C.BUY else "bid", price)
    if "RATE" in bound:
        return "%s is %s the rate %.5f of the order to %s at that rate or better: it is not filled" % (
            quote, "above" if side == C.BUY else "below", bound["RATE"], "buy" if side == C.BUY else "sell")
    return "%s is outside the range %.5f to %.5f of the order: it is not filled" % (
        quote, bound["RATE_MIN"], bound["RATE_MAX"])


def check_bounded(desk, kind, error, changes, side, bound, fills, before):
    price = ASK if side == C.BUY else BID
    if not fills:
        assert (kind, error) == ("failed", refusal(side, bound))
        assert book(desk) == before
        return None
    assert (kind, error) == ("completed", None)
    (filled,) = find(changes, T.ORDERS, U.DELETE)
    assert (filled.status, filled.execution_rate, filled.filled_amount) == ("F", price, filled.amount)
    assert (filled.rate, filled.rate_min, filled.rate_max) == (
        bound.get("RATE", 0.0), bound.get("RATE_MIN", 0.0), bound.get("RATE_MAX", 0.0))
    return filled


@pytest.mark.parametrize("order_type, side, bound, fills", OPENING)
def test_an_opening_order_with_a_rate_fills_at_it_or_better_or_is_refused(desk, order_type, side, bound, fills):
    quoted(desk)
    before = book(desk)
    kind, error, changes = send(desk, order_map(desk, order_type, side=side, **bound))
    filled = check_bounded(desk, kind, error, changes, side, bound, fills, before)
    if filled:
        (trade,) = find(changes, T.TRADES, U.INSERT)
        assert (trade.open_rate, trade.amount, trade.open_order_id) == (filled.execution_rate, 10000,
                                                                        filled.order_id)


# The seed's EUR/USD trade is long: it closes by a sell, at the bid.
CLOSING = [
    (O.CLOSE_LIMIT, {"RATE": 1.09990}, True),
    (O.CLOSE_LIMIT, {"RATE": 1.20000}, False),
    (O.MARKET_CLOSE, {"RATE": 1.09995}, True),
    (O.MARKET_CLOSE, {"RATE": 1.10005}, False),
    (O.MARKET_CLOSE_RANGE, {"RATE_MIN": 1.09990, "RATE_MAX": 1.10000}, True),
    (O.MARKET_CLOSE_RANGE, {"RATE_MIN": 1.10001, "RATE_MAX": 1.10100}, False),
]


@pytest.mark.parametrize("order_type, bound, fills", CLOSING)
def test_a_close_with_a_rate_fills_at_it_or_better_or_is_refused(desk, order_type, bound, fills):
    quoted(desk)
    trade = seed_trade(desk)
    before = book(desk)
    kind, error, changes = send(desk, order_map(desk, order_type, side=C.SELL, amount=4000,
                                                TRADE_ID=trade.trade_id, **bound))
    filled = check_bounded(desk, kind, error, changes, C.SELL, bound, fills, before)
    if filled:
        (closed,) = find(changes, T.CLOSED_TRADES, U.INSERT)
        assert (closed.close_rate, closed.amount, filled.filled_amount) == (BID, 4000, 4000)


# --- a trade's stop and limit given with the order that opens it ---------------------------

# (side, parameters, the trade's stop and limit): a rate, or a peg from the open rate ("O")
# or from the price the trade closes at ("M"), in pips.
ATTACHED = [
    (C.BUY, {"RATE_STOP": 1.09000, "RATE_LIMIT": 1.11000}, 1.09000, 1.11000),
    (C.SELL, {"RATE_STOP": 1.11000}, 1.11000, 0.0),
    (C.SELL, {"RATE_LIMIT": 1.09000}, 0.0, 1.09000),
    (C.BUY, {"PEG_TYPE_STOP": "O", "PEG_OFFSET_STOP": -50.0}, round(ASK - 0.0050, 5), 0.0),
    (C.BUY, {"PEG_TYPE_LIMIT": "M", "PEG_OFFSET_LIMIT": 30}, 0.0, round(BID + 0.0030, 5)),
    (C.SELL, {"PEG_TYPE_STOP": "M", "PEG_OFFSET_STOP": 40, "PEG_TYPE_LIMIT": "O", "PEG_OFFSET_LIMIT": -25},
     round(ASK + 0.0040, 5), round(BID - 0.0025, 5)),
]


@pytest.mark.parametrize("order_type", [O.TRUE_MARKET_OPEN, O.OPEN_LIMIT])
@pytest.mark.parametrize("side, params, stop, limit", ATTACHED)
def test_an_opening_order_gives_its_trade_a_stop_and_a_limit(desk, order_type, side, params, stop, limit):
    quoted(desk)
    if order_type == O.OPEN_LIMIT:
        params = dict(params, RATE=ASK if side == C.BUY else BID)
    kind, error, changes = send(desk, order_map(desk, order_type, side=side, **params))
    assert (kind, error) == ("completed", None)
    (opened,) = find(changes, T.TRADES, U.INSERT)
    waiting = {o.type: o for o in find(changes, T.ORDERS, U.INSERT) if o.status == "W"}
    expected = {t: rate for t, rate in ((O.STOP, stop), (O.LIMIT, limit)) if rate}
    assert {t: o.rate for t, o in waiting.items()} == expected
    other = C.SELL if side == C.BUY else C.BUY
    for o in waiting.values():
        assert (o.trade_id, o.stage, o.buy_sell, o.amount) == (opened.trade_id, "C", other, 10000)
    # The trade's live row shows them; a fresh load holds the orders.
    live = [t for t in find(changes, T.TRADES, U.UPDATE) if t.trade_id == opened.trade_id][-1]
    assert (live.stop, live.limit) == (stop, limit)
    assert (live.stop_order_id, live.limit_order_id) == (
        waiting[O.STOP].order_id if stop else "", waiting[O.LIMIT].order_id if limit else "")
    assert sorted((o.order_id, o.trade_id) for o in desk.rows(T.ORDERS) if o.trade_id == opened.trade_id) == sorted(
        (o.order_id, opened.trade_id) for o in waiting.values())


# (side, parameter, rate): a stop or limit on the wrong side of the new trade's close price.
WRONG_SIDE = [
    (C.BUY, "RATE_STOP", 1.10500),
    (C.BUY, "RATE_LIMIT", 1.09500),
    (C.SELL, "RATE_STOP", 1.09500),
    (C.SELL, "RATE_LIMIT", 1.10500),
]


@pytest.mark.parametrize("side, param, rate", WRONG_SIDE)
def test_a_stop_or_limit_on_the_wrong_side_refuses_the_opening_order(desk, side, param, rate):
    quoted(desk)
    before = book(desk)
    kind, error, _ = send(desk, order_map(desk, O.TRUE_MARKET_OPEN, side=side, **{param: rate}))
    assert kind == "failed"
    assert book(desk) == before  # nothing filled
    # The text of a separate stop or limit order of a trade of that side.
    kind, _, changes = send(desk, order_map(desk, O.TRUE_MARKET_OPEN, side=side))
    (trade,) = find(changes, T.TRADES, U.INSERT)
    other = C.SELL if side == C.BUY else C.BUY
    kind, separate, _ = send(desk, order_map(desk, O.STOP if param == "RATE_STOP" else O.LIMIT, side=other,
                                             TRADE_ID=trade.trade_id, RATE=rate))
    assert kind == "failed"
    assert error == separate.replace("trade '%s'" % trade.trade_id, "the trade the order opens")
    assert error.startswith("The rate %.5f of the %s of the trade the order opens must be at or " % (
        rate, "stop" if param == "RATE_STOP" else "limit"))


@pytest.mark.parametrize("order_type, params, error", [
    (O.LIMIT_ENTRY, {"RATE": 1.05, "RATE_STOP": 1.0},
     "The parameter RATE_STOP is taken only by the orders that open a trade at once (OM, O, OR, OL), not by an "
     "order of type 'LE'; a trade's stop and limit are orders of their own (S, L)"),
    (O.TRUE_MARKET_OPEN, {"RATE_STOP": 1.0, "PEG_TYPE_STOP": "O", "PEG_OFFSET_STOP": -5.0},
     "Give RATE_STOP or PEG_TYPE_STOP and PEG_OFFSET_STOP, not both"),
    (O.TRUE_MARKET_OPEN, {"PEG_TYPE_LIMIT": "X", "PEG_OFFSET_LIMIT": 5.0},
     "The parameter PEG_TYPE_LIMIT must be one of 'O', 'M', not 'X'"),
    (O.TRUE_MARKET_OPEN, {"PEG_TYPE_LIMIT": "O"}, "The parameter PEG_OFFSET_LIMIT is missing"),
    (O.TRUE_MARKET_CLOSE, {"TRADE_ID": "70000001", "RATE_LIMIT": 1.2},
     "The parameter RATE_LIMIT is taken only by the orders that open a trade at once (OM, O, OR, OL), not by an "
     "order of type 'CM'; a trade's stop and limit are orders of their own (S, L)"),
    (O.LIMIT_ENTRY, {"RATE": 1.05, "TIME_IN_FORCE": "DAY"},
     "An order of type 'LE' waits until it fills or is deleted (TIME_IN_FORCE 'GTC'), not 'DAY'"),
    (O.STOP, {"TRADE_ID": "70000001", "RATE": 1.0, "TIME_IN_FORCE": "IOC"},
     "An order of type 'S' waits until it fills or is deleted (TIME_IN_FORCE 'GTC'), not 'IOC'"),
])
def test_the_factory_refuses_a_stop_or_limit_it_would_not_carry_out(desk, order_type, params, error):
    assert desk.factory.create_order_request(order_map(desk, order_type, **params)) is None
    assert desk.factory.last_error == error


@pytest.mark.parametrize("tif", ["IOC", "FOK"])
def test_a_market_order_fills_at_once_whatever_its_time_in_force(desk, tif):
    quoted(desk)
    kind, error, changes = send(desk, order_map(desk, O.OPEN_LIMIT, RATE=1.10019, TIME_IN_FORCE=tif))
    assert (kind, error) == ("failed", refusal(C.BUY, {"RATE": 1.10019}))
    kind, error, changes = send(desk, order_map(desk, O.TRUE_MARKET_OPEN, TIME_IN_FORCE=tif, RATE_STOP=1.09))
    assert (kind, error) == ("completed", None)
    (filled,) = find(changes, T.ORDERS, U.DELETE)
    (stop,) = find(changes, T.ORDERS, U.INSERT)[1:]
    assert (filled.status, filled.time_in_force, stop.type, stop.time_in_force) == ("F", tif, O.STOP, "GTC")


# --- OCO groups ----------------------------------------------------------------------------

def leg(desk, order_type, rate, side=C.BUY, **params):
    m = order_map(desk, order_type, side=side, amount=3000, RATE=rate, **params)
    m.set_string(P.COMMAND, C.Commands.CREATE_ORDER)
    return m


def oco(desk, *legs):
    m = value_map(desk, C.Commands.CREATE_OCO)
    for child in legs:
        m.append_child(child)
    return m


# (the price that reaches one leg: bid, ask; the type of the leg it fills)
@pytest.mark.parametrize("bid, ask, fills", [
    (1.09480, 1.09500, O.LIMIT_ENTRY),
    (1.10500, 1.10520, O.STOP_ENTRY),
])
def test_the_fill_of_an_oco_order_deletes_the_others(desk, bid, ask, fills):
    quoted(desk)
    kind, error, changes = send(desk, oco(desk, leg(desk, O.LIMIT_ENTRY, 1.09500), leg(desk, O.STOP_ENTRY, 1.10500),
                                          leg(desk, O.STOP_ENTRY, 1.11000)))
    assert (kind, error) == ("completed", None)
    placed = find(changes, T.ORDERS, U.INSERT)
    assert [o.type for o in placed] == [O.LIMIT_ENTRY, O.STOP_ENTRY, O.STOP_ENTRY]
    group = placed[0].contingent_order_id
    assert group and all((o.contingency_type, o.contingent_order_id) == (1, group) for o in placed)
    fresh = [o for o in desk.rows(T.ORDERS) if o.contingent_order_id == group]
    assert [(o.order_id, o.contingency_type) for o in fresh] == [(o.order_id, 1) for o in placed]

    count = desk.trader.keep_tables()
    quoted(desk, bid, ask)
    changes = desk.changes_after(count)
    gone = find(changes, T.ORDERS, U.DELETE)
    (filled,) = [o for o in gone if o.status == "F"]
    assert filled.type == fills and filled.contingent_order_id == group
    assert sorted(o.order_id for o in gone) == sorted(o.order_id for o in placed)
    assert {o.status for o in gone if o is not filled} == {"C"}
    assert [t.open_order_id for t in find(changes, T.TRADES, U.INSERT)] == [filled.order_id]
    assert not [o for o in desk.rows(T.ORDERS) if o.contingent_order_id == group]


def test_an_oco_pair_of_a_trades_stop_and_limit(desk):
    quoted(desk)
    trade = seed_trade(desk)
    kind, error, changes = send(desk, oco(desk, leg(desk, O.STOP, 1.09000, side=C.SELL, TRADE_ID=trade.trade_id),
                                          leg(desk, O.LIMIT_ENTRY, 1.09000)))
    assert (kind, error) == ("completed", None)
    stop, entry = find(changes, T.ORDERS, U.INSERT)
    # The stop filled (3,000 of the trade closed): the entry order of the group goes.
    count = desk.trader.keep_tables()
    quoted(desk, 1.08990, 1.09010)
    changes = desk.changes_after(count)
    gone = {o.order_id: o.status for o in find(changes, T.ORDERS, U.DELETE)}
    assert gone == {stop.order_id: "F", entry.order_id: "C"}
    # No trade opens: what remains of the trade stays open under a new id.
    assert [(t.trade_id_origin, t.amount) for t in find(changes, T.TRADES, U.INSERT)] == [(trade.trade_id, 7000)]


@pytest.mark.parametrize("legs, error", [
    (lambda d: [leg(d, O.LIMIT_ENTRY, 1.09), order_map(d, O.TRUE_MARKET_OPEN)],
     "An OCO group holds orders that wait (SE, LE, E, S and L), not an order of type 'OM'"),
    (lambda d: [leg(d, O.LIMIT_ENTRY, 1.09), leg(d, O.LIMIT_ENTRY, 1.20)],
     "The rate 1.20000 of a limit entry order to buy must be at or below "),
])
def test_a_refused_oco_leg_places_none(desk, legs, error):
    quoted(desk)
    before = book(desk)
    standin.wait_idle(desk.sid)
    count = len(desk.trader.events)
    kind, answer, _ = send(desk, oco(desk, *legs(desk)))
    assert kind == "failed" and answer.startswith(error)
    standin.wait_idle(desk.sid)
    assert [e for e in desk.trader.events[count:] if e[0] == "tables"] == []  # nothing placed, nothing sent
    assert book(desk) == before


@pytest.mark.parametrize("command", [C.Commands.CREATE_OTO, C.Commands.CREATE_OTOCO,
                                     C.Commands.JOIN_TO_NEW_CONTINGENCY_GROUP])
def test_the_other_contingent_commands_are_refused_with_what_is_carried_out(desk, command):
    quoted(desk)
    before = book(desk)
    if command == C.Commands.CREATE_OTOCO:
        m = value_map(desk, command)
        m.append_child(order_map(desk, O.LIMIT_ENTRY, RATE=1.09))
        m.append_child(oco(desk, leg(desk, O.LIMIT_ENTRY, 1.08), leg(desk, O.STOP_ENTRY, 1.12)))
    elif command == C.Commands.CREATE_OTO:
        m = oco(desk, leg(desk, O.LIMIT_ENTRY, 1.09), leg(desk, O.STOP_ENTRY, 1.12))
        m.set_string(P.COMMAND, command)
    else:
        gold = desk.rows(T.ORDERS)[0]
        m = value_map(desk, command, CONTINGENCY_GROUP_TYPE=1)
        for _ in range(2):
            m.append_child(value_map(desk, command, ORDER_ID=gold.order_id, ACCOUNT_ID=ACCOUNT))
    kind, error, _ = send(desk, m)
    assert (kind, error) == ("failed", "The command %s is not carried out by this server; of the contingent "
                                       "commands it carries out CreateOCO (orders that wait, the fill of one "
                                       "deletes the others)" % command)
    assert book(desk) == before


# --- one stop and one limit a trade -----------------------------------------------------------

def cells(row):
    return {column.id: row[i] for i, column in enumerate(row.columns)}


def left_as_deleted(placed, gone):
    """Whether `gone`, the DELETE row of an order that went unfilled, is the order's row as
    `placed` showed it but for its status, C (canceled), no longer working: the shape of a
    deleted order's row."""
    before, after = cells(placed), cells(gone)
    changed = [(before.pop(name), after.pop(name)) for name in ("status", "working_indicator")]
    return changed == [("W", "C"), (True, False)] and after == before


def delete(desk, order_id):
    return value_map(desk, C.Commands.DELETE_ORDER, ORDER_ID=order_id, ACCOUNT_ID=ACCOUNT)


def nothing_sent(desk, m):
    """(error, whether TABLES_UPDATES came) of a request that must fail."""
    standin.wait_idle(desk.sid)
    count = len(desk.trader.events)
    kind, error, _ = send(desk, m)
    assert kind == "failed"
    standin.wait_idle(desk.sid)
    return error, [e for e in desk.trader.events[count:] if e[0] == "tables"] != []


@pytest.mark.parametrize("order_type, rates", [(O.STOP, (1.09000, 1.08000)), (O.LIMIT, (1.11000, 1.12000))])
def test_an_oco_group_of_two_stops_or_two_limits_of_one_trade_is_refused_whole(desk, order_type, rates):
    quoted(desk)
    trade = seed_trade(desk)
    before = book(desk)
    legs = [leg(desk, order_type, rate, side=C.SELL, TRADE_ID=trade.trade_id) for rate in rates]
    error, sent = nothing_sent(desk, oco(desk, leg(desk, O.LIMIT_ENTRY, 1.09), *legs))
    assert error == ("An OCO group holds one stop and one limit of a trade at most: its two %ss of trade '%s' "
                     "would replace each other" % ("stop" if order_type == O.STOP else "limit", trade.trade_id))
    assert not sent and book(desk) == before


def test_an_oco_group_of_a_trades_stop_and_limit_is_its_one_stop_and_limit(desk):
    quoted(desk)
    trade = seed_trade(desk)
    kind, error, changes = send(desk, oco(desk, order_map(desk, O.STOP, side=C.SELL, TRADE_ID=trade.trade_id,
                                                          RATE=1.09000),
                                          order_map(desk, O.LIMIT, side=C.SELL, TRADE_ID=trade.trade_id, RATE=1.11000)))
    assert (kind, error) == ("completed", None)
    stop, limit = find(changes, T.ORDERS, U.INSERT)
    assert (stop.type, limit.type) == (O.STOP, O.LIMIT)
    assert stop.contingent_order_id and limit.contingent_order_id == stop.contingent_order_id
    live = [t for t in find(changes, T.TRADES, U.UPDATE) if t.trade_id == trade.trade_id][-1]
    assert (live.stop_order_id, live.stop, live.limit_order_id, live.limit) == (
        stop.order_id, 1.09000, limit.order_id, 1.11000)
    # The limit fills and closes the trade: the group's stop goes, as a deleted order goes.
    count = desk.trader.keep_tables()
    quoted(desk, 1.11000, 1.11020)
    changes = desk.changes_after(count)
    gone = {o.order_id: o for o in find(changes, T.ORDERS, U.DELETE)}
    assert {i: o.status for i, o in gone.items()} == {limit.order_id: "F", stop.order_id: "C"}
    assert left_as_deleted(stop, gone[stop.order_id])
    assert [o for o in desk.rows(T.ORDERS) if o.trade_id == trade.trade_id] == []


# (how the trade got the stop or limit a new one of its type replaces, the new one's type and rate)
REPLACED = [
    ("order", O.STOP, 1.09400),
    ("order", O.LIMIT, 1.10600),
    ("at the open", O.STOP, 1.09400),
    ("at the open", O.LIMIT, 1.10600),
]


@pytest.mark.parametrize("how, order_type, rate", REPLACED)
def test_a_new_stop_or_limit_replaces_the_trades_one_which_leaves_as_a_deleted_one(desk, how, order_type, rate):
    quoted(desk)
    first = 1.09500 if order_type == O.STOP else 1.10500
    param = "RATE_STOP" if order_type == O.STOP else "RATE_LIMIT"
    if how == "at the open":
        kind, error, changes = send(desk, order_map(desk, O.TRUE_MARKET_OPEN, **{param: first}))
        assert (kind, error) == ("completed", None)
        (trade,) = find(changes, T.TRADES, U.INSERT)
        (old,) = [o for o in find(changes, T.ORDERS, U.INSERT) if o.status == "W"]
    else:
        trade = seed_trade(desk)
        old = protect(desk, trade, order_type, first)
    column = "stop" if order_type == O.STOP else "limit"
    kind, error, changes = send(desk, order_map(desk, order_type, side=C.SELL, TRADE_ID=trade.trade_id, RATE=rate))
    assert (kind, error) == ("completed", None)
    (new,) = find(changes, T.ORDERS, U.INSERT)
    (gone,) = find(changes, T.ORDERS, U.DELETE)
    assert gone.order_id == old.order_id and left_as_deleted(old, gone)
    (row,) = [t for t in find(changes, T.TRADES, U.UPDATE) if t.trade_id == trade.trade_id]
    assert (getattr(row, column), getattr(row, column + "_order_id")) == (rate, new.order_id)
    mine = [(o.order_id, o.type, o.rate) for o in desk.rows(T.ORDERS) if o.trade_id == trade.trade_id]
    assert mine == [(new.order_id, order_type, rate)]


# (the type of the OCO order the trade's stop or limit is, how the new one comes)
LEG_KEPT = [(O.STOP, "order"), (O.LIMIT, "order"), (O.STOP, "OCO group"), (O.LIMIT, "OCO group")]


@pytest.mark.parametrize("order_type, how", LEG_KEPT)
def test_a_stop_or_limit_that_would_replace_an_oco_order_is_refused(desk, order_type, how):
    quoted(desk)
    trade = seed_trade(desk)
    rate = 1.09000 if order_type == O.STOP else 1.11000
    kind, error, changes = send(desk, oco(desk, leg(desk, order_type, rate, side=C.SELL, TRADE_ID=trade.trade_id),
                                          leg(desk, O.LIMIT_ENTRY, 1.09000)))
    assert (kind, error) == ("completed", None)
    protection, entry = find(changes, T.ORDERS, U.INSERT)
    group = sorted(cells(o).items() for o in desk.rows(T.ORDERS) if o.contingent_order_id)
    before = book(desk)
    another = order_map(desk, order_type, side=C.SELL, TRADE_ID=trade.trade_id, RATE=round(rate - 0.001, 5))
    if how == "OCO group":
        another.set_string(P.COMMAND, C.Commands.CREATE_ORDER)
        another = oco(desk, another, leg(desk, O.STOP_ENTRY, 1.12000))
    error, sent = nothing_sent(desk, another)
    name = "stop" if order_type == O.STOP else "limit"
    assert error == ("The %s of trade '%s' is order '%s' of OCO group '%s': a new %s would take it out of its "
                     "group; edit that order, or delete it first" % (
                         name, trade.trade_id, protection.order_id, protection.contingent_order_id, name))
    assert not sent and book(desk) == before
    assert sorted(cells(o).items() for o in desk.rows(T.ORDERS) if o.contingent_order_id) == group
    # The trade's other protection is its own: it comes.
    other = O.LIMIT if order_type == O.STOP else O.STOP
    assert send(desk, order_map(desk, other, side=C.SELL, TRADE_ID=trade.trade_id,
                                RATE=1.11000 if other == O.LIMIT else 1.09000))[:2] == ("completed", None)
    assert sorted(cells(o).items() for o in desk.rows(T.ORDERS) if o.contingent_order_id) == group


def test_every_order_that_goes_unfilled_leaves_alike(desk):
    """Deleted by request, replaced by its trade's new stop, an OCO order whose group
    another filled, a trade's limit left when its stop closed it: each DELETE row is the
    order's last row with status C."""
    quoted(desk)
    trade = seed_trade(desk)
    placed, gone = {}, {}

    def went(how, order, changes):
        placed[how] = order
        gone[how] = [o for o in find(changes, T.ORDERS, U.DELETE) if o.order_id == order.order_id]

    limit = protect(desk, trade, O.LIMIT, 1.10500)
    went("deleted", limit, send(desk, delete(desk, limit.order_id))[2])
    stop = protect(desk, trade, O.STOP, 1.09500)
    went("replaced", stop, send(desk, order_map(desk, O.STOP, side=C.SELL, TRADE_ID=trade.trade_id,
                                                RATE=1.09000))[2])
    kind, error, changes = send(desk, oco(desk, leg(desk, O.LIMIT_ENTRY, 1.09800), leg(desk, O.STOP_ENTRY, 1.12000)))
    entry, sibling = find(changes, T.ORDERS, U.INSERT)
    limit = protect(desk, trade, O.LIMIT, 1.11000)
    count = desk.trader.keep_tables()
    quoted(desk, 1.09780, 1.09800)  # fills the limit entry order
    went("OCO sibling", sibling, desk.changes_after(count))
    count = desk.trader.keep_tables()
    quoted(desk, 1.08990, 1.09010)  # fills the stop: the trade closes, its limit stays behind
    went("closed trade's", limit, desk.changes_after(count))
    assert {how: [o.status for o in rows] for how, rows in gone.items()} == {
        "deleted": ["C"], "replaced": ["C"], "OCO sibling": ["C"], "closed trade's": ["C"]}
    assert {how: left_as_deleted(placed[how], rows[0]) for how, rows in gone.items()} == dict.fromkeys(gone, True)
    assert not {o.order_id for o in desk.rows(T.ORDERS)} & {o.order_id for o in placed.values()}


# --- the trade an order names ----------------------------------------------------------------

# The offer named: USD/JPY, where the trade's amount (10,000) is within the limits, and
# XAU/USD, where it is outside them (1 to 1,000): the trade is checked first.
@pytest.mark.parametrize("offer", ["2", "6"])
@pytest.mark.parametrize("order_type", [O.STOP, O.LIMIT, O.TRUE_MARKET_CLOSE, O.MARKET_CLOSE])
def test_an_order_naming_a_trade_must_name_its_offer(desk, order_type, offer):
    quoted(desk)
    trade = seed_trade(desk)  # EUR/USD, offer 1
    before = book(desk)
    other = next(o for o in desk.rows(T.OFFERS) if o.offer_id == offer)
    rate = {O.STOP: other.bid - 1, O.LIMIT: other.bid + 1, O.MARKET_CLOSE: other.bid - 1}.get(order_type)
    params = {"RATE": round(rate, other.digits)} if rate else {}
    kind, error, _ = send(desk, order_map(desk, order_type, side=C.SELL, offer=offer, amount=trade.amount,
                                          TRADE_ID=trade.trade_id, **params))
    assert (kind, error) == ("failed", "Trade '%s' is of offer '1' and account '%s', not of offer '%s' and "
                                       "account '%s'" % (trade.trade_id, ACCOUNT, offer, ACCOUNT))
    assert book(desk) == before


def short_trade(desk):
    """A short EUR/USD trade (10,000) opened at the ask: it closes by a buy, at the ask."""
    kind, error, changes = send(desk, order_map(desk, O.TRUE_MARKET_OPEN, side=C.SELL))
    assert (kind, error) == ("completed", None)
    (trade,) = find(changes, T.TRADES, U.INSERT)
    return trade


# An order that closes a trade sent on the trade's own side: (the trade, the order's type, its
# rate, how it is sent, the text). Quoted at BID/ASK, each rate is one the trade's other side
# would take (a long trade closes at the bid 1.10000, a short one at the ask 1.10020), so only
# the side refuses it.
OWN_SIDE = [
    (seed_trade, O.STOP, 1.09000, "alone", "A stop of trade '%s' must be on its other side"),
    (seed_trade, O.LIMIT, 1.11000, "alone", "A limit of trade '%s' must be on its other side"),
    (seed_trade, O.STOP, 1.09000, "in an OCO group", "A stop of trade '%s' must be on its other side"),
    (seed_trade, O.LIMIT, 1.11000, "in an OCO group", "A limit of trade '%s' must be on its other side"),
    (seed_trade, O.TRUE_MARKET_CLOSE, None, "alone", "An order that closes trade '%s' must be on its other side"),
    (short_trade, O.STOP, 1.11000, "alone", "A stop of trade '%s' must be on its other side"),
    (short_trade, O.LIMIT, 1.09000, "alone", "A limit of trade '%s' must be on its other side"),
    (short_trade, O.STOP, 1.11000, "in an OCO group", "A stop of trade '%s' must be on its other side"),
    (short_trade, O.LIMIT, 1.09000, "in an OCO group", "A limit of trade '%s' must be on its other side"),
    (short_trade, O.TRUE_MARKET_CLOSE, None, "alone", "An order that closes trade '%s' must be on its other side"),
]


@pytest.mark.parametrize("trade_of, order_type, rate, how, text", OWN_SIDE,
                         ids=["long-S", "long-L", "long-S-oco", "long-L-oco", "long-CM",
                              "short-S", "short-L", "short-S-oco", "short-L-oco", "short-CM"])
def test_an_order_on_its_trades_own_side_is_refused(desk, trade_of, order_type, rate, how, text):
    """A stop, a limit or a close deals on its trade's other side: one sent on the trade's
    own side is refused at once, nothing placed, nothing sent; on the other side the same
    order is placed (filled) on the side it was sent."""
    quoted(desk)
    trade = trade_of(desk)
    own = trade.buy_sell
    other = C.SELL if own == C.BUY else C.BUY
    params = {"TRADE_ID": trade.trade_id}
    if rate is not None:
        params["RATE"] = rate

    def sent(side):
        m = order_map(desk, order_type, side=side, **params)
        return oco(desk, m, leg(desk, O.LIMIT_ENTRY, 1.09000)) if how == "in an OCO group" else m
    before = book(desk)
    error, changed = nothing_sent(desk, sent(own))
    assert error == text % trade.trade_id
    assert not changed and book(desk) == before
    kind, error, changes = send(desk, sent(other))
    assert (kind, error) == ("completed", None)
    mine = [o for o in find(changes, T.ORDERS, U.INSERT) if o.trade_id == trade.trade_id]
    assert [(o.type, o.buy_sell) for o in mine] == [(order_type, other)]


# Each order that opens a trade (at once or when its rate is reached), with what it needs
# beyond its side and amount; quoted at BID/ASK, each buy fills or waits.
OPENING_KINDS = [
    (O.TRUE_MARKET_OPEN, {}),
    (O.MARKET_OPEN, {"RATE": 1.10030}),
    (O.MARKET_OPEN_RANGE, {"RATE_MIN": 1.10010, "RATE_MAX": 1.10030}),
    (O.OPEN_LIMIT, {"RATE": 1.10030}),
    (O.STOP_ENTRY, {"RATE": 1.11000}),
    (O.LIMIT_ENTRY, {"RATE": 1.09000}),
    (O.ENTRY, {"RATE": 1.09000}),
]

# The trade an opening order names: the seed's EUR/USD trade, for more than it holds; the
# seed's USD/JPY trade, of another offer; a trade that is not there.
NAMED = {
    "more than it holds": lambda desk: seed_trade(desk).trade_id,
    "of another offer": lambda desk: next(t for t in desk.rows(T.TRADES) if t.offer_id == "2").trade_id,
    "not there": lambda desk: "70999999",
}


def trade_cells(desk):
    return {t.trade_id: cells(t) for t in desk.rows(T.TRADES)}


@pytest.mark.parametrize("named", list(NAMED))
@pytest.mark.parametrize("order_type, params", OPENING_KINDS, ids=[k for k, _ in OPENING_KINDS])
def test_an_opening_order_ignores_a_trade_id(desk, order_type, params, named):
    """An order that opens a trade closes none: a TRADE_ID on it is ignored. It is carried
    out as the same order without it is (it fills, opening a trade of its own, or it
    waits, naming no trade), and the trade it names is untouched."""
    quoted(desk)
    trade_id = NAMED[named](desk)
    trades = trade_cells(desk)
    results = []
    for with_id in (True, False):
        extra = dict(params, TRADE_ID=trade_id) if with_id else params
        kind, error, changes = send(desk, order_map(desk, order_type, amount=20000, **extra))
        assert (kind, error) == ("completed", None)
        orders = find(changes, T.ORDERS, U.INSERT)
        opened = find(changes, T.TRADES, U.INSERT)
        results.append(([(o.type, o.buy_sell, o.amount, o.rate, o.trade_id, o.status) for o in orders],
                        [(t.buy_sell, t.amount, t.open_rate, t.trade_id_origin) for t in opened]))
        assert [c.trade_id for c in find(changes, T.CLOSED_TRADES, U.INSERT)] == []
        assert {i: c for i, c in trade_cells(desk).items() if i in trades} == trades
    with_id, without = results
    assert with_id == without
    orders, opened = with_id
    assert [o[4] for o in orders] == [""] * len(orders)  # no order names a trade
    waits = order_type in (O.STOP_ENTRY, O.LIMIT_ENTRY, O.ENTRY)
    assert opened == ([] if waits else [(C.BUY, 20000, ASK, "")])


# --- edits of a trade's stop and limit; amounts past the trade's -------------------------------

def edit(desk, order_id, **values):
    return value_map(desk, C.Commands.EDIT_ORDER, ORDER_ID=order_id, ACCOUNT_ID=ACCOUNT, **values)


def protect(desk, trade, order_type, rate, amount=10000):
    kind, error, changes = send(desk, order_map(desk, order_type, side=C.SELL, amount=amount,
                                                TRADE_ID=trade.trade_id, RATE=rate))
    assert (kind, error) == ("completed", None)
    return find(changes, T.ORDERS, U.INSERT)[0]


@pytest.mark.parametrize("order_type, rate, column", [(O.STOP, 1.09500, "stop"), (O.LIMIT, 1.10500, "limit")])
def test_an_edited_stop_or_limit_reaches_the_trades_row(desk, order_type, rate, column):
    quoted(desk)
    trade = seed_trade(desk)
    placed = protect(desk, trade, order_type, rate)
    kind, error, changes = send(desk, edit(desk, placed.order_id, RATE=rate + (-0.001 if column == "stop" else 0.001)))
    assert (kind, error) == ("completed", None)
    (row,) = find(changes, T.TRADES, U.UPDATE)
    expected = round(rate + (-0.001 if column == "stop" else 0.001), 5)
    assert (row.trade_id, getattr(row, column)) == (trade.trade_id, expected)
    assert [o.rate for o in desk.rows(T.ORDERS) if o.order_id == placed.order_id] == [expected]


# 3,000,000 is within the account's limits, 6,000,000 past them: the trade is checked first.
@pytest.mark.parametrize("amount", [3000000, 6000000])
@pytest.mark.parametrize("how", ["new stop", "new limit", "edited stop", "edited limit"])
def test_a_stop_or_limit_past_the_trades_amount_is_refused_as_the_close(desk, how, amount):
    quoted(desk)
    trade = seed_trade(desk)
    text = "Amount %d is more than trade '%s' holds (10000)" % (amount, trade.trade_id)
    if how.startswith("edited"):
        placed = protect(desk, trade, O.STOP if "stop" in how else O.LIMIT, 1.09 if "stop" in how else 1.11)
        before = book(desk)
        kind, error, _ = send(desk, edit(desk, placed.order_id, AMOUNT=amount))
    else:
        before = book(desk)
        kind, error, _ = send(desk, order_map(desk, O.STOP if "stop" in how else O.LIMIT, side=C.SELL,
                                              amount=amount, TRADE_ID=trade.trade_id,
                                              RATE=1.09 if "stop" in how else 1.11))
    assert (kind, error) == ("failed", text)
    # The close of that amount is refused alike.
    closing = send(desk, order_map(desk, O.TRUE_MARKET_CLOSE, side=C.SELL, amount=amount, TRADE_ID=trade.trade_id))
    assert closing[:2] == ("failed", text)
    assert book(desk) == before


# --- what a filled order reports ------------------------------------------------------------------

def test_a_stop_reached_past_its_rate_reports_the_rate_it_closed_at(desk):
    quoted(desk)
    trade = seed_trade(desk)
    placed = protect(desk, trade, O.STOP, 1.09500)
    count = desk.trader.keep_tables()
    quoted(desk, 1.09300, 1.09320)  # a gap: the stop fills at the bid, below its rate
    changes = desk.changes_after(count)
    (filled,) = find(changes, T.ORDERS, U.DELETE)
    (closed,) = find(changes, T.CLOSED_TRADES, U.INSERT)
    assert (filled.order_id, filled.rate, filled.execution_rate, filled.filled_amount) == (
        placed.order_id, 1.09500, 1.09300, 10000)
    assert (closed.close_rate, closed.amount) == (1.09300, 10000)


def test_a_stop_reports_what_it_closed_of_a_trade_partly_closed(desk):
    quoted(desk)
    trade = seed_trade(desk)
    placed = protect(desk, trade, O.STOP, 1.09500)
    kind, error, _ = send(desk, order_map(desk, O.TRUE_MARKET_CLOSE, side=C.SELL, amount=6000,
                                          TRADE_ID=trade.trade_id))
    assert (kind, error) == ("completed", None)
    count = desk.trader.keep_tables()
    quoted(desk, 1.09490, 1.09510)
    changes = desk.changes_after(count)
    (filled,) = find(changes, T.ORDERS, U.DELETE)
    (closed,) = find(changes, T.CLOSED_TRADES, U.INSERT)
    assert (filled.order_id, filled.execution_rate, filled.filled_amount) == (placed.order_id, 1.09490, 4000)
    assert closed.amount == 4000


@pytest.mark.parametrize("amount", [4000, 10000])
def test_a_stop_for_part_of_a_trade_closes_that_part(desk, amount):
    quoted(desk)
    trade = seed_trade(desk)
    placed = protect(desk, trade, O.STOP, 1.09500, amount=amount)
    assert placed.amount == amount
    count = desk.trader.keep_tables()
    quoted(desk, 1.09490, 1.09510)
    changes = desk.changes_after(count)
    (filled,) = [o for o in find(changes, T.ORDERS, U.DELETE) if o.order_id == placed.order_id]
    assert (filled.execution_rate, filled.filled_amount) == (1.09490, amount)
    assert [c.amount for c in find(changes, T.CLOSED_TRADES, U.INSERT)] == [amount]
    # The part closed keeps the trade's id; what remains stays open under a new one.
    assert [c.trade_id for c in find(changes, T.CLOSED_TRADES, U.INSERT)] == [trade.trade_id]
    assert [t.amount for t in desk.rows(T.TRADES) if trade.trade_id in (t.trade_id, t.trade_id_origin)] == (
        [10000 - amount] if amount < 10000 else [])


def test_an_entry_order_reports_its_rate_and_the_rate_it_filled_at(desk):
    quoted(desk)
    kind, error, changes = send(desk, order_map(desk, O.LIMIT_ENTRY, RATE=1.09500))
    (placed,) = find(changes, T.ORDERS, U.INSERT)
    count = desk.trader.keep_tables()
    quoted(desk, 1.09380, 1.09400)  # past the rate: filled at the ask
    changes = desk.changes_after(count)
    (filled,) = find(changes, T.ORDERS, U.DELETE)
    assert (filled.order_id, filled.rate, filled.execution_rate, filled.filled_amount) == (
        placed.order_id, 1.09500, 1.09400, 10000)
    assert [t.open_rate for t in find(changes, T.TRADES, U.INSERT)] == [1.09400]


# --- texts -------------------------------------------------------------------------------------

def test_the_lot_refusal_names_whose_lot(desk):
    kind, error, _ = send(desk, order_map(desk, O.TRUE_MARKET_OPEN, offer="12", amount=75))
    assert (kind, error) == ("failed", "Amount 75 is not a multiple of the lot of XAG/USD (50)")
    kind, error, _ = send(desk, order_map(desk, O.TRUE_MARKET_OPEN, amount=1500))
    assert (kind, error) == ("failed", "Amount 1500 is not a multiple of the lot of account '%s' (1000)" % ACCOUNT)


def test_an_order_type_not_carried_out_names_those_that_are(desk):
    kind, error, _ = send(desk, order_map(desk, O.STOP_TRAILING_ENTRY, RATE=1.2, TRAIL_STEP=10))
    assert (kind, error) == ("failed", "Orders of type 'STE' are not carried out by this server; it carries out "
                                       + CARRIED)


# (server time, instrument, offer, when it opens)
CLOSED = [
    (datetime.datetime(2024, 6, 8, 12, 0), "EUR/USD", "1", "Sunday 2024-06-09 21:00"),
    (datetime.datetime(2024, 6, 9, 20, 59, 30), "EUR/USD", "1", "Sunday 2024-06-09 21:00"),
    (datetime.datetime(2024, 6, 5, 15, 20), "GER30", "14", "Thursday 2024-06-06 07:00"),
    (datetime.datetime(2024, 6, 7, 16, 0), "GER30", "14", "Monday 2024-06-10 07:00"),
]


@pytest.mark.parametrize("when, instrument, offer, opens", CLOSED)
def test_a_closed_market_says_when_it_opens(monkeypatch, when, instrument, offer, opens):
    monkeypatch.setenv("STANDIN_SERVER_TIME", when.strftime("%Y-%m-%d %H:%M:%S"))
    desk = Desk()
    try:
        amount = 10 if instrument == "GER30" else 10000
        kind, error, _ = send(desk, order_map(desk, O.TRUE_MARKET_OPEN, offer=offer, amount=amount))
        assert (kind, error) == ("failed", "The market of %s is closed; it opens at %s UTC" % (instrument, opens))
    finally:
        desk.close()

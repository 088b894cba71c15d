"""The simulated server's money: commissions charged to the cent as the commissions
provider quotes them, the rollover each open trade pays or earns at every turn of
the trading day by the rollover provider's profiles, and partial closes linked to
the trade that remains. Over a trade's life the balance moves by its net P/L."""
import datetime
import math

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import C, T, U, Desk, desk  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

RS = r.K4VRolloverStatus


def whole_cents(value):
    return abs(value * 100 - round(value * 100)) < 1e-6


def hold_clock(monkeypatch, when):
    """The server clock stands at `when` (a new session sets it)."""
    monkeypatch.setenv("STANDIN_SERVER_TIME", when.strftime("%Y-%m-%d %H:%M:%S"))
    session, _ = standin.new_session()
    del session


def found(changes, table, update):
    return [row for u, t, row in changes if t == table and u == update]


def other(side):
    return C.SELL if side == C.BUY else C.BUY


def open_trade(desk, offer_id, side, amount):
    """Opens a position at market; (its TRADES insert, the account after it)."""
    count = desk.trader.keep_tables()
    kind, _, response = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, offer=offer_id, side=side, amount=amount))
    assert kind == "completed", response
    changes = desk.changes_after(count)
    return found(changes, T.TRADES, U.INSERT)[0], found(changes, T.ACCOUNTS, U.UPDATE)[-1]


def close_trade(desk, trade, amount):
    """Closes `amount` of the trade at market; the changes."""
    count = desk.trader.keep_tables()
    kind, _, response = desk.send(desk.order(C.Orders.TRUE_MARKET_CLOSE, offer=trade.offer_id,
                                             side=other(trade.buy_sell), amount=amount, trade=trade.trade_id))
    assert kind == "completed", response
    return desk.changes_after(count)


# --- commissions: what the rows carry is what the balance pays ------------------------------

# USD/JPY pays 0.035 a lot at the open and at the close: odd lots come to half cents
# and less (0.035, 0.105, 0.175, 0.245, 0.455), both sides.
ROUND_TRIPS = [("2", C.BUY, 1000), ("2", C.SELL, 3000), ("2", C.BUY, 5000), ("2", C.SELL, 7000),
               ("2", C.BUY, 13000)]


@pytest.mark.parametrize("offer_id, side, amount", ROUND_TRIPS)
def test_a_round_trip_moves_the_balance_by_its_net_pl(desk, offer_id, side, amount):
    provider = desk.session.commissions_provider
    standin.wait_idle(desk.sid)
    offers, account = desk.table_rows()
    start = account.balance
    offer = offers[offer_id]
    quoted_open = provider.calc_open_commission(offer, account, amount, side,
                                                offer.ask if side == C.BUY else offer.bid)
    trade, after_open = open_trade(desk, offer_id, side, amount)
    # The provider quotes to the cent what the trade carries and the balance pays.
    assert whole_cents(quoted_open) and trade.commission == pytest.approx(-quoted_open, abs=1e-9)
    assert after_open.balance == pytest.approx(start + trade.commission, abs=1e-6)

    # The price moves; what closing would cost is the provider's close figure.
    changes = desk.step_changes(3 if side == C.BUY else -3)
    offer = {row.offer_id: row for row in found(changes, T.OFFERS, U.UPDATE)}[offer_id]
    account = found(changes, T.ACCOUNTS, U.UPDATE)[-1]
    live = {row.trade_id: row for row in found(changes, T.TRADES, U.UPDATE)}[trade.trade_id]
    quoted_close = provider.calc_close_commission(offer, account, amount, side, live.close)
    assert whole_cents(quoted_close) and live.close_commission == pytest.approx(-quoted_close, abs=1e-9)

    changes = close_trade(desk, trade, amount)
    closed = found(changes, T.CLOSED_TRADES, U.INSERT)[0]
    after_close = found(changes, T.ACCOUNTS, U.UPDATE)[-1]
    assert closed.commission == pytest.approx(-(quoted_open + quoted_close), abs=1e-9)
    assert whole_cents(closed.commission) and whole_cents(closed.gross_pl)
    assert closed.net_pl == pytest.approx(closed.gross_pl + closed.commission + closed.rollover_interest, abs=1e-9)
    # From before the open to after the close: exactly the closed trade's net P/L.
    assert after_close.balance == pytest.approx(start + closed.net_pl, abs=1e-6)
    assert desk.rows(T.ACCOUNTS)[0].balance == after_close.balance


# --- no charge is 0.0, never -0.0 -----------------------------------------------------------

# The columns that a trade of an instrument without commission carries as 0 from its open
# to its close (no turn of the day passes: no rollover either).
ZERO_COLUMNS = [(T.TRADES, "commission"), (T.TRADES, "close_commission"), (T.TRADES, "rollover_interest"),
                (T.CLOSED_TRADES, "commission"), (T.CLOSED_TRADES, "rollover_interest")]


def negative_zeros(table, row):
    return [(table, column.id) for i, column in enumerate(row.columns)
            if isinstance(row[i], float) and row[i] == 0.0 and math.copysign(1.0, row[i]) < 0]


@pytest.mark.parametrize("offer_id, amount", [("13", 5), ("5", 10000)])  # US30, AUD/USD: no commission
def test_a_trade_without_charges_shows_zero_not_negative_zero(desk, offer_id, amount):
    trade, _ = open_trade(desk, offer_id, C.BUY, amount)
    sent = desk.step_changes(0)
    rows = {T.TRADES: [trade] + [row for row in found(sent, T.TRADES, U.UPDATE) if row.trade_id == trade.trade_id]
            + [row for row in desk.rows(T.TRADES) if row.trade_id == trade.trade_id]}
    changes = close_trade(desk, trade, amount)
    sent += changes
    rows[T.CLOSED_TRADES] = found(changes, T.CLOSED_TRADES, U.INSERT) + [
        row for row in desk.rows(T.CLOSED_TRADES) if row.trade_id == trade.trade_id]
    assert [len(rows[T.TRADES]) >= 3, len(rows[T.CLOSED_TRADES])] == [True, 2]
    # (A response row has no computed column: close_commission is the live rows'.)
    signs = {(table, column): {math.copysign(1.0, getattr(row, column)) if getattr(row, column) == 0.0 else None
                               for row in rows[table] if hasattr(row, column)} for table, column in ZERO_COLUMNS}
    assert signs == dict.fromkeys(ZERO_COLUMNS, {1.0})
    # No other column of a row sent shows -0.0 either.
    assert [zero for _, table, row in sent if row is not None for zero in negative_zeros(table, row)] == []


# --- rollover at the turn of the trading day ----------------------------------------------

MONDAY = datetime.datetime(2024, 6, 3, 20, 0, 0)
WEDNESDAY = datetime.datetime(2024, 6, 5, 20, 59, 0)
FRIDAY = datetime.datetime(2024, 6, 7, 20, 0, 0)

# (the clock the trades are opened at, the clock moved to, the trading days that
# ended between: a weekend's days are none; Friday's day ends at its close)
TURNS = [
    (WEDNESDAY, WEDNESDAY.replace(hour=21, minute=0), 1),
    (FRIDAY, datetime.datetime(2024, 6, 9, 21, 30, 0), 1),
    (FRIDAY, datetime.datetime(2024, 6, 10, 21, 30, 0), 2),
    (MONDAY, datetime.datetime(2024, 6, 6, 21, 30, 0), 4),
]

# positions opened besides the seed's: long and short, the profile in dollars (EUR/USD)
# and in yen (USD/JPY, EUR/JPY: valued at USD/JPY)
POSITIONS = [("1", C.BUY, 10000), ("1", C.SELL, 7000), ("2", C.BUY, 10000), ("2", C.SELL, 7000),
             ("10", C.BUY, 5000)]


@pytest.mark.parametrize("start, end, days", TURNS, ids=["one_day", "friday_to_sunday_open",
                                                        "friday_to_monday", "monday_to_thursday"])
def test_each_open_trade_pays_or_earns_rollover_at_each_turn(monkeypatch, start, end, days):
    hold_clock(monkeypatch, start)
    desk = Desk()
    try:
        provider = desk.session.rollover_provider
        provider.refresh_rollover_profiles()
        standin.wait_idle(desk.sid)
        assert provider.status == RS.ROLLOVER_READY
        for offer_id, side, amount in POSITIONS:
            open_trade(desk, offer_id, side, amount)
        offers, account = desk.table_rows()
        trades = {t.trade_id: t for t in desk.rows(T.TRADES)}
        assert len(trades) == len(POSITIONS) + 2  # and the seed's two

        def one_day(t):
            figure = (provider.get_rollover_buy if t.buy_sell == C.BUY else provider.get_rollover_sell)(
                offers[t.offer_id], account)
            return round(figure * t.amount / account.base_unit_size, 2)
        day = {i: one_day(t) for i, t in trades.items()}
        assert all(day.values()), day
        assert {v > 0 for v in day.values()} == {True, False}  # paid and earned

        hold_clock(monkeypatch, end)
        changes = desk.step_changes(0)
        live = {row.trade_id: row for row in found(changes, T.TRADES, U.UPDATE)}
        fresh = {t.trade_id: t for t in desk.rows(T.TRADES)}
        for i, t in trades.items():
            expected = t.rollover_interest + days * day[i]
            assert live[i].rollover_interest == pytest.approx(expected, abs=1e-6), i
            assert fresh[i].rollover_interest == live[i].rollover_interest
        paid = days * sum(day.values())
        after = found(changes, T.ACCOUNTS, U.UPDATE)[-1]
        assert after.balance == pytest.approx(account.balance + paid, abs=1e-6)

        # The clock held: another change turns no day again.
        changes = desk.step_changes(0)
        assert {row.trade_id: row.rollover_interest for row in found(changes, T.TRADES, U.UPDATE)} == \
            {i: t.rollover_interest for i, t in fresh.items()}
        assert found(changes, T.ACCOUNTS, U.UPDATE)[-1].balance == after.balance

        # A closed trade keeps its rollover; the close adds the P/L and charges the
        # close commission only: the rollover is in the balance already.
        balance = after.balance
        for i, t in fresh.items():
            changes = close_trade(desk, t, t.amount)
            closed = found(changes, T.CLOSED_TRADES, U.INSERT)[0]
            assert (closed.trade_id, closed.rollover_interest) == (i, t.rollover_interest)
            now = found(changes, T.ACCOUNTS, U.UPDATE)[-1].balance
            assert now == pytest.approx(balance + closed.gross_pl + closed.commission - t.commission, abs=1e-6)
            balance = now
    finally:
        desk.close()


# --- a partial close -------------------------------------------------------------------

# offer, side, the trade's amount, the amount closed
CLOSES = [("1", C.BUY, 10000, 4000), ("2", C.SELL, 7000, 3000), ("1", C.SELL, 5000, 1000),
          ("2", C.BUY, 3000, 3000)]


@pytest.mark.parametrize("offer_id, side, amount, closing", CLOSES)
def test_a_partial_close_links_both_parts_and_the_stop_and_limit_follow(desk, offer_id, side, amount, closing):
    trade, _ = open_trade(desk, offer_id, side, amount)
    offers, _ = desk.table_rows()
    offer = offers[offer_id]
    away = 50 * offer.point_size * (1 if side == C.BUY else -1)
    here = offer.bid if side == C.BUY else offer.ask
    placed = {}
    for kind, rate in ((C.Orders.STOP, here - away), (C.Orders.LIMIT, here + away)):
        count = desk.trader.keep_tables()
        request = desk.order(kind, offer=offer_id, side=other(side), amount=amount, trade=trade.trade_id,
                             rate=round(rate, offer.digits))
        assert desk.send(request)[0] == "completed"
        placed[kind] = found(desk.changes_after(count), T.ORDERS, U.INSERT)[0]

    changes = close_trade(desk, trade, closing)
    closed = found(changes, T.CLOSED_TRADES, U.INSERT)[0]
    fresh = {c.trade_id: c for c in desk.rows(T.CLOSED_TRADES)}[closed.trade_id]
    trades = {t.trade_id: t for t in desk.rows(T.TRADES)}
    orders = {o.order_id: o for o in desk.rows(T.ORDERS)}
    if closing == amount:
        # Closed whole: the closed trade is the trade; it names no other.
        assert (closed.trade_id, closed.trade_id_origin, closed.trade_id_remain) == (trade.trade_id, "", "")
        assert trade.trade_id not in trades and not set(orders) & {o.order_id for o in placed.values()}
    else:
        # The part closed keeps the trade's id and the rest stays open under a new
        # one: the part closed names the rest, the rest names its origin.
        remaining = amount - closing
        assert closed.trade_id == trade.trade_id and trade.trade_id not in trades
        assert [t.trade_id for t in found(changes, T.TRADES, U.DELETE)] == [trade.trade_id]
        rest = found(changes, T.TRADES, U.INSERT)[0]
        assert rest.trade_id not in (trade.trade_id, "") and closed.trade_id_remain == rest.trade_id
        assert (closed.trade_id_origin, rest.trade_id_origin) == ("", trade.trade_id)
        assert (trades[rest.trade_id].amount, trades[rest.trade_id].trade_id_origin) == (remaining, trade.trade_id)
        assert (rest.open_rate, rest.buy_sell, rest.open_order_id) == (trade.open_rate, trade.buy_sell,
                                                                      trade.open_order_id)
        # Its stop and limit close what remains, at their rates.
        updated = {o.order_id: o for o in found(changes, T.ORDERS, U.UPDATE)}
        for o in placed.values():
            assert (updated[o.order_id].amount, orders[o.order_id].amount) == (remaining, remaining)
            assert updated[o.order_id].trade_id == orders[o.order_id].trade_id == rest.trade_id
            assert orders[o.order_id].rate == o.rate
    assert (fresh.trade_id_origin, fresh.trade_id_remain) == (closed.trade_id_origin, closed.trade_id_remain)
    assert fresh.amount == closed.amount == closing
    assert whole_cents(closed.commission) and whole_cents(closed.rollover_interest)

"""The simulated server's money: commissions charged to the cent by the account's
rules, the rollover each open trade pays or earns at every turn of the trading day
(one lot's figure of the rollover provider times the trade's lots, each day once),
and partial closes linked to the trade that remains. Over a trade's life the
balance moves by its net P/L. The expected figures are worked out by hand from the
documented rules and written here."""
import datetime
import math
import os
import re
from decimal import ROUND_HALF_UP, Decimal

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import LiveDesk
from trading import C, T, U, Desk, desk  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

RS = r.K4VRolloverStatus


def cents(value):
    """To the cent, half a cent away from zero, on the decimal figure."""
    return float(Decimal("%.15g" % value).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)) + 0.0


def whole_cents(value):
    return abs(value * 100 - round(value * 100)) < 1e-6


def hold_clock(monkeypatch, when):
    """The server clock stands at `when`: a new session, made with that server time,
    sets it (an earlier time than the book's clock turns the clock back)."""
    monkeypatch.setenv("STANDIN_SERVER_TIME", when.strftime("%Y-%m-%d %H:%M:%S"))
    session, _ = standin.new_session()
    del session


def found(changes, table, update):
    return [row for u, t, row in changes if t == table and u == update]


def other(side):
    return C.SELL if side == C.BUY else C.BUY


def open_trade(desk, offer_id, side, amount):
    """Opens a position at market; (its TRADES insert, the account after it)."""
    standin.wait_idle(desk.sid)  # the batches before it (a price set, say) delivered before the count
    count = desk.trader.keep_tables()
    kind, _, response = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, offer=offer_id, side=side, amount=amount))
    assert kind == "completed", response
    changes = desk.changes_after(count)
    return found(changes, T.TRADES, U.INSERT)[0], found(changes, T.ACCOUNTS, U.UPDATE)[-1]


def close_trade(desk, trade, amount):
    """Closes `amount` of the trade at market; the changes."""
    standin.wait_idle(desk.sid)
    count = desk.trader.keep_tables()
    kind, _, response = desk.send(desk.order(C.Orders.TRUE_MARKET_CLOSE, offer=trade.offer_id,
                                             side=other(trade.buy_sell), amount=amount, trade=trade.trade_id))
    assert kind == "completed", response
    return desk.changes_after(count)


# --- commissions: the rule's figure is what the rows carry and the balance pays ------------

# The USD account's rules: EUR/USD 0.04 a lot (1000) at the open and at the close,
# GBP/USD 0.05, USD/JPY 0.035 at each deal, XAU/USD 1.50 an order at each deal, none
# on the other instruments; to the cent, half a cent away from zero. USD/JPY's odd lots come to
# half cents and less: 1 lot 0.035 -> 0.04, 3 lots 0.105 -> 0.11, 5 lots 0.175 ->
# 0.18, 7 lots 0.245 -> 0.25, 13 lots 0.455 -> 0.46.
# (offer, side, amount, the open commission, the close commission)
ROUND_TRIPS = [
    ("2", C.BUY, 1000, 0.04, 0.04),
    ("2", C.SELL, 3000, 0.11, 0.11),
    ("2", C.BUY, 5000, 0.18, 0.18),
    ("2", C.SELL, 7000, 0.25, 0.25),
    ("2", C.BUY, 13000, 0.46, 0.46),
    ("1", C.SELL, 7000, 0.28, 0.28),
    ("3", C.BUY, 3000, 0.15, 0.15),
    ("6", C.SELL, 10, 1.50, 1.50),   # per order, whatever the ounces
    ("12", C.BUY, 50, 0.0, 0.0),     # XAG/USD: none
    ("13", C.SELL, 3, 0.0, 0.0),     # US30: none
]


@pytest.mark.parametrize("offer_id, side, amount, open_commission, close_commission", ROUND_TRIPS)
def test_a_round_trip_pays_the_rules_commission_and_moves_the_balance_by_its_net_pl(
        desk, offer_id, side, amount, open_commission, close_commission):
    provider = desk.session.commissions_provider
    standin.wait_idle(desk.sid)
    offers, account = desk.table_rows()
    start = account.balance
    offer = offers[offer_id]
    # The provider quotes the rule's figure...
    assert provider.calc_open_commission(offer, account, amount, side, offer.ask if side == C.BUY else offer.bid) \
        == pytest.approx(open_commission, abs=1e-9)
    # ...and the trade carries it and the balance pays it.
    trade, after_open = open_trade(desk, offer_id, side, amount)
    assert trade.commission == pytest.approx(-open_commission, abs=1e-9)
    assert after_open.balance == pytest.approx(start - open_commission, abs=1e-6)

    # The price moves; what closing would cost is the close rule's figure.
    changes = desk.step_changes(3 if side == C.BUY else -3)
    offer = {row.offer_id: row for row in found(changes, T.OFFERS, U.UPDATE)}[offer_id]
    account = found(changes, T.ACCOUNTS, U.UPDATE)[-1]
    live = {row.trade_id: row for row in found(changes, T.TRADES, U.UPDATE)}[trade.trade_id]
    assert live.close_commission == pytest.approx(-close_commission, abs=1e-9)
    assert provider.calc_close_commission(offer, account, amount, side, live.close) == \
        pytest.approx(close_commission, abs=1e-9)

    changes = close_trade(desk, trade, amount)
    closed = found(changes, T.CLOSED_TRADES, U.INSERT)[0]
    after_close = found(changes, T.ACCOUNTS, U.UPDATE)[-1]
    assert closed.commission == pytest.approx(-(open_commission + close_commission), abs=1e-9)
    assert whole_cents(closed.gross_pl)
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
TURN_IDS = ["one_day", "friday_to_sunday_open", "friday_to_monday", "monday_to_thursday"]

# The profiles of one lot's day in dollars (the guide's table), long and short, and
# the day of a trade: the figure times its lots (amount / lot), to the cent, half a
# cent away from zero. A currency pair's lot is 1000, XAU/USD's and US30's 1,
# XAG/USD's 50.
# (offer, side, amount, one lot's day, the trade's day)
POSITIONS = [
    ("1", C.BUY, 7000, -0.055, -0.39),      # EUR/USD: -0.385
    ("1", C.SELL, 3000, 0.025, 0.08),       # 0.075
    ("6", C.BUY, 10, -0.205, -2.05),        # XAU/USD, ten ounces
    ("6", C.SELL, 7, 0.065, 0.46),          # 0.455
    ("12", C.BUY, 150, -0.215, -0.65),      # XAG/USD, three lots of 50 ounces: -0.645
    ("12", C.SELL, 50, 0.045, 0.05),        # 0.045
    ("13", C.BUY, 3, -6.315, -18.95),       # US30: -18.945
    ("13", C.SELL, 1, 0.965, 0.97),         # 0.965
]
SEED_EURUSD_DAY = -0.55  # the seed's EUR/USD bought 10000: 10 lots of -0.055


def rollover_desk(monkeypatch, start):
    """A desk at `start` with the rollover profiles loaded, the seed's USD/JPY trade
    closed (its yen figure hangs on the rate) and the seed's EUR/USD trade left:
    (desk, provider, that trade)."""
    hold_clock(monkeypatch, start)
    desk = Desk()
    provider = desk.session.rollover_provider
    provider.refresh_rollover_profiles()
    standin.wait_idle(desk.sid)
    assert provider.status == RS.ROLLOVER_READY
    seed = {t.offer_id: t for t in desk.rows(T.TRADES)}
    close_trade(desk, seed["2"], seed["2"].amount)
    return desk, provider, seed["1"]


@pytest.mark.parametrize("start, end, days", TURNS, ids=TURN_IDS)
def test_each_open_trade_books_its_lots_of_the_quoted_figure_at_each_turn(monkeypatch, start, end, days):
    desk, provider, seed = rollover_desk(monkeypatch, start)
    try:
        offers, account = desk.table_rows()
        expected = {seed.trade_id: (seed.rollover_interest, SEED_EURUSD_DAY)}
        for offer_id, side, amount, per_lot, day in POSITIONS:
            quote = provider.get_rollover_buy if side == C.BUY else provider.get_rollover_sell
            assert quote(offers[offer_id], account) == pytest.approx(per_lot, abs=1e-12)
            trade, _ = open_trade(desk, offer_id, side, amount)
            assert trade.rollover_interest == 0.0
            expected[trade.trade_id] = (0.0, day)
        offers, account = desk.table_rows()

        hold_clock(monkeypatch, end)
        changes = desk.step_changes(0)
        live = {row.trade_id: row for row in found(changes, T.TRADES, U.UPDATE)}
        fresh = {t.trade_id: t for t in desk.rows(T.TRADES)}
        assert set(fresh) == set(expected)
        for trade_id, (before, day) in expected.items():
            assert live[trade_id].rollover_interest == pytest.approx(before + days * day, abs=1e-9), trade_id
            assert fresh[trade_id].rollover_interest == live[trade_id].rollover_interest
        paid = days * sum(day for _, day in expected.values())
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


# Every instrument, long and short, in lots of its own: the day books what the
# provider quotes for one lot times the lots (the yen and euro figures in dollars at
# the rate the book values them at). Opened on a Wednesday while GER30 trades.
LOTS = [("1", 7), ("2", 3), ("3", 5), ("4", 9), ("5", 7), ("6", 10), ("7", 3), ("8", 11), ("9", 3), ("10", 7),
        ("11", 5), ("12", 3), ("13", 3), ("14", 2)]


@pytest.mark.parametrize("side", [C.BUY, C.SELL])
def test_a_day_books_the_providers_figure_for_one_lot_times_the_lots(monkeypatch, side):
    desk, provider, _ = rollover_desk(monkeypatch, datetime.datetime(2024, 6, 5, 14, 0, 0))
    try:
        settings = desk.session.login_rules.trading_settings_provider
        opened = {}
        for offer_id, lots in LOTS:
            offers, account = desk.table_rows()
            lot = settings.get_base_unit_size(offers[offer_id].instrument, account)
            trade, _ = open_trade(desk, offer_id, side, lots * lot)
            opened[trade.trade_id] = (offer_id, lots)
        offers, account = desk.table_rows()
        quote = provider.get_rollover_buy if side == C.BUY else provider.get_rollover_sell
        day = {i: cents(quote(offers[offer_id], account) * lots) for i, (offer_id, lots) in opened.items()}
        assert all(day.values()), day  # every instrument has a profile

        hold_clock(monkeypatch, datetime.datetime(2024, 6, 5, 21, 0, 0))
        desk.step_changes(0)
        booked = {t.trade_id: t.rollover_interest for t in desk.rows(T.TRADES) if t.trade_id in opened}
        assert booked == pytest.approx(day, abs=1e-9)
    finally:
        desk.close()


# --- one booking per trading day, however the clock moves ---------------------------------

# The clock the book starts at, its path (each step a session made with that server
# time, then a change of the book) and the trading days booked in the end: going
# back turns the book's day back, and passing a day's end again books it no second
# time.
CLOCK_PATHS = [
    (WEDNESDAY, [WEDNESDAY.replace(hour=21, minute=0), WEDNESDAY.replace(hour=20, minute=30),
                 WEDNESDAY.replace(hour=21, minute=0)], 1),
    (WEDNESDAY, [datetime.datetime(2024, 6, 6, 21, 30, 0), WEDNESDAY, datetime.datetime(2024, 6, 10, 21, 30, 0)], 4),
    (FRIDAY, [datetime.datetime(2024, 6, 10, 21, 30, 0), FRIDAY.replace(hour=20, minute=30),
              datetime.datetime(2024, 6, 10, 21, 30, 0), datetime.datetime(2024, 6, 11, 21, 0, 0)], 3),
]


@pytest.mark.parametrize("start, path, days", CLOCK_PATHS, ids=["back_within_a_day", "back_a_day_then_on",
                                                                "back_over_a_weekend"])
def test_a_trading_day_is_booked_once_however_the_clock_moves(monkeypatch, start, path, days):
    desk, _, seed = rollover_desk(monkeypatch, start)
    try:
        _, account = desk.table_rows()
        for when in path:
            hold_clock(monkeypatch, when)
            desk.step_changes(0)
        (trade,) = desk.rows(T.TRADES)
        assert trade.rollover_interest == pytest.approx(seed.rollover_interest + days * SEED_EURUSD_DAY, abs=1e-9)
        assert desk.rows(T.ACCOUNTS)[0].balance == pytest.approx(account.balance + days * SEED_EURUSD_DAY,
                                                                 abs=1e-6)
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


# --- a partial close splits the open commission and the rollover by the cent rule ----------

# The part closed takes whole × closed ÷ amount of the trade's open commission and of its
# rollover, to the cent, half a cent away from zero on the decimal figure (a double a shade
# below the half still goes up); the rest keeps what is left, so the two add up to the
# whole. The USD account's rules: USD/JPY 0.035 a lot at each deal, EUR/USD 0.04, XAU/USD
# 1.50 an order; a turn books gold's 10 ounces long 10 × -0.205 = -2.05, 6 short 6 × 0.065
# = 0.39 (one ounce a lot, in dollars).
# (offer, side, amount, closed, turns held, the open commission, the rollover; the part
# closed: its share of the commission, the close commission it pays, its share of the
# rollover; the rest: commission, rollover)
SPLITS = [
    # 20 lots: -0.70; 11/20 is -0.385 -> -0.39, the rest -0.31; 11 lots close: 0.385 -> 0.39
    ("2", C.SELL, 20000, 11000, 0, -0.70, 0.0, -0.39, 0.39, 0.0, -0.31, 0.0),
    # 30 lots: 1.05 -> -1.05; 29/30 is -1.015 -> -1.02, the rest -0.03; 29 lots: 1.015 -> 1.02
    ("2", C.BUY, 30000, 29000, 0, -1.05, 0.0, -1.02, 1.02, 0.0, -0.03, 0.0),
    # 9/20 of -0.70 is -0.315 -> -0.32, the rest -0.38; 9 lots: 0.315 -> 0.32
    ("2", C.SELL, 20000, 9000, 0, -0.70, 0.0, -0.32, 0.32, 0.0, -0.38, 0.0),
    # 7 lots: -0.28; 5/7 is -0.20, the rest -0.08; 5 lots: 0.20
    ("1", C.BUY, 7000, 5000, 0, -0.28, 0.0, -0.20, 0.20, 0.0, -0.08, 0.0),
    # gold over a turn: half of -2.05 is -1.025 -> -1.03, the rest -1.02; half of -1.50 -0.75
    ("6", C.BUY, 10, 5, 1, -1.50, -2.05, -0.75, 1.50, -1.03, -0.75, -1.02),
    # 7/10 of -2.05 is -1.435 -> -1.44, the rest -0.61; 7/10 of -1.50 is -1.05, the rest -0.45
    ("6", C.BUY, 10, 7, 1, -1.50, -2.05, -1.05, 1.50, -1.44, -0.45, -0.61),
    # short over a turn: half of 0.39 is 0.195 -> 0.20, the rest 0.19
    ("6", C.SELL, 6, 3, 1, -1.50, 0.39, -0.75, 1.50, 0.20, -0.75, 0.19),
]
SPLIT_IDS = ["usdjpy_11_of_20", "usdjpy_29_of_30", "usdjpy_9_of_20", "eurusd_5_of_7", "gold_rollover_5_of_10",
             "gold_rollover_7_of_10", "gold_short_rollover_3_of_6"]


def positive_zero(value):
    return value != 0.0 or math.copysign(1.0, value) > 0


@pytest.mark.parametrize("offer_id, side, amount, closing, turns, commission, rollover, share, close, "
                         "rollover_share, rest_commission, rest_rollover", SPLITS, ids=SPLIT_IDS)
def test_a_partial_close_splits_commission_and_rollover_to_the_cent_half_away_from_zero(
        monkeypatch, offer_id, side, amount, closing, turns, commission, rollover, share, close,
        rollover_share, rest_commission, rest_rollover):
    hold_clock(monkeypatch, WEDNESDAY)
    desk = Desk()
    try:
        trade, _ = open_trade(desk, offer_id, side, amount)
        if turns:
            hold_clock(monkeypatch, WEDNESDAY.replace(hour=21, minute=0))
            desk.step_changes(0)
        (trade,) = [t for t in desk.rows(T.TRADES) if t.trade_id == trade.trade_id]
        assert (trade.commission, trade.rollover_interest) == (commission, rollover)

        changes = close_trade(desk, trade, closing)
        (closed,) = found(changes, T.CLOSED_TRADES, U.INSERT)
        (rest,) = found(changes, T.TRADES, U.INSERT)
        fresh_closed = {c.trade_id: c for c in desk.rows(T.CLOSED_TRADES)}[closed.trade_id]
        fresh_rest = {t.trade_id: t for t in desk.rows(T.TRADES)}[rest.trade_id]
        # Exactly the figures to the cent (the doubles of those decimals).
        for row in (closed, fresh_closed):
            assert (row.amount, row.commission, row.rollover_interest) == \
                (closing, round(share - close, 2), rollover_share)
        for row in (rest, fresh_rest):
            assert (row.amount, row.commission, row.rollover_interest) == \
                (amount - closing, rest_commission, rest_rollover)
        assert all(positive_zero(v) for v in (closed.commission, closed.rollover_interest, rest.commission,
                                              rest.rollover_interest))
    finally:
        desk.close()


# --- the summary's money: sums to the cent ------------------------------------------------

SUMMARY_MONEY = ["sell_net_pl", "buy_net_pl", "gross_pl", "net_pl", "rollover_interest_sum", "used_margin",
                 "used_margin_buy", "used_margin_sell", "commission", "close_commission", "dividends"]


def not_whole_cents(desk, step):
    """The money cells of the table manager's summary that are not whole cents (exactly
    the double of a figure to the cent) or are -0.0, once the session took the changes."""
    standin.wait_idle(desk.sid)
    rows = list(desk.table(T.SUMMARY))
    assert rows
    return [(step, row.instrument, column, getattr(row, column)) for row in rows for column in SUMMARY_MONEY
            if getattr(row, column) != round(getattr(row, column), 2) or not positive_zero(getattr(row, column))]


def test_every_money_column_of_the_summary_is_whole_cents(monkeypatch):
    """Sums of cents in doubles drift off the cent (-0.2 + -0.4 is -0.6000000000000001): the
    summary sums the trades' figures, then takes the sum to the cent."""
    hold_clock(monkeypatch, WEDNESDAY)
    desk = LiveDesk()
    try:
        wrong = not_whole_cents(desk, "seed")
        # Beside the seed's EUR/USD 10000 (-0.40) and USD/JPY 20000 (-0.70): commissions of
        # -0.20, -0.40, -0.28, -0.25, -0.46, -0.15, gold's -1.50 and silver's none.
        opened = {}
        for offer_id, side, amount in [("1", C.BUY, 5000), ("1", C.BUY, 10000), ("1", C.SELL, 7000),
                                       ("2", C.SELL, 7000), ("2", C.BUY, 13000), ("3", C.BUY, 3000),
                                       ("6", C.BUY, 3), ("12", C.SELL, 150)]:
            trade, _ = open_trade(desk, offer_id, side, amount)
            opened[(offer_id, side, amount)] = trade
            wrong += not_whole_cents(desk, "open %s %s %d" % (offer_id, side, amount))
        for key, closing in [(("1", C.BUY, 10000), 3000), (("2", C.BUY, 13000), 4000)]:
            close_trade(desk, opened[key], closing)
            wrong += not_whole_cents(desk, "close %d of %s" % (closing, key))
        # The turn books each trade's day: rollover sums of several trades.
        hold_clock(monkeypatch, WEDNESDAY.replace(hour=21, minute=0))
        desk.step_changes(0)
        wrong += not_whole_cents(desk, "turn")
        booked = {row.instrument: row.rollover_interest_sum for row in desk.table(T.SUMMARY)}
        assert booked["EUR/USD"] != 0.0 and booked["USD/JPY"] != 0.0
        for trade in [t for t in desk.rows(T.TRADES) if t.amount >= 2000][:3]:
            close_trade(desk, trade, 1000)
            wrong += not_whole_cents(desk, "close 1000 of %s after the turn" % trade.trade_id)
        assert wrong == []
    finally:
        desk.close()


# --- the seed: dealt while its markets traded, its rollover that of the turns it was held ----

# The seed's closed trades, its open trades and its waiting order were dealt in the last
# trading day (21:00 UTC to 21:00 UTC, Monday's to Friday's) before the book's in which the
# market traded, on that day's date: GBP/USD opened 07:00 and closed 09:24, XAU/USD 08:00
# and 10:24, EUR/USD bought at 13:48, USD/JPY sold at 14:12, the gold order at 14:36. The
# open trades carry the rollover of the turns they were held over until the book began: that
# day's own end only (a weekend's days are no trading days). The closed ones were held over
# none.
# (the server clock, the date the seed was dealt on, the turns held)
SEED_CLOCKS = [
    (datetime.datetime(2024, 6, 3, 10, 0), datetime.date(2024, 5, 31), 1),   # Monday morning: Friday
    (datetime.datetime(2024, 6, 3, 22, 0), datetime.date(2024, 6, 3), 1),    # Monday after the turn: Monday
    (datetime.datetime(2024, 6, 5, 15, 20), datetime.date(2024, 6, 4), 1),   # Wednesday: Tuesday
    (datetime.datetime(2024, 6, 9, 12, 0), datetime.date(2024, 6, 7), 1),    # Sunday, market closed: Friday
    (datetime.datetime(2024, 6, 9, 22, 0), datetime.date(2024, 6, 7), 1),    # Sunday after the open: Friday
]
SEED_CLOCK_IDS = ["monday", "monday_after_the_turn", "wednesday", "sunday", "sunday_night"]


def at(day, hour, minute):
    return datetime.datetime.combine(day, datetime.time(hour, minute))


@pytest.mark.parametrize("clock, dealt, turns", SEED_CLOCKS, ids=SEED_CLOCK_IDS)
def test_the_seed_was_dealt_while_its_markets_traded_and_carries_the_rollover_of_its_turns(
        monkeypatch, clock, dealt, turns):
    monkeypatch.setenv("STANDIN_SERVER_TZ", "UTC")
    hold_clock(monkeypatch, clock)
    desk = Desk()
    try:
        offers = {o.offer_id: o for o in desk.rows(T.OFFERS)}
        trades = {t.offer_id: t for t in desk.rows(T.TRADES)}
        closed = {c.offer_id: c for c in desk.rows(T.CLOSED_TRADES)}
        (order,) = desk.rows(T.ORDERS)
        assert {i: t.open_time for i, t in trades.items()} == {"1": at(dealt, 13, 48), "2": at(dealt, 14, 12)}
        assert order.status_time == at(dealt, 14, 36)
        assert {i: (c.open_time, c.close_time) for i, c in closed.items()} == {
            "3": (at(dealt, 7, 0), at(dealt, 9, 24)), "6": (at(dealt, 8, 0), at(dealt, 10, 24))}
        assert dealt.weekday() < 5 and at(dealt, 14, 36) < clock
        # EUR/USD bought 10000: 10 lots of -0.055 a turn. USD/JPY sold 20000: 20 lots of
        # -23.5 yen, in dollars at the book's mid price.
        usdjpy = offers["2"]
        yen_day = cents(-470.0 / ((usdjpy.bid + usdjpy.ask) / 2))
        assert (trades["1"].rollover_interest, trades["2"].rollover_interest) == \
            (cents(turns * -0.55), cents(turns * yen_day))
        assert [c.rollover_interest for c in closed.values()] == [0.0, 0.0]
        assert all(positive_zero(c.rollover_interest) for c in closed.values())
    finally:
        desk.close()


# --- the guide's rounding snippet gives what the server books ------------------------------

GUIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "guide.md")


@pytest.mark.parametrize("day, booked", [(-0.001, 0.0), (-0.004, 0.0), (1.005, 1.01), (0.285, 0.29),
                                         (-0.385, -0.39), (-0.055 * 7000 / 1000, -0.39), (0.455, 0.46)])
def test_the_guides_rounding_gives_the_servers_figure_and_no_negative_zero(day, booked):
    with open(GUIDE, encoding="utf-8") as guide:
        # The line that rounds the day: "day = " and a figure of the day itself.
        (line,) = re.findall(r"^day = .*\bday\b.*$", guide.read(), re.M)
    namespace = {"day": day, "Decimal": Decimal, "ROUND_HALF_UP": ROUND_HALF_UP, "math": math}
    exec(line, namespace)  # noqa: S102  (the guide's own line)
    assert namespace["day"] == booked and positive_zero(namespace["day"])


# --- gross P/L: the figure of the rates' decimal values, to the cent once -------------------

AFTERNOON = datetime.datetime(2024, 6, 5, 14, 0, 0)  # a Wednesday while GER30 trades too


def test_half_a_cent_of_a_converted_pl_goes_a_cent_away_from_zero(monkeypatch):
    """EUR/GBP bought 250,000 at 0.86768, its bid at 0.86818, GBP/USD at 1.35435/1.35453
    (mid 1.35444): 0.0005 x 250,000 x 1.35444 = 169.305, so 169.31 (in binary the
    difference of the rates is 124.99999999998623 pounds, 169.30499999998133 dollars)."""
    hold_clock(monkeypatch, AFTERNOON)
    desk = Desk()
    try:
        for seed in desk.rows(T.TRADES):
            close_trade(desk, seed, seed.amount)
        standin.set_price(desk.sid, "GBP/USD", 1.35435, 1.35453)
        standin.set_price(desk.sid, "EUR/GBP", 0.86750, 0.86768)
        balance = desk.rows(T.ACCOUNTS)[0].balance
        trade, opened = open_trade(desk, "7", C.BUY, 250000)
        assert trade.open_rate == 0.86768 and trade.commission == 0.0  # EUR/GBP: no commission
        # At the bid 0.86750: -0.00018 x 250,000 x 1.35444 = -60.9498.
        assert (opened.balance, opened.gross_pl) == (balance, -60.95)

        count = desk.trader.keep_tables()
        standin.set_price(desk.sid, "EUR/GBP", 0.86818, 0.86836)
        changes = desk.changes_after(count)
        (live,) = [t for t in found(changes, T.TRADES, U.UPDATE) if t.trade_id == trade.trade_id]
        account = found(changes, T.ACCOUNTS, U.UPDATE)[-1]
        assert (live.close, live.gross_pl) == (0.86818, 169.31)
        assert (account.gross_pl, account.equity, account.day_pl) == \
            (169.31, cents(balance + 169.31), cents(opened.day_pl + 60.95 + 169.31))

        changes = close_trade(desk, trade, trade.amount)
        (closed,) = found(changes, T.CLOSED_TRADES, U.INSERT)
        assert (closed.close_rate, closed.gross_pl, closed.net_pl) == (0.86818, 169.31, 169.31)
        assert found(changes, T.ACCOUNTS, U.UPDATE)[-1].balance == cents(balance + 169.31)
    finally:
        desk.close()


# Every instrument held long and short (a currency pair's amount in lots of 1000,
# XAG/USD's in lots of 50) and the part of it closed first. EUR/GBP's 250,000 lands on
# half a cent within a few points of its open more often than smaller amounts.
AMOUNTS = {"EUR/GBP": (250000, 100000), "XAU/USD": (10, 4), "XAG/USD": (250, 100), "US30": (3, 1),
           "GER30": (5, 2)}
PAIR_AMOUNT = (50000, 20000)
# The pairs the others' money is converted through: their prices are picked first.
CONVERTERS = ["EUR/USD", "GBP/USD", "USD/JPY", "USD/CHF", "USD/CAD"]


def rate(value, digits):
    """A rate as the user sees it: its decimal at its instrument's digits."""
    return Decimal("%.*f" % (digits, value))


def quote_currency(instrument, contract_currency):
    return instrument.split("/")[1] if "/" in instrument else contract_currency


def dollars(quotes, currency):
    """What one unit of `currency` is worth in the account's dollars: the mid, (bid +
    ask) / 2, of the pair of it and the dollar, or one over it."""
    if currency == "USD":
        return Decimal(1)
    for instrument, (bid, ask) in quotes.items():
        if instrument in (currency + "/USD", "USD/" + currency):
            mid = (bid + ask) / 2
            return mid if instrument.startswith(currency) else 1 / mid
    raise AssertionError("no pair of %s and USD" % currency)


def expected_pl(quotes, currencies, instrument, side, amount, open_rate):
    """The gross P/L worked in decimals: the move from the open rate to the close
    price (a buy closes at the bid, a sell at the ask) times the amount, in dollars,
    to the cent, half a cent away from zero; (its cents, its exact figure)."""
    bid, ask = quotes[instrument]
    move = bid - open_rate if side == C.BUY else open_rate - ask
    exact = move * amount * dollars(quotes, currencies[instrument])
    return exact.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP), exact


def half_cent_prices(quotes, currencies, points, targets):
    """Prices that put the P/L of the target positions {instrument: (side, amount,
    open rate)} on half a cent, or as near it as a close price 1 to 1000 points
    from the open rate comes (the nearest first: a small move is where binary
    figures lose the most of their digits); the converting pairs first."""
    quotes = dict(quotes)
    for instrument in CONVERTERS + sorted(set(quotes) - set(CONVERTERS)):
        side, amount, open_rate = targets[instrument]
        bid, ask = quotes[instrument]
        spread, best = ask - bid, None
        for step in (s * sign for s in range(1, 1001) for sign in (1, -1)):
            close = open_rate + step * points[instrument] * (1 if side == C.BUY else -1)
            quotes[instrument] = (close, close + spread) if side == C.BUY else (close - spread, close)
            _, exact = expected_pl(quotes, currencies, instrument, side, amount, open_rate)
            off = abs(exact * 100 % 1 - Decimal("0.5"))
            if best is None or off < best[0]:
                best = (off, quotes[instrument])
            if off == 0:
                break
        quotes[instrument] = best[1]
    return quotes


def test_every_gross_pl_is_the_decimal_figure_of_the_rates_to_the_cent(monkeypatch):
    """Every instrument, long and short, open, partly closed and closed, at prices that
    put the P/L on half a cent where a price can: each trade's and closed trade's gross
    P/L, the account's, the equity, the summary's and the balance's move are the
    figures of the rates' decimal values (a conversion's mid that of its bid and ask),
    to the cent once."""
    hold_clock(monkeypatch, AFTERNOON)
    desk = LiveDesk()
    try:
        for seed in desk.rows(T.TRADES):
            close_trade(desk, seed, seed.amount)
        for order in desk.rows(T.ORDERS):  # the seed's gold entry order: no fill among the moves
            assert desk.send(desk.order_command(C.Commands.DELETE_ORDER, order.order_id))[0] == "completed"
        offers = {o.instrument: o for o in desk.table(T.OFFERS)}
        assert len(offers) == 14
        currencies = {i: quote_currency(i, o.contract_currency) for i, o in offers.items()}
        points = {i: rate(o.point_size, o.digits) for i, o in offers.items()}
        amounts = {i: AMOUNTS.get(i, PAIR_AMOUNT) for i in offers}
        start = desk.rows(T.ACCOUNTS)[0].balance
        # EUR/GBP opens as in the case above.
        standin.set_price(desk.sid, "GBP/USD", 1.35435, 1.35453)
        standin.set_price(desk.sid, "EUR/GBP", 0.86750, 0.86768)
        for instrument, offer in sorted(offers.items()):
            for side in (C.BUY, C.SELL):
                open_trade(desk, offer.offer_id, side, amounts[instrument][0])
        wrong, net = [], Decimal(0)

        def quotes_now():
            standin.wait_idle(desk.sid)
            return {i: (rate(o.bid, o.digits), rate(o.ask, o.digits)) for i, o in
                    ((o.instrument, o) for o in desk.table(T.OFFERS))}

        def move_prices(side, amount_of):
            """Prices putting the P/L of `amount_of(trade)` of each trade of `side` on half a cent."""
            trades = {t.instrument: t for t in desk.table(T.TRADES) if t.buy_sell == side}
            targets = {i: (side, amount_of(t), rate(t.open_rate, offers[i].digits)) for i, t in trades.items()}
            for instrument, (bid, ask) in sorted(half_cent_prices(quotes_now(), currencies, points, targets).items()):
                standin.set_price(desk.sid, instrument, float(bid), float(ask))

        def check_open(stage):
            quotes = quotes_now()
            trades = list(desk.table(T.TRADES))
            figures = {}
            for t in trades:
                figures[t.trade_id] = expected_pl(quotes, currencies, t.instrument, t.buy_sell, t.amount,
                                                  rate(t.open_rate, offers[t.instrument].digits))[0]
                if t.gross_pl != float(figures[t.trade_id]):
                    wrong.append((stage, "trade", t.instrument, t.buy_sell, t.amount, t.gross_pl,
                                  str(figures[t.trade_id])))
            (account,) = desk.table(T.ACCOUNTS)
            gross = sum(figures.values(), Decimal(0))
            if (account.gross_pl, account.equity) != (float(gross), float(rate(account.balance, 2) + gross)):
                wrong.append((stage, "account", account.gross_pl, account.equity, str(gross)))
            for row in desk.table(T.SUMMARY):
                mine = [figures[t.trade_id] for t in trades if t.instrument == row.instrument]
                if row.gross_pl != float(sum(mine, Decimal(0))):
                    wrong.append((stage, "summary", row.instrument, row.gross_pl, str(sum(mine, Decimal(0)))))

        def close_each(side, amount_of, stage):
            nonlocal net
            quotes = quotes_now()
            for t in [t for t in desk.table(T.TRADES) if t.buy_sell == side]:
                part = amount_of(t)
                figure, _ = expected_pl(quotes, currencies, t.instrument, side, part,
                                        rate(t.open_rate, offers[t.instrument].digits))
                (closed,) = found(close_trade(desk, t, part), T.CLOSED_TRADES, U.INSERT)
                net += rate(closed.net_pl, 2)
                if closed.gross_pl != float(figure):
                    wrong.append((stage, "closed", t.instrument, side, part, closed.gross_pl, str(figure)))

        whole = (lambda t: t.amount)
        part = (lambda t: amounts[t.instrument][1])
        standin.set_price(desk.sid, "EUR/GBP", 0.86818, 0.86836)
        check_open("EUR/GBP at 0.86818")
        for side in (C.BUY, C.SELL):
            move_prices(side, whole)
            check_open("open " + side)
        for side in (C.BUY, C.SELL):
            move_prices(side, part)
            close_each(side, part, "part of " + side)
            check_open("after the part of " + side)
        for side in (C.BUY, C.SELL):
            move_prices(side, whole)
            close_each(side, whole, "rest of " + side)
        standin.wait_idle(desk.sid)
        assert (wrong, list(desk.table(T.TRADES))) == ([], [])
        # Opened and closed on a held clock: the balance moved by the closed trades' net P/L.
        assert desk.rows(T.ACCOUNTS)[0].balance == float(rate(start, 2) + net)
    finally:
        desk.close()

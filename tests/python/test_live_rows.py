"""The live tables agree with a fresh load: every row valued through another
instrument's price (P/L, margin, pip cost in the account's currency) moves with
that price; a trade hedged by a later fill of the same batch shows its new
margin; and a refresh at the day's turn or the week's open brings the live
tables to what it shows. Manual prices on a held clock throughout."""
import datetime

import pytest

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import YES, LiveDesk, ManagerListener, wait_loaded
from trading import ACCOUNT, C, T

pytestmark = pytest.mark.usefixtures("ledger_guard")

KEYS = {T.OFFERS: "offer_id", T.ACCOUNTS: "account_id", T.TRADES: "trade_id", T.SUMMARY: "offer_id",
        T.ORDERS: "order_id", T.CLOSED_TRADES: "trade_id", T.MESSAGES: "msg_id"}
COMPUTED = (T.OFFERS, T.ACCOUNTS, T.TRADES, T.SUMMARY)
ALL = COMPUTED + (T.ORDERS, T.CLOSED_TRADES, T.MESSAGES)

WEDNESDAY_MORNING = datetime.datetime(2024, 6, 5, 10, 0, 0)  # GER30 trades too
BEFORE_THE_TURN = datetime.datetime(2024, 6, 5, 20, 59, 0)
THE_TURN = datetime.datetime(2024, 6, 5, 21, 0, 0)
FRIDAY_BEFORE_THE_CLOSE = datetime.datetime(2024, 6, 7, 20, 59, 0)
SUNDAY_OPEN = datetime.datetime(2024, 6, 9, 21, 0, 0)


def set_clock(monkeypatch, when):
    """The server clock stands at `when` from the next session on (a new session sets it)."""
    monkeypatch.setenv("STANDIN_SERVER_TIME", when.strftime("%Y-%m-%d %H:%M:%S"))


def move_clock(monkeypatch, when):
    set_clock(monkeypatch, when)
    session, _ = standin.new_session()
    del session


def cells(row):
    return {column.id: row[i] for i, column in enumerate(row.columns)}


def by_key(kind, rows):
    return {getattr(row, KEYS[kind]): cells(row) for row in rows}


def live_rows(desk, kind):
    return by_key(kind, desk.table(kind))


def fresh_load(kinds=COMPUTED):
    """The rows a table manager of a new session of the same user loads now (the
    book as it stands: no reset)."""
    session, sid = standin.new_session()
    try:
        assert session.login(*standin.demo_login())
        standin.wait_idle(sid)
        listener = ManagerListener()
        session.use_table_manager(YES, listener)
        wait_loaded(listener)
        manager = session.table_manager
        return {kind: by_key(kind, manager.get_table(kind)) for kind in kinds}
    finally:
        manager = None
        session.logout()
        standin.wait_idle(sid)


def differences(expected, got):
    """{key: {column: (expected, got)}} of the rows that differ, and the keys only
    one side has."""
    result = {}
    for key in set(expected) | set(got):
        if key not in expected or key not in got:
            result[key] = "only in " + ("the live table" if key in got else "the fresh load")
            continue
        cells_differ = {c: (expected[key][c], got[key][c]) for c in expected[key] if expected[key][c] != got[key][c]}
        if cells_differ:
            result[key] = cells_differ
    return result


def assert_live_equals_fresh(desk, kinds=COMPUTED):
    standin.wait_idle(0)
    fresh = fresh_load(kinds)
    standin.wait_idle(0)
    for kind in kinds:
        assert differences(fresh[kind], live_rows(desk, kind)) == {}, kind


def offer_ids(desk):
    return {row.instrument: row.offer_id for row in desk.table(T.OFFERS)}


def desk_at(monkeypatch, when):
    set_clock(monkeypatch, when)
    return LiveDesk()


# --- prices valued through another instrument -------------------------------------------

# the instrument traded, the one whose price alone moves (through which the
# trade's money is in the account's currency), the amount traded
CONVERTED = [
    ("GER30", "EUR/USD", 1),
    ("EUR/JPY", "USD/JPY", 10000),
    ("GBP/JPY", "USD/JPY", 10000),
    ("EUR/GBP", "GBP/USD", 10000),
]


@pytest.mark.parametrize("instrument, converting, amount", CONVERTED, ids=[c[0] for c in CONVERTED])
@pytest.mark.parametrize("side", [C.BUY, C.SELL])
def test_a_move_of_the_converting_instrument_alone_reaches_every_row_valued_through_it(monkeypatch, instrument,
                                                                                      converting, amount, side):
    desk = desk_at(monkeypatch, WEDNESDAY_MORNING)
    try:
        ids = offer_ids(desk)
        assert desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, offer=ids[instrument], side=side,
                                    amount=amount))[0] == "completed"
        assert_live_equals_fresh(desk)
        before = live_rows(desk, T.TRADES)
        moved = next(row for row in desk.table(T.OFFERS) if row.instrument == converting)
        standin.set_price(desk.sid, converting, round(moved.bid * 1.02, moved.digits),
                          round(moved.ask * 1.02, moved.digits))
        assert_live_equals_fresh(desk)
        # The trade's money moved, though its own price did not.
        (trade,) = [t for t in live_rows(desk, T.TRADES).values() if t["offer_id"] == ids[instrument]]
        old = before[trade["trade_id"]]
        assert trade["close"] == old["close"]
        assert (trade["used_margin"], trade["gross_pl"]) != (old["used_margin"], old["gross_pl"])
    finally:
        desk.close()


# --- fills of one batch ----------------------------------------------------------------------

def test_a_trade_hedged_by_a_later_fill_of_the_same_batch_shows_its_hedged_margin(monkeypatch):
    """Two entry orders on both sides of AUD/USD, reached by one price move: the
    buy fills first, the sell then hedges it; both trades take the hedged margin."""
    desk = desk_at(monkeypatch, WEDNESDAY_MORNING)
    try:
        offer = next(row for row in desk.table(T.OFFERS) if row.instrument == "AUD/USD")
        for kind, side, rate in ((C.Orders.STOP_ENTRY, C.BUY, offer.ask + 0.0050),
                                 (C.Orders.LIMIT_ENTRY, C.SELL, offer.bid + 0.0050)):
            assert desk.send(desk.order(kind, offer=offer.offer_id, side=side, amount=10000,
                                        rate=round(rate, offer.digits)))[0] == "completed"
        standin.set_price(desk.sid, "AUD/USD", round(offer.bid + 0.0100, offer.digits),
                          round(offer.ask + 0.0100, offer.digits))
        assert_live_equals_fresh(desk, COMPUTED + (T.ORDERS,))
        trades = [t for t in live_rows(desk, T.TRADES).values() if t["offer_id"] == offer.offer_id]
        assert sorted(t["buy_sell"] for t in trades) == [C.BUY, C.SELL]
        margins = {t["used_margin"] for t in trades}
        (account,) = live_rows(desk, T.ACCOUNTS).values()
        assert len(margins) == 1 and margins.pop() > 0
        assert account["used_margin"] == round(sum(t["used_margin"] for t in live_rows(desk, T.TRADES).values()), 2)
    finally:
        desk.close()


# --- the clock: the day's turn, the week's open ------------------------------------------------

def refresh_request(desk):
    """A refresh of the offers and the accounts; their rows."""
    return {kind: by_key(kind, desk.rows(kind)) for kind in (T.OFFERS, T.ACCOUNTS)}


def table_load(desk):
    return fresh_load((T.OFFERS, T.ACCOUNTS))


# the clock the book was quoted at, the clock a refresh comes at
TURNS = [("day_turn", BEFORE_THE_TURN, THE_TURN), ("week_open", FRIDAY_BEFORE_THE_CLOSE, SUNDAY_OPEN)]


@pytest.mark.parametrize("refresh", [refresh_request, table_load], ids=["refresh_request", "table_load"])
@pytest.mark.parametrize("quoted, later", [t[1:] for t in TURNS], ids=[t[0] for t in TURNS])
def test_a_refresh_at_the_days_turn_or_the_weeks_open_reaches_the_live_tables(monkeypatch, quoted, later, refresh):
    desk = desk_at(monkeypatch, quoted)
    try:
        before = live_rows(desk, T.OFFERS)
        move_clock(monkeypatch, later)
        shown = refresh(desk)
        standin.wait_idle(0)
        # The live tables show what the refresh does, in every column it has.
        for kind, rows in shown.items():
            live = live_rows(desk, kind)
            assert {key: {c: live[key][c] for c in row} for key, row in rows.items() if key in live} == rows, kind
        assert_live_equals_fresh(desk)
        # The new day or the open is what they show.
        euro = next(key for key, row in before.items() if row["instrument"] == "EUR/USD")
        now = live_rows(desk, T.OFFERS)[euro]
        assert now["trading_status"] == "O" and now["volume"] <= 1
        assert now["volume"] != before[euro]["volume"]
        if later == THE_TURN:  # no price moved since the day began
            (account,) = live_rows(desk, T.ACCOUNTS).values()
            assert account["day_pl"] == 0.0
    finally:
        desk.close()


def test_a_refresh_at_the_weeks_open_fills_the_entry_orders_the_open_reaches(monkeypatch):
    """Entry orders on both sides of Friday's last EUR/USD price, at the nearest rates
    accepted: the open's price is at least one of them, and a refresh at the open
    shows no order still waiting that the price it shows reaches."""
    desk = desk_at(monkeypatch, FRIDAY_BEFORE_THE_CLOSE)
    try:
        offer = next(row for row in desk.table(T.OFFERS) if row.instrument == "EUR/USD")
        placed = []
        for kind, rate in ((C.Orders.STOP_ENTRY, offer.ask + 2 * offer.point_size),
                           (C.Orders.LIMIT_ENTRY, offer.ask - 2 * offer.point_size)):
            kind_sent, _, _ = desk.send(desk.order(kind, offer=offer.offer_id, side=C.BUY, amount=10000,
                                                   rate=round(rate, offer.digits)))
            assert kind_sent == "completed"
            placed.append(kind)
        move_clock(monkeypatch, SUNDAY_OPEN)
        shown = refresh_request(desk)
        standin.wait_idle(0)
        ask = shown[T.OFFERS][offer.offer_id]["ask"]
        assert ask != offer.ask  # the open moved the price
        waiting = [o for o in desk.rows(T.ORDERS) if o.offer_id == offer.offer_id and o.status == "W"]
        reached = [o for o in waiting if (ask >= o.rate if o.type == C.Orders.STOP_ENTRY else ask <= o.rate)]
        assert reached == [] and len(waiting) < len(placed)
        assert_live_equals_fresh(desk, COMPUTED + (T.ORDERS,))
    finally:
        desk.close()


# --- the book put back to its seed -------------------------------------------------------------

def test_a_reset_of_the_book_reaches_the_live_tables(monkeypatch):
    """A trade opened and a seed trade closed (a closed trade comes), an entry order
    placed, another that the price then reaches too large to be margined (a message
    comes), the account renamed: the reset takes every live table back to the seed
    as it was loaded (the clock stands still), which a fresh load shows too."""
    desk = desk_at(monkeypatch, WEDNESDAY_MORNING)
    try:
        seed = {kind: live_rows(desk, kind) for kind in ALL}
        ids = offer_ids(desk)
        assert desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, offer=ids["EUR/USD"], amount=20000))[0] == "completed"
        held = next(t for t in seed[T.TRADES].values() if t["offer_id"] != ids["EUR/USD"])
        assert desk.send(desk.order(C.Orders.TRUE_MARKET_CLOSE, offer=held["offer_id"], amount=held["amount"],
                                    side=C.SELL if held["buy_sell"] == C.BUY else C.BUY,
                                    trade=held["trade_id"]))[0] == "completed"
        euro = seed[T.OFFERS][ids["EUR/USD"]]
        assert desk.send(desk.order(C.Orders.LIMIT_ENTRY, offer=ids["EUR/USD"],
                                    rate=round(euro["ask"] - 0.0050, 5)))[0] == "completed"
        assert desk.send(desk.order(C.Orders.STOP_ENTRY, offer=ids["EUR/USD"], amount=5000000,
                                    rate=round(euro["ask"] + 0.0005, 5)))[0] == "completed"
        standin.set_price(desk.sid, "EUR/USD", round(euro["bid"] + 0.0010, 5), round(euro["ask"] + 0.0010, 5))
        standin.rename_account(desk.sid, ACCOUNT, "renamed")
        standin.wait_idle(0)
        changed = {kind: live_rows(desk, kind) for kind in ALL}
        # Each table took some change: rows gone, rows added, values moved.
        assert all(changed[kind] != seed[kind] for kind in ALL), [k for k in ALL if changed[k] == seed[k]]

        standin.reset_book(desk.sid)
        standin.wait_idle(0)
        for kind in ALL:
            assert differences(seed[kind], live_rows(desk, kind)) == {}, kind
        assert_live_equals_fresh(desk, ALL)
    finally:
        desk.close()

"""One server clock: everything of the trading book that carries a time reads the
clock that `server_time` shows (fixed by STANDIN_SERVER_TIME here)."""
import datetime
import time

import pytest

from standin import ledger_guard  # noqa: F401  (fixture)
from trading import C, T, U, Desk

pytestmark = pytest.mark.usefixtures("ledger_guard")

CLOCK = datetime.datetime(2024, 6, 5, 15, 20, 0)  # a Wednesday


def clocked_desk(monkeypatch, when):
    monkeypatch.setenv("STANDIN_SERVER_TIME", when.strftime("%Y-%m-%d %H:%M:%S"))
    monkeypatch.setenv("STANDIN_SERVER_TZ", "UTC")
    return Desk()


@pytest.fixture
def desk(monkeypatch):
    holder = clocked_desk(monkeypatch, CLOCK)
    yield holder
    holder.close()


def test_a_trade_opened_now_carries_the_server_clock(desk):
    assert desk.session.server_time == CLOCK
    count = desk.trader.keep_tables()
    kind, _, _ = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, amount=10000))
    assert kind == "completed"
    changes = desk.changes_after(count)
    (placed,) = [row for u, t, row in changes if t == T.ORDERS and u == U.INSERT]
    (trade,) = [row for u, t, row in changes if t == T.TRADES and u == U.INSERT]
    assert placed.status_time == CLOCK and trade.open_time == CLOCK
    assert trade.value_date == "20240607"  # spot: two business days on

    kind, _, _ = desk.send(desk.order(C.Orders.TRUE_MARKET_CLOSE, side=C.SELL, amount=10000,
                                      trade=trade.trade_id))
    assert kind == "completed"
    closed = next(c for c in desk.rows(T.CLOSED_TRADES) if c.trade_id == trade.trade_id)
    assert closed.open_time == closed.close_time == CLOCK and closed.value_date == "20240607"


def test_one_price_step_quotes_every_offer_at_the_same_time(desk):
    offers = [row for u, t, row in desk.step_changes(1) if t == T.OFFERS]
    # Every offer whose market trades: GER30's hours ended at 15:00 (its row
    # comes only for its pip cost, valued through EUR/USD: its price stands).
    offers, closed = [o for o in offers if o.instrument != "GER30"], [o for o in offers if o.instrument == "GER30"]
    assert len(offers) == 13 and all(o.time < CLOCK for o in closed)
    assert {o.time for o in offers} == {CLOCK}
    assert {o.value_date for o in offers} == {"20240607"}


def test_the_seed_lies_before_the_server_clock(desk):
    times = [t.open_time for t in desk.rows(T.TRADES)] + [o.status_time for o in desk.rows(T.ORDERS)]
    times += [m.time for m in desk.rows(T.MESSAGES)] + [c.close_time for c in desk.rows(T.CLOSED_TRADES)]
    assert times and all(CLOCK - datetime.timedelta(days=2) < t < CLOCK for t in times)
    # An offer stands at its last tick: a moment before the clock, where its
    # market trades; GER30's hours ended at 15:00.
    for o in desk.rows(T.OFFERS):
        if o.instrument == "GER30":
            assert CLOCK.replace(hour=14, minute=59, second=0) <= o.time < CLOCK.replace(hour=15, minute=0, second=0)
        else:
            assert CLOCK - datetime.timedelta(minutes=1) < o.time <= CLOCK


@pytest.mark.parametrize("when, value_date", [
    (datetime.datetime(2024, 6, 5, 20, 59, 59), "20240607"),  # Wednesday's trading day: Friday
    (datetime.datetime(2024, 6, 5, 21, 0, 0), "20240610"),    # Thursday's: over the weekend to Monday
    (datetime.datetime(2024, 6, 7, 21, 30, 0), "20240612"),   # after Friday's close: Monday's, Wednesday
    (datetime.datetime(2024, 6, 8, 12, 0, 0), "20240612"),    # Saturday: Monday's trading day
])
def test_value_dates_follow_the_server_clock(monkeypatch, when, value_date):
    desk = clocked_desk(monkeypatch, when)
    try:
        assert {o.value_date for o in desk.rows(T.OFFERS)} == {value_date}
    finally:
        desk.close()


@pytest.mark.parametrize("zone, utc", [("UTC", "Y"), ("+00:00", "Y"), ("EST", "N"), ("+03:00", "N"),
                                       ("-05:30", "N")])
def test_server_time_utc_follows_the_server_zone(monkeypatch, zone, utc):
    monkeypatch.setenv("STANDIN_SERVER_TZ", zone)
    desk = Desk()
    try:
        properties = desk.readers.create_reader(desk.session.login_rules.system_properties_response)
        assert properties.find_property("SERVER_TIME_UTC") == utc
        del properties
    finally:
        desk.close()


def test_a_running_clock_starts_at_the_set_time_and_goes_on(monkeypatch):
    """STANDIN_CLOCK=running: the clock starts at STANDIN_SERVER_TIME and runs on; a
    new session set to the same time does not turn it back."""
    monkeypatch.setenv("STANDIN_CLOCK", "running")
    monkeypatch.setenv("STANDIN_PRICES", "live")
    began = time.monotonic()
    desk = clocked_desk(monkeypatch, CLOCK)
    try:
        # No further on than the time the login took, however long that was.
        now, took = desk.session.server_time, time.monotonic() - began
        assert CLOCK <= now <= CLOCK + datetime.timedelta(seconds=took)
        # Live prices move only when the clock has gone on.
        count = desk.trader.keep_tables()
        desk.session.price_refresh_rate = 100
        moved = [row for u, t, row in desk.changes_after(count) if t == T.OFFERS]
        assert moved and all(o.time > CLOCK for o in moved)
        later = clocked_desk(monkeypatch, CLOCK)
        try:
            assert later.session.server_time >= max(o.time for o in moved)
        finally:
            later.close()
    finally:
        desk.close()

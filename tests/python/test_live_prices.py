"""Live prices: by default the server moves its prices on a thread of its own, as a
real server streams them, along the price path that its market data and price
history read; STANDIN_PRICES=manual holds them still (the tests' setting)."""
import datetime
import gc
import threading

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import T, U, Desk

pytestmark = pytest.mark.usefixtures("ledger_guard")

RATE_MS = 100
# The columns of an offer's price: a closed market's stand still.
PRICE_COLUMNS = ("bid", "ask", "high", "low", "volume", "time")


def price_cells(offer):
    return {column: getattr(offer, column) for column in PRICE_COLUMNS}


def closed_markets_moved(before, offers):
    """The rows of `offers` of a closed market whose prices differ from those
    `before` had (offer id: row): (offer id, prices before, prices now). A closed
    market's row may come for its pip cost alone (GER30's is valued through
    EUR/USD), with its prices as they were."""
    return [(o.offer_id, price_cells(before[o.offer_id]), price_cells(o)) for o in offers
            if o.trading_status == "C" and price_cells(o) != price_cells(before[o.offer_id])]


def offer_updates(desk):
    """The offer rows of the TABLES_UPDATES responses so far."""
    result = []
    for response in desk.trader.updates():
        for item in desk.readers.create_reader(response):
            if item is not None and item.table == T.OFFERS and item.type == U.UPDATE:
                result.append(item.row)
    return result


class Quiet(r.AK4VResponseListener):
    """Sets `updated` when a TABLES_UPDATES response comes."""

    def __init__(self):
        super().__init__()
        self.updated = threading.Event()

    def on_request_completed(self, request_id, response):
        pass

    def on_request_failed(self, request_id, error):
        pass

    def on_tables_updates(self, response):
        self.updated.set()


# The server clock runs from early on a Wednesday, so that the market is open
# whatever day the tests run on; on a weekend prices hold still.
OPEN = "2024-06-05 00:20:00"
WEEKEND = "2024-06-08 12:00:00"
DAY_TICKS = 8000  # more than the path has ticks from 21:00 the day before to a little after OPEN


def prices_desk(monkeypatch, prices, clock=OPEN, running=True):
    """A desk whose prices are `prices` ("live" or "manual"), on a server clock that
    runs from `clock` (or stands there, `running` false; None: the system clock);
    its Trader keeps every TABLES_UPDATES response."""
    monkeypatch.setenv("STANDIN_PRICES", prices)
    if clock is not None:
        monkeypatch.setenv("STANDIN_SERVER_TIME", clock)
        monkeypatch.setenv("STANDIN_CLOCK", "running" if running else "fixed")
    return Desk(keep_tables=True)


def ticks_of_the_day(desk, instrument, when):
    """(time, bid, ask) of the price path's ticks of the trading day of `when` (from
    21:00 UTC the day before) up to `when`, from a tick snapshot."""
    request = desk.factory.create_market_data_snapshot_request_instrument(
        instrument, desk.factory.timeframe_collection.get_by_id("t1"), DAY_TICKS)
    three_hours = datetime.timedelta(hours=3)
    start = (when + three_hours).replace(hour=0, minute=0, second=0, microsecond=0) - three_hours
    desk.factory.fill_market_data_snapshot_request_time(request, start, when)
    kind, _, response = desk.send(request)
    assert kind == "completed", response
    return [(tick.date, tick.bid, tick.ask) for tick in desk.readers.create_reader(response)]


def release(desk):
    desk.close()
    gc.collect()
    standin.wait_idle(0)


def test_live_prices_move_on_their_own_and_stop_with_the_session(monkeypatch):
    desk = prices_desk(monkeypatch, "live")
    try:
        rows = {o.offer_id: o for o in desk.rows(T.OFFERS)}
        seed = {key: (o.bid, o.ask) for key, o in rows.items()}
        desk.session.price_refresh_rate = RATE_MS
        standin.wait_idle(desk.sid)
        assert standin.live_prices_running()

        def moved_away(event):
            return event[0] == "tables" and any((o.bid, o.ask) != seed[o.offer_id] for o in offer_updates(desk))
        desk.trader.wait(moved_away)
        moved = offer_updates(desk)
        # The spread stays; a closed market (GER30, offer 14) does not move.
        assert rows["14"].trading_status == "C"
        for o in moved:
            before_bid, before_ask = seed[o.offer_id]
            assert round(o.ask - o.bid, o.digits) == round(before_ask - before_bid, o.digits)
        assert closed_markets_moved(rows, moved) == []
        # The tables a program refreshes show moved prices too, and the closed
        # market's as they were.
        now = desk.rows(T.OFFERS)
        assert any((o.bid, o.ask) != seed[o.offer_id] for o in now)
        assert closed_markets_moved(rows, now) == []
    finally:
        release(desk)
    # No thread is left once the last live session is gone.
    assert not standin.live_prices_running()


@pytest.mark.parametrize("prices, clock, running", [
    ("manual", OPEN, False),   # the tests' setting: no thread
    ("live", WEEKEND, True),   # the market is closed: the thread finds nothing new
])
def test_prices_hold_still(monkeypatch, prices, clock, running):
    desk = prices_desk(monkeypatch, prices, clock)
    try:
        rows = {o.offer_id: o for o in desk.rows(T.OFFERS)}
        desk.session.price_refresh_rate = RATE_MS
        standin.wait_idle(desk.sid)
        assert standin.live_prices_running() == running
        before = standin.live_price_moves()
        # Five refresh periods pass with no table update.
        quiet = Quiet()
        desk.session.subscribe_response(quiet)
        try:
            assert not quiet.updated.wait(5 * RATE_MS / 1000.0)
        finally:
            desk.session.unsubscribe_response(quiet)
        assert offer_updates(desk) == [] and standin.live_price_moves() == before
        # The test controls move the prices of the markets that trade (all but
        # GER30, whose hours have not begun) and leave a closed market's alone.
        trading = 13 if clock == OPEN else 0
        standin.step_prices(desk.sid, 1, moves=trading > 0)
        if trading:
            desk.trader.wait(lambda e: e[0] == "tables")
        standin.wait_idle(desk.sid)
        # (A closed market's row may come for its pip cost alone.)
        assert len([o for o in offer_updates(desk) if o.trading_status == "O"]) == trading
        # The closed markets' offers stand still, in the rows sent and refreshed.
        now = desk.rows(T.OFFERS)
        assert len([o for o in now if o.trading_status == "C"]) == 14 - trading
        assert closed_markets_moved(rows, offer_updates(desk)) == []
        assert closed_markets_moved(rows, now) == []
    finally:
        release(desk)


def test_released_without_logout_the_thread_stops(monkeypatch):
    monkeypatch.setenv("STANDIN_PRICES", "live")
    session, sid = standin.new_session()
    assert session.login(*standin.demo_login())
    standin.wait_idle(sid)
    assert standin.live_prices_running()
    session = None
    gc.collect()
    standin.wait_idle(0)
    assert not standin.live_prices_running()


def test_live_prices_are_the_price_paths_ticks(monkeypatch):
    """Each move quotes an instrument at the path's last tick at the server clock,
    with the day's high, low and tick count so far: what a tick snapshot of the
    day up to that moment gives."""
    desk = prices_desk(monkeypatch, "live")
    try:
        desk.session.price_refresh_rate = RATE_MS
        desk.trader.wait(lambda e: e[0] == "tables" and len(offer_updates(desk)) >= 5)
        for offer in offer_updates(desk)[:5]:
            ticks = ticks_of_the_day(desk, offer.instrument, offer.time)
            assert 0 < len(ticks) < DAY_TICKS  # the whole day so far
            time, bid, ask = ticks[-1]
            assert time <= offer.time and (offer.bid, offer.ask) == (bid, ask)
            bids = [tick[1] for tick in ticks]
            assert (offer.high, offer.low, offer.volume) == (max(bids), min(bids), len(ticks))
    finally:
        release(desk)


def test_a_released_session_hears_no_more_moves(monkeypatch):
    staying = prices_desk(monkeypatch, "live")
    going, going_id = standin.new_session()
    try:
        assert going.login(*standin.demo_login())
        standin.wait_idle(going_id)
        heard = Quiet()
        going.subscribe_response(heard)
        going.price_refresh_rate = RATE_MS
        assert heard.updated.wait(standin.TIMEOUT_S)
        going = None
        gc.collect()
        standin.wait_idle(0)
        heard.updated.clear()
        # The other session of the user goes on hearing the moves; the released one does not.
        count = staying.trader.keep_tables()
        staying.session.price_refresh_rate = RATE_MS
        staying.trader.wait(lambda e: e[0] == "tables" and len(staying.trader.updates()) > count + 2)
        assert not heard.updated.is_set()
        assert standin.live_prices_running()
    finally:
        release(staying)
    assert not standin.live_prices_running()


# the clock, the instruments whose market turns four seconds later (None: all but
# GER30, whose own hours are over)
@pytest.mark.parametrize("clock, turning", [
    ("2024-06-05 14:59:56", ["GER30"]),  # GER30's hours end at 15:00
    ("2024-06-07 20:59:56", None),       # Friday 21:00: the market closes
    ("2024-06-09 20:59:56", None),       # Sunday 21:00: it opens
], ids=["ger30_closes", "friday_close", "sunday_open"])
def test_an_offer_tells_when_its_market_opens_or_closes(monkeypatch, clock, turning):
    """With the clock running across an instrument's opening or closing, its offer
    is updated with the new trading status, quoted at its last tick."""
    # The clock stands still at `clock` while the desk logs in and loads its
    # tables, however long that takes; a new session set to the same time then
    # starts it running from there.
    desk = prices_desk(monkeypatch, "live", clock, running=False)
    try:
        before = {o.instrument: o.trading_status for o in desk.rows(T.OFFERS)}
        turning = turning or [i for i in before if i != "GER30"]
        expected = "O" if before[turning[0]] == "C" else "C"
        assert {before[i] for i in turning} == {"C" if expected == "O" else "O"}
        desk.session.price_refresh_rate = RATE_MS
        monkeypatch.setenv("STANDIN_CLOCK", "running")
        starter, _ = standin.new_session()
        del starter

        def turned(event):
            told = {o.instrument: o.trading_status for o in offer_updates(desk)}
            return event[0] == "tables" and all(told.get(i) == expected for i in turning)
        desk.trader.wait(turned)
        now = {o.instrument: o for o in desk.rows(T.OFFERS)}
        assert {i: now[i].trading_status for i in turning} == {i: expected for i in turning}
        if expected == "C":
            for i in turning:
                (tick,) = [b for b in desk.readers.create_reader(desk.send(
                    desk.factory.create_market_data_snapshot_request_instrument(
                        i, desk.factory.timeframe_collection.get_by_id("t1"), 1))[2])]
                assert (now[i].time, now[i].bid, now[i].ask) == (tick.date, tick.bid, tick.ask)
    finally:
        release(desk)

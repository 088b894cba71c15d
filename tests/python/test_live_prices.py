"""Live prices: by default the server moves its prices on a thread of its own, as a
real server streams them; STANDIN_PRICES=manual holds them still (the tests' setting)."""
import gc
import threading

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import T, U, Desk

pytestmark = pytest.mark.usefixtures("ledger_guard")

RATE_MS = 100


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


def prices_desk(monkeypatch, prices, clock=None):
    monkeypatch.setenv("STANDIN_PRICES", prices)
    if clock is not None:
        monkeypatch.setenv("STANDIN_SERVER_TIME", clock)
    return Desk()


def release(desk):
    desk.close()
    gc.collect()
    standin.wait_idle(0)


def test_live_prices_move_on_their_own_and_stop_with_the_session(monkeypatch):
    desk = prices_desk(monkeypatch, "live")
    try:
        seed = {o.offer_id: (o.bid, o.ask) for o in desk.rows(T.OFFERS)}
        desk.session.price_refresh_rate = RATE_MS
        standin.wait_idle(desk.sid)
        assert standin.live_prices_running()

        def moved_away(event):
            return event[0] == "tables" and any((o.bid, o.ask) != seed[o.offer_id] for o in offer_updates(desk))
        desk.trader.wait(moved_away)
        moved = offer_updates(desk)
        # The spread stays; a closed market (GER30, offer 14) does not move.
        for o in moved:
            before_bid, before_ask = seed[o.offer_id]
            assert round(o.ask - o.bid, o.digits) == round(before_ask - before_bid, o.digits)
        assert "14" not in {o.offer_id for o in moved}
        # The tables a program refreshes show moved prices too.
        assert any((o.bid, o.ask) != seed[o.offer_id] for o in desk.rows(T.OFFERS))
    finally:
        release(desk)
    # No thread is left once the last live session is gone.
    assert not standin.live_prices_running()


def test_manual_prices_hold_still(monkeypatch):
    desk = prices_desk(monkeypatch, "manual")
    try:
        desk.session.price_refresh_rate = RATE_MS
        standin.wait_idle(desk.sid)
        assert not standin.live_prices_running()
        before = standin.live_price_moves()
        # Five refresh periods pass with no table update.
        quiet = Quiet()
        desk.session.subscribe_response(quiet)
        try:
            assert not quiet.updated.wait(5 * RATE_MS / 1000.0)
        finally:
            desk.session.unsubscribe_response(quiet)
        assert offer_updates(desk) == [] and standin.live_price_moves() == before
        # The test controls still move them.
        standin.step_prices(desk.sid, 1)
        desk.trader.wait(lambda e: e[0] == "tables")
        assert len(offer_updates(desk)) == 14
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


def first_moves(monkeypatch):
    desk = prices_desk(monkeypatch, "live", "2024-06-05 15:20:00")
    try:
        desk.trader.wait(lambda e: e[0] == "tables" and offer_updates(desk))
        return [(o.offer_id, o.bid, o.ask) for o in offer_updates(desk)[:3]]
    finally:
        release(desk)


def test_live_prices_are_the_same_for_a_seed_and_clock(monkeypatch):
    first = first_moves(monkeypatch)
    assert first and first == first_moves(monkeypatch)


def test_a_released_session_hears_no_more_moves(monkeypatch):
    monkeypatch.setenv("STANDIN_PRICES", "live")
    staying = Desk()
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
        count = len(staying.trader.updates())
        staying.session.price_refresh_rate = RATE_MS
        staying.trader.wait(lambda e: e[0] == "tables" and len(staying.trader.updates()) > count + 2)
        assert not heard.updated.is_set()
        assert standin.live_prices_running()
    finally:
        release(staying)
    assert not standin.live_prices_running()

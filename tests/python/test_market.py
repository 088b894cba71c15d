"""The simulated server as a market: its hours (Sunday 21:00 to Friday 21:00 UTC,
GER30 from 07:00 to 15:00 UTC), what a closed market does, the order in which
the book's changes reach the sessions, and histories of many bars."""
import datetime
import threading

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import LiveDesk
from trading import C, T, U, Desk

pytestmark = pytest.mark.usefixtures("ledger_guard")

M = r.K4VMarketStatus
FRIDAY_CLOSE = datetime.datetime(2024, 6, 7, 21, 0, 0)
SATURDAY = datetime.datetime(2024, 6, 8, 12, 0, 0)
SUNDAY_EVENING = datetime.datetime(2024, 6, 9, 20, 30, 0)
WEDNESDAY = datetime.datetime(2024, 6, 5, 15, 20, 0)  # the tests' clock: GER30's hours are over
GER30_CLOSE = datetime.datetime(2024, 6, 5, 15, 0, 0)


class HistoryDesk(Desk):
    """A Desk with a ready price-history communicator."""

    def __init__(self):
        super().__init__()
        self.communicator = r.PriceHistoryCommunicatorFactory.create_communicator(self.session, "market")
        standin.wait_idle(self.sid)
        assert self.communicator.is_ready()

    def history(self, instrument, timeframe, *args):
        return list(self.communicator.get_history(instrument, self.communicator.timeframe_factory.create(timeframe),
                                                  *args))

    def close(self):
        self.communicator = None
        standin.history_clear()
        super().close()


def clocked(monkeypatch, when):
    """A HistoryDesk on a server clock standing still at `when`."""
    monkeypatch.setenv("STANDIN_SERVER_TIME", when.strftime("%Y-%m-%d %H:%M:%S"))
    standin.history_clear()
    return HistoryDesk()


def bar_values(bar):
    return (bar.date, bar.bid_open, bar.bid_high, bar.bid_low, bar.bid_close, bar.ask_open, bar.ask_high,
            bar.ask_low, bar.ask_close, bar.volume)


def opens_at(instrument, when):
    """When the market of `instrument`, closed at `when`, opens next, as a refusal says it:
    the week opens at Sunday 21:00 UTC, GER30 trades from 07:00 to 15:00 on weekdays."""
    if instrument == "GER30" and when.weekday() < 4:
        opens = (when + datetime.timedelta(days=1)).replace(hour=7, minute=0, second=0)
    else:
        opens = (when + datetime.timedelta(days=(6 - when.weekday()) % 7)).replace(hour=21, minute=0, second=0)
        if instrument == "GER30":
            opens = (opens + datetime.timedelta(days=1)).replace(hour=7)
    return opens.strftime("%A %Y-%m-%d %H:%M")


def offers_of(desk):
    return {o.instrument: o for o in desk.rows(T.OFFERS)}


def where_it_stands(monkeypatch, when, instrument):
    """(the offer's bid, ask, time, high, low, volume; the latest m1 and H1 bars) at `when`."""
    desk = clocked(monkeypatch, when)
    try:
        o = offers_of(desk)[instrument]
        return ((o.bid, o.ask, o.time, o.high, o.low, o.volume),
                bar_values(desk.history(instrument, "m1", None, None, 1)[0]),
                bar_values(desk.history(instrument, "H1", None, None, 1)[0]))
    finally:
        desk.close()


# --- a closed market --------------------------------------------------------------------

# a clock, the instruments closed then (all: every one), the time their market
# closed (GER30's own hours end earlier)
CLOSED = [
    ("saturday", SATURDAY, None, FRIDAY_CLOSE),
    ("sunday_evening", SUNDAY_EVENING, None, FRIDAY_CLOSE),
    ("ger30_after_hours", WEDNESDAY, ["GER30"], GER30_CLOSE),
]


@pytest.mark.parametrize("when, closed, close", [c[1:] for c in CLOSED], ids=[c[0] for c in CLOSED])
def test_a_closed_market_shows_closed_refuses_orders_and_stands_at_its_last_tick(monkeypatch, when, closed, close):
    desk = clocked(monkeypatch, when)
    try:
        offers = offers_of(desk)
        closed = closed or list(offers)
        rules = desk.session.login_rules
        provider = rules.trading_settings_provider
        account = desk.readers.create_reader(rules.get_table_refresh_response(T.ACCOUNTS)).get_row(0)
        for instrument, o in offers.items():
            shut = instrument in closed
            assert (o.trading_status, o.bid_tradable, o.ask_tradable) == (("C", "N", "N") if shut else ("O", "T", "T"))
            assert provider.get_market_status(instrument) == (M.MARKET_STATUS_CLOSED if shut else
                                                              M.MARKET_STATUS_OPEN)
            # The offer's time is its last tick's, which the history ends with.
            (tick,) = desk.history(instrument, "t1", None, None, 1)
            assert (o.time, o.bid, o.ask) == (tick.date, tick.bid, tick.ask), instrument
            if shut:
                since = close.replace(hour=15) if instrument == "GER30" else close
                assert since - datetime.timedelta(minutes=1) < o.time < since, instrument
                amount = provider.get_min_quantity(instrument, account)
                for order in (desk.order(C.Orders.TRUE_MARKET_OPEN, offer=o.offer_id, amount=amount),
                              desk.order(C.Orders.LIMIT_ENTRY, offer=o.offer_id, amount=amount, rate=o.ask / 2)):
                    assert desk.send(order)[::2] == ("failed", "The market of %s is closed; it opens at %s UTC"
                                                     % (instrument, opens_at(instrument, when)))
        standin.wait_idle(desk.sid)
        assert [e for e in desk.trader.events if e[0] == "tables"] == []
    finally:
        desk.close()


@pytest.mark.parametrize("instrument, first, later", [
    ("EUR/USD", SATURDAY, SUNDAY_EVENING),
    ("XAU/USD", FRIDAY_CLOSE, SATURDAY),
    ("GER30", WEDNESDAY, WEDNESDAY.replace(hour=20, minute=59)),
])
def test_a_closed_market_makes_nothing_new(monkeypatch, instrument, first, later):
    """Later in the closed hours the offer, its last bars and their closes are the same."""
    assert where_it_stands(monkeypatch, first, instrument) == where_it_stands(monkeypatch, later, instrument)


def test_ger30_trades_in_its_hours(monkeypatch):
    clock = WEDNESDAY.replace(hour=9, minute=0, second=30)
    desk = clocked(monkeypatch, clock)
    try:
        ger30 = offers_of(desk)["GER30"]
        assert ger30.trading_status == "O"
        assert datetime.timedelta(0) <= clock - ger30.time < datetime.timedelta(minutes=1)
        kind, _, _ = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, offer=ger30.offer_id, amount=1))
        assert kind == "completed"
        # Its hours' bars are all its trading day has.
        hours = desk.history("GER30", "H1", datetime.datetime(2024, 6, 4, 21), datetime.datetime(2024, 6, 5, 20, 59))
        assert [b.date.hour for b in hours] == [7, 8, 9]
    finally:
        desk.close()


# --- the market's open, the trading day's turn, the price controls ---------------------------

def move_clock(monkeypatch, when):
    """The server clock goes to `when` (standing): a new session sets it."""
    monkeypatch.setenv("STANDIN_SERVER_TIME", when.strftime("%Y-%m-%d %H:%M:%S"))
    session, _ = standin.new_session()
    del session


SUNDAY_OPEN = datetime.datetime(2024, 6, 9, 21, 0, 0)
GER30_OPEN = datetime.datetime(2024, 6, 6, 7, 0, 0)  # a Thursday

# (instrument, the clock the book was quoted at, the clock at its market's open or
# just after it)
OPENINGS = [
    ("EUR/USD", FRIDAY_CLOSE - datetime.timedelta(seconds=1), SUNDAY_OPEN),
    ("EUR/USD", SATURDAY, SUNDAY_OPEN + datetime.timedelta(seconds=1)),
    ("XAU/USD", SUNDAY_EVENING, SUNDAY_OPEN),
    ("GER30", GER30_OPEN.replace(hour=6, minute=30), GER30_OPEN),
]


@pytest.mark.parametrize("instrument, quoted, opening", OPENINGS,
                         ids=["friday_to_sunday", "saturday_to_sunday", "gold", "ger30"])
def test_at_the_open_an_order_fills_at_the_price_at_the_open(monkeypatch, instrument, quoted, opening):
    """The price path's first tick is at the open itself; the offer moves there
    before the first order fills: no trade at a price of the closed market."""
    desk = clocked(monkeypatch, quoted)
    try:
        before = offers_of(desk)[instrument]
        move_clock(monkeypatch, opening)
        count = desk.trader.keep_tables()
        request = desk.order(C.Orders.TRUE_MARKET_OPEN, offer=before.offer_id, amount=1 if instrument in ("XAU/USD", "GER30") else 1000)
        assert desk.send(request)[0] == "completed"
        changes = desk.changes_after(count)
        (tick,) = desk.history(instrument, "t1", None, None, 1)
        assert tick.date == opening.replace(second=0)
        (trade,) = [row for u, t, row in changes if t == T.TRADES and u == U.INSERT]
        assert trade.open_rate == tick.ask and before.time < opening.replace(second=0)
        kinds = [(t, row.instrument if t == T.OFFERS else None) for u, t, row in changes]
        assert kinds.index((T.OFFERS, instrument)) < kinds.index((T.TRADES, None))
        moved = next(row for u, t, row in changes if t == T.OFFERS and row.instrument == instrument)
        assert (moved.bid, moved.ask, moved.time, moved.trading_status) == (tick.bid, tick.ask, tick.date, "O")
    finally:
        desk.close()


@pytest.mark.parametrize("instrument, opening", [("EUR/USD", SUNDAY_OPEN), ("GER30", GER30_OPEN)])
def test_a_login_at_the_open_finds_the_price_at_the_open(monkeypatch, instrument, opening):
    desk = clocked(monkeypatch, opening)
    try:
        offer = offers_of(desk)[instrument]
        (tick,) = desk.history(instrument, "t1", None, None, 1)
        assert (offer.time, offer.bid, offer.ask, offer.trading_status) == (opening, tick.bid, tick.ask, "O")
        assert (offer.high, offer.low, offer.volume) == (tick.bid, tick.bid, 1)
    finally:
        desk.close()


def test_the_trading_day_turns_at_21_without_a_price_change(monkeypatch):
    """At 21:00 UTC the offers that trade start the new day (their range their price,
    no tick yet) and the day P/L starts again, before any price moves; a closed
    market (GER30) keeps its last day."""
    desk = clocked(monkeypatch, WEDNESDAY.replace(hour=20, minute=59))
    try:
        changes = desk.step_changes(20)  # the seed's long EUR/USD gains
        (account,) = [row for u, t, row in changes if t == T.ACCOUNTS]
        assert account.day_pl != 0.0
        before = offers_of(desk)
        assert before["EUR/USD"].volume > 1000 and before["EUR/USD"].high != before["EUR/USD"].low

        move_clock(monkeypatch, WEDNESDAY.replace(hour=21, minute=0))
        # A refresh shows the new day at once.
        now = offers_of(desk)
        assert ((now["EUR/USD"].bid, now["EUR/USD"].high, now["EUR/USD"].low, now["EUR/USD"].volume)
                == (before["EUR/USD"].bid, before["EUR/USD"].bid, before["EUR/USD"].bid, 0))
        assert now["GER30"].volume == before["GER30"].volume > 0
        standin.wait_idle(desk.sid)  # the refresh's changes of the day reach the session
        # Requoted at the same prices: one tick of the new day; the day's P/L is 0.
        changes = desk.step_changes(0)
        (account,) = [row for u, t, row in changes if t == T.ACCOUNTS]
        assert account.day_pl == 0.0
        told = {row.instrument: row for u, t, row in changes if t == T.OFFERS}
        # GER30's closed market keeps its last day (its row may come for its pip cost).
        ger30 = told.pop("GER30", before["GER30"])
        assert (ger30.bid, ger30.volume, ger30.high) == (before["GER30"].bid, before["GER30"].volume,
                                                         before["GER30"].high)
        for instrument, offer in told.items():
            assert (offer.bid, offer.ask) == (before[instrument].bid, before[instrument].ask)
            assert (offer.high, offer.low, offer.volume) == (offer.bid, offer.bid, 1), instrument
    finally:
        desk.close()


@pytest.mark.parametrize("when, instrument", [(SATURDAY, "EUR/USD"), (WEDNESDAY, "GER30")])
def test_the_price_controls_leave_a_closed_markets_offer_alone(monkeypatch, when, instrument):
    """Setting or stepping a price moves no offer whose market is closed, and says so:
    it stands at its last tick, with that tick's time."""
    desk = clocked(monkeypatch, when)
    try:
        desk.trader.keep_tables()
        before = offers_of(desk)[instrument]
        standin.set_price(desk.sid, instrument, before.bid * 1.01, before.ask * 1.01, moves=False)
        others_trade = when == WEDNESDAY
        standin.step_prices(desk.sid, 5, moves=others_trade)
        standin.wait_idle(desk.sid)
        after = offers_of(desk)[instrument]
        assert (after.bid, after.ask, after.time, after.volume) == (before.bid, before.ask, before.time, before.volume)
        told = [row for response in desk.trader.updates()
                for row in [item.row for item in desk.readers.create_reader(response) if item is not None]
                if isinstance(row, r.K4VOfferTableRow)]
        # Its row may come for its pip cost alone (GER30's is valued through EUR/USD).
        assert all((row.bid, row.ask, row.time) == (before.bid, before.ask, before.time)
                   for row in told if row.instrument == instrument)
        assert bool([row for row in told if row.instrument != instrument]) == others_trade
    finally:
        desk.close()


# --- changes in the order the book made them ------------------------------------------

class TradeEvents(r.AK4VTableListener):
    """The (kind, trade id) a live trades table tells, in order."""

    def __init__(self):
        super().__init__()
        self.events = []

    def on_added(self, row_id, row):
        self.events.append((U.INSERT, row_id))

    def on_changed(self, row_id, row):
        self.events.append((U.UPDATE, row_id))

    def on_deleted(self, row_id, row):
        self.events.append((U.DELETE, row_id))

    def on_status_changed(self, status):
        pass


ROUNDS, GROUP = 20, 10  # 200 orders, 20 price steps


def test_a_trades_update_never_comes_before_its_insert():
    """200 market orders while another thread steps the prices: the responses and
    the live table tell each trade inserted before it is updated, and the live
    table's listeners hear every change the responses carry.

    The orders go in rounds: in each, a group of orders is sent, the other thread
    moves the prices one step once the group's first order is answered (while the
    server fills the rest), and the round ends once that step has been delivered:
    the steps are as many as the rounds whatever the machine's speed."""
    desk = LiveDesk()
    desk.trader.keep_tables()
    listener = TradeEvents()
    rounds = threading.Barrier(2, timeout=standin.TIMEOUT_S)
    groups, failed = [], []

    def step():
        try:
            for n in range(ROUNDS):
                rounds.wait()  # the round's group is being sent
                desk.trader.answer(groups[n][0].request_id)
                standin.step_prices(desk.sid, 1 if n % 2 else -1)
                standin.wait_idle(desk.sid)  # the step is delivered
                rounds.wait()
        except BaseException as error:  # told to the test's thread
            failed.append(error)
            rounds.abort()

    try:
        with desk.watching(desk.table(T.TRADES), listener):
            stepper = threading.Thread(target=step)
            stepper.start()
            try:
                for _ in range(ROUNDS):
                    groups.append([desk.order(C.Orders.TRUE_MARKET_OPEN, amount=1000) for _ in range(GROUP)])
                    rounds.wait()
                    for request in groups[-1]:
                        desk.session.send_request(request)
                    rounds.wait()
            except threading.BrokenBarrierError:
                pass  # the stepper failed: told below
            finally:
                rounds.abort()
                stepper.join(standin.TIMEOUT_S)
            assert not stepper.is_alive() and failed == []
            for request in [request for group in groups for request in group]:
                assert desk.trader.answer(request.request_id)[0] == "completed"
            standin.wait_idle(desk.sid)
        told = []
        for response in desk.trader.updates():
            reader = desk.readers.create_reader(response)
            told += [(reader.get_update_type(i), reader.get(i).row.trade_id) for i in range(len(reader))
                     if reader.get_update_table(i) == T.TRADES]
        assert listener.events == told
        first = {}
        for kind, trade_id in told:
            first.setdefault(trade_id, kind)
        inserted = [trade_id for kind, trade_id in told if kind == U.INSERT]
        assert len(inserted) == ROUNDS * GROUP
        assert any(kind == U.UPDATE for kind, _ in told), "no step moved an open trade"
        assert [trade_id for trade_id in inserted if first[trade_id] != U.INSERT] == []
    finally:
        desk.close()


# --- histories of many bars ---------------------------------------------------------------

def test_daily_bars_since_1990_are_the_hours_they_are_made_of(monkeypatch):
    """One daily bar per trading day (Monday to Friday, from 21:00 UTC the day
    before) since 1990; each is the aggregate of its hourly bars."""
    desk = clocked(monkeypatch, WEDNESDAY)
    try:
        days = desk.history("EUR/USD", "D1", datetime.datetime(1990, 1, 1))
        assert all(b.date.time() == datetime.time(21, 0) and b.date.weekday() in (6, 0, 1, 2, 3) for b in days[1:])
        starts = [b.date for b in days]
        assert starts == sorted(set(starts)) and starts[-1] == datetime.datetime(2024, 6, 4, 21, 0)
        weekdays = sum(1 for n in range((WEDNESDAY.date() - datetime.date(1990, 1, 1)).days + 1)
                       if (datetime.date(1990, 1, 1) + datetime.timedelta(days=n)).weekday() < 5)
        assert len(days) == weekdays
        for day in days[1::1500] + days[-1:]:
            hours = desk.history("EUR/USD", "H1", day.date, day.date + datetime.timedelta(hours=23, minutes=59))
            assert len(hours) == 24 or day is days[-1]
            assert bar_values(day) == (day.date, hours[0].bid_open, max(h.bid_high for h in hours),
                                       min(h.bid_low for h in hours), hours[-1].bid_close, hours[0].ask_open,
                                       max(h.ask_high for h in hours), min(h.ask_low for h in hours),
                                       hours[-1].ask_close, sum(h.volume for h in hours))
    finally:
        desk.close()

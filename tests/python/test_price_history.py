"""Price history: the communicator, its blocking and asynchronous downloads, its
listeners, the timeframe factory, per-instrument timeframes and the errors."""
import datetime
import re
import threading

import pytest
import roviveve as r

import standin
import trading
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

CLOCK = datetime.datetime(2024, 3, 6, 12, 0, 30)  # a Wednesday
S = r.AK4VSessionStatus.K4VSessionStatus
HE = r.PriceHistoryErrorCode
DE = r.DorlinthErrorCode


class Desk(trading.Desk):
    """A logged-in session on a fixed server clock and a ready communicator."""

    def __init__(self):
        super().__init__()
        self.communicator = r.PriceHistoryCommunicatorFactory.create_communicator(self.session, "history")
        standin.wait_idle(self.sid)
        assert self.communicator.is_ready()
        self.timeframes = self.communicator.timeframe_factory

    def timeframe(self, name):
        return self.timeframes.create(name)

    def history(self, instrument, timeframe, *args):
        return self.communicator.get_history(instrument, self.timeframe(timeframe), *args)

    def close(self):
        self.communicator = self.timeframes = None
        super().close()


@pytest.fixture
def desk(monkeypatch):
    holder = clocked_desk(monkeypatch, CLOCK)
    yield holder
    standin.history_clear()
    holder.close()


def clocked_desk(monkeypatch, clock):
    """A Desk on a server clock that stands still at `clock`."""
    monkeypatch.setenv("STANDIN_SERVER_TIME", clock.strftime("%Y-%m-%d %H:%M:%S"))
    standin.history_clear()
    return Desk()


def bars(reader):
    return [(b.date, b.bid, b.ask, b.bid_open, b.bid_high, b.bid_low, b.bid_close, b.ask_open, b.ask_high,
             b.ask_low, b.ask_close, b.volume) for b in reader]


def snapshot(desk, instrument, timeframe, count, start, end):
    """The same bars through the trading API's market-data snapshot."""
    request = desk.factory.create_market_data_snapshot_request_instrument(
        instrument, desk.factory.timeframe_collection.get_by_id(timeframe), count)
    desk.factory.fill_market_data_snapshot_request_time(request, start, end)
    kind, _, response = desk.send(request)
    assert kind == "completed", response
    return desk.readers.create_reader(response)


class HistoryListener(standin.Recording, r.APriceHistoryCommunicatorListener):
    def on_request_completed(self, request, response):
        self.recorder.record("completed", request, response)

    def on_request_failed(self, request, error):
        self.recorder.record("failed", request, error)

    def on_request_cancelled(self, request):
        self.recorder.record("cancelled", request)


class StatusListener(standin.Recording, r.APriceHistoryCommunicatorStatusListener):
    def on_communicator_status_changed(self, ready):
        self.recorder.record("status", ready)

    def on_communicator_init_failed(self, error):
        self.recorder.record("init_failed", error.code, error.message)


FROM = datetime.datetime(2024, 3, 5, 9, 0, 0)
TO = datetime.datetime(2024, 3, 5, 11, 59, 59)


# --- get_history ------------------------------------------------------------------------

@pytest.mark.parametrize("timeframe, args, count, first, last", [
    # instrument and timeframe only: the latest 300 bars up to the server clock
    ("m1", (), 300, None, CLOCK),
    # from: every bar from then up to the clock (the hour in progress has begun)
    ("H1", (FROM,), 28, FROM, CLOCK.replace(second=0)),
    # from and to
    ("m15", (FROM, TO), 12, FROM, datetime.datetime(2024, 3, 5, 11, 45)),
    # an open start, a count
    ("m5", (None, TO, 10), 10, datetime.datetime(2024, 3, 5, 11, 10), datetime.datetime(2024, 3, 5, 11, 55)),
    # ticks
    ("t1", (None, TO, 20), 20, None, TO),
    ("t1", (FROM, TO, 7), 7, FROM, TO),
])
def test_get_history_gives_the_bars_of_the_snapshots(desk, timeframe, args, count, first, last):
    reader = desk.history("EUR/USD", timeframe, *args)
    assert isinstance(reader, r.K4VMarketDataSnapshotResponseReader)
    assert reader.is_bar() == (timeframe != "t1")
    got = bars(reader)
    assert len(got) == len(reader) == count
    dates = [b[0] for b in got]
    assert dates == sorted(dates) and dates[-1] <= last
    if first is not None:
        assert dates[0] >= first
    if timeframe not in ("m1", "t1"):  # the latest minute or tick may have no tick
        assert dates[-1] == last
    start = args[0] if args else None
    end = args[1] if len(args) > 1 else None
    assert got == bars(snapshot(desk, "EUR/USD", timeframe, count, start, end))
    assert reader.get_last_bar_volume() == reader.get_volume(count - 1)


@pytest.mark.parametrize("clock", [CLOCK, datetime.datetime(2024, 3, 9, 12, 0, 0), datetime.datetime(2024, 3, 5, 22, 30)],
                         ids=["wednesday", "saturday", "after_the_days_turn"])
def test_the_offers_stand_where_the_history_ends(monkeypatch, clock):
    """Right after login each offer is quoted at the price path's last tick at the
    server clock (on a Saturday: Friday's last): the close of the latest bar of
    every timeframe, downloaded or through a snapshot; the trading day's bar (from
    21:00 UTC, as the value dates) gives the offer's high, low and tick count."""
    desk = clocked_desk(monkeypatch, clock)
    try:
        offers = desk.rows(trading.T.OFFERS)
        assert len(offers) == 14
        for offer in offers:
            for timeframe in ("t1", "m1", "H1", "D1"):
                for latest in (bars(desk.history(offer.instrument, timeframe, None, None, 1)),
                               bars(snapshot(desk, offer.instrument, timeframe, 1, None, None))):
                    ((date, bid, ask, _, high, low, bid_close, _, _, _, ask_close, volume),) = latest
                    assert date <= clock
                    assert (bid_close, ask_close) == (offer.bid, offer.ask), (offer.instrument, timeframe)
                    if timeframe == "D1":
                        assert (high, low, volume) == (offer.high, offer.low, offer.volume), offer.instrument
                        assert date.time() == datetime.time(21, 0) and clock - date < datetime.timedelta(days=3)
    finally:
        standin.history_clear()
        desk.close()


def test_before_the_price_path_the_offers_stand_at_their_base_level(monkeypatch):
    desk = clocked_desk(monkeypatch, datetime.datetime(1985, 6, 5, 12, 0, 0))
    try:
        offers = {o.instrument: (o.bid, o.ask, o.high, o.low) for o in desk.rows(trading.T.OFFERS)}
        # The level the path moves around, the spread about it.
        assert offers["EUR/USD"] == (1.08493, 1.08507, 1.08493, 1.08493)  # 1.0850, 1.4 points
        assert offers["USD/JPY"] == (148.492, 148.508, 148.492, 148.492)  # 148.50, 1.6 points
        assert offers["XAU/USD"] == (2029.8, 2030.2, 2029.8, 2029.8)     # 2030.0, 40 points
        assert len(desk.history("EUR/USD", "m1")) == 0
    finally:
        standin.history_clear()
        desk.close()


def test_two_arguments_send_open_dates_and_no_count(desk):
    standin.log_clear()
    desk.history("EUR/USD", "m1")
    assert standin.calls("IPriceHistoryCommunicator::createRequest") == \
        ['IPriceHistoryCommunicator::createRequest("EUR/USD", timeframe, 0, 0, 0)']


@pytest.mark.parametrize("value, text", [
    (-1, None),
    (2, "Halvorn error: The response could not be read code: BadArguments"),
])
def test_a_response_without_a_reader(desk, value, text):
    standin.fault("IPriceHistoryCommunicator::createResponseReader", value, times=2)
    if text is None:
        assert desk.history("EUR/USD", "m1") is None
    else:
        with pytest.raises(Exception, match="^%s$" % text):
            desk.history("EUR/USD", "m1")
    listener = HistoryListener()
    desk.communicator.add_listener(listener)
    assert desk.communicator.send_request(desk.communicator.create_request("EUR/USD", desk.timeframe("m1")), None)
    listener.recorder.wait_for_count(1)
    desk.communicator.remove_listener(listener)
    if text is None:
        assert desk.communicator.create_response_reader(listener.events[0][2]) is None
    else:
        with pytest.raises(Exception, match="^%s$" % text):
            desk.communicator.create_response_reader(listener.events[0][2])


def test_an_hour_bar_agrees_with_its_minute_bars(desk):
    hours = bars(desk.history("USD/JPY", "H1", FROM, TO))
    minutes = bars(desk.history("USD/JPY", "m1", FROM, TO))
    assert len(hours) == 3 and len(minutes) == 180
    for h, hour in enumerate(hours):
        part = minutes[60 * h:60 * (h + 1)]
        assert hour[0] == part[0][0]
        assert (hour[3], hour[7]) == (part[0][3], part[0][7])                                # open
        assert (hour[4], hour[8]) == (max(m[4] for m in part), max(m[8] for m in part))      # high
        assert (hour[5], hour[9]) == (min(m[5] for m in part), min(m[9] for m in part))      # low
        assert (hour[6], hour[10]) == (part[-1][6], part[-1][10])                            # close
        assert hour[11] == sum(m[11] for m in part)                                          # volume


def test_nothing_after_the_server_clock(desk):
    assert len(desk.history("EUR/USD", "m1", CLOCK + datetime.timedelta(minutes=1))) == 0
    later = desk.history("EUR/USD", "m1", None, CLOCK + datetime.timedelta(days=2), 3)
    assert CLOCK - datetime.timedelta(minutes=1) <= later.get_date(2) <= CLOCK
    assert later.get_last_bar_time() <= CLOCK


def test_a_download_is_limited(desk):
    with pytest.raises(Exception) as error:
        desk.history("EUR/USD", "m1", datetime.datetime(2023, 1, 1))
    assert str(error.value) == "Dorlinth error: The range holds more than 30000 quotes code: LimitReached " \
                               "subcode: 30000"
    assert len(desk.history("EUR/USD", "m1", None, None, 30000)) == 30000


@pytest.mark.parametrize("args, error, text", [
    ((datetime.date(2024, 3, 5),), ValueError, "Expected DateTime type"),
    ((FROM, "tomorrow"), ValueError, "Expected DateTime type"),
    ((TO, FROM), Exception, "Halvorn error: The date range is empty: its start is after its end code: BadArguments"),
    ((None, None, -1), Exception, "Halvorn error: The quotes count is negative code: BadArguments"),
])
def test_get_history_refuses_bad_arguments(desk, args, error, text):
    for call in (desk.communicator.get_history, desk.communicator.create_request):
        with pytest.raises(error) as raised:
            call("EUR/USD", desk.timeframe("m1"), *args)
        assert type(raised.value) is error and str(raised.value) == text


@pytest.mark.parametrize("instrument, timeframe, text", [
    (None, "m1", "Halvorn error: The request names no instrument code: BadArguments"),
    ("EUR/USD", None, "Halvorn error: The request names no timeframe code: BadArguments"),
])
def test_a_request_needs_an_instrument_and_a_timeframe(desk, instrument, timeframe, text):
    with pytest.raises(Exception, match="^%s$" % text):
        desk.communicator.get_history(instrument, timeframe and desk.timeframe(timeframe))


# --- outcomes and their errors ------------------------------------------------------------

@pytest.mark.parametrize("outcome, code, message, dorlinth_code, sub_code, text", [
    (standin.DOWNLOAD_FAILS, 1, "busy", -1, 0, "Halvorn error: busy code: NotReady"),
    (standin.DOWNLOAD_FAILS, 2, "bad", -1, 0, "Halvorn error: bad code: BadArguments"),
    (standin.DOWNLOAD_FAILS, 3, None, -1, 0, "Halvorn error:  code: OtherError"),
    (standin.DOWNLOAD_FAILS, 0, "cache", 3, 12, "Dorlinth error: cache code: QuotesCacheCorrupted subcode: 12"),
    (standin.DOWNLOAD_FAILS, 0, "limit", 10, 5, "Dorlinth error: limit code: LimitReached subcode: 5"),
    (standin.DOWNLOAD_FAILS, 0, "none", -1, 0, "UnknownError"),
    (standin.DOWNLOAD_FAILS, 9, "odd", -1, 0, "UnknownError"),
    (standin.DOWNLOAD_CANCELLED, 0, None, -1, 0, "Request is canceled"),
    (standin.DOWNLOAD_WITHOUT_RESPONSE, 0, None, -1, 0, "Response is nullptr"),
])
def test_get_history_raises_the_outcome(desk, outcome, code, message, dorlinth_code, sub_code, text):
    held = standin.live("listener_ref")
    standin.history_next_download(outcome, code, message, dorlinth_code, sub_code)
    with pytest.raises(Exception) as raised:
        desk.history("EUR/USD", "m1")
    assert type(raised.value) is Exception and str(raised.value) == text
    # The download's own listener is gone from the communicator.
    standin.wait_idle(desk.sid)
    assert standin.live("listener_ref") == held
    assert len(desk.history("EUR/USD", "m1", None, None, 2)) == 2


@pytest.mark.parametrize("code, message, dorlinth_code, sub_code", [
    (1, "not yet", -1, 0),
    (2, "bad", -1, 0),
    (3, None, -1, 0),
    (0, "not found", 7, 3),
    (0, "busy", 1, 0),
])
def test_listeners_receive_failures_with_their_errors(desk, code, message, dorlinth_code, sub_code):
    listener = HistoryListener()
    desk.communicator.add_listener(listener)
    request = desk.communicator.create_request("EUR/USD", desk.timeframe("m1"))
    standin.history_next_download(standin.DOWNLOAD_FAILS, code, message, dorlinth_code, sub_code)
    assert desk.communicator.send_request(request, None) is True
    listener.recorder.wait_for_count(1)
    desk.communicator.remove_listener(listener)
    kind, got, error = listener.events[0]
    assert kind == "failed" and got.instrument == "EUR/USD"
    assert isinstance(error, r.PriceHistoryError)
    assert (error.code, error.message) == (HE.values[code], message)
    nested = error.dorlinth_error
    if dorlinth_code < 0:
        assert nested is None
    else:
        assert isinstance(nested, r.DorlinthError)
        assert (nested.code, nested.sub_code, nested.message) == (DE.values[dorlinth_code], sub_code, message)
    assert threading.get_ident() not in listener.recorder.threads


def test_listeners_receive_completions_and_read_them(desk):
    listener = HistoryListener()
    desk.communicator.add_listener(listener)
    request = desk.communicator.create_request("GBP/USD", desk.timeframe("m5"), FROM, TO, 4)
    assert desk.communicator.send_request(request, None)
    listener.recorder.wait_for_count(1)
    desk.communicator.remove_listener(listener)
    kind, got, response = listener.events[0]
    assert kind == "completed" and isinstance(response, r.PriceHistoryCommunicatorResponse)
    assert (got.instrument, got.quotes_Count, got.timeframe.id) == ("GBP/USD", 4, "m5")
    reader = desk.communicator.create_response_reader(response)
    assert isinstance(reader, r.K4VMarketDataSnapshotResponseReader)
    assert bars(reader) == bars(desk.history("GBP/USD", "m5", FROM, TO, 4))
    assert threading.get_ident() not in listener.recorder.threads


def test_cancelling_a_pending_request(desk):
    listener = HistoryListener()
    desk.communicator.add_listener(listener)
    request = desk.communicator.create_request("EUR/USD", desk.timeframe("m1"))
    standin.hold(desk.sid, True)
    try:
        assert desk.communicator.send_request(request, None)
        desk.communicator.cancel_request(request)
    finally:
        standin.hold(desk.sid, False)
    listener.recorder.wait_for_count(1)
    desk.communicator.remove_listener(listener)
    assert [e[0] for e in listener.events] == ["cancelled"]
    assert listener.events[0][1].instrument == "EUR/USD"


def test_a_listener_without_an_override_reports_it(desk, capfd):
    class OnlyCompletions(r.APriceHistoryCommunicatorListener):
        def __init__(self):
            super().__init__()
            self.done = threading.Event()

        def on_request_completed(self, request, response):
            self.done.set()

    listener = OnlyCompletions()
    desk.communicator.add_listener(listener)
    standin.history_next_download(standin.DOWNLOAD_FAILS, 3, "gone")
    assert desk.communicator.send_request(desk.communicator.create_request("EUR/USD", desk.timeframe("m1")), None)
    assert desk.communicator.send_request(desk.communicator.create_request("EUR/USD", desk.timeframe("m1")), None)
    assert listener.done.wait(standin.TIMEOUT_S)
    desk.communicator.remove_listener(listener)
    err = capfd.readouterr().err
    assert "in function 'onRequestFailed'" in err
    assert "Pure virtual method called: 'APriceHistoryCommunicatorListener::on_request_failed'" in err


def test_a_missing_override_and_a_raised_error_are_told_from_two_lines(desk, capfd):
    def fail(self, request, error):
        raise LookupError("told")

    sites = []
    for members in ({}, {"on_request_failed": fail}):
        done = threading.Event()
        members = dict(members, on_request_completed=lambda self, request, response: done.set())
        listener = type("Probe", (r.APriceHistoryCommunicatorListener,), members)()
        desk.communicator.add_listener(listener)
        capfd.readouterr()
        standin.history_next_download(standin.DOWNLOAD_FAILS, 3, "gone")
        for _ in range(2):  # a failure, then a completion behind it
            assert desk.communicator.send_request(desk.communicator.create_request("EUR/USD", desk.timeframe("m1")),
                                                  None)
        assert done.wait(standin.TIMEOUT_S)
        desk.communicator.remove_listener(listener)
        err = capfd.readouterr().err
        found = set(re.findall(r"in function 'onRequestFailed' in file '(\S+)' line (\d+)", err))
        assert len(found) == 1, err
        assert ("LookupError: told" in err) == ("on_request_failed" in members), err
        sites.append(found.pop())
    (missing_file, missing_line), (raised_file, raised_line) = sites
    assert missing_file == raised_file and missing_line != raised_line


def test_a_removed_listener_hears_nothing(desk):
    listener = HistoryListener()
    desk.communicator.add_listener(listener)
    desk.communicator.remove_listener(listener)
    assert len(desk.history("EUR/USD", "m1", None, None, 1)) == 1
    standin.wait_idle(desk.sid)
    assert listener.events == []


def test_sending_before_the_communicator_is_ready(desk):
    standin.hold(desk.sid, True)
    try:
        communicator = r.PriceHistoryCommunicatorFactory.create_communicator(desk.session, "")
        assert communicator.is_ready() is False
        request = communicator.create_request("EUR/USD", desk.timeframe("m1"))
        assert communicator.send_request(request, None) is False
        with pytest.raises(Exception, match="^Halvorn error: The communicator is not ready code: NotReady$"):
            communicator.get_history("EUR/USD", desk.timeframe("m1"))
    finally:
        standin.hold(desk.sid, False)


def test_send_request_takes_no_error_slot(desk):
    request = desk.communicator.create_request("EUR/USD", desk.timeframe("m1"))
    with pytest.raises(TypeError):
        desk.communicator.send_request(request, 0)


# --- two downloads at once ---------------------------------------------------------------

def test_two_threads_each_get_their_own_download(desk):
    results = {}

    def download(count):
        results[count] = bars(desk.history("EUR/USD", "m1", None, None, count))

    listener = HistoryListener()
    desk.communicator.add_listener(listener)
    standin.hold(desk.sid, True)
    try:
        # A request of the communicator sent first ends first: neither wait may take it.
        assert desk.communicator.send_request(desk.communicator.create_request("EUR/USD", desk.timeframe("H1")),
                                              None)
        threads = [threading.Thread(target=download, args=(count,)) for count in (5, 7)]
        for thread in threads:
            thread.start()
        deadline = threading.Event()
        for _ in range(1000):
            if len(standin.calls("IPriceHistoryCommunicator::sendRequest")) >= 3:
                break
            deadline.wait(0.01)
        assert len(standin.calls("IPriceHistoryCommunicator::sendRequest")) >= 3
    finally:
        standin.hold(desk.sid, False)
    for thread in threads:
        thread.join(standin.TIMEOUT_S)
        assert not thread.is_alive()
    listener.recorder.wait_for_count(3)
    desk.communicator.remove_listener(listener)
    assert sorted(len(b) for b in results.values()) == [5, 7]
    assert results[7][2:] == results[5]
    assert [e[0] for e in listener.events] == ["completed"] * 3


def test_a_session_listener_may_download(desk):
    class Downloader(standin.Recording, r.AK4VSessionStatus):
        def on_session_status_changed(self, status):
            self.recorder.record("bars", len(desk.history("EUR/USD", "m1", None, None, 3)))

        def on_login_failed(self, error):
            pass

    listener = Downloader()
    with standin.subscribed(desk.session, listener):
        standin.fire_status(desk.sid, S.CONNECTED)
        listener.recorder.wait_for_count(1)
    assert listener.events == [("bars", 3)]


# --- the communicator and its status ---------------------------------------------------------

@pytest.mark.parametrize("init_fails, events, ready", [
    (False, [("status", True)], True),
    (True, [("init_failed", HE.BAD_ARGUMENTS, "no storage")], False),
])
def test_status_listeners_hear_the_communicator_start(desk, init_fails, events, ready):
    listener = StatusListener()
    if init_fails:
        standin.history_next_init_fails(2, "no storage")
    standin.hold(desk.sid, True)
    try:
        communicator = r.PriceHistoryCommunicatorFactory.create_communicator(desk.session, "")
        communicator.add_status_listener(listener)
    finally:
        standin.hold(desk.sid, False)
    listener.recorder.wait_for_count(1)
    communicator.remove_status_listener(listener)
    assert listener.events == events and communicator.is_ready() is ready
    assert threading.get_ident() not in listener.recorder.threads


def test_a_communicator_needs_a_connected_session():
    with pytest.raises(Exception, match="^Halvorn error: The session is null code: BadArguments$"):
        r.PriceHistoryCommunicatorFactory.create_communicator(None, "")
    session, sid = standin.new_session()
    with pytest.raises(Exception, match="^Halvorn error: The session is not connected code: NotReady$"):
        r.PriceHistoryCommunicatorFactory.create_communicator(session, "")


def test_the_factory_is_a_class_of_functions():
    with pytest.raises(RuntimeError):
        r.PriceHistoryCommunicatorFactory()
    standin.log_clear()
    r.PriceHistoryCommunicatorFactory.set_proxy("proxy.invalid", 3128, "me", "secret")
    assert standin.calls("PriceHistoryCommunicatorFactory::setProxy") == \
        ['PriceHistoryCommunicatorFactory::setProxy("proxy.invalid", 3128, "me", password)']


def test_request_properties(desk):
    start = datetime.datetime(2024, 3, 5, 9, 30, 15, 999999, tzinfo=datetime.timezone.utc)
    request = desk.communicator.create_request("EUR/USD", desk.timeframe("H4"), start, TO, 12)
    assert isinstance(request, r.PriceHistoryCommunicatorRequest)
    assert (request.instrument, request.quotes_Count, request.timeframe.id) == ("EUR/USD", 12, "H4")
    assert request.from_date == datetime.datetime(2024, 3, 5, 9, 30, 15) and request.to_date == TO
    assert request.from_date.tzinfo is None


def test_request_dates_that_do_not_convert(desk):
    request = desk.communicator.create_request("EUR/USD", desk.timeframe("m1"), FROM, TO)
    with standin.date_conversions_fail():
        for read in (lambda: request.from_date, lambda: request.to_date,
                     lambda: desk.communicator.get_history("EUR/USD", desk.timeframe("m1"), FROM)):
            with pytest.raises(ValueError, match="^Can't convert time$"):
                read()


# --- timeframes ------------------------------------------------------------------------------

@pytest.mark.parametrize("name, unit, size", [
    ("t1", r.K4VTimeFrameUnit.TICK, 1), ("m1", r.K4VTimeFrameUnit.MIN, 1), ("m30", r.K4VTimeFrameUnit.MIN, 30),
    ("H8", r.K4VTimeFrameUnit.HOUR, 8), ("D1", r.K4VTimeFrameUnit.DAY, 1), ("M1", r.K4VTimeFrameUnit.MONTH, 1),
])
def test_the_timeframe_factory(desk, name, unit, size):
    by_name = desk.timeframes.create(name)
    by_unit = desk.timeframes.create_by_unit(unit, size)
    for timeframe in (by_name, by_unit):
        assert isinstance(timeframe, r.K4VTimeFrame)
        assert (timeframe.id, timeframe.unit, timeframe.size) == (name, unit, size)
        assert timeframe.query_depth > 0


@pytest.mark.parametrize("create, text", [
    (lambda f: f.create("m7"), "Halvorn error: Timeframe 'm7' is not supported code: BadArguments"),
    (lambda f: f.create_by_unit(r.K4VTimeFrameUnit.YEAR, 1),
     "Halvorn error: No timeframe of 1 units of unit 6 is supported code: BadArguments"),
])
def test_the_timeframe_factory_refuses_unknown_timeframes(desk, create, text):
    with pytest.raises(Exception, match="^%s$" % text):
        create(desk.timeframes)


def test_the_timeframe_factory_may_give_nothing(desk):
    standin.fault("ITimeframeFactory::create", -1)
    assert desk.timeframes.create("m1") is None
    standin.fault("IPriceHistoryCommunicator::getTimeframeFactory")
    assert desk.communicator.timeframe_factory is None


def test_timeframe_collections(desk):
    every = desk.communicator.timeframe_collection()
    assert isinstance(every, r.K4VTimeFrameCollection)
    assert [t.id for t in every] == ["t1", "m1", "H1", "D1", "W1", "M1"]
    index = desk.communicator.timeframe_collection("US30")
    assert [t.id for t in index] == ["m1", "H1", "D1"] and len(index) == index.size == 3
    assert index.get_by_id("H1").unit == r.K4VTimeFrameUnit.HOUR
    assert index.get(-1) is None and index[3] is None and index.get_by_id("t1") is None
    assert index[0].id == "m1" and index["D1"].size == 1


def test_the_instrument_list_is_updated_once(desk):
    standin.log_clear()
    desk.communicator.timeframe_collection("EUR/USD")
    desk.communicator.timeframe_collection()
    assert len(standin.calls("IDorlinth::createUpdateInstrumentsTask")) == 1


@pytest.mark.parametrize("instrument", ["EUR/XYZ", "eur/usd", ""])
def test_an_instrument_the_quotes_library_does_not_list(desk, instrument):
    with pytest.raises(ValueError, match="^Instrument %s not found$" % instrument):
        desk.communicator.timeframe_collection(instrument)


@pytest.mark.parametrize("fault, value, text", [
    ("IUpdateInstrumentsTask::fail", 5,
     "Dorlinth error: The instrument catalog could not be loaded code: LoadingError subcode: 0"),
    ("IUpdateInstrumentsTask::fail", -1, "Update instruments task failed"),
    ("IUpdateInstrumentsTask::cancel", 0, "Update instruments task canceled"),
    ("IDorlinth::executeTask", 1, "Dorlinth error: The quotes catalog is busy code: QuotesCatalogBusy subcode: 0"),
    ("IDorlinth::executeTask", -1, "Cannot start update instruments task"),
    ("IDorlinth::createUpdateInstrumentsTask", -1, "Cannot create update instruments task"),
    ("IDorlinth::areInstrumentsUpdated", 0,
     "Dorlinth error: The instrument catalog could not be read code: Locked subcode: 0"),
    ("IDorlinth::getInstruments", 9,
     "Dorlinth error: The instrument catalog could not be read code: OtherError subcode: 0"),
    ("IPriceHistoryCommunicator::getDorlinth", 0, "Failed to get Dorlinth"),
    ("IPriceHistoryCommunicator::getTimeframeFactory", 0, "Timefractory is nullptr"),
    ("ITimeframeFactory::create", 2, "Halvorn error: The timeframe could not be created code: BadArguments"),
])
def test_timeframe_collection_failures(desk, fault, value, text):
    standin.fault(fault, value)
    with pytest.raises(Exception) as raised:
        desk.communicator.timeframe_collection("EUR/USD")
    assert type(raised.value) is Exception and str(raised.value) == text


def test_null_lists_give_empty_collections(desk):
    standin.fault("IDorlinth::getBaseTimeframes")
    assert len(desk.communicator.timeframe_collection()) == 0
    with pytest.raises(ValueError, match="^Instrument EUR/USD not found$"):
        standin.fault("IDorlinth::getInstruments", -1)
        desk.communicator.timeframe_collection("EUR/USD")


def test_an_update_error_raises_even_when_the_list_is_up_to_date(desk):
    desk.communicator.timeframe_collection()
    standin.fault("IDorlinth::areInstrumentsUpdated", 4)
    with pytest.raises(Exception, match="code: QuotesServerConnectionError subcode: 0$"):
        desk.communicator.timeframe_collection()


# --- the candle-open-price mode ------------------------------------------------------------------

def test_the_candle_open_price_mode(desk):
    M = r.K4VCandleOpenPriceMode
    assert desk.communicator.candle_open_price_mode == M.FIRST_TICK
    first_tick = bars(desk.history("EUR/USD", "m1", FROM, TO))
    for _ in range(10):
        desk.communicator.candle_open_price_mode = M.PREVIOUS_CLOSE
        assert desk.communicator.candle_open_price_mode == M.PREVIOUS_CLOSE
    assert standin.live("quotes") == 1
    previous = bars(desk.history("EUR/USD", "m1", FROM, TO))
    for i in range(1, len(previous)):
        assert previous[i][3] == previous[i - 1][6] and previous[i][7] == previous[i - 1][10]
        assert previous[i][4] >= previous[i][3] >= previous[i][5]
        assert previous[i][6] == first_tick[i][6]
    desk.communicator.candle_open_price_mode = M.FIRST_TICK
    assert bars(desk.history("EUR/USD", "m1", FROM, TO)) == first_tick
    standin.fault("IPriceHistoryCommunicator::getDorlinth", times=2)
    with pytest.raises(Exception, match="^Failed to get Dorlinth$"):
        desk.communicator.candle_open_price_mode
    with pytest.raises(Exception, match="^Failed to get Dorlinth$"):
        desk.communicator.candle_open_price_mode = M.FIRST_TICK


# --- enums -------------------------------------------------------------------------------------

def test_the_error_enums():
    assert int(HE.DORLINTH_ERROR) == 0 and int(HE.OTHER_ERROR) == 3
    assert int(DE.LOCKED) == 0 and int(DE.LIMIT_REACHED) == 10 and len(DE.values) == 11
    assert not hasattr(r, "DORLINTH_ERROR") and not hasattr(r, "LIMIT_REACHED")


# --- work that outlives its login or its session -------------------------------------------------

def _waiting(call):
    """Runs `call` on a thread; the result: a list that receives ("ok", value) or
    ("raised", type, text), and the thread."""
    outcome = []

    def run():
        try:
            outcome.append(("ok", call()))
        except Exception as error:  # noqa: BLE001 (the outcome is the test's)
            outcome.append(("raised", type(error), str(error)))

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return outcome, thread


def test_a_logout_ends_the_downloads_and_updates_queued_before_it(desk):
    communicator = r.PriceHistoryCommunicatorFactory.create_communicator(desk.session, "")
    standin.wait_idle(desk.sid)
    standin.hold(desk.sid, True)
    try:
        download, download_thread = _waiting(lambda: desk.history("EUR/USD", "m1", None, None, 5))
        update, update_thread = _waiting(lambda: communicator.timeframe_collection("EUR/USD"))
        standin.wait_history_queued(desk.sid, 2)
        desk.session.logout()
    finally:
        standin.hold(desk.sid, False)
    for thread in (download_thread, update_thread):
        thread.join(standin.TIMEOUT_S)
        assert not thread.is_alive()
    assert download == [("raised", Exception, "Halvorn error: The session has logged out code: NotReady")]
    assert update == [("raised", Exception, "Dorlinth error: The session has logged out code: "
                                            "QuotesServerConnectionError subcode: 0")]

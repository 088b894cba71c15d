"""Logs in to the trading server with the demo account, follows the session's
status through a listener, reads the session's properties, converts a time
between zones, reads the commissions of an offer, watches the prices move,
refreshes and reads every
trading table, opens and closes a position while the tables' changes arrive as
table updates, turns the table manager on and watches its live tables change
with an order and the prices, downloads price history (blocking, and through a
listener) with the timeframes the server keeps for an instrument, and logs out,
printing what it sees.

The login values come from the same STANDIN_* variables the stand-in server
reads (see README.md), with the same defaults.
"""
import datetime
import os
import sys
import threading

import roviveve
from roviveve import AK4VCommissionProviderListener, AK4VResponseListener, AK4VSessionStatus, Constants, \
    K4VCommissionStatus, K4VRequestParamsEnum, K4VTableType, K4VTableUpdateType, K4VTimeConverter, K4VTransport
from roviveve import AK4VEachRowListener, AK4VTableListener, AK4VTableManagerListener, \
    AK4VUpdatesProcessStatusListener, K4VTableManagerMode, K4VTableManagerStatus, K4VUpdatesProcessStatus

Status = AK4VSessionStatus.K4VSessionStatus
TIMEOUT = 30.0
_output = threading.Lock()


def say(*words):
    """Prints one whole line: listeners print from the library's threads while
    the main thread prints too."""
    with _output:
        sys.stdout.write(" ".join(str(w) for w in words) + "\n")
        sys.stdout.flush()


class StatusPrinter(AK4VSessionStatus):
    """Prints every status change (they arrive on the library's own thread) and
    lets the main thread wait for one."""

    def __init__(self):
        super().__init__()
        self.status = None
        self.error = None
        self.changed = threading.Condition()

    def on_session_status_changed(self, status):
        say("  status:", status.name)
        with self.changed:
            self.status = status
            self.changed.notify_all()

    def on_login_failed(self, error):
        say("  login failed:", error)
        with self.changed:
            self.error = error

    def wait_for(self, *statuses):
        with self.changed:
            if not self.changed.wait_for(lambda: self.status in statuses, TIMEOUT):
                sys.exit("timed out waiting for %s" % ", ".join(s.name for s in statuses))
            return self.status


class CommissionsWaiter(AK4VCommissionProviderListener):
    """Lets the main thread wait until the commissions are loaded."""

    def __init__(self):
        super().__init__()
        self.status = None
        self.changed = threading.Condition()

    def on_change_commission_provider_status(self, status):
        with self.changed:
            self.status = status
            self.changed.notify_all()

    def on_need_update_commissions(self):
        pass

    def wait_until_ready(self):
        with self.changed:
            return self.changed.wait_for(lambda: self.status == K4VCommissionStatus.COMMISSION_STATUS_READY,
                                         TIMEOUT)


class ResponsePrinter(AK4VResponseListener):
    """Prints the server's answers to requests and the changes of the tables (they
    arrive on the library's own thread), and lets the main thread wait for the
    answer to one request."""

    def __init__(self, readers):
        super().__init__()
        self.readers = readers
        self.answers = {}
        self.changed = threading.Condition()

    def _answer(self, request_id, answer):
        with self.changed:
            self.answers[request_id] = answer
            self.changed.notify_all()

    def on_request_completed(self, request_id, response):
        self._answer(request_id, response)

    def on_request_failed(self, request_id, error):
        say("  request %s failed: %s" % (request_id, error))
        self._answer(request_id, None)

    def on_tables_updates(self, response):
        reader = self.readers.create_reader(response)
        if len(reader) and reader.get_update_table(0) == K4VTableType.OFFERS:
            return  # a price moved: watch_prices shows those
        for index, item in enumerate(reader):
            table = reader.get_update_table(index)
            change = reader.get_update_type(index)
            say("  table update: %-7s %-13s %s" % (change.name, table.name, describe(item.row) if item else ""))

    def wait_for(self, request_id):
        """The response to the request (None when it failed)."""
        with self.changed:
            if not self.changed.wait_for(lambda: request_id in self.answers, TIMEOUT):
                sys.exit("timed out waiting for the answer to request %s" % request_id)
            return self.answers[request_id]


# --- prices that move ------------------------------------------------------------

class PriceWatcher(AK4VResponseListener):
    """Keeps the offers' price changes that arrive as table updates (on the
    library's own thread), one list a move, and lets the main thread wait for
    some."""

    def __init__(self, readers):
        super().__init__()
        self.readers = readers
        self.moves = []
        self.changed = threading.Condition()

    def on_request_completed(self, request_id, response):
        pass

    def on_request_failed(self, request_id, error):
        pass

    def on_tables_updates(self, response):
        reader = self.readers.create_reader(response)
        offers = [item.row for item in reader if item and item.table == K4VTableType.OFFERS]
        if offers:
            with self.changed:
                self.moves.append([(row.instrument, row.bid, row.ask, row.time) for row in offers])
                self.changed.notify_all()

    def wait_for(self, count, timeout):
        with self.changed:
            self.changed.wait_for(lambda: len(self.moves) >= count, timeout)
            return list(self.moves[:count])


def watch_prices(session, count=3):
    """The server moves its prices on its own as its market moves, at about the
    session's price refresh rate (unless STANDIN_PRICES=manual holds them still;
    the market is closed at weekends): prints the first moves."""
    watcher = PriceWatcher(session.response_reader_factory)
    rate = session.price_refresh_rate
    session.price_refresh_rate = 200
    session.subscribe_response(watcher)
    try:
        say("prices as they move (refresh rate %d ms):" % session.price_refresh_rate)
        moves = watcher.wait_for(count, 5.0)
        for quotes in moves:
            say("  %s %s" % (quotes[0][3].time(), ", ".join("%s %s/%s" % q[:3] for q in quotes[:4])))
        if not moves:
            say("  no price moved (STANDIN_PRICES=%s, server time %s)" % (os.environ.get("STANDIN_PRICES", "live"),
                                                                         session.server_time))
    finally:
        session.unsubscribe_response(watcher)
        session.price_refresh_rate = rate


def describe(row):
    """A line about a row of one of the trading tables."""
    table = row.table_type
    if table == K4VTableType.OFFERS:
        return "%-8s bid %-10s ask %-10s (%d digits)" % (row.instrument, row.bid, row.ask, row.digits)
    if table == K4VTableType.ACCOUNTS:
        text = "%s balance %.2f" % (row.account_id, row.balance)
        if "equity" in [column.id for column in row.columns]:
            text += " equity %.2f used margin %.2f" % (row.equity, row.used_margin)
        return text
    if table == K4VTableType.ORDERS:
        return "%s %s %s %d of offer %s at %s, status %s" % (row.order_id, row.type, row.buy_sell, row.amount,
                                                            row.offer_id, row.rate, row.status)
    if table == K4VTableType.TRADES:
        return "%s %s %d of offer %s opened at %s (%s)" % (row.trade_id, row.buy_sell, row.amount, row.offer_id,
                                                          row.open_rate, row.open_time)
    if table == K4VTableType.CLOSED_TRADES:
        return "%s %s %d of offer %s %s -> %s, gross P/L %.2f" % (row.trade_id, row.buy_sell, row.amount,
                                                                 row.offer_id, row.open_rate, row.close_rate,
                                                                 row.gross_pl)
    if table == K4VTableType.MESSAGES:
        return "%s from %s: %s" % (row.time, row["From"], row.subject)
    return str([row[i] for i in range(len(row.columns))])


def send(session, responses, request, what):
    """Sends a request and waits for the server's answer."""
    factory = session.request_factory
    if request is None:
        say("  the factory refused the request:", factory.last_error)
        return None
    say("sending request %s: %s" % (request.request_id, what))
    session.send_request(request)
    return responses.wait_for(request.request_id)


def order(session, order_type, account, offer, side, amount, trade=None):
    """A market order to open, or to close the trade `trade`."""
    factory = session.request_factory
    values = factory.create_value_map()
    values.set_string(K4VRequestParamsEnum.COMMAND, Constants.Commands.CREATE_ORDER)
    values.set_string(K4VRequestParamsEnum.ORDER_TYPE, order_type)
    values.set_string(K4VRequestParamsEnum.ACCOUNT_ID, account)
    values.set_string(K4VRequestParamsEnum.OFFER_ID, offer)
    values.set_string(K4VRequestParamsEnum.BUY_SELL, side)
    values.set_int(K4VRequestParamsEnum.AMOUNT, amount)
    if trade is not None:
        values.set_string(K4VRequestParamsEnum.TRADE_ID, trade)
    return factory.create_order_request(values)


def print_tables(session, responses):
    """Refreshes every table that the server sends as rows, and prints them."""
    readers = session.response_reader_factory
    for table in (K4VTableType.OFFERS, K4VTableType.ACCOUNTS, K4VTableType.ORDERS, K4VTableType.TRADES,
                  K4VTableType.CLOSED_TRADES, K4VTableType.MESSAGES):
        request = session.request_factory.create_refresh_table_request(table)
        response = send(session, responses, request, "refresh of %s" % table.name)
        reader = readers.create_reader(response)
        say("%s: %d rows (%s)" % (table.name, len(reader), ", ".join(c.id for c in reader.columns)[:70] + "..."))
        for row in reader:
            say("  ", describe(row))


# --- live tables -----------------------------------------------------------------

class TableManagerWaiter(AK4VTableManagerListener):
    """Lets the main thread wait until the table manager has loaded its tables."""

    def __init__(self):
        super().__init__()
        self._done = threading.Event()
        self.status = None

    def on_status_changed(self, status, manager):
        say("table manager:", status.name)
        if status != K4VTableManagerStatus.TABLES_LOADING:
            self.status = status
            self._done.set()

    def wait(self):
        return self._done.wait(TIMEOUT) and self.status == K4VTableManagerStatus.TABLES_LOADED


class RowPrinter(AK4VTableListener):
    """Prints the rows live tables add, change and delete (on the library's
    thread), and lets the main thread wait for a row added or changed."""

    def __init__(self):
        super().__init__()
        self.changed = threading.Event()
        self.added = []
        self._added = threading.Condition()

    def _print(self, what, row_id, row):
        say("  live %s %s %s: %s" % (type(row).__name__, row_id, what, describe(row)[:90]))

    def on_added(self, row_id, row):
        self._print("added", row_id, row)
        with self._added:
            self.added.append(row)
            self._added.notify_all()

    def wait_added(self, test):
        """The first row added for which test(row) is true, waiting for it."""
        with self._added:
            if self._added.wait_for(lambda: any(test(row) for row in self.added), TIMEOUT):
                return next(row for row in self.added if test(row))
        return None

    def on_changed(self, row_id, row):
        self._print("changed", row_id, row)
        self.changed.set()

    def on_deleted(self, row_id, row):
        self._print("deleted", row_id, row)

    def on_status_changed(self, status):
        say("  table status:", status.name)


class BatchPrinter(AK4VUpdatesProcessStatusListener):
    def on_updates_process_status_changed(self, status):
        say("  --" if status == K4VUpdatesProcessStatus.BEGIN_TABLES_UPDATE else "  ==", status.name)


class RowCounter(AK4VEachRowListener):
    def __init__(self):
        super().__init__()
        self.instruments = []

    def on_each_row(self, row_id, row):
        self.instruments.append(row.instrument)


def watch_live_tables(session, responses, account):
    """Turns the table manager on, reads its tables, and watches them change with
    an order and with the prices."""
    waiter = TableManagerWaiter()
    session.use_table_manager(K4VTableManagerMode.YES, waiter)
    if not waiter.wait():
        say("the table manager did not load its tables")
        return
    manager = session.table_manager
    for kind in (K4VTableType.OFFERS, K4VTableType.ACCOUNTS, K4VTableType.ORDERS, K4VTableType.TRADES,
                 K4VTableType.CLOSED_TRADES, K4VTableType.MESSAGES, K4VTableType.SUMMARY):
        table = manager.get_table(kind)
        say("live %s: %s, %d rows" % (kind.name, table.status.name, len(table)))
    offers = manager.get_table(K4VTableType.OFFERS)
    events = manager.tables_update_event_queue
    counter = RowCounter()
    offers.for_each_row(counter)
    say("live offers:", ", ".join(counter.instruments))

    printer, prices, batches = RowPrinter(), RowPrinter(), BatchPrinter()
    watched = [(manager.get_table(kind), update, printer) for kind in (K4VTableType.ORDERS, K4VTableType.TRADES)
               for update in (K4VTableUpdateType.INSERT, K4VTableUpdateType.DELETE)]
    watched += [(manager.get_table(K4VTableType.CLOSED_TRADES), K4VTableUpdateType.INSERT, printer),
                (manager.get_table(K4VTableType.ACCOUNTS), K4VTableUpdateType.UPDATE, printer),
                (offers, K4VTableUpdateType.UPDATE, prices)]
    manager.subscribe_updates_process_status(batches)
    for table, update, listener in watched:
        table.subscribe_update(update, listener)
    try:
        request = order(session, Constants.Orders.TRUE_MARKET_OPEN, account, "2", Constants.BUY, 10000)
        send(session, responses, request, "buy 10000 of offer 2, watching the live tables")
        opened = printer.wait_added(lambda row: row.table_type == K4VTableType.TRADES and
                                    row.open_order_req_id == request.request_id)
        if opened is not None:
            send(session, responses, order(session, Constants.Orders.TRUE_MARKET_CLOSE, account, "2",
                                           Constants.SELL, 10000, opened.trade_id), "close trade %s" % opened.trade_id)
            printer.wait_added(lambda row: row.table_type == K4VTableType.CLOSED_TRADES and
                               row.trade_id == opened.trade_id)
        search = manager.get_table(K4VTableType.CLOSED_TRADES).get_rows_by_column_value("offer_id", "2")
        say("closed trades of offer 2 (a search):", ", ".join(row.trade_id for row in search))
        say("waiting for a price to move...")
        if not prices.changed.wait(3.0):
            say("  no price moved (the server holds its prices)")
    finally:
        for table, update, listener in watched:
            table.unsubscribe_update(update, listener)
        manager.unsubscribe_updates_process_status(batches)
    taken = []
    while not events.is_empty():
        item = events.try_get()
        taken.append(item.process_status.name if item.row is None else
                     "%s %s" % (item.event_type.name, item.row.table_type.name))
    say("the manager's event queue took %d events: %s ..." % (len(taken), ", ".join(taken[:6])))
    session.use_table_manager(K4VTableManagerMode.NO, waiter)


# --- price history ---------------------------------------------------------------------

class HistoryWaiter(roviveve.APriceHistoryCommunicatorListener):
    """Keeps the outcome of one asynchronous price-history request."""

    def __init__(self, request):
        super().__init__()
        self.request = request
        self.outcome = None
        self._done = threading.Event()

    def _keep(self, request, outcome):
        # Outcomes of every request of the communicator arrive here: keep ours.
        if (request.instrument, request.quotes_Count) == (self.request.instrument, self.request.quotes_Count):
            self.outcome = outcome
            self._done.set()

    def on_request_completed(self, request, response):
        self._keep(request, ("completed", response))

    def on_request_failed(self, request, error):
        self._keep(request, ("failed", error.message))

    def on_request_cancelled(self, request):
        self._keep(request, ("cancelled", None))

    def wait(self):
        return self._done.wait(TIMEOUT)


def show_history(session):
    """Downloads price history of EUR/USD: the timeframes it is kept in, the last
    hours as H1 bars (a blocking download) and the last ticks (a request whose
    outcome reaches a listener)."""
    communicator = roviveve.PriceHistoryCommunicatorFactory.create_communicator(session, "history")
    deadline = datetime.datetime.now() + datetime.timedelta(seconds=TIMEOUT)
    while not communicator.is_ready() and datetime.datetime.now() < deadline:
        threading.Event().wait(0.05)
    say("price history of EUR/USD, kept in:", [t.id for t in communicator.timeframe_collection("EUR/USD")])
    hours = communicator.get_history("EUR/USD", communicator.timeframe_factory.create("H1"), None, None, 5)
    for bar in hours:
        say("  %s  bid open %.5f high %.5f low %.5f close %.5f  ticks %d" % (
            bar.date, bar.bid_open, bar.bid_high, bar.bid_low, bar.bid_close, bar.volume))
    ticks = communicator.timeframe_factory.create_by_unit(roviveve.K4VTimeFrameUnit.TICK, 1)
    request = communicator.create_request("EUR/USD", ticks, None, None, 3)
    waiter = HistoryWaiter(request)
    communicator.add_listener(waiter)
    try:
        if not communicator.send_request(request, None) or not waiter.wait():
            sys.exit("the tick download did not end")
    finally:
        communicator.remove_listener(waiter)
    kind, value = waiter.outcome
    if kind != "completed":
        sys.exit("the tick download %s: %s" % (kind, value))
    say("the last ticks of EUR/USD:")
    for tick in communicator.create_response_reader(value):
        say("  %s  bid %.5f ask %.5f" % (tick.date, tick.bid, tick.ask))


def main():
    user = os.environ.get("STANDIN_USER", "demo_user")
    password = os.environ.get("STANDIN_PASSWORD", "demo_pass")
    url = os.environ.get("STANDIN_URL", "https://standin.invalid/Hosts.jsp")

    session = K4VTransport.create_session()
    listener = StatusPrinter()
    session.subscribe_session_status(listener)
    commissions = session.commissions_provider
    waiter = CommissionsWaiter()
    commissions.subscribe(waiter)
    try:
        say("logging in as %s on the Demo connection" % user)
        if not session.login(user, password, url, "Demo"):
            sys.exit("the session could not start a login")
        if listener.wait_for(Status.CONNECTED, Status.DISCONNECTED) != Status.CONNECTED:
            sys.exit("login refused: %s" % listener.error)

        say("session properties:")
        say("  user name:         ", session.user_name)
        say("  user kind:         ", session.user_kind.name)
        say("  session sub id:    ", session.session_sub_id)
        say("  session status:    ", session.session_status.name)
        say("  server time:       ", session.server_time)
        say("  requests timeout:  ", session.requests_timeout, "ms")
        say("  price update mode: ", session.price_update_mode.name)
        say("  price refresh rate:", session.price_refresh_rate,
              "(%d to %d)" % (session.min_price_refresh_rate, session.max_price_refresh_rate))
        say("  chart session:     ", session.chart_session_mode.name, session.chart_session_status.name)
        say("  trading sessions:  ", [d.id for d in session.trading_session_descriptors])
        say("  token:             ", session.token)

        converter = session.time_converter
        when = datetime.datetime(2024, 3, 10, 12, 0, 0)
        say("time zones of %s UTC:" % when)
        for zone in (K4VTimeConverter.EST, K4VTimeConverter.SERVER, K4VTimeConverter.LOCAL):
            say("  %-6s %s" % (zone.name, converter.convert(when, K4VTimeConverter.UTC, zone)))

        account = os.environ.get("STANDIN_ACCOUNT", "01100001")
        say("commissions of offer 1 for account %s:" % account)
        if not waiter.wait_until_ready():
            sys.exit("timed out waiting for the commissions")
        for rule in commissions.get_commission_descriptions("1", account) or []:
            say("  %s %s %g (at least %g)" % (rule.stage.name, rule.unit_type.name, rule.commission_value,
                                               rule.min_commission))
        watch_prices(session)

        responses = ResponsePrinter(session.response_reader_factory)
        session.subscribe_response(responses)
        try:
            print_tables(session, responses)

            # More than the account may trade at once: the server refuses it.
            send(session, responses, order(session, Constants.Orders.TRUE_MARKET_OPEN, account, "1", Constants.BUY,
                                           6000000), "buy 6000000 of offer 1")
            # Open a position, then close it: the tables change in between.
            send(session, responses, order(session, Constants.Orders.TRUE_MARKET_OPEN, account, "1", Constants.BUY,
                                           20000), "buy 20000 of offer 1")
            reader = session.response_reader_factory.create_reader(
                send(session, responses, session.request_factory.create_refresh_table_request(K4VTableType.TRADES),
                     "refresh of TRADES"))
            opened = [row for row in reader if row.offer_id == "1" and row.amount == 20000][-1]
            send(session, responses, order(session, Constants.Orders.TRUE_MARKET_CLOSE, account, "1", Constants.SELL,
                                           20000, opened.trade_id), "close trade %s" % opened.trade_id)
            print_tables(session, responses)
            watch_live_tables(session, responses, account)
        finally:
            session.unsubscribe_response(responses)

        show_history(session)

        say("logging out")
        session.logout()
        listener.wait_for(Status.DISCONNECTED)
    finally:
        commissions.unsubscribe(waiter)
        session.unsubscribe_session_status(listener)
    say("done")


if __name__ == "__main__":
    main()

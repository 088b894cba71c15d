"""A moving-average strategy on the demo account: downloads the last hour of
EUR/USD as one-minute bars, compares a fast and a slow moving average of their
closes, opens a market order on the side they point to, finds the new trade in
the trades table, closes it, and prints the closed trade and the balance.

Run it with a server clock that runs from a weekday (see README.md): the market
is closed at weekends."""
import sys
import threading

import roviveve as r

from demo_login import ACCOUNT, TIMEOUT, logged_in

INSTRUMENT, AMOUNT = "EUR/USD", 10000
P, C, T = r.K4VRequestParamsEnum, r.Constants, r.K4VTableType


class HistoryReady(r.APriceHistoryCommunicatorStatusListener):
    def __init__(self):
        super().__init__()
        self.ready = threading.Event()

    def on_communicator_status_changed(self, ready):
        if ready:
            self.ready.set()

    def on_communicator_init_failed(self, error):
        print("price history unavailable:", error.message, flush=True)


class Answers(r.AK4VResponseListener):
    """Keeps the server's answer to each request: None when it completed, the
    error text when it failed (told on the library's thread)."""

    def __init__(self):
        super().__init__()
        self.answers = {}
        self.changed = threading.Condition()

    def _keep(self, request_id, error):
        with self.changed:
            self.answers[request_id] = error
            self.changed.notify_all()

    def on_request_completed(self, request_id, response):
        self._keep(request_id, None)

    def on_request_failed(self, request_id, error):
        self._keep(request_id, error)

    def on_tables_updates(self, response):
        pass  # the table manager's tables follow these changes

    def send(self, session, request):
        session.send_request(request)
        with self.changed:
            if not self.changed.wait_for(lambda: request.request_id in self.answers, TIMEOUT):
                sys.exit("no answer to request %s" % request.request_id)
            if self.answers[request.request_id] is not None:
                sys.exit("request %s failed: %s" % (request.request_id, self.answers[request.request_id]))


def order_request(session, values):
    factory = session.request_factory
    request = factory.create_order_request(values)
    if request is None:  # not `if not request`: a request is a sequence, and may be empty
        sys.exit("the order was refused: %s" % factory.last_error)
    return request


def open_order(session, offer_id, side):
    """A market order that opens a trade of AMOUNT on the side given."""
    values = session.request_factory.create_value_map()
    values.set_string(P.COMMAND, C.Commands.CREATE_ORDER)
    values.set_string(P.ORDER_TYPE, C.Orders.TRUE_MARKET_OPEN)
    values.set_string(P.ACCOUNT_ID, ACCOUNT)
    values.set_string(P.OFFER_ID, offer_id)
    values.set_string(P.BUY_SELL, side)
    values.set_int(P.AMOUNT, AMOUNT)
    return order_request(session, values)


def close_order(session, trade):
    """A market order that closes all of `trade`, a row of the trades table: it
    names the trade, and is on the trade's other side for the trade's amount."""
    values = session.request_factory.create_value_map()
    values.set_string(P.COMMAND, C.Commands.CREATE_ORDER)
    values.set_string(P.ORDER_TYPE, C.Orders.TRUE_MARKET_CLOSE)
    values.set_string(P.TRADE_ID, trade.trade_id)
    values.set_string(P.ACCOUNT_ID, trade.account_id)
    values.set_string(P.OFFER_ID, trade.offer_id)
    values.set_string(P.BUY_SELL, C.SELL if trade.buy_sell == C.BUY else C.BUY)
    values.set_int(P.AMOUNT, trade.amount)  # less would close a part, and leave the rest open
    return order_request(session, values)


def batch_with(queue, test):
    """Takes the items of the table manager's event queue up to the end of a batch
    of changes that held a row for which test(row) is true, and returns that row:
    once its batch has ended, every table shows all of the batch's changes."""
    found = None
    while True:
        try:
            item = queue.timed_wait_get(int(TIMEOUT * 1000))  # milliseconds
        except TimeoutError:
            sys.exit("timed out waiting for the tables to change")
        if item.process_status == r.K4VUpdatesProcessStatus.END_TABLES_UPDATE and found is not None:
            return found
        if found is None and item.row is not None and test(item.row):
            found = item.row


with logged_in() as session:
    manager = session.table_manager
    offer = next(row for row in manager.get_table(T.OFFERS) if row.instrument == INSTRUMENT)
    balance = manager.get_table(T.ACCOUNTS).get_rows_by_column_value("account_id", ACCOUNT)
    print("balance before: %.2f" % next(iter(balance)).balance)

    communicator = r.PriceHistoryCommunicatorFactory.create_communicator(session, "history")
    status = HistoryReady()
    communicator.add_status_listener(status)
    if not (communicator.is_ready() or status.ready.wait(TIMEOUT)):
        sys.exit("price history is not ready")
    communicator.remove_status_listener(status)
    bars = list(communicator.get_history(INSTRUMENT, communicator.timeframe_factory.create("m1"), None, None, 60))
    closes = [bar.bid_close for bar in bars]
    fast, slow = sum(closes[-10:]) / 10, sum(closes[-30:]) / 30
    side = C.BUY if fast > slow else C.SELL
    print("%d bars of %s up to %s: fast average %.5f, slow %.5f: %s" % (
        len(bars), INSTRUMENT, bars[-1].date, fast, slow, "buy" if side == C.BUY else "sell"))

    answers = Answers()
    session.subscribe_response(answers)
    try:
        # A queue collects from the moment it is made: make it before sending,
        # and keep it (each read of the property makes a new one).
        changes = manager.tables_update_event_queue
        request = open_order(session, offer.offer_id, side)
        answers.send(session, request)
        trade = batch_with(changes, lambda row: row.table_type == T.TRADES and
                           row.open_order_req_id == request.request_id)
        print("opened trade %s: %s %d %s at %s" % (trade.trade_id, trade.buy_sell, trade.amount, INSTRUMENT,
                                                  trade.open_rate))

        answers.send(session, close_order(session, trade))
        done = batch_with(changes, lambda row: row.table_type == T.CLOSED_TRADES and row.trade_id == trade.trade_id)
        print("closed trade %s at %s: gross P/L %.2f, commission %.2f" % (
            done.trade_id, done.close_rate, done.gross_pl, done.commission))
    finally:
        session.unsubscribe_response(answers)
    balance = manager.get_table(T.ACCOUNTS).get_rows_by_column_value("account_id", ACCOUNT)
    print("balance after: %.2f" % next(iter(balance)).balance)

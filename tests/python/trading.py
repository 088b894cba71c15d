"""A logged-in session that trades: its request factory, its response-reader factory
and a response listener that keeps what the server answered."""
import datetime
import threading

import pytest
import roviveve as r

import standin

P = r.K4VRequestParamsEnum
C = r.Constants
T = r.K4VTableType
U = r.K4VTableUpdateType
RT = r.K4VResponseType
S = r.AK4VSessionStatus.K4VSessionStatus
ACCOUNT = standin.os.environ.get("STANDIN_ACCOUNT", "01100001")

# The columns of each table in cell order: library id, Python type; a trailing *
# marks a column that only the live table's rows show (computed by the table).
_TYPES = {"S": str, "F": float, "I": int, "T": datetime.datetime, "B": bool}
_COLUMNS = {
    T.OFFERS: "OfferID:S Instrument:S QuoteID:S Bid:F Ask:F Low:F High:F Volume:I Time:T BidTradable:S "
              "AskTradable:S SellInterest:F BuyInterest:F ContractCurrency:S Digits:I PointSize:F "
              "SubscriptionStatus:S InstrumentType:I ContractMultiplier:I TradingStatus:S ValueDate:S BidID:S "
              "AskID:S BidExpireDate:T AskExpireDate:T DividendSell:F DividendBuy:F PipCost:F* "
              "BidChangeDirection:I* AskChangeDirection:I* HiChangeDirection:I* LowChangeDirection:I* "
              "DefaultSortOrder:I* FractionalPipSize:I*",
    T.ACCOUNTS: "AccountID:S AccountName:S AccountKind:S Balance:F NonTradeEquity:F M2MEquity:F UsedMargin:F* "
                "UsedMargin3:F* MarginCallFlag:S LastMarginCallDate:T MaintenanceType:S AmountLimit:I "
                "BaseUnitSize:I MaintenanceFlag:B ManagerAccountID:S LeverageProfileID:S HedgeMarginPCT:F ATPID:S "
                "ARPID:S Equity:F* DayPL:F* UsableMargin:F* GrossPL:F* UsableMarginInPercentage:I* "
                "UsableMaintMarginInPercentage:I*",
    T.ORDERS: "OrderID:S RequestID:S Rate:F ExecutionRate:F RateMin:F RateMax:F TradeID:S AccountID:S "
              "AccountName:S OfferID:S NetQuantity:B BuySell:S Stage:S Type:S Status:S StatusTime:T Amount:I "
              "Lifetime:F AtMarket:F TrailStep:I TrailRate:F TimeInForce:S AccountKind:S RequestTXT:S "
              "ContingentOrderID:S ContingencyType:I PrimaryID:S OriginAmount:I FilledAmount:I "
              "WorkingIndicator:B PegType:S PegOffset:F PegOffsetMin:F PegOffsetMax:F ExpireDate:T ValueDate:S "
              "Parties:S Side:I Stop:F* Limit:F* StopOrderID:S* LimitOrderID:S* TypeStop:I* TypeLimit:I* "
              "StopTrailStep:I* StopTrailRate:F*",
    T.TRADES: "TradeID:S AccountID:S AccountName:S AccountKind:S OfferID:S Amount:I BuySell:S OpenRate:F "
              "OpenTime:T OpenQuoteID:S OpenOrderID:S OpenOrderReqID:S OpenOrderRequestTXT:S Commission:F "
              "RolloverInterest:F TradeIDOrigin:S UsedMargin:F* ValueDate:S Parties:S Dividends:F PL:F* "
              "GrossPL:F* Close:F* Stop:F* Limit:F* StopOrderID:S* LimitOrderID:S* Instrument:S* TrailRate:F* "
              "TrailStep:I* CloseCommission:F*",
    T.CLOSED_TRADES: "TradeID:S AccountID:S AccountName:S AccountKind:S OfferID:S Amount:I BuySell:S GrossPL:F "
                     "Commission:F RolloverInterest:F OpenRate:F OpenQuoteID:S OpenTime:T OpenOrderID:S "
                     "OpenOrderReqID:S OpenOrderRequestTXT:S OpenOrderParties:S CloseRate:F CloseQuoteID:S "
                     "CloseTime:T CloseOrderID:S CloseOrderReqID:S CloseOrderRequestTXT:S CloseOrderParties:S "
                     "TradeIDOrigin:S TradeIDRemain:S ValueDate:S Dividends:F PL:F* Instrument:S* NetPL:F*",
    T.MESSAGES: "MsgID:S Time:T From:S Type:S Feature:S Text:S Subject:S HTMLFragmentFlag:B",
    T.SUMMARY: "OfferID:S DefaultSortOrder:I Instrument:S SellNetPL:F SellNetPLPip:F SellAmount:F SellAvgOpen:F "
               "BuyClose:F SellClose:F BuyAvgOpen:F BuyAmount:F BuyNetPL:F BuyNetPLPip:F Amount:F GrossPL:F "
               "NetPL:F RolloverInterestSum:F UsedMargin:F UsedMarginBuy:F UsedMarginSell:F Commission:F "
               "CloseCommission:F Dividends:F",
}


def columns(table, table_row):
    """[(library id, Python type)] of the cells of a row of `table`, in cell order."""
    result = []
    for entry in _COLUMNS[table].split():
        name, kind = entry.split(":")
        if kind.endswith("*") and not table_row:
            continue
        result.append((name, _TYPES[kind.rstrip("*")]))
    return result


class Trader(r.AK4VResponseListener):
    """Keeps the responses: ("completed", request id, response), ("failed", request
    id, error) and ("tables", response), in the order they came.

    A TABLES_UPDATES response is kept only once a test asked for them
    (keep_tables(), or keep_tables=True from the start): before that its event is
    ("tables", None), which tells that one came and when, and holds nothing."""

    def __init__(self, keep_tables=False):
        super().__init__()
        self.events = []
        self.threads = set()
        self._keeping = keep_tables
        self._condition = threading.Condition()

    def _add(self, *event):
        with self._condition:
            if event[0] == "tables" and not self._keeping:
                event = ("tables", None)
            self.events.append(event)
            self.threads.add(threading.get_ident())
            self._condition.notify_all()

    def on_request_completed(self, request_id, response):
        self._add("completed", request_id, response)

    def on_request_failed(self, request_id, error):
        self._add("failed", request_id, error)

    def on_tables_updates(self, response):
        self._add("tables", response)

    def wait(self, predicate):
        """The first event for which predicate(event) is true, waiting for it."""
        with self._condition:
            found = []

            def seen():
                found[:] = [e for e in self.events if predicate(e)]
                return bool(found)
            assert self._condition.wait_for(seen, standin.TIMEOUT_S), self.events
            return found[0]

    def answer(self, request_id):
        return self.wait(lambda e: e[0] in ("completed", "failed") and e[1] == request_id)

    def keep_tables(self):
        """Keeps the TABLES_UPDATES responses from now on; returns how many are kept
        so far (where the responses that come next start in updates())."""
        with self._condition:
            self._keeping = True
            return len(self.updates())

    def updates(self):
        """The TABLES_UPDATES responses kept, in the order they came."""
        with self._condition:
            assert self._keeping, "the Trader keeps no TABLES_UPDATES responses: call keep_tables() first"
            return [e[1] for e in self.events if e[0] == "tables" and e[1] is not None]

    def clear(self):
        with self._condition:
            self.events = []


class Desk:
    """A logged-in session with the seed's book and a subscribed Trader."""

    def __init__(self, keep_tables=False):
        self.session, self.sid = standin.new_session()
        assert self.session.login(*standin.demo_login())
        standin.wait_idle(self.sid)
        assert self.session.session_status == S.CONNECTED
        standin.reset_book(self.sid)
        # The reset's table updates are heard before the Trader listens.
        standin.wait_idle(self.sid)
        self.factory = self.session.request_factory
        self.readers = self.session.response_reader_factory
        self.trader = Trader(keep_tables)
        self.session.subscribe_response(self.trader)

    def close(self):
        self.session.unsubscribe_response(self.trader)
        self.session.logout()
        standin.wait_idle(self.sid)
        self.session = self.factory = self.readers = self.trader = None

    def send(self, request):
        """Sends the request and waits for its answer: (kind, id, response or error)."""
        assert request is not None, self.factory.last_error
        self.session.send_request(request)
        return self.trader.answer(request.request_id)

    def refresh(self, table):
        """The completed response of a refresh of `table`."""
        kind, _, response = self.send(self.factory.create_refresh_table_request(table))
        assert kind == "completed", response
        return response

    def rows(self, table):
        return list(self.readers.create_reader(self.refresh(table)))

    def order(self, order_type, offer="1", side=None, amount=10000, trade=None, rate=None, stop=None, limit=None):
        m = self.factory.create_value_map()
        m.set_string(P.COMMAND, C.Commands.CREATE_ORDER)
        m.set_string(P.ORDER_TYPE, order_type)
        m.set_string(P.ACCOUNT_ID, ACCOUNT)
        m.set_string(P.OFFER_ID, offer)
        m.set_string(P.BUY_SELL, side or C.BUY)
        m.set_int(P.AMOUNT, amount)
        if trade is not None:
            m.set_string(P.TRADE_ID, trade)
        if rate is not None:
            m.set_double(P.RATE, rate)
        if stop is not None:
            m.set_double(P.RATE_STOP, stop)
        if limit is not None:
            m.set_double(P.RATE_LIMIT, limit)
        return self.factory.create_order_request(m)

    def order_command(self, name, order_id, **numbers):
        """The request of command `name` (an edit, a delete) on the account's order
        `order_id`, with the figures named (RATE=...)."""
        m = self.factory.create_value_map()
        m.set_string(P.COMMAND, name)
        m.set_string(P.ORDER_ID, order_id)
        m.set_string(P.ACCOUNT_ID, ACCOUNT)
        for key, value in numbers.items():
            m.set_double(getattr(P, key), value)
        return self.factory.create_order_request(m)

    def step_changes(self, steps=0):
        """The changes (as changes_after) of moving the price of every instrument whose
        market trades `steps` points; 0 requotes each at its price, so that the live
        rows of the offers, the accounts and the trades are sent as they stand."""
        count = self.trader.keep_tables()
        standin.step_prices(self.sid, steps)
        return self.changes_after(count)

    def table_rows(self):
        """The offers (by offer id) and the account as live table rows, as a price
        step of no points sends them."""
        changes = self.step_changes(0)
        offers = {row.offer_id: row for _, table, row in changes if table == T.OFFERS}
        return offers, next(row for _, table, row in changes if table == T.ACCOUNTS)

    def changes_after(self, count):
        """The (type, table, row) of every update of the TABLES_UPDATES responses from
        the count-th on, once at least one more came; summary updates have no row."""
        self.trader.wait(lambda e: e[0] == "tables" and len(self.trader.updates()) > count)
        result = []
        for response in self.trader.updates()[count:]:
            reader = self.readers.create_reader(response)
            for i in range(len(reader)):
                item = reader.get(i)
                result.append((reader.get_update_type(i), reader.get_update_table(i),
                               None if item is None else item.row))
        return result


@pytest.fixture
def desk():
    holder = Desk()
    yield holder
    holder.close()

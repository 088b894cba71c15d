"""A queue monitor: takes the table manager's queue of every table's events and,
for a few seconds, prints each batch of changes the server sends (live prices
move the offers; a small order touches the orders, trades and accounts), then
how many changes each table had.

Run it with a server clock that runs from a weekday (see README.md): the market
is closed at weekends and nothing moves then."""
import collections
import time

import roviveve as r

from demo_login import ACCOUNT, logged_in

PS, T = r.K4VUpdatesProcessStatus, r.K4VTableType
SECONDS = 4.0


def describe(row):
    if row.table_type == T.OFFERS:
        return "%s %s/%s" % (row.instrument, row.bid, row.ask)
    if row.table_type == T.ACCOUNTS:
        return "%s equity %.2f" % (row.account_id, row.equity)
    return row.table_type.name.lower()


def small_order(session):
    """A market order to buy 1000 EUR/USD; its answer is not waited for."""
    factory = session.request_factory
    values = factory.create_value_map()
    values.set_string(r.K4VRequestParamsEnum.COMMAND, r.Constants.Commands.CREATE_ORDER)
    values.set_string(r.K4VRequestParamsEnum.ORDER_TYPE, r.Constants.Orders.TRUE_MARKET_OPEN)
    values.set_string(r.K4VRequestParamsEnum.ACCOUNT_ID, ACCOUNT)
    values.set_string(r.K4VRequestParamsEnum.OFFER_ID, "1")
    values.set_string(r.K4VRequestParamsEnum.BUY_SELL, r.Constants.BUY)
    values.set_int(r.K4VRequestParamsEnum.AMOUNT, 1000)
    request = factory.create_order_request(values)
    if request is not None:
        session.send_request(request)


with logged_in() as session:
    # Read the property once and keep the queue: each read makes a new queue,
    # which collects only from then on.
    queue = session.table_manager.tables_update_event_queue
    counts = collections.Counter()
    batch = []
    small_order(session)
    deadline = time.monotonic() + SECONDS
    while time.monotonic() < deadline:
        try:
            item = queue.timed_wait_get(200)  # milliseconds
        except TimeoutError:
            continue  # nothing happened in the meantime
        if item.process_status == PS.BEGIN_TABLES_UPDATE:
            batch = []
        elif item.process_status == PS.END_TABLES_UPDATE:
            print("batch of %d: %s" % (len(batch), "; ".join(batch[:4]) + (" ..." if len(batch) > 4 else "")),
                  flush=True)
        elif item.row is not None:
            row = item.row
            counts[row.table_type.name] += 1
            batch.append("%s %s %s" % (item.event_type.name, row.table_type.name, describe(row)))
    print("changes per table:", ", ".join("%s %d" % pair for pair in sorted(counts.items())))

"""The event queues of the live tables: the update-event and all-event queues of a
table and the table manager's queue of every table, fed by real orders and price
moves; their gets and waits, their put-in-queue listeners and their hand-back."""
import gc
import threading

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import live  # noqa: F401  (fixture)
from trading import C, T, U

pytestmark = pytest.mark.usefixtures("ledger_guard")

PS = r.K4VUpdatesProcessStatus


def drain(queue):
    items = []
    while not queue.is_empty():
        items.append(queue.try_get())
    return items


def move_audusd(live, points=3):
    """Moves AUD/USD, through which no other offer is valued: one offers row changes."""
    offer = next(row for row in live.table(T.OFFERS) if row.instrument == "AUD/USD")
    standin.set_price(live.sid, "AUD/USD", round(offer.bid + points * 0.0001, 5),
                      round(offer.ask + points * 0.0001, 5))
    standin.wait_idle(live.sid)
    return round(offer.bid + points * 0.0001, 5)


# --- what the queues get --------------------------------------------------------------------------------

def test_an_update_queue_gets_the_rows_of_its_update_type(live):
    orders = live.table(T.ORDERS)
    inserted = orders.get_update_event_queue(U.INSERT)
    deleted = orders.get_update_event_queue(U.DELETE, False)
    assert (inserted.belong_table_type, inserted.events_type) == (T.ORDERS, U.INSERT)
    assert inserted.is_empty()
    count = live.trader.keep_tables()
    kind, _, _ = live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=10000))
    assert kind == "completed"
    changes = live.changes_after(count)
    standin.wait_idle(live.sid)
    placed = [row.order_id for u, t, row in changes if t == T.ORDERS and u == U.INSERT]
    gone = [row.order_id for u, t, row in changes if t == T.ORDERS and u == U.DELETE]
    got = drain(inserted)
    assert [row.order_id for row in got] == placed and all(type(row) is r.K4VOrderTableRow for row in got)
    assert [row.order_id for row in drain(deleted)] == gone
    with pytest.raises(ValueError, match="Event queue is empty"):
        inserted.try_get()


def test_the_server_only_flag_reaches_the_library(live):
    standin.log_clear()
    live.table(T.ORDERS).get_update_event_queue(U.UPDATE, True)
    assert standin.calls("IK4VTable::getUpdateEventQueue") == ["IK4VTable::getUpdateEventQueue(1, 1)"]


def test_all_event_queues_get_each_batch_between_its_begin_and_end(live):
    offers_queue = live.table(T.OFFERS).all_event_queue
    orders_queue = live.table(T.ORDERS).all_event_queue
    every = live.manager.tables_update_event_queue
    assert (offers_queue.belong_table_type, offers_queue.events_type) == (T.OFFERS, U.UPDATE_UNKNOWN)
    assert every.belong_table_type == T.TABLE_UNKNOWN
    count = live.trader.keep_tables()
    bid = move_audusd(live)
    changes = live.changes_after(count)

    items = drain(offers_queue)
    assert [(i.event_type, i.process_status) for i in items] == [
        (U.UPDATE_UNKNOWN, PS.BEGIN_TABLES_UPDATE), (U.UPDATE, PS.UNKNOWN_PROCESS_STATUS),
        (U.UPDATE_UNKNOWN, PS.END_TABLES_UPDATE)]
    assert items[0].row is None and items[1].row.bid == bid
    assert items[1].row is not items[1].row  # each read asks again
    assert orders_queue.is_empty()  # the batch did not touch the orders

    items = drain(every)
    assert items[0].process_status == PS.BEGIN_TABLES_UPDATE and items[-1].process_status == PS.END_TABLES_UPDATE
    assert [(i.event_type, i.row.table_type) for i in items[1:-1]] == [(u, t) for u, t, _ in changes]


# --- the gets ------------------------------------------------------------------------------------------------

def test_wait_get_lets_other_python_threads_run(live):
    queue = live.table(T.OFFERS).get_update_event_queue(U.UPDATE)
    mover = threading.Thread(target=move_audusd, args=(live,))
    mover.start()  # needs the interpreter lock, which wait_get gives up
    row = queue.wait_get()
    mover.join()
    assert type(row) is r.K4VOfferTableRow


def test_timed_wait_get(live):
    queue = live.manager.tables_update_event_queue
    with pytest.raises(TimeoutError, match="time is out"):
        queue.timed_wait_get(0)
    with pytest.raises(OverflowError):
        queue.timed_wait_get(-1)
    with pytest.raises(OverflowError):
        queue.timed_wait_get(2 ** 32)
    move_audusd(live)
    assert queue.timed_wait_get(standin.TIMEOUT_MS).process_status == PS.BEGIN_TABLES_UPDATE


class Countdown:
    """True `times` times, then False; counts its calls."""

    def __init__(self, times, error=None):
        self.calls = 0
        self.times = times
        self.error = error

    def __call__(self):
        self.calls += 1
        if self.error is not None:
            raise self.error
        return self.calls <= self.times


@pytest.mark.parametrize("kind", ["update", "all"])
def test_breakable_wait_get(live, kind):
    def queue():
        if kind == "update":
            return live.table(T.OFFERS).get_update_event_queue(U.UPDATE)
        return live.table(T.OFFERS).all_event_queue

    empty = queue()
    stop = Countdown(0)
    assert empty.breakable_wait_get(stop) is None and stop.calls == 1
    five = Countdown(5)
    assert empty.breakable_wait_get(five) is None and five.calls == 6

    filled = queue()
    move_audusd(live)
    never = Countdown(0)
    assert filled.breakable_wait_get(never) is not None
    assert never.calls == 0  # a poll that took an element ends the wait at once

    still_empty = queue()
    with pytest.raises(KeyError):
        still_empty.breakable_wait_get(Countdown(0, error=KeyError("stop")))
    with pytest.raises(TypeError):
        still_empty.breakable_wait_get(5)


def test_delete_all_events(live):
    queue = live.manager.tables_update_event_queue
    move_audusd(live)
    assert not queue.is_empty()
    queue.delete_all_events()
    assert queue.is_empty()


# --- put-in-queue listeners ------------------------------------------------------------------------------------

class ItemListener(standin.Recording, r.AK4VAllEventQueueListener):
    def on_put_in_queue(self, item):
        self.recorder.record(item.event_type, item.process_status)


class RowListener(standin.Recording, r.AK4VUpdateEventQueueListener):
    def on_put_in_queue(self, row):
        self.recorder.record(row)


def test_put_in_queue_listeners_are_told_on_the_session_thread_until_unsubscribed(live):
    rows_queue = live.table(T.OFFERS).get_update_event_queue(U.UPDATE)
    items_queue = live.table(T.OFFERS).all_event_queue
    rows, items = RowListener(), ItemListener()
    rows_queue.subscribe_on_put_in_queue(rows)
    items_queue.subscribe_on_put_in_queue(items)
    bid = move_audusd(live)
    assert [row.bid for (row,) in rows.events] == [bid]
    assert items.events == [(U.UPDATE_UNKNOWN, PS.BEGIN_TABLES_UPDATE), (U.UPDATE, PS.UNKNOWN_PROCESS_STATUS),
                            (U.UPDATE_UNKNOWN, PS.END_TABLES_UPDATE)]
    assert rows.recorder.threads == items.recorder.threads == {standin.dispatcher_thread(live.sid)}

    rows_queue.unsubscribe_on_put_in_queue(rows)
    items_queue.unsubscribe_on_put_in_queue(items)
    move_audusd(live)
    assert len(rows.events) == 1 and len(items.events) == 3
    assert len(drain(rows_queue)) == 2  # the queue itself is still filled
    with pytest.raises(TypeError):
        rows_queue.subscribe_on_put_in_queue(items)


# --- hand-back -----------------------------------------------------------------------------------------------------

@pytest.mark.parametrize("kind", ["update", "all", "manager"])
def test_a_queue_goes_back_to_its_owner_after_the_owner_object_is_gone(live, kind):
    standin.log_clear()
    if kind == "manager":
        owner = live.session.table_manager
        queue = owner.tables_update_event_queue
        released = "IK4VTableManager::releaseTablesUpdateEventQueue"
    else:
        owner = live.table(T.TRADES)
        queue = owner.get_update_event_queue(U.DELETE) if kind == "update" else owner.all_event_queue
        released = "IK4VTable::release%sEventQueue" % ("Update" if kind == "update" else "All")
    del owner
    gc.collect()
    move_audusd(live)  # the owner still feeds it
    assert standin.calls(released) == []
    del queue
    gc.collect()
    assert standin.calls(released) == [released + "(queue)"]

"""The live tables: the session's table manager and its listener, the seven tables
read and watched, the row events of an order and a price move, for_each_row,
is_cell_changed, lock_updates, the events filter, and what unsubscribing does."""
import contextlib
import gc
import re
import sys
import threading
import weakref

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import YES, LiveDesk, ManagerListener, live, wait_loaded  # noqa: F401  (fixture)
from trading import ACCOUNT, C, T, U

pytestmark = pytest.mark.usefixtures("ledger_guard")

MS = r.K4VTableManagerStatus
TS = r.K4VTableStatus
PS = r.K4VUpdatesProcessStatus
NO = r.K4VTableManagerMode.NO

ROW_CLASSES = {
    T.OFFERS: r.K4VOfferTableRow, T.ACCOUNTS: r.K4VAccountTableRow, T.ORDERS: r.K4VOrderTableRow,
    T.TRADES: r.K4VTradeTableRow, T.CLOSED_TRADES: r.K4VClosedTradeTableRow, T.MESSAGES: r.K4VMessageTableRow,
    T.SUMMARY: r.K4VSummaryTableRow,
}
KEYS = {T.OFFERS: "offer_id", T.ACCOUNTS: "account_id", T.ORDERS: "order_id", T.TRADES: "trade_id",
        T.CLOSED_TRADES: "trade_id", T.MESSAGES: "msg_id", T.SUMMARY: "offer_id"}


class TableRecorder(standin.Recording, r.AK4VTableListener):
    """Records ("added" | "changed" | "deleted", table, row id, row) and ("status", table, status)."""

    def __init__(self, table=None, recorder=None):
        super().__init__()
        self.table = table
        if recorder is not None:
            self.recorder = recorder

    def on_added(self, row_id, row):
        self.recorder.record("added", self.table, row_id, row)

    def on_changed(self, row_id, row):
        self.recorder.record("changed", self.table, row_id, row)

    def on_deleted(self, row_id, row):
        self.recorder.record("deleted", self.table, row_id, row)

    def on_status_changed(self, status):
        self.recorder.record("status", self.table, status)


class ProcessRecorder(r.AK4VUpdatesProcessStatusListener):
    def __init__(self, recorder):
        super().__init__()
        self.recorder = recorder

    def on_updates_process_status_changed(self, status):
        self.recorder.record("process", status)


class RowWalker(r.AK4VEachRowListener):
    def __init__(self, fail_at=()):
        super().__init__()
        self.rows = []
        self.fail_at = fail_at

    def on_each_row(self, row_id, row):
        self.rows.append((row_id, row, threading.get_ident(), sys.exc_info()[0]))
        if row_id in self.fail_at:
            raise ValueError("row %s" % row_id)


# --- the table manager ------------------------------------------------------------------

@pytest.mark.parametrize("before_login", [True, False], ids=["before-login", "after-login"])
def test_the_manager_loads_and_tells_its_statuses_on_the_worker(before_login):
    session, sid = standin.new_session()
    listener = ManagerListener()
    if before_login:
        session.use_table_manager(YES, listener)
        assert session.table_manager.status == MS.TABLES_LOADING
    assert session.login(*standin.demo_login())
    standin.wait_idle(sid)
    if not before_login:
        assert session.table_manager is None
        session.use_table_manager(YES, listener)
    assert wait_loaded(listener) == [MS.TABLES_LOADING, MS.TABLES_LOADED]
    # On the deferred-call worker: neither the caller's thread nor the session's.
    (thread,) = listener.recorder.threads
    assert thread not in (threading.get_ident(), standin.dispatcher_thread(sid))
    # Each manager handed to the listener stays valid after the callback.
    for status, manager, seen in listener.events:
        assert manager.status == MS.TABLES_LOADED
    assert [seen for _, _, seen in listener.events][-1] == MS.TABLES_LOADED
    assert session.table_manager.status == MS.TABLES_LOADED
    assert session.__previos_table_listener is listener
    session.logout()
    standin.wait_idle(sid)


def test_a_failed_table_load():
    session, sid = standin.new_session()
    listener = ManagerListener()
    session.use_table_manager(YES, listener)
    trades = session.table_manager.get_table(T.TRADES)
    assert trades.status == TS.INITIAL
    statuses = TableRecorder(T.TRADES)
    trades.subscribe_status(statuses)
    standin.wait_table_subscribers(sid, T.TRADES, standin.STATUS_SUBSCRIBERS, 1)
    standin.fail_table_load(sid, T.TRADES)
    assert session.login(*standin.demo_login())
    assert wait_loaded(listener) == [MS.TABLES_LOADING, MS.TABLES_LOAD_FAILED]
    statuses.recorder.wait_for_count(2)
    assert statuses.events == [("status", T.TRADES, TS.REFRESHING), ("status", T.TRADES, TS.FAILED)]
    assert statuses.recorder.threads == {standin.dispatcher_thread(sid)}
    assert (trades.status, len(trades)) == (TS.FAILED, 0)
    assert session.table_manager.get_table(T.ORDERS).status == TS.REFRESHED
    trades.unsubscribe_status(statuses)
    standin.wait_table_subscribers(sid, T.TRADES, standin.STATUS_SUBSCRIBERS, 0)
    session.logout()
    standin.wait_idle(sid)


def test_the_managers_a_session_gives(live):
    assert isinstance(live.manager, r.K4VTableManager)
    assert isinstance(live.session.get_table_manager_by_account(ACCOUNT), r.K4VTableManager)
    assert live.session.get_table_manager_by_account("99999999") is None
    live.session.use_table_manager(NO, ManagerListener())
    assert live.session.table_manager is None
    assert live.session.get_table_manager_by_account(ACCOUNT) is None
    # The manager given before lives on while Python keeps it.
    assert live.manager.status == MS.TABLES_LOADED


def test_use_table_manager_keeps_only_the_last_listener():
    session, sid = standin.new_session()
    first, second = ManagerListener(), ManagerListener()
    gone = weakref.ref(first)
    session.use_table_manager(YES, first)
    session.use_table_manager(YES, second)
    assert session.__previos_table_listener is second
    del first
    gc.collect()
    assert gone() is None


def test_use_table_manager_refuses_none_before_any_effect():
    session, sid = standin.new_session()
    kept = ManagerListener()
    session.use_table_manager(YES, kept)
    standin.log_clear()
    with pytest.raises(TypeError):
        session.use_table_manager(YES, None)
    assert standin.calls("IK4VSession::useTableManager") == []
    assert session.__previos_table_listener is kept


def test_use_table_manager_raises_when_the_listener_cannot_be_kept():
    session, sid = standin.new_session()

    def refuse(self, name, value):
        raise AttributeError("read-only session")
    r.K4VSession.__setattr__ = refuse
    try:
        with pytest.raises(AttributeError, match="read-only session"):
            session.use_table_manager(YES, ManagerListener())
    finally:
        del r.K4VSession.__setattr__
    assert not hasattr(session, "__previos_table_listener")


# --- the tables --------------------------------------------------------------------------

@pytest.mark.parametrize("kind", list(ROW_CLASSES), ids=[str(kind) for kind in ROW_CLASSES])
def test_each_table_holds_the_books_rows_as_typed_rows(live, kind):
    table = live.table(kind)
    assert isinstance(table, r.K4VGenericTableResponseReader) and isinstance(table, r.K4VTable)
    assert (table.type, table.status) == (kind, TS.REFRESHED)
    rows = list(table)
    assert len(rows) == len(table) == table.size > 0
    assert all(type(row) is ROW_CLASSES[kind] for row in rows)
    if kind != T.SUMMARY:  # the summary is not a table refresh
        refreshed = live.rows(kind)
        assert [getattr(row, KEYS[kind]) for row in rows] == [getattr(row, KEYS[kind]) for row in refreshed]
    # Two tables of one kind: two objects over the same rows.
    again = live.table(kind)
    assert again is not table and len(again) == len(table)


def test_a_kind_outside_the_seven_gives_no_table(live):
    assert live.manager.get_table(T.TABLE_UNKNOWN) is None


def test_an_order_reaches_the_tables_as_row_events_bracketed_by_the_updates_process(live):
    recorder = standin.Recorder()
    process = ProcessRecorder(recorder)
    live.manager.subscribe_updates_process_status(process)
    listeners = {kind: TableRecorder(kind, recorder) for kind in ROW_CLASSES}
    tables = {kind: live.table(kind) for kind in ROW_CLASSES}
    with contextlib.ExitStack() as stack:
        for kind, listener in listeners.items():
            stack.enter_context(live.watching(tables[kind], listener))
        count = live.trader.keep_tables()
        kind, _, _ = live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=20000))
        assert kind == "completed"
        opened = live.changes_after(count)
        standin.wait_idle(live.sid)
        trade_id = next(row.trade_id for u, t, row in opened if t == T.TRADES and u == U.INSERT)
        assert trade_id in [row.trade_id for row in tables[T.TRADES]]

        count = live.trader.keep_tables()
        kind, _, _ = live.send(live.order(C.Orders.TRUE_MARKET_CLOSE, side=C.SELL, amount=20000, trade=trade_id))
        assert kind == "completed"
        closed = live.changes_after(count)
        standin.wait_idle(live.sid)
    live.manager.unsubscribe_updates_process_status(process)

    names = {U.INSERT: "added", U.UPDATE: "changed", U.DELETE: "deleted"}
    expected = []
    for changes in (opened, closed):
        expected += [("process", PS.BEGIN_TABLES_UPDATE)]
        expected += [(names[u], t) for u, t, _ in changes]
        expected += [("process", PS.END_TABLES_UPDATE)]
    assert [event[:2] for event in recorder.events] == expected
    assert recorder.threads == {standin.dispatcher_thread(live.sid)}
    # The row id is the row's key, and the row is the table's own row class.
    for event in recorder.events:
        if event[0] != "process":
            _, kind, row_id, row = event
            assert type(row) is ROW_CLASSES[kind] and getattr(row, KEYS[kind]) == row_id
    assert ("added", T.CLOSED_TRADES) in expected and ("deleted", T.TRADES) in expected
    assert trade_id not in [row.trade_id for row in tables[T.TRADES]]
    assert trade_id in [row.trade_id for row in tables[T.CLOSED_TRADES]]


def test_a_price_move_changes_the_offer_and_its_changed_cells(live):
    offers = live.table(T.OFFERS)
    index = next(i for i, row in enumerate(offers) if row.instrument == "EUR/USD")
    before = offers[index]
    listener = TableRecorder(T.OFFERS)
    with live.watching(offers, listener, types=(U.UPDATE,)):
        standin.set_price(live.sid, "EUR/USD", round(before.bid + 0.0007, 5), round(before.ask + 0.0007, 5))
        listener.recorder.wait_for_count(1)
        standin.wait_idle(live.sid)
    (event,) = [e for e in listener.events if e[2] == before.offer_id]
    moved = event[3]
    assert (event[0], moved.bid, moved.ask) == ("changed", round(before.bid + 0.0007, 5),
                                               round(before.ask + 0.0007, 5))
    # The table moved on; the rows handed out did not.
    assert (offers[index].bid, before.bid) == (moved.bid, round(moved.bid - 0.0007, 5))
    columns = [column.id for column in offers.columns]
    assert offers.is_cell_changed(index, columns.index("bid"))
    assert offers.is_cell_changed(index, columns.index("ask"))
    assert not offers.is_cell_changed(index, columns.index("instrument"))
    assert not offers.is_cell_changed(len(offers), 0)


def test_for_each_row_calls_back_once_per_row_on_the_calling_thread(live):
    table = live.table(T.OFFERS)
    walker = RowWalker()
    assert table.for_each_row(walker) is None
    assert [row_id for row_id, _, _, _ in walker.rows] == [row.offer_id for row in table]
    assert {thread for _, _, thread, _ in walker.rows} == {threading.get_ident()}
    assert all(type(row) is r.K4VOfferTableRow for _, row, _, _ in walker.rows)


def test_for_each_row_goes_on_after_an_error_and_raises_the_first_at_the_end(live, capfd):
    table = live.table(T.OFFERS)
    ids = [row.offer_id for row in table]
    walker = RowWalker(fail_at=(ids[2], ids[5]))
    with pytest.raises(ValueError, match="row %s" % ids[2]):
        table.for_each_row(walker)
    # Every row was walked, and no call ran with an error pending.
    assert [row_id for row_id, _, _, _ in walker.rows] == ids
    assert {pending for _, _, _, pending in walker.rows} == {None}
    err = capfd.readouterr().err
    for row_id in (ids[2], ids[5]):
        assert re.search(r"ValueError: row %s\s* in function 'onEachRow'" % row_id, err), err
    # Nothing is left pending: the next call runs normally.
    assert len(table) == len(ids)


def test_lock_updates_holds_the_events_back_and_loses_none(live):
    offers = live.table(T.OFFERS)
    listener = TableRecorder(T.OFFERS)
    start = next(row for row in offers if row.instrument == "EUR/USD")
    with live.watching(offers, listener, types=(U.UPDATE,)):
        live.manager.lock_updates()
        bids = [round(start.bid + step * 0.0001, 5) for step in (1, 2, 3)]
        for bid in bids:
            standin.set_price(live.sid, "EUR/USD", bid, round(bid + 0.0002, 5))
        standin.wait_idle(live.sid)
        assert listener.events == []
        assert next(row for row in offers if row.instrument == "EUR/USD").bid == start.bid
        live.manager.unlock_updates()
        standin.wait_idle(live.sid)
        seen = [e[3].bid for e in listener.events if e[2] == start.offer_id]
    assert seen == bids
    assert next(row for row in offers if row.instrument == "EUR/USD").bid == bids[-1]


def test_the_events_filter_reads_back_what_was_set(live):
    table = live.table(T.TRADES)
    assert table.table_events_filter == r.K4VTableEventsFilter.ALL_EVENTS
    table.table_events_filter = r.K4VTableEventsFilter.SERVER_ONLY
    assert table.table_events_filter == r.K4VTableEventsFilter.SERVER_ONLY
    assert live.table(T.TRADES).table_events_filter == r.K4VTableEventsFilter.SERVER_ONLY
    assert standin.calls("IK4VTable::setTableEventsFilter") == ["IK4VTable::setTableEventsFilter(1)"]


# --- subscriptions and references ------------------------------------------------------------

def test_one_unsubscription_mutes_the_listener_on_every_table(live):
    offers, accounts = live.table(T.OFFERS), live.table(T.ACCOUNTS)
    listener = TableRecorder()
    base = sys.getrefcount(listener)
    offers.subscribe_update(U.UPDATE, listener)
    accounts.subscribe_update(U.UPDATE, listener)
    standin.wait_table_subscribers(live.sid, T.ACCOUNTS, U.UPDATE, 1)
    assert sys.getrefcount(listener) == base + 2
    standin.step_prices(live.sid, 1)
    standin.wait_idle(live.sid)
    assert {e[3].__class__ for e in listener.events} == {r.K4VOfferTableRow, r.K4VAccountTableRow}

    offers.unsubscribe_update(U.UPDATE, listener)
    standin.wait_table_subscribers(live.sid, T.OFFERS, U.UPDATE, 0)
    del listener.events[:]
    standin.step_prices(live.sid, 1)
    standin.wait_idle(live.sid)
    # The accounts table still calls the helper; the closed gate stops it.
    assert standin.table_subscribers(live.sid, T.ACCOUNTS, U.UPDATE) == 1
    assert listener.events == []
    assert sys.getrefcount(listener) == base + 1

    accounts.unsubscribe_update(U.UPDATE, listener)
    standin.wait_table_subscribers(live.sid, T.ACCOUNTS, U.UPDATE, 0)
    assert sys.getrefcount(listener) == base


def test_table_status_listeners_and_the_unsubscription_that_matched_nothing(live):
    table = live.table(T.MESSAGES)
    listener = TableRecorder(T.MESSAGES)
    base = sys.getrefcount(listener)
    table.unsubscribe_status(listener)  # nothing subscribed: the caller's reference stays
    table.subscribe_status(listener)
    standin.wait_table_subscribers(live.sid, T.MESSAGES, standin.STATUS_SUBSCRIBERS, 1)
    assert sys.getrefcount(listener) == base + 1
    table.unsubscribe_status(listener)
    standin.wait_table_subscribers(live.sid, T.MESSAGES, standin.STATUS_SUBSCRIBERS, 0)
    assert sys.getrefcount(listener) == base
    with pytest.raises(TypeError):
        table.subscribe_status(None)
    with pytest.raises(TypeError):
        table.for_each_row(None)


def test_a_subscription_outlives_the_dropped_table_and_listener(live):
    listener = TableRecorder(T.ORDERS)
    gone = weakref.ref(listener)
    table = live.table(T.ORDERS)
    table.subscribe_update(U.INSERT, listener)
    del table, listener
    gc.collect()
    # The queued subscription still reaches the library; the reference the
    # subscription took keeps the listener alive.
    standin.wait_table_subscribers(live.sid, T.ORDERS, U.INSERT, 1)
    assert gone() is not None
    table = live.table(T.ORDERS)
    table.unsubscribe_update(U.INSERT, gone())
    standin.wait_table_subscribers(live.sid, T.ORDERS, U.INSERT, 0)
    gc.collect()
    assert gone() is None


class OnlyAdded(r.AK4VTableListener):
    def __init__(self):
        super().__init__()
        self.added = []

    def on_added(self, row_id, row):
        self.added.append(row_id)


def test_a_missing_override_is_printed_and_later_events_still_come(live, capfd):
    listener = OnlyAdded()
    with live.watching(live.table(T.ORDERS), listener, types=(U.INSERT, U.UPDATE)):
        offer = next(row for row in live.table(T.OFFERS) if row.offer_id == "1")
        live.send(live.order(C.Orders.LIMIT_ENTRY, rate=round(offer.ask - 0.0050, 5)))
        standin.wait_idle(live.sid)
        order = next(row for row in live.table(T.ORDERS) if row.order_id in listener.added)
        m = live.factory.create_value_map()
        m.set_string(r.K4VRequestParamsEnum.COMMAND, C.Commands.EDIT_ORDER)
        m.set_string(r.K4VRequestParamsEnum.ORDER_ID, order.order_id)
        m.set_string(r.K4VRequestParamsEnum.ACCOUNT_ID, ACCOUNT)
        m.set_int(r.K4VRequestParamsEnum.AMOUNT, 20000)
        m.set_double(r.K4VRequestParamsEnum.RATE, round(offer.ask - 0.0060, 5))
        assert live.send(live.factory.create_order_request(m))[0] == "completed"
        live.send(live.order(C.Orders.LIMIT_ENTRY, rate=round(offer.ask - 0.0070, 5)))
        standin.wait_idle(live.sid)
    assert len(listener.added) == 2
    err = capfd.readouterr().err
    pattern = r"Exception: Pure virtual method called: 'AK4VTableListener::on_changed'\s* in function 'onChanged'"
    assert re.search(pattern, err), err


def _step_offers(live, listener):
    """A price move told to the listener as an offer change."""
    with live.watching(live.table(T.OFFERS), listener, types=(U.UPDATE,)):
        standin.step_prices(live.sid, 1)
        standin.wait_idle(live.sid)


def _order_in_and_out(live, listener):
    """A market order: its order row is added, then deleted."""
    with live.watching(live.table(T.ORDERS), listener, types=(U.INSERT, U.DELETE)):
        live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=10000))
        standin.wait_idle(live.sid)


def _process_statuses(live, listener):
    live.manager.subscribe_updates_process_status(listener)
    standin.step_prices(live.sid, 1)
    standin.wait_idle(live.sid)
    live.manager.unsubscribe_updates_process_status(listener)


def _manager_statuses(live, listener):
    session, sid = standin.new_session()
    session.use_table_manager(YES, listener)
    assert session.login(*standin.demo_login())
    standin.wait_idle(sid)
    # The statuses travel through the worker, behind this subscription.
    table = session.table_manager.get_table(T.MESSAGES)
    statuses = TableRecorder()
    table.subscribe_status(statuses)
    standin.wait_table_subscribers(sid, T.MESSAGES, standin.STATUS_SUBSCRIBERS, 1)
    table.unsubscribe_status(statuses)
    standin.wait_table_subscribers(sid, T.MESSAGES, standin.STATUS_SUBSCRIBERS, 0)
    session.logout()
    standin.wait_idle(sid)


def _walk(live, listener):
    live.table(T.MESSAGES).for_each_row(listener)


MISSING = [
    # listener base, what makes it called, the missing-override name, function, diagnostics at least
    (r.AK4VTableListener, _step_offers, "AK4VTableListener::on_changed", "onChanged", 1),
    (r.AK4VTableListener, _order_in_and_out, "AK4VTableListener::on_added", "onAdded", 1),
    (r.AK4VTableListener, _order_in_and_out, "AK4VTableListener::on_deleted", "onDeleted", 1),
    (r.AK4VUpdatesProcessStatusListener, _process_statuses,
     "AK4VUpdatesProcessStatusListener::on_updates_process_status_changed", "onUpdatesProcessStatusChanged", 2),
    (r.AK4VTableManagerListener, _manager_statuses, "AK4VTableManagerListener::on_status_changed",
     "onStatusChanged", 2),
    (r.AK4VEachRowListener, _walk, "AK4VEachRowListenerImpl::on_each_row", "onEachRow", 2),
]


@pytest.mark.parametrize("base, fire, missing, function, count", MISSING, ids=[case[2] for case in MISSING])
def test_a_missing_override_is_printed_where_the_library_calls(live, capfd, base, fire, missing, function, count):
    listener = type("Bare", (base,), {})()
    capfd.readouterr()
    fire(live, listener)  # returns normally: nothing reaches the caller
    err = capfd.readouterr().err
    pattern = re.compile(r"Exception: Pure virtual method called: '%s'\s* in function '%s' in file '\S+' line \d+"
                         % (re.escape(missing), function))
    assert len(pattern.findall(err)) >= count, err


@pytest.mark.parametrize("base, fire, missing, function, count", MISSING, ids=[case[2] for case in MISSING])
def test_a_missing_override_and_a_raised_error_are_told_from_two_lines(live, capfd, base, fire, missing, function,
                                                                       count):
    def fail(self, *args):
        raise LookupError("told")

    sites = []
    for members in ({}, {missing.split("::")[1]: fail}):
        listener = type("Probe", (base,), members)()
        capfd.readouterr()
        with contextlib.suppress(LookupError):  # for_each_row raises its walk's first error
            fire(live, listener)
        err = capfd.readouterr().err
        found = set(re.findall(r"in function '%s' in file '(\S+)' line (\d+)" % function, err))
        assert len(found) == 1, err
        assert ("LookupError: told" in err) == bool(members), err
        sites.append(found.pop())
    (missing_file, missing_line), (raised_file, raised_line) = sites
    assert missing_file == raised_file and missing_line != raised_line


def test_iterating_the_trades_while_another_thread_closes_part_by_part_never_yields_none(live):
    """A partial close takes the trade's row away and appends the rest's in one batch
    on the session's thread: lists of the table made on the main thread meanwhile
    hold rows only. No Python response listener is subscribed while the closes run,
    so nothing but the lists holds the interpreter lock."""
    closes, part, amount = 200, 1000, 1000000
    trades = live.table(T.TRADES)
    kind, _, response = live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=amount))
    assert kind == "completed"
    standin.wait_idle(live.sid)
    ids = {row.trade_id for row in trades}
    trade_id = next(row.trade_id for row in trades if row.offer_id == "1" and row.amount == amount)
    live.session.unsubscribe_response(live.trader)
    outcome = {"last": trade_id, "error": None}

    def close_part_by_part():
        try:
            remaining = amount
            for _ in range(closes):
                live.session.send_request(live.order(C.Orders.TRUE_MARKET_CLOSE, side=C.SELL, amount=part,
                                                     trade=outcome["last"]))
                standin.wait_idle(live.sid)
                remaining -= part
                known = set(ids)
                rest = [row for row in trades if row.trade_id not in known]
                assert [row.amount for row in rest] == [remaining], (outcome["last"], rest)
                outcome["last"] = rest[0].trade_id
                ids.add(outcome["last"])
        except BaseException as error:  # told to the main thread
            outcome["error"] = error

    closer = threading.Thread(target=close_part_by_part)
    lists = 0
    try:
        closer.start()
        while closer.is_alive():
            rows = list(trades)
            assert None not in rows, [None if row is None else row.trade_id for row in rows]
            lists += 1
        closer.join()
    finally:
        closer.join(standin.TIMEOUT_S)
        live.session.subscribe_response(live.trader)
    assert outcome["error"] is None, outcome["error"]
    assert lists > 0
    final = [row for row in trades if row.trade_id == outcome["last"]]
    assert [row.amount for row in final] == [amount - closes * part]

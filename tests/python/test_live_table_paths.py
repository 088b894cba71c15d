"""What the fast paths of the live tables keep: every way a table hands out a row
gives the same typed row as a reader of the same table, an attribute of a row is
an ordinary attribute first and a cell otherwise with the same misses as before,
the iterators' classes are the module's own, an ended iteration stays ended
(the table's when the table grows, the search's), a step taken inside a step
takes the next element, and the update queue's try_get answers as before."""
import gc
import weakref

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import live  # noqa: F401  (fixture)
from trading import C, T, U

pytestmark = pytest.mark.usefixtures("ledger_guard")

TABLE_ROWS = {
    T.OFFERS: r.K4VOfferTableRow, T.ACCOUNTS: r.K4VAccountTableRow, T.ORDERS: r.K4VOrderTableRow,
    T.TRADES: r.K4VTradeTableRow, T.CLOSED_TRADES: r.K4VClosedTradeTableRow, T.MESSAGES: r.K4VMessageTableRow,
    T.SUMMARY: r.K4VSummaryTableRow,
}
KINDS = list(TABLE_ROWS)
IDS = [str(kind) for kind in KINDS]


def cells(row):
    """Every cell of the row, read as an attribute by its library id."""
    return {column.id: getattr(row, column.id) for column in row.columns}


class Walker(r.AK4VEachRowListener):
    def __init__(self):
        super().__init__()
        self.rows = []

    def on_each_row(self, row_id, row):
        self.rows.append(row)


@pytest.mark.parametrize("kind", KINDS, ids=IDS)
def test_every_way_to_a_row_gives_the_tables_typed_row(live, kind):
    table = live.table(kind)
    count = len(table)
    assert count > 0 and count == table.size
    walker = Walker()
    table.for_each_row(walker)
    handed_out = {
        "index": [table[i] for i in range(count)],
        "get_row": [table.get_row(i) for i in range(count)],
        "iteration": list(table),
        "next": [next(iter(table))],
        "walk": walker.rows,
    }
    for way, rows in handed_out.items():
        assert {type(row) for row in rows} == {TABLE_ROWS[kind]}, way
    assert table[count] is None and table.get_row(count) is None
    with pytest.raises(OverflowError):
        table[-1]
    first = table[0]
    key = first.columns[first.columns.size - 1].id if kind == T.SUMMARY else None
    search = table.get_rows_by_column_value(key or first.columns[0].id, getattr(first, key or first.columns[0].id))
    assert type(next(iter(search))) is TABLE_ROWS[kind]


@pytest.mark.parametrize("kind", [kind for kind in KINDS if kind != T.SUMMARY], ids=IDS[:-1])
def test_rows_of_a_table_and_of_a_reader_of_the_same_table_read_alike(live, kind):
    refreshed = live.rows(kind)
    table = list(live.table(kind))
    assert len(table) == len(refreshed)
    for mine, theirs in zip(table, refreshed):
        # A table row carries the refresh's columns and its own calculated ones.
        read = cells(theirs)
        assert {name: getattr(mine, name) for name in read} == read
    for row in table[:2]:
        for index, column in enumerate(row.columns):
            snake = column.id
            assert row[index] == row[column.id] == getattr(row, column.id) == r.K4VRow.__getattr__(row, snake)


def test_len_and_members_of_a_table_are_its_own(live):
    table = live.table(T.OFFERS)
    # The reader's members answer for a table as the table's own do.
    reader = r.K4VGenericTableResponseReader
    assert reader.__len__(table) == len(table)
    assert type(reader.__getitem__(table, 0)) is type(table[0])
    assert [row.offer_id for row in reader.__iter__(table)] == [row.offer_id for row in table]
    for name in ("__len__", "__getitem__", "get_row", "__iter__", "size"):
        assert name in vars(r.K4VTable), name


# --- an ended iteration stays ended ---------------------------------------------------------------------------

def drain(iterator, step):
    """What `step` gives until it raises StopIteration."""
    taken = []
    while True:
        try:
            taken.append(step(iterator))
        except StopIteration:
            return taken


ENDS = {
    "for": list,
    "next": lambda iterator: drain(iterator, next),
    "__next__": lambda iterator: drain(iterator, lambda it: it.__next__()),
}


@pytest.mark.parametrize("end", list(ENDS))
@pytest.mark.parametrize("way", [
    pytest.param(iter, id="table"),
    pytest.param(lambda table: r.K4VGenericTableResponseReader.__iter__(table), id="reader"),
])
def test_an_ended_table_iterator_stays_ended_when_the_table_grows(live, way, end):
    table = live.table(T.TRADES)
    before = len(table)
    iterator = way(table)
    assert len(ENDS[end](iterator)) == before
    count = live.trader.keep_tables()
    kind, _, _ = live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=10000))
    assert kind == "completed"
    live.changes_after(count)
    standin.wait_idle(live.sid)
    assert len(table) == before + 1, "the table grew"
    for step in (lambda: next(iterator), iterator.__next__, lambda: next(iterator)):
        with pytest.raises(StopIteration):
            step()
    assert list(iterator) == []
    assert len(list(way(table))) == before + 1, "a new iteration sees the new row"


# --- a step taken inside a step ------------------------------------------------------------------------------

class Trap:
    """Garbage from birth (it refers to itself) whose end runs `step`."""

    def __init__(self, step):
        self.step, self.me = step, self

    def __del__(self):
        self.step()


def interleaved(iterator, trigger, key):
    """Steps the iterator to its end while Python code steps it once more: the
    callback of a weak reference on the element the loop has just dropped
    ("weakref"), or the __del__ of garbage that the first object of the loop's
    next step collects ("collection"). Answers the keys the loop took and those
    the nested steps took."""
    outer, nested, refs = [], [], []

    def step_nested(*_):
        try:
            nested.append(key(next(iterator)))
        except StopIteration:
            pass

    threshold = gc.get_threshold()
    gc.collect()
    gc.set_threshold(1)
    try:
        while True:
            if trigger == "collection":
                gc.disable()
                Trap(step_nested)
                gc.enable()
            try:
                element = next(iterator)
            except StopIteration:
                break
            outer.append(key(element))
            if trigger == "weakref":
                refs.append(weakref.ref(element, step_nested))
            del element
    finally:
        gc.enable()
        gc.set_threshold(*threshold)
        gc.collect()
    return outer, nested


COLLECTIONS = {
    "table": (lambda live: live.table(T.OFFERS), lambda row: row.offer_id),
    "reader": (lambda live: live.readers.create_reader(live.refresh(T.OFFERS)), lambda row: row.offer_id),
    "columns": (lambda live: live.table(T.OFFERS).columns, lambda column: column.id),
}


@pytest.mark.parametrize("trigger", ["weakref", "collection"])
@pytest.mark.parametrize("source", list(COLLECTIONS))
def test_a_step_inside_a_step_takes_the_next_element(live, source, trigger):
    make, key = COLLECTIONS[source]
    collection = make(live)
    expected = [key(element) for element in collection]
    assert len(expected) > 4 and len(set(expected)) == len(expected)
    outer, nested = interleaved(iter(collection), trigger, key)
    position = {name: index for index, name in enumerate(expected)}
    taken = [position[name] for name in outer], [position[name] for name in nested]
    assert taken[1], "some step ran inside another"
    assert sorted(taken[0] + taken[1]) == list(range(len(expected))), (outer, nested)
    assert taken[0] == sorted(taken[0]) and taken[1] == sorted(taken[1]), (outer, nested)


# --- the iterator classes are the module's -------------------------------------------------------------------

# Makes one collection of each kind and iterates each first from `where`
# ("__main__", or a function of another module), then prints the module of each
# kind's iterator class.
_FIRST_ITERATIONS = (
    "import sys, types\n"
    "import standin\n"
    "from live import LiveDesk\n"
    "from trading import ACCOUNT, C, T\n"
    "where = sys.argv[1]\n"
    "elsewhere = types.ModuleType('elsewhere')\n"
    "exec('def walk(items):\\n    for _ in items:\\n        pass\\n', elsewhere.__dict__)\n"
    "def answer(desk, fire, *args):\n"
    "    count = len(desk.trader.events)\n"
    "    fire(desk.sid, *args)\n"
    "    return desk.trader.wait(lambda e: desk.trader.events.index(e) >= count and e[0] == 'completed')[2]\n"
    "desk = LiveDesk()\n"
    "count = desk.trader.keep_tables()\n"
    "desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN))\n"
    "desk.trader.wait(lambda e: e[0] == 'tables' and len(desk.trader.updates()) > count)\n"
    "m1 = desk.factory.timeframe_collection.get_by_id('m1')\n"
    "snapshot = desk.factory.create_market_data_snapshot_request_instrument('EUR/USD', m1, 3)\n"
    "desk.factory.fill_market_data_snapshot_request_time(snapshot, None, None)\n"
    "level2 = desk.readers.create_reader(answer(desk, standin.fire_level2, ['EUR/USD']))\n"
    "kinds = {\n"
    "    'table': desk.table(T.OFFERS),\n"
    "    'columns': desk.table(T.OFFERS).columns,\n"
    "    'table response reader': desk.readers.create_reader(desk.refresh(T.OFFERS)),\n"
    "    'tables updates reader': desk.readers.create_reader(desk.trader.updates()[count]),\n"
    "    'system properties reader': desk.readers.create_reader(\n"
    "        desk.session.login_rules.system_properties_response),\n"
    "    'market data snapshot reader': desk.readers.create_reader(desk.send(snapshot)[2]),\n"
    "    'level2 reader': level2,\n"
    "    'level2 quote': None,  # the first quote of the level2 reader, once it is iterated\n"
    "    'timeframes': desk.factory.timeframe_collection,\n"
    "    'commission descriptions': desk.session.commissions_provider.get_commission_descriptions('1', ACCOUNT),\n"
    "}\n"
    "for name in list(kinds):\n"
    "    items = kinds[name]\n"
    "    if where == '__main__':\n"
    "        for _ in items:\n"
    "            pass\n"
    "    else:\n"
    "        elsewhere.walk(items)\n"
    "    if name == 'level2 reader':\n"
    "        kinds['level2 quote'] = next(iter(items))\n"
    "for name, items in kinds.items():\n"
    "    print(name, type(iter(items)).__module__)\n"
    "desk.close()\n"
)
ITERATED = ["table", "columns", "table response reader", "tables updates reader", "system properties reader",
            "market data snapshot reader", "level2 reader", "level2 quote", "timeframes", "commission descriptions"]


@pytest.mark.parametrize("where", ["__main__", "elsewhere"])
def test_the_iterator_classes_are_the_modules_however_first_reached(where):
    done = standin.run_child(_FIRST_ITERATIONS, where)
    assert (done.returncode, done.stderr) == (0, "")
    modules = dict(line.rsplit(" ", 1) for line in done.stdout.splitlines())
    assert list(modules) == ITERATED
    assert {name: module for name, module in modules.items() if not module.startswith("roviveve")} == {}


# --- attributes of rows ---------------------------------------------------------------------------------------

MISSES = [
    # name, the text of the AttributeError
    ("no_such_column", "Attribute not found 'no_such_column'"),
    ("account_id", "Attribute not found 'account_id'"),  # a column of another table
    ("Bid\0x", "Attribute not found 'Bid\0x'"),
    ("bid\0", "Attribute not found 'bid\0'"),
    ("\ud800", "Attribute not found '\ud800'"),
    ("", "Attribute not found ''"),
]


@pytest.mark.parametrize("name, text", MISSES, ids=[repr(m[0]) for m in MISSES])
@pytest.mark.parametrize("source", ["table", "reader"])
def test_a_name_no_column_carries_is_an_attribute_error(live, source, name, text):
    row = live.table(T.OFFERS)[0] if source == "table" else live.rows(T.OFFERS)[0]
    for read in (lambda: getattr(row, name), lambda: r.K4VRow.__getattr__(row, name),
                 lambda: r.K4VOfferRow.__getattr__(row, name), lambda: row[name]):
        with pytest.raises(AttributeError) as raised:
            read()
        assert str(raised.value) == text
    assert not hasattr(row, name)
    assert getattr(row, name, "default") == "default"


def test_the_direct_getattr_takes_only_a_str(live):
    row = live.table(T.OFFERS)[0]
    with pytest.raises(TypeError):
        r.K4VRow.__getattr__(row, 5)
    with pytest.raises(TypeError):
        getattr(row, 5)


def test_instance_and_class_attributes_come_before_cells(live):
    row = live.table(T.OFFERS)[0]
    bid = row.bid
    assert r.K4VRow.__getattr__(row, "bid") == bid
    row.bid = "mine"
    assert row.bid == "mine" and row["bid"] == bid and r.K4VRow.__getattr__(row, "bid") == bid
    del row.bid
    assert row.bid == bid
    # Members of the classes win over columns: the validity flags, the row's own members.
    assert row.is_bid_valid is True
    assert row.table_type == T.OFFERS
    assert callable(row.get_cell) and row.get_cell(0) == row[0]
    assert row.__class__ is r.K4VOfferTableRow
    # Python's own lookups keep working.
    assert "bid" not in dir(r.K4VOfferTableRow)


def test_a_subclass_reads_its_own_attributes_and_the_cells(live):
    row = live.table(T.OFFERS)[0]
    bid = row.bid

    class Mine(r.K4VOfferTableRow):
        extra = 7

        def __getattr__(self, name):
            return ("mine", r.K4VOfferTableRow.__getattr__(self, name))

    assert Mine.__getattr__(row, "bid") == ("mine", bid)
    assert r.K4VOfferTableRow.__getattr__(row, "bid") == bid


def test_the_same_name_reads_the_same_cell_as_the_prices_move(live):
    def eurusd():
        return next(row for row in live.table(T.OFFERS) if row.instrument == "EUR/USD")

    def forms(row):
        index = [column.id for column in row.columns].index("bid")
        return {row.bid, row.Bid, row["bid"], row["Bid"], row[index], row.get_cell(index),
                r.K4VRow.__getattr__(row, "Bid")}

    before = forms(eurusd())
    standin.step_prices(live.sid, 5)
    standin.wait_idle(live.sid)
    after = forms(eurusd())
    assert len(before) == len(after) == 1 and before != after


# --- the search iterator ------------------------------------------------------------------------------------

@pytest.mark.parametrize("value, count", [("NO/SUCH", 0), ("EUR/USD", 1)], ids=["no match", "one match"])
def test_the_search_iterator_is_the_modules_and_its_end_stays_ended(live, value, count):
    search = live.table(T.OFFERS).get_rows_by_column_value("instrument", value)
    iterator = iter(search)
    assert type(iterator).__module__ == "roviveve"
    assert type(iterator) is r.K4VTableIterator.iterator
    assert repr(iterator).startswith("<roviveve.iterator object")
    assert iter(iterator) is iterator
    assert len(list(iterator)) == count
    for step in (lambda: next(iterator), iterator.__next__, lambda: next(iterator)):
        with pytest.raises(StopIteration):
            step()
    assert list(iterator) == []
    assert len(list(search)) == count  # a new iteration searches anew
    with pytest.raises(RuntimeError, match="cannot be instantiated"):
        r.K4VTableIterator.iterator()


# --- the update queue's try_get -----------------------------------------------------------------------------

def test_try_get_hands_out_typed_rows_and_says_when_empty(live):
    queue = live.table(T.OFFERS).get_update_event_queue(U.UPDATE)
    with pytest.raises(ValueError, match="^Event queue is empty$"):
        queue.try_get()
    ger30 = next(row.bid for row in live.table(T.OFFERS) if row.instrument == "GER30")
    standin.step_prices(live.sid, 1)
    standin.wait_idle(live.sid)
    rows = []
    while not queue.is_empty():
        rows.append(queue.try_get())
    # Every offer whose market trades (GER30's hours are over at the tests' clock:
    # its row comes only for its pip cost, valued through EUR/USD).
    assert len([row for row in rows if row.instrument != "GER30"]) == len(live.table(T.OFFERS)) - 1
    assert {type(row) for row in rows} == {r.K4VOfferTableRow}
    assert {row.bid for row in rows if row.instrument == "GER30"} <= {ger30}
    with pytest.raises(ValueError, match="^Event queue is empty$"):
        queue.try_get()
    with pytest.raises(TypeError):
        r.K4VUpdateEventQueue.try_get(live.table(T.OFFERS))
    with pytest.raises(TypeError):
        queue.try_get(1)
    assert r.K4VUpdateEventQueue.try_get.__doc__ == "\nReserved for future use."


@pytest.mark.parametrize("queue_class", [r.K4VAllEventQueue, r.K4VUpdateEventQueue])
def test_try_get_is_documented_as_its_siblings(queue_class):
    """A line break, then the text, as every method Boost.Python binds reads."""
    names = ("try_get", "is_empty", "delete_all_events", "wait_get", "breakable_wait_get", "timed_wait_get")
    docs = {name: getattr(queue_class, name).__doc__ for name in names}
    assert docs == dict.fromkeys(names, "\nReserved for future use.")


def test_all_event_queue_items_are_their_class_with_typed_rows(live):
    queue = live.table(T.OFFERS).all_event_queue
    standin.step_prices(live.sid, 1)
    standin.wait_idle(live.sid)
    items = []
    while not queue.is_empty():
        items.append(queue.try_get())
    assert items and {type(item) for item in items} == {r.K4VAllEventQueueItem}
    assert {type(item.row) for item in items if item.row is not None} == {r.K4VOfferTableRow}

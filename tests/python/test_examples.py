"""The examples a user starts from, and the guide's column lists and snippets:
each example runs as a program of its own against the simulated server, on a
clock that runs from a weekday afternoon with live prices, and prints what it
should; the columns the guide lists for each table are those the module's
tables show; the guide's ways to wait for an order's rows and to read the
tables between batches do what it says."""
import os
import queue
import re
import shlex
import subprocess
import sys
import threading
import time

import pytest
import roviveve as r

import standin
from live import live  # noqa: F401  (fixture)
from trading import ACCOUNT, C, P, U

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
EXAMPLES = os.path.join(ROOT, "examples")
GUIDE = os.path.join(ROOT, "docs", "guide.md")
T = r.K4VTableType
TIME_LIMIT = 240  # seconds, for the slowest of the sanitizer builds

NUMBER = r"-?[\d.]+"
EXPECTED = {
    "example.py": [
        r"logging in as demo_user on the Demo connection",
        r"prices as they move \(refresh rate 200 ms\):",
        r"  15:2\d:\d\d .*",
        r"price history of EUR/USD, kept in: .*",
        r"logging out",
        r"done",
    ],
    "quickstart.py": [
        r"offer 1 EUR/USD bid {0} ask {0}".format(NUMBER),
        r"offer 14 GER30 bid {0} ask {0}".format(NUMBER),
        r"account 01100001 balance 50000.0 equity {0}".format(NUMBER),
        r"prices as they move, from server time 2024-06-05 15:2\d:\d\d",
        r"2024-06-05 15:2\d:\d\d \S+ bid {0} ask {0}".format(NUMBER),
        r"logged out",
    ],
    "strategy.py": [
        r"balance before: 50000.00",
        r"60 bars of EUR/USD up to 2024-06-05 15:(19|2\d):00: fast average {0}, slow {0}: (buy|sell)".format(NUMBER),
        r"opened trade (?P<trade>\d+): [BS] 10000 EUR/USD at {0}".format(NUMBER),
        r"closed trade (?P=trade) at {0}: gross P/L {0}, commission {0}".format(NUMBER),
        r"balance after: {0}".format(NUMBER),
    ],
    "queue_monitor.py": [
        r"batch of \d+: INSERT ORDERS orders; INSERT TRADES trades; .*",
        r"batch of \d+: .*UPDATE OFFERS [A-Z]{3}/[A-Z]{3} %s/%s.*" % (NUMBER, NUMBER),
        r"changes per table: .*OFFERS \d+.*TRADES \d+",
    ],
}


@pytest.fixture(scope="module")
def runs():
    """{example: (exit status, standard output, standard error)}, the examples run
    side by side, each in a process of its own with a time limit."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(r.__file__), STANDIN_PRICES="live",
               STANDIN_SERVER_TIME="2024-06-05 15:20:00", STANDIN_CLOCK="running")
    started = {name: subprocess.Popen([sys.executable, os.path.join(EXAMPLES, name)], env=env, text=True,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
               for name in EXPECTED}
    results = {}
    for name, process in started.items():
        try:
            out, err = process.communicate(timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            err += "\n(killed after %d s)" % TIME_LIMIT
        results[name] = (process.returncode, out, err)
    return results


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_an_example_runs_and_prints_what_it_should(runs, name):
    status, out, err = runs[name]
    assert (status, err) == (0, ""), out
    pattern = "".join(r"(?:.*\n)*?%s\n" % line for line in EXPECTED[name])
    assert re.match(pattern, out), out


def test_the_strategy_trades_on_its_decision_and_its_numbers_agree(runs):
    out = runs["strategy.py"][1]
    decision = re.search(r": (buy|sell)\n", out).group(1)
    side = re.search(r"opened trade \d+: ([BS]) ", out).group(1)
    before, gross, commission, after = [float(re.search(pattern + "(%s)" % NUMBER, out).group(1)) for pattern in (
        "balance before: ", "gross P/L ", "commission ", "balance after: ")]
    assert side == decision[0].upper()
    assert after == pytest.approx(before + gross + commission, abs=0.005)


def readme():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as text:
        return text.read()


def test_the_readme_shows_the_quick_start_as_it_is():
    with open(os.path.join(EXAMPLES, "quickstart.py")) as source:
        program = source.read()
    assert "```python\n%s```\n" % program in readme()
    assert len([line for line in program.splitlines() if line.strip()]) <= 62


# --- the quick start as the README runs it ----------------------------------------------------------


def readme_command():
    """The README's command that runs the quick start, as the README shows it."""
    return re.search(r"^    STANDIN_\S.*\\\n.*examples/quickstart\.py\n", readme(), re.M).group(0)


def run_the_quick_start_as_the_readme_says(**settings):
    """Runs the quick start with the README's command: its settings (those
    given replacing them), the module built here on the PYTHONPATH it names,
    from the top folder. Returns (status, output, errors)."""
    words = shlex.split(readme_command().replace("\\\n", " "))
    assignments = dict(word.split("=", 1) for word in words if re.match(r"^[A-Z_]+=", word))
    assert words[-2:] == ["/usr/bin/python3", "examples/quickstart.py"] and \
        assignments.pop("PYTHONPATH") == "$PWD/build/lib", words
    env = {name: value for name, value in os.environ.items() if not name.startswith("STANDIN_")}
    env.update(assignments, PYTHONPATH=os.path.dirname(r.__file__), **settings)
    done = subprocess.run([sys.executable, words[-1]], cwd=ROOT, env=env, text=True, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=TIME_LIMIT)
    return done.returncode, done.stdout, done.stderr


MOVE = re.compile(r"^2024-06-05 15:20:\d\d \S+ bid {0} ask {0}$".format(NUMBER))


def test_the_readme_shows_what_the_quick_start_prints():
    sample = re.search(r"^It prints the fourteen offers(?:.+\n)+\n((?:    .*\n)+)", readme(), re.M).group(1)
    sample = [line[4:] for line in sample.splitlines()]
    # The offers, the account and the server time, the first price moves, then
    # "..." for the moves that differ from run to run, and the last line.
    start = next(i for i, line in enumerate(sample) if line.startswith("prices as they move")) + 1
    head, moves, last = sample[:start], sample[start:sample.index("...")], sample[sample.index("...") + 1:]
    assert moves and last == ["logged out"], sample
    for attempt in range(3):
        status, out, err = run_the_quick_start_as_the_readme_says()
        assert (status, err) == (0, ""), out
        lines = out.splitlines()
        # The clock runs from the session's start: a run whose login took more
        # than a second (a sanitizer build on a busy machine) shows the prices
        # of a later second, and is run again.
        if lines[len(head) - 1] == head[-1]:
            break
    else:
        # A sanitizer's runtime slows every login past the sample's second;
        # the plain build holds the sample exactly.
        if "san" in os.environ.get("LD_PRELOAD", ""):
            pytest.skip("every login under the sanitizer took more than a second of the running clock")
    assert lines[:len(head)] == head
    assert lines[len(head):len(head) + len(moves)] == moves
    assert lines[-1:] == last
    assert all(MOVE.match(line) for line in lines[len(head):-1]), out


@pytest.mark.parametrize("clock, zone, opens", [
    ("2024-06-07 21:00:00", "UTC", "2024-06-09 21:00:00"),   # Friday, as the market closes
    ("2024-06-08 12:00:00", "UTC", "2024-06-09 21:00:00"),   # Saturday
    ("2024-06-09 20:59:59", "UTC", "2024-06-09 21:00:00"),   # Sunday, a second before it opens
    ("2024-06-09 20:30:00", "+05:00", "2024-06-09 21:00:00"),  # the server's clock shows Monday already
])
def test_the_quick_start_says_when_the_market_is_closed(clock, zone, opens):
    # The clock stands still at the set time (the README's runs on): however long
    # the login takes, the market has not opened by the time the quick start looks.
    status, out, err = run_the_quick_start_as_the_readme_says(STANDIN_SERVER_TIME=clock, STANDIN_SERVER_TZ=zone,
                                                              STANDIN_CLOCK="fixed")
    assert (status, err) == (0, ""), out
    assert "the market is closed: no price will move until it opens on %s UTC; to see them move, run\n%slogged out\n" % (
        opens, readme_command()) in out
    assert "prices as they move" not in out


@pytest.mark.parametrize("clock, setting", [
    ("2024-06-05 15:20:00", "fixed"),
    ("2024-06-06 09:30:00", ""),  # an empty setting is the default: a clock that stands still
])
def test_the_quick_start_says_when_the_server_clock_stands_still(clock, setting):
    status, out, err = run_the_quick_start_as_the_readme_says(STANDIN_SERVER_TIME=clock, STANDIN_CLOCK=setting)
    assert (status, err) == (0, ""), out
    assert out.endswith("prices as they move, from server time %s\nthe server clock stands still at %s so no price "
                        "will move; to see them move, run\n%slogged out\n" % (clock, clock, readme_command())), out


def test_the_quick_start_on_a_weekday_clock_does_not_say_the_market_is_closed(runs):
    assert "market is closed" not in runs["quickstart.py"][1]
    assert "stands still" not in runs["quickstart.py"][1]


# --- the guide's column lists --------------------------------------------------------------------------

TYPE_NAMES = {r.K4VTableColumnType.STRING: "str", r.K4VTableColumnType.INTEGER: "int",
              r.K4VTableColumnType.DOUBLE: "float", r.K4VTableColumnType.DATE: "datetime",
              r.K4VTableColumnType.BOOLEAN: "bool"}
TABLES = [T.OFFERS, T.ACCOUNTS, T.ORDERS, T.TRADES, T.CLOSED_TRADES, T.MESSAGES, T.SUMMARY]


def guide_columns():
    """{table name: [(column, type name, computed)]} as the guide lists them: a
    line "**`OFFERS` columns:** `offer_id` str, ..." per table, a column computed
    by the table manager's tables marked with a dagger."""
    with open(GUIDE, encoding="utf-8") as guide:
        text = guide.read()
    lists = re.findall(r"^\*\*`(\w+)` columns:\*\* (.+)$", text, re.M)
    return {table: [(name, kind, mark == "\u2020") for name, kind, mark in re.findall(r"`(\w+)` (\w+)(\u2020?)", body)]
            for table, body in lists}


def test_the_guide_lists_the_columns_of_each_table_once():
    listed = re.findall(r"^\*\*`(\w+)` columns:\*\*", open(GUIDE, encoding="utf-8").read(), re.M)
    assert sorted(listed) == sorted(table.name for table in TABLES)


@pytest.mark.parametrize("table", TABLES, ids=lambda table: table.name)
def test_the_guide_lists_the_columns_of_the_live_tables(live, table):
    assert [(c.id, TYPE_NAMES[c.type]) for c in live.table(table).columns] == \
        [(name, kind) for name, kind, _ in guide_columns()[table.name]]


@pytest.mark.parametrize("table", TABLES[:-1], ids=lambda table: table.name)
def test_the_guide_marks_the_columns_that_only_the_live_tables_have(live, table):
    reader = live.readers.create_reader(live.refresh(table))
    assert [c.id for c in reader.columns] == [name for name, _, computed in guide_columns()[table.name]
                                              if not computed]


# --- the guide's snippets against the stand-in -------------------------------------------------------

END = r.K4VUpdatesProcessStatus.END_TABLES_UPDATE


def guide_code(name):
    """The guide's own definition of the function or class `name` (from its
    first line up to the two blank lines that end it), run here."""
    with open(GUIDE, encoding="utf-8") as guide:
        source = re.search(r"^((?:def|class) %s\b.*?)\n\n\n" % name, guide.read(), re.M | re.S).group(1)
    namespace = {"r": r, "threading": threading, "time": time}
    exec(source, namespace)  # noqa: S102  (the guide's own code)
    return namespace[name]


def batch(changes):
    """The (event type, row) of the next batch taken from a manager's queue."""
    items = []
    while True:
        item = changes.timed_wait_get(standin.TIMEOUT_MS)
        if item.process_status == END:
            return items
        if item.row is not None:
            items.append((item.event_type, item.row))


def test_the_stop_and_limit_given_at_the_open_come_after_the_trades_insert_in_its_batch(live):
    wait_for_row, trade_at_batch_end = guide_code("wait_for_row"), guide_code("trade_at_batch_end")
    offer = next(row for row in live.table(T.OFFERS) if row.instrument == "EUR/USD")
    # 50 pips each side of the bid, in the offer's 5 digits: 1.08546 -> 1.08046, 1.09046.
    assert (offer.bid, offer.point_size) == (1.08546, 0.0001)
    stop, limit = 1.08046, 1.09046
    opened = live.table(T.TRADES).get_update_event_queue(U.INSERT)
    changes = live.manager.tables_update_event_queue
    request = live.order(C.Orders.TRUE_MARKET_OPEN, stop=stop, limit=limit)  # buys 10000 EUR/USD
    assert live.send(request)[0] == "completed"

    inserted = wait_for_row(opened, "open_order_req_id", request.request_id, 10)
    assert (inserted.stop, inserted.limit, inserted.stop_order_id, inserted.limit_order_id) == (0.0, 0.0, "", "")
    trade = trade_at_batch_end(changes, request.request_id, 10)
    assert (trade.trade_id, trade.stop, trade.limit) == (inserted.trade_id, stop, limit)
    orders = {row.order_id: row for row in live.table(T.ORDERS)}
    assert [(orders[i].type, orders[i].rate, orders[i].trade_id, orders[i].request_id)
            for i in (trade.stop_order_id, trade.limit_order_id)] == \
        [("S", stop, trade.trade_id, request.request_id), ("L", limit, trade.trade_id, request.request_id)]
    live_row = next(row for row in live.table(T.TRADES) if row.trade_id == trade.trade_id)
    assert (live_row.stop, live_row.limit) == (stop, limit)

    # A partial close: the rest's INSERT shows neither, an UPDATE of its batch both.
    close = live.order(C.Orders.TRUE_MARKET_CLOSE, side=C.SELL, amount=4000, trade=trade.trade_id)
    assert live.send(close)[0] == "completed"
    rows = [(kind, row) for kind, row in batch(changes)
            if row.table_type == T.TRADES and row.trade_id_origin == trade.trade_id]
    (first_kind, first), (last_kind, last) = rows[0], rows[-1]
    assert (first_kind, first.amount, first.stop, first.limit) == (U.INSERT, 6000, 0.0, 0.0)
    assert (last_kind, last.trade_id, last.stop, last.limit) == (U.UPDATE, first.trade_id, stop, limit)
    assert last.open_order_req_id == request.request_id


def test_an_edits_and_a_deletes_rows_keep_the_request_id_that_placed_the_order(live):
    (entry,) = list(live.table(T.ORDERS))  # the seed's limit entry order of XAU/USD
    placed_by = entry.request_id
    assert placed_by.startswith("seed-")
    changes = live.manager.tables_update_event_queue
    edit = live.factory.create_value_map()
    edit.set_string(P.COMMAND, C.Commands.EDIT_ORDER)
    edit.set_string(P.ORDER_ID, entry.order_id)
    edit.set_string(P.ACCOUNT_ID, ACCOUNT)
    edit.set_double(P.RATE, round(entry.rate - 1.0, 2))
    delete = live.factory.create_value_map()
    delete.set_string(P.COMMAND, C.Commands.DELETE_ORDER)
    delete.set_string(P.ORDER_ID, entry.order_id)
    delete.set_string(P.ACCOUNT_ID, ACCOUNT)
    for values, kind in ((edit, U.UPDATE), (delete, U.DELETE)):
        request = live.factory.create_order_request(values)
        answer, _, response = live.send(request)
        assert answer == "completed"
        assert response.type == r.K4VResponseType.COMMAND_RESPONSE
        assert live.readers.create_reader(response) is None
        rows = [(k, row.order_id, row.request_id) for k, row in batch(changes) if row.table_type == T.ORDERS]
        assert rows == [(kind, entry.order_id, placed_by)] and placed_by != request.request_id


class LockAtEveryEnd(r.AK4VUpdatesProcessStatusListener):
    """Locks the updates at every batch's end and hands the view to the test."""

    def __init__(self, manager):
        super().__init__()
        self.manager = manager
        self.views = queue.Queue()

    def on_updates_process_status_changed(self, status):
        if status == END:
            self.manager.lock_updates()
            self.views.put(True)


def test_a_lock_at_every_batchs_end_lets_one_batch_through_a_view(live):
    trades = live.table(T.TRADES)
    start = len(trades)
    locking = LockAtEveryEnd(live.manager)
    live.manager.subscribe_updates_process_status(locking)
    try:
        assert live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=1000))[0] == "completed"
        locking.views.get(timeout=standin.TIMEOUT_S)
        assert len(trades) == start + 1
        # While the program reads, four more orders are done on the server.
        for _ in range(4):
            assert live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=1000))[0] == "completed"
        standin.wait_idle(live.sid)
        seen = []
        for _ in range(4):
            live.manager.unlock_updates()
            locking.views.get(timeout=standin.TIMEOUT_S)
            seen.append(len(trades))
        live.manager.unlock_updates()
    finally:
        live.manager.unsubscribe_updates_process_status(locking)
    assert seen == [start + 2, start + 3, start + 4, start + 5]


def test_the_guides_view_at_a_batchs_end_keeps_up_and_holds_nothing_back(live):
    trades = live.table(T.TRADES)
    start = len(trades)
    views = guide_code("TradesAtBatchEnd")(trades)
    live.manager.subscribe_updates_process_status(views)
    try:
        for _ in range(4):  # done while the program takes no view
            assert live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=1000))[0] == "completed"
        # Their batches applied: the end the view waits for is that of the next.
        standin.wait_idle(live.sid)

        def one_more():
            # The batch whose end the view waits for, once the view is asked.
            assert views.wanted.wait(standin.TIMEOUT_S)
            live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=1000))
        sender = threading.Thread(target=one_more)
        sender.start()
        rows = views.take(standin.TIMEOUT_S)
        sender.join(standin.TIMEOUT_S)
        assert rows is not None and len(rows) == start + 5
        assert [row.trade_id for row in rows] == [row.trade_id for row in trades]
        # Nothing is held back: the next order's rows are in the table once it is idle.
        assert live.send(live.order(C.Orders.TRUE_MARKET_OPEN, amount=1000))[0] == "completed"
        standin.wait_idle(live.sid)
        assert len(trades) == start + 6
    finally:
        live.manager.unsubscribe_updates_process_status(views)

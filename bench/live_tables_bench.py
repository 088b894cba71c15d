"""The live tables' hot paths side by side with bare Boost.Python (roviveve_floor).

Run through `make bench`, which builds both modules first. Times, as
binding_bench.py does (pinned processors, medians of rounds, the empty loop taken
off), what a trading program does on every tick with the offers table (14 rows)
of a loaded table manager, and sets each against its floor:

- `row.<column>` of a table row against a bare read-only property;
- `table[i]` against a bare `__getitem__` handing out a new object;
- iterating the table against handing out a bare object per row;
- `len(table)` against a bare `__len__`;
- an update queue's `try_get` against `queue.SimpleQueue.get_nowait`, each
  draining a queue of the same length;
- a table listener's cost per row event against a session notification's: each
  is a burst held in the session's queue and then let go, timed with the
  listener and without it (medians of rounds; the quickest bursts are shown
  too), and the difference divided by the events;
- a search with no match, which is reported as it is (it has no floor).

Environment: BENCH_CPUS and BENCH_ROUNDS as for binding_bench.py.
"""
import os
import queue
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# A weekday afternoon: the price steps of the bursts move offers only while
# their market is open.
os.environ.setdefault("STANDIN_SERVER_TIME", "2024-06-05 15:20:00")
from binding_bench import Counter, pin, per_op  # noqa: E402  (sets the price thread still, finds tests/python)

import roviveve as r  # noqa: E402
import roviveve_floor as floor  # noqa: E402

import standin  # noqa: E402
from live import LiveDesk  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "15"))
U = r.K4VTableUpdateType
STEPS = 300           # price steps of a burst; each changes every offers row
NOTIFICATIONS = 4200  # the same number of session notifications


class RowCounter(r.AK4VTableListener):
    def __init__(self):
        super().__init__()
        self.count = 0

    def on_changed(self, row_id, row):
        self.count += 1

    def on_added(self, row_id, row):
        self.count += 1

    def on_deleted(self, row_id, row):
        self.count += 1

    def on_status_changed(self, status):
        pass


def timed_burst(sid, fill):
    """Seconds from letting a held burst go until the session has delivered it."""
    standin.hold(sid, True)
    fill()
    start = time.perf_counter()
    standin.hold(sid, False)
    standin.wait_idle(sid)
    return time.perf_counter() - start


def listener_costs(desk, table):
    """{"median": (ns per row event, ns per session notification), "quickest": the
    same} that a listener adds: the median of the bursts heard less the median
    of the same bursts unheard, and the quickest heard less the quickest
    unheard; the four kinds of burst are timed in turn, round after round. (A
    burst's time swings with the scheduling of the session's threads far more
    than a single operation's.)"""
    sid = desk.sid
    times = {"rows": [], "rows heard": [], "properties": [], "properties heard": []}

    def steps():
        for _ in range(STEPS):
            standin.step_prices(sid, 1)

    def changes():
        for _ in range(NOTIFICATIONS):
            standin.fire_property_change(sid, "BENCH_PROPERTY", "1")

    counter = RowCounter()
    watcher = Counter()
    events = 0
    # The desk's response listener would hear every step as a response: not
    # what is measured, and noise in a difference of two bursts.
    desk.session.unsubscribe_response(desk.trader)
    for _ in range(ROUNDS):
        times["rows"].append(timed_burst(sid, steps))
        with desk.watching(table, counter, (U.UPDATE,)):
            before = counter.count
            times["rows heard"].append(timed_burst(sid, steps))
            events = counter.count - before
        times["properties"].append(timed_burst(sid, changes))
        desk.session.subscribe_system_properties_change(watcher)
        try:
            before = watcher.count
            times["properties heard"].append(timed_burst(sid, changes))
            assert watcher.count - before == NOTIFICATIONS
        finally:
            desk.session.unsubscribe_system_properties_change(watcher)
            standin.wait_idle(sid)
    desk.session.subscribe_response(desk.trader)
    costs = {}
    for name, pick in (("median", statistics.median), ("quickest", min)):
        picked = {key: pick(values) for key, values in times.items()}
        costs[name] = ((picked["rows heard"] - picked["rows"]) / events * 1e9,
                       (picked["properties heard"] - picked["properties"]) / NOTIFICATIONS * 1e9)
    return costs


def queue_costs(desk, table):
    """(ns per try_get of a filled update queue, ns per SimpleQueue.get_nowait)."""
    sid = desk.sid
    updates = table.get_update_event_queue(U.UPDATE)
    module, bare = [], []
    for _ in range(ROUNDS):
        updates.delete_all_events()
        for _ in range(STEPS):
            standin.step_prices(sid, 1)
        standin.wait_idle(sid)
        # The items taken are kept until the clock is read on both sides: letting
        # go of the last reference to a library row is the library's cost (the
        # stand-in's bookkeeping), not the binding's.
        kept = []
        keep, take = kept.append, updates.try_get
        start = time.perf_counter()
        while True:
            try:
                keep(take())
            except ValueError:
                break
        elapsed = time.perf_counter() - start
        count = len(kept)
        module.append(elapsed / count * 1e9)
        del kept[:]

        simple = queue.SimpleQueue()
        for i in range(count):
            simple.put(object())
        keep, take = kept.append, simple.get_nowait
        start = time.perf_counter()
        while True:
            try:
                keep(take())
            except queue.Empty:
                break
        bare.append((time.perf_counter() - start) / count * 1e9)
        del kept[:]
    del updates
    return statistics.median(module), statistics.median(bare)


def main():
    cpus = pin()
    desk = LiveDesk()
    try:
        table = desk.table(r.K4VTableType.OFFERS)
        row = table[0]
        ids = [column.id for column in row.columns]
        first, last = ids[0], ids[-1]
        rows = range(len(table))
        names = {"table": table, "row": row, "f": floor.Floor(), "make": floor.make, "rows": rows,
                 "T": table.get_rows_by_column_value}
        cases = {
            "row.%s (first)" % first: "row.%s" % first,
            "row.%s (last)" % last: "row.%s" % last,
            "row.bid": "row.bid",
            "table[3]": "table[3]",
            "for _ in table (%d rows)" % len(rows): "for _ in table: pass",
            "len(table)": "len(table)",
            "search, no match": "for _ in T('instrument', 'NO/SUCH'): pass",
            "floor: property": "f.value",
            "floor: f[3]": "f[3]",
            "floor: len(f)": "len(f)",
            "floor: %d objects handed out" % len(rows): "for _ in rows: make()",
        }
        measured = per_op(cases, names)
        try_get, get_nowait = queue_costs(desk, table)
        listener = listener_costs(desk, table)
        del names, row, table
    finally:
        desk.close()

    handed_out = [v for k, v in measured.items() if "handed out" in k][0]
    plan = [
        ("row.%s (first)" % first, measured["floor: property"], "property", 2.5),
        ("row.%s (last)" % last, measured["floor: property"], "property", 2.5),
        ("row.bid", measured["floor: property"], "property", 2.5),
        ("table[3]", measured["floor: f[3]"], "__getitem__", 1.5),
        ([k for k in measured if k.startswith("for _ in table")][0], handed_out, "objects", 1.5),
        ("len(table)", measured["floor: len(f)"], "__len__", 1.5),
    ]
    print("roviveve live tables benchmark, pinned to CPUs %s, median of %d rounds" % (cpus, ROUNDS))
    print("%-34s %10s %10s %-14s %7s %8s" % ("operation", "ns/op", "floor ns", "floor", "ratio", "target"))
    failed = []

    def line(key, value, base, base_name, target):
        ratio = value / base
        mark = "<= %.1f" % target
        if ratio > target:
            mark += " MISS"
            failed.append(key)
        print("%-34s %10.1f %10.1f %-14s %7.2f %8s" % (key, value, base, base_name, ratio, mark))

    for key, base, base_name, target in plan:
        line(key, measured[key], base, base_name, target)
    line("update queue try_get", try_get, get_nowait, "get_nowait", 8.0)
    row_event, notification = listener["median"]
    line("table listener, per row event", row_event, notification, "notification", 1.5)
    if row_event > 1.5 * notification:
        # What a row event has that a notification has not is its row object,
        # made and dropped on the library's thread (bench/README.md).
        print("%-34s %10.1f %10s (per row event above 1.5 notifications)" % (
            "  remaining cost", row_event - 1.5 * notification, "-"))
    quick_event, quick_notification = listener["quickest"]
    print("%-34s %10.1f %10.1f %-14s %7.2f %8s" % ("  the same, quickest bursts", quick_event,
                                                   quick_notification, "notification",
                                                   quick_event / quick_notification, "(info)"))
    print("%-34s %10.1f %10s (ends with StopIteration set, no C++ exception)" % (
        "search with no match", measured["search, no match"], "-"))
    if failed:
        print("outside target: %s" % ", ".join(failed))


if __name__ == "__main__":
    main()

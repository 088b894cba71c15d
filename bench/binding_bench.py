"""The binding's hot paths side by side with bare Boost.Python (roviveve_floor).

Run through `make bench`, which builds both modules first. Prints, for each path,
the median nanoseconds of one operation (the cost of an empty timing loop taken
off), the same for its floor, their ratio and the target ratio. Notifications are
counted per second and their ratio is the module's rate over the floor's.

Environment: BENCH_CPUS ("6,7") picks the processors the process is pinned to
(default: the last two it may run on); BENCH_ROUNDS the rounds of which the
median is taken (default 15).
"""
import gc
import os
import statistics
import sys
import time
import timeit

HERE = os.path.dirname(os.path.abspath(__file__))
# The server's prices hold still: its price thread is no part of what is measured.
os.environ.setdefault("STANDIN_PRICES", "manual")
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import roviveve as r  # noqa: E402
import roviveve_floor as floor  # noqa: E402

import standin  # noqa: E402
from trading import Desk  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "15"))
LOOPS = 20000
NOTIFICATIONS = 20000


def pin():
    chosen = os.environ.get("BENCH_CPUS")
    cpus = sorted(os.sched_getaffinity(0))
    wanted = {int(c) for c in chosen.split(",")} if chosen else set(cpus[-2:])
    os.sched_setaffinity(0, wanted)
    return sorted(wanted)


def per_op(cases, names):
    """Median ns per execution of each statement, the empty loop's cost taken off;
    the statements are timed in turn, round after round, so that a disturbance
    touches them alike."""
    timers = {key: timeit.Timer(stmt, globals=names) for key, stmt in cases.items()}
    timers["(empty)"] = timeit.Timer("pass", globals=names)
    samples = {key: [] for key in timers}
    for _ in range(ROUNDS):
        for key, timer in timers.items():
            samples[key].append(timer.timeit(LOOPS) / LOOPS * 1e9)
    empty = statistics.median(samples.pop("(empty)"))
    return {key: statistics.median(values) - empty for key, values in samples.items()}


class Counter(r.AK4VSystemPropertiesListener):
    def __init__(self):
        super().__init__()
        self.count = 0

    def on_change_property(self, name, value):
        self.count += 1


class FloorCounter:
    def __init__(self):
        self.count = 0

    def on_change_property(self, name, value):
        self.count += 1


def notification_rates():
    """(module, floor) notifications per second, medians of a few bursts."""
    session, sid = standin.new_session()
    listener = Counter()
    session.subscribe_system_properties_change(listener)
    module, bare = [], []
    try:
        for _ in range(max(3, ROUNDS // 3)):
            # The burst waits in the session's queue; the clock runs from its release
            # until the dispatcher has delivered every one.
            standin.hold(sid, True)
            for _ in range(NOTIFICATIONS):
                standin.fire_property_change(sid, "BENCH_PROPERTY", "1")
            before = listener.count
            start = time.perf_counter()
            standin.hold(sid, False)
            standin.wait_idle(sid)
            elapsed = time.perf_counter() - start
            assert listener.count - before == NOTIFICATIONS, listener.count - before
            module.append(NOTIFICATIONS / elapsed)

            target = FloorCounter()
            start = time.perf_counter()
            floor.Pump(target).run(NOTIFICATIONS, "on_change_property")
            elapsed = time.perf_counter() - start
            assert target.count == NOTIFICATIONS
            bare.append(NOTIFICATIONS / elapsed)
    finally:
        session.unsubscribe_system_properties_change(listener)
        standin.wait_idle(sid)
    return statistics.median(module), statistics.median(bare)


KEPT_FEW, KEPT_MANY = 1000, 16000


def kept_objects_cost(session):
    """(ns per object with KEPT_FEW kept, the same with KEPT_MANY kept): reads of
    session.commissions_provider, each a new Python object of the same provider
    that the subscription book counts, all kept and then let go; the medians of
    rounds, the collector off while timed."""
    def once(count):
        kept = []
        gc.disable()
        try:
            start = time.perf_counter()
            for _ in range(count):
                kept.append(session.commissions_provider)
            kept.clear()
            elapsed = time.perf_counter() - start
        finally:
            gc.enable()
        return elapsed / count * 1e9
    few, many = [], []
    for _ in range(max(3, ROUNDS // 3)):
        few.append(once(KEPT_FEW))
        many.append(once(KEPT_MANY))
    return statistics.median(few), statistics.median(many)


def main():
    cpus = pin()
    desk = Desk()
    try:
        reader = desk.readers.create_reader(desk.refresh(r.K4VTableType.OFFERS))
        row = reader.get_row(0)
        ids = [column.id for column in row.columns]
        first, middle, last = ids[0], ids[len(ids) // 2], ids[-1]
        names = {"row": row, "reader": reader, "f": floor.Floor(), "make": floor.make,
                 "rows": range(len(reader))}
        cases = {
            "row.%s (first)" % first: "row.%s" % first,
            "row.%s (middle)" % middle: "row.%s" % middle,
            "row.%s (last)" % last: "row.%s" % last,
            "row[3]": "row[3]",
            "row[%r]" % last: "row[%r]" % last,
            "getattr(row, miss, None)": "getattr(row, 'no_such_column', None)",
            "for _ in reader (%d rows)" % len(reader): "for _ in reader: pass",
            "floor: property": "f.value",
            "floor: f.%s" % first: "f.%s" % first,
            "floor: f.%s" % middle: "f.%s" % middle,
            "floor: f.%s" % last: "f.%s" % last,
            "floor: getattr(f, miss, None)": "getattr(f, 'no_such_column', None)",
            "floor: %d objects handed out" % len(reader): "for _ in rows: make()",
        }
        measured = per_op(cases, names)
        del names, row, reader
        kept_few, kept_many = kept_objects_cost(desk.session)
    finally:
        desk.close()

    floors = {key: value for key, value in measured.items() if key.startswith("floor:")}
    def getattr_floor(name):
        return floors["floor: f.%s" % name]
    property_floor = floors["floor: property"]
    miss_floor = floors["floor: getattr(f, miss, None)"]
    iterate_floor = [v for k, v in floors.items() if "handed out" in k][0]
    plan = [
        ("row.%s (first)" % first, getattr_floor(first), "__getattr__", 1.3),
        ("row.%s (middle)" % middle, getattr_floor(middle), "__getattr__", 1.3),
        ("row.%s (last)" % last, getattr_floor(last), "__getattr__", 1.3),
        ("row[3]", property_floor, "property", 2.0),
        ("row[%r]" % last, getattr_floor(last), "__getattr__", None),
        ("getattr(row, miss, None)", miss_floor, "__getattr__", 3.0),
        ([k for k in measured if k.startswith("for _ in reader")][0], iterate_floor, "objects", None),
    ]

    print("roviveve binding benchmark, pinned to CPUs %s, median of %d rounds" % (cpus, ROUNDS))
    print("%-34s %10s %10s %-12s %7s %8s" % ("operation", "ns/op", "floor ns", "floor", "ratio", "target"))
    failed = []
    for key, base, base_name, target in plan:
        ratio = measured[key] / base
        mark = ""
        if target is not None:
            mark = "<= %.1f" % target
            if ratio > target:
                mark += " MISS"
                failed.append(key)
        print("%-34s %10.1f %10.1f %-12s %7.2f %8s" % (key, measured[key], base, base_name, ratio, mark))

    kept_ratio = kept_many / kept_few
    mark = "<= 2.0" + ("" if kept_ratio <= 2.0 else " MISS")
    if kept_ratio > 2.0:
        failed.append("kept objects")
    print("%-34s %10.1f %10.1f %-12s %7.2f %8s" % ("%d kept objects of one owner" % KEPT_MANY, kept_many,
                                                    kept_few, "%d kept" % KEPT_FEW, kept_ratio, mark))

    module, bare = notification_rates()
    ratio = module / bare
    mark = ">= 0.25" + ("" if ratio >= 0.25 else " MISS")
    print("%-34s %10.0f %10.0f %-12s %7.3f %8s" % ("notifications/s (property change)", module, bare,
                                                    "kept state", ratio, mark))
    print("(notifications: per second, not ns; the ratio is the module's rate over the floor's)")
    if failed or ratio < 0.25:
        print("outside target: %s" % ", ".join(failed + (["notifications"] if ratio < 0.25 else [])))


if __name__ == "__main__":
    main()

"""Shared parts of the stress scripts (make stress): the time budget, the memory
samples and their slope, the stand-in's live-object ledger and the verdict line.

Each script runs its storm for --seconds (wall clock, the set-up and the final
settling apart), then prints one line

    VERDICT <storm>: PASS|FAIL cycles=N late_callbacks=N lost_answers=N ledger=ok|... memory_slope=B/cycle

and exits with 0 when it passes. A late callback is one that entered Python after
the unsubscribe (or the release) that ended its subscription had returned; a
lost answer is a request, status or event that the storm waited for in vain.
"""
import argparse
import gc
import os
import sys
import threading
import time

# Unless told otherwise, the server's clock runs from a Wednesday afternoon, so
# that markets are open (they are closed at weekends) and orders fill.
os.environ.setdefault("STANDIN_SERVER_TIME", "2024-06-05 15:20:00")
os.environ.setdefault("STANDIN_CLOCK", "running")

_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(_HERE, "..", "python"))
_LIB = os.path.abspath(os.path.join(_HERE, "..", "..", "build", "lib"))
if os.path.isdir(_LIB) and _LIB not in map(os.path.abspath, sys.path):
    sys.path.append(_LIB)

import roviveve  # noqa: E402  (after the path is set)
import standin  # noqa: E402

# Memory may grow by at most this much per cycle, averaged over the storm's
# later two thirds (the first third warms the allocator and the caches up).
MAX_BYTES_PER_CYCLE = 16.0
# A shorter storm is mostly warm-up: its slope is printed but not judged.
MIN_SECONDS_TO_JUDGE = 20.0
_PAGE = os.sysconf("SC_PAGE_SIZE")


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * _PAGE


def settled_ledger():
    gc.collect()
    standin.wait_idle(0)
    gc.collect()
    standin.wait_idle(0)
    return standin.ledger()


class Storm:
    """Counts of one storm and its verdict. Counters may be bumped from any thread."""

    def __init__(self, name, description):
        parser = argparse.ArgumentParser(description=description)
        parser.add_argument("--seconds", type=float, default=float(os.environ.get("STRESS_SECONDS", 30)),
                            help="how long the storm runs (default 30, or $STRESS_SECONDS)")
        self.args = parser.parse_args()
        self.name = name
        self.cycles = 0
        self.late_callbacks = 0
        self.lost_answers = 0
        self.notes = []
        self._lock = threading.Lock()
        self._samples = []
        self._ledger = settled_ledger()
        self._deadline = time.monotonic() + self.args.seconds
        self._next_sample = 0.0

    def running(self):
        """True until the time is up; samples the memory now and then."""
        now = time.monotonic()
        if now >= self._next_sample:
            self._next_sample = now + 0.25
            with self._lock:
                self._samples.append((self.cycles, resident_bytes()))
        return now < self._deadline

    def count(self, cycles=1, late=0, lost=0):
        with self._lock:
            self.cycles += cycles
            self.late_callbacks += late
            self.lost_answers += lost

    def late(self, count=1):
        self.count(cycles=0, late=count)

    def lost(self, count=1):
        self.count(cycles=0, lost=count)

    def memory_slope(self):
        """Least-squares growth of the resident memory per cycle over the later two
        thirds of the samples (None when too few cycles were seen)."""
        samples = self._samples[len(self._samples) // 3:]
        if len(samples) < 4 or samples[-1][0] - samples[0][0] < 100:
            return None
        n = float(len(samples))
        mean_x = sum(s[0] for s in samples) / n
        mean_y = sum(s[1] for s in samples) / n
        var = sum((s[0] - mean_x) ** 2 for s in samples)
        if var == 0:
            return None
        return sum((s[0] - mean_x) * (s[1] - mean_y) for s in samples) / var

    def verdict(self):
        """Prints the verdict line once everything is given back; returns the exit status."""
        after = settled_ledger()
        changed = {kind: (self._ledger.get(kind, 0), after.get(kind, 0))
                   for kind in set(self._ledger) | set(after)
                   if self._ledger.get(kind, 0) != after.get(kind, 0)}
        slope = self.memory_slope()
        judged = slope is not None and self.args.seconds >= MIN_SECONDS_TO_JUDGE
        memory_ok = not judged or slope < MAX_BYTES_PER_CYCLE
        passed = (self.late_callbacks == 0 and self.lost_answers == 0 and not changed and memory_ok
                  and self.cycles > 0)
        ledger = "ok" if not changed else "changed:" + ",".join(
            "%s=%d->%d" % (kind, before, now) for kind, (before, now) in sorted(changed.items()))
        line = "VERDICT %s: %s cycles=%d late_callbacks=%d lost_answers=%d ledger=%s memory_slope=%s" % (
            self.name, "PASS" if passed else "FAIL", self.cycles, self.late_callbacks, self.lost_answers,
            ledger, "n/a" if slope is None else "%.1fB/cycle%s" % (slope, "" if judged else "(not judged)"))
        for note in self.notes:
            print("  " + note)
        print(line, flush=True)
        return 0 if passed else 1


class Answers(roviveve.AK4VResponseListener):
    """A response listener that keeps the requests still waiting for their answer.
    An answer to a request that is not waiting (answered twice) counts as late."""

    def __init__(self, run):
        super().__init__()
        self.run = run
        self.answered = 0
        self._condition = threading.Condition()
        self._pending = set()

    def expect(self, request_id):
        """Called before the request is sent."""
        with self._condition:
            self._pending.add(request_id)

    def wait_below(self, count):
        """Waits until fewer than `count` requests wait; False on time-out."""
        with self._condition:
            return self._condition.wait_for(lambda: len(self._pending) < count, standin.TIMEOUT_S)

    def settle(self):
        """Waits for the requests still waiting; those that time out are lost."""
        with self._condition:
            self._condition.wait_for(lambda: not self._pending, standin.TIMEOUT_S)
            self.run.lost(len(self._pending))
            self._pending.clear()

    def _answer(self, request_id):
        with self._condition:
            if request_id not in self._pending:
                self.run.late()
                return
            self._pending.discard(request_id)
            self.answered += 1
            self._condition.notify_all()

    def on_request_completed(self, request_id, response):
        self._answer(request_id)

    def on_request_failed(self, request_id, error):
        self._answer(request_id)

    def on_tables_updates(self, response):
        pass

"""Reading a downloaded history against building the same numbers into tuples.

Downloads 10,000 m1 bars with get_history, then, side by side in one run, reads
every field of every bar through the reader and builds the same numbers into
Python tuples; prints both medians and their ratio. Run by hand on a release
build:

    PYTHONPATH=build/lib /usr/bin/python3 bench/history_bench.py
"""
import array
import datetime
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
os.environ.setdefault("STANDIN_SERVER_TIME", "2024-03-06 12:00:00")

import roviveve as r  # noqa: E402
import standin  # noqa: E402

BARS = 10000
ROUNDS = 15


def read_all(reader):
    return [(b.date, b.bid, b.ask, b.bid_open, b.bid_high, b.bid_low, b.bid_close, b.ask_open, b.ask_high,
             b.ask_low, b.ask_close, b.volume) for b in reader]


_OLE_EPOCH = datetime.datetime(1899, 12, 30)
_DAY = datetime.timedelta(days=1)


def build_tuples(raw):
    """The same numbers made into Python objects from the raw doubles a library
    holds (an OLE date, ten prices, a volume per bar), one tuple per bar: what a
    program does that decodes the bars itself."""
    result = []
    append = result.append
    for k in range(0, len(raw), 13):
        seconds = round(raw[k] * 86400.0)
        append((_OLE_EPOCH + datetime.timedelta(seconds=seconds), raw[k + 1], raw[k + 2], raw[k + 3], raw[k + 4],
                raw[k + 5], raw[k + 6], raw[k + 7], raw[k + 8], raw[k + 9], raw[k + 10], int(raw[k + 11])))
    return result


def pack_tuples(values):
    """Only packing values that exist already into tuples (a lower bound)."""
    return [(date, bid, ask, bo, bh, bl, bc, ao, ah, al, ac, volume)
            for date, bid, ask, bo, bh, bl, bc, ao, ah, al, ac, volume in values]


def median_seconds(function, argument):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        function(argument)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    session, sid = standin.new_session()
    assert session.login(*standin.demo_login())
    standin.wait_idle(sid)
    communicator = r.PriceHistoryCommunicatorFactory.create_communicator(session, "bench")
    standin.wait_idle(sid)
    timeframe = communicator.timeframe_factory.create("m1")
    reader = communicator.get_history("EUR/USD", timeframe, None, None, BARS)
    assert len(reader) == BARS
    values = read_all(reader)
    # The raw doubles of the same bars, 13 a bar (the last one unused padding).
    raw = array.array("d")
    for value in values:
        raw.append((value[0] - _OLE_EPOCH) / _DAY)
        raw.extend(value[1:])
        raw.append(0.0)
    assert build_tuples(raw) == values and pack_tuples(values) == values

    reading, building, packing = [], [], []
    for _ in range(3):  # interleaved, so all see the same machine
        reading.append(median_seconds(read_all, reader))
        building.append(median_seconds(build_tuples, raw))
        packing.append(median_seconds(pack_tuples, values))
    read_s, build_s, pack_s = (statistics.median(x) for x in (reading, building, packing))
    print("bars: %d, fields per bar: 12" % BARS)
    print("reading every field of every bar: median %.2f ms" % (read_s * 1000))
    print("building the same numbers into tuples: median %.2f ms" % (build_s * 1000))
    print("ratio: %.2f" % (read_s / build_s))
    print("(packing existing values into tuples only: median %.2f ms, ratio %.2f)" % (pack_s * 1000,
                                                                                   read_s / pack_s))

    reader = timeframe = communicator = None
    session.logout()
    standin.wait_idle(sid)


if __name__ == "__main__":
    main()

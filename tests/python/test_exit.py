"""The module stops its deferred-call worker at interpreter exit."""

import os
import subprocess
import sys
import time

import pytest


def test_import_registers_one_exit_hook_and_the_process_exits_cleanly():
    code = (
        "import atexit\n"
        "before = atexit._ncallbacks()\n"
        "import roviveve\n"
        "assert atexit._ncallbacks() == before + 1, atexit._ncallbacks()\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""



_LISTENER = (
    "import sys, threading, roviveve as r, standin\n"
    "session, sid = standin.new_session()\n"
    "started = threading.Event()\n"
    "class Listener(r.AK4VSessionStatus):\n"
    "    def __init__(self, work):\n"
    "        super().__init__()\n"
    "        self.work = work\n"
    "    def on_session_status_changed(self, status):\n"
    "        started.set()\n"
    "        self.work()\n"
    "    def on_login_failed(self, error):\n"
    "        pass\n"
)

# What the listener does, and how many statuses the library thread is given.
EXIT_CASES = {
    # Many short notifications queued: some wait for the interpreter lock at exit.
    "many_waiting": ("lambda: None", 300, ""),
    # One long notification in Python when the program ends: it runs to its end.
    "one_running": ("lambda: (sum(range(3000000)), print('finished', flush=True))", 1, "finished\n"),
}


@pytest.mark.parametrize("case", sorted(EXIT_CASES))
def test_exit_while_a_library_thread_delivers_notifications_is_clean(case):
    """The interpreter ends while the session's dispatcher delivers statuses to a
    subscribed Python listener: the process neither crashes nor hangs, and a
    notification already in Python finishes first."""
    work, count, output = EXIT_CASES[case]
    code = _LISTENER + (
        "listener = Listener(%s)\n"
        "session.subscribe_session_status(listener)\n"
        "for i in range(%d):\n"
        "    standin.fire_status(sid, r.AK4VSessionStatus.CONNECTED)\n"
        "assert started.wait(30)\n" % (work, count)
    )
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([here] + sys.path))
    for attempt in range(3):
        done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                              text=True, timeout=60)
        assert (done.returncode, done.stderr) == (0, ""), attempt
        if output:
            assert done.stdout == output


_BUSY_AT_EXIT = _LISTENER + (
    "import datetime\n"
    "assert session.login(*standin.demo_login())\n"
    "standin.wait_idle(sid)\n"
    "session.price_refresh_rate = 10\n"
    "communicator = r.PriceHistoryCommunicatorFactory.create_communicator(session, 'exit')\n"
    "standin.wait_idle(sid)\n"
    "assert communicator.is_ready() and standin.live_prices_running()\n"
    "daily = communicator.timeframe_factory.create('D1')\n"
    "downloading = threading.Event()\n"
    "def download():\n"
    "    while True:\n"
    "        downloading.set()\n"
    "        communicator.get_history('EUR/USD', daily, datetime.datetime(1990, 1, 1), None, 0)\n"
    "threading.Thread(target=download, daemon=True).start()\n"
    "listener = Listener(lambda: None)\n"
    "session.subscribe_session_status(listener)\n"
    "for i in range(300):\n"
    "    standin.fire_status(sid, r.AK4VSessionStatus.CONNECTED)\n"
    "assert downloading.wait(30) and started.wait(30)\n"
)


def test_exit_while_a_download_the_live_prices_and_a_session_thread_are_busy_is_clean():
    """The interpreter ends while a daemon thread downloads daily bars since 1990,
    the live-price thread moves prices and the session's dispatcher delivers
    statuses: no process crashes, hangs or reports anything (under the
    sanitizers: no use of the price paths' data after they are gone)."""
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([here] + sys.path), STANDIN_PRICES="live",
               STANDIN_CLOCK="running", STANDIN_SERVER_TIME="2024-06-05 15:20:00")
    children = [subprocess.Popen([sys.executable, "-c", _BUSY_AT_EXIT], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for _ in range(6)]
    outcomes = []
    for child in children:
        try:
            _, stderr = child.communicate(timeout=120)
            outcomes.append((child.returncode, stderr))
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()
            outcomes.append(("hung", ""))
    assert outcomes == [(0, "")] * len(children)


# --- exits with threads inside calls of the module ----------------------------

RUNS = 20


def run_children(code, runs=RUNS, at_once=10, timeout=60):
    """Runs `code` in `runs` child processes, `at_once` at a time; returns the
    outcomes as (returncode or "hang", stdout, stderr), the children of a wave
    still running `timeout` seconds after its start killed."""
    outcomes = []
    while len(outcomes) < runs:
        outcomes += run_all([code] * min(at_once, runs - len(outcomes)), timeout)
    return outcomes


def run_all(codes, timeout):
    """Runs each of `codes` in a child process, all at once; returns their
    outcomes in order, as run_children does, the children still running
    `timeout` seconds after the start killed."""
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([here] + sys.path))
    children = [subprocess.Popen([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for code in codes]
    deadline = time.monotonic() + timeout
    outcomes = []
    for child in children:
        try:
            out, err = child.communicate(timeout=max(0.1, deadline - time.monotonic()))
            outcomes.append((child.returncode, out, err))
        except subprocess.TimeoutExpired:
            child.kill()
            out, err = child.communicate()
            outcomes.append(("hang", out, err))
    return outcomes


def exit_failures(outcomes, stdout):
    """None when every run exited with status 0, `stdout` and nothing on
    standard error; else how many hung, ended by a signal or failed otherwise,
    with the first two failures."""
    hangs = sum(1 for rc, _, _ in outcomes if rc == "hang")
    signals = sum(1 for rc, _, _ in outcomes if rc != "hang" and rc < 0)
    bad = [(rc, out, err[-2000:]) for rc, out, err in outcomes if (rc, out, err) != (0, stdout, "")]
    if not bad:
        return None
    return "%d of %d runs failed (%d hung, %d by a signal): %r" % (len(bad), len(outcomes), hangs, signals, bad[:2])


def assert_clean_exits(outcomes, stdout):
    failures = exit_failures(outcomes, stdout)
    assert failures is None, failures


_DESK = (
    "import threading, roviveve as r, standin\n"
    "from live import LiveDesk\n"
    "desk = LiveDesk()\n"
    "queue = desk.manager.tables_update_event_queue\n"
    "entered = threading.Event()\n"
)

_BLOCKING_MANAGER_LISTENER = (
    "from trading import Desk\n"
    "desk = Desk()\n"
    "class Managers(r.AK4VTableManagerListener):\n"
    "    def on_status_changed(self, status, manager):\n"
    "        # once the tables are loaded: the stand-in is idle as the program ends\n"
    "        if status != r.K4VTableManagerStatus.TABLES_LOADED or entered.is_set():\n"
    "            return\n"
    "        entered.set()\n"
    "        %s\n"
    "desk.session.use_table_manager(r.K4VTableManagerMode.YES, Managers())\n"
    "assert entered.wait(30)\n"
)

EXITS = {
    # A handler registered before the import (so it runs after the module's hook)
    # stops a daemon thread that polls a queue and joins it.
    "handler_before_import_joins_a_poller": (
        "import atexit, threading\n"
        "stop = threading.Event()\n"
        "def handler():\n"
        "    stop.set()\n"
        "    poller.join()\n"
        "    print('joined', flush=True)\n"
        "atexit.register(handler)\n" + _DESK +
        "def poll():\n"
        "    while not stop.is_set():\n"
        "        entered.set()\n"
        "        try:\n"
        "            queue.timed_wait_get(50)\n"
        "        except TimeoutError:\n"
        "            pass\n"
        "poller = threading.Thread(target=poll, daemon=True)\n"
        "poller.start()\n"
        "assert entered.wait(30)\n",
        "joined\n"),
    # A status listener that waits on a queue in its notification as the program
    # ends: its wait returns and the notification runs to its end.
    "notification_waiting_in_a_queue": (
        _DESK +
        "class Listener(r.AK4VSessionStatus):\n"
        "    def on_session_status_changed(self, status):\n"
        "        entered.set()\n"
        "        try:\n"
        "            queue.timed_wait_get(1000)\n"
        "        except TimeoutError:\n"
        "            print('after the wait', flush=True)\n"
        "    def on_login_failed(self, error):\n"
        "        pass\n"
        "desk.session.subscribe_session_status(Listener())\n"
        "standin.fire_status(desk.sid, r.AK4VSessionStatus.CONNECTED)\n"
        "assert entered.wait(30)\n",
        "after the wait\n"),
    # A manager listener that locks and unlocks the updates as the program ends
    # (a handler registered after the import tells it the exit has come).
    "manager_listener_locking_updates": (
        "import atexit, threading, roviveve as r, standin\n"
        "entered, exiting = threading.Event(), threading.Event()\n"
        "atexit.register(exiting.set)\n" +
        _BLOCKING_MANAGER_LISTENER % (
            "while not exiting.is_set():\n"
            "            manager.lock_updates()\n"
            "            manager.unlock_updates()\n"
            "        for i in range(300):\n"
            "            manager.lock_updates()\n"
            "            manager.unlock_updates()\n"
            "        print('unlocked', flush=True)"),
        "unlocked\n"),
    # Daemon threads that lock and unlock the updates in a loop as the program
    # ends: the exit ends them while they wait to take the interpreter lock back,
    # and the unwind that ends them is caught without a report.
    "daemon_threads_locking_updates": (
        _DESK +
        "def churn():\n"
        "    while True:\n"
        "        desk.manager.lock_updates()\n"
        "        entered.set()\n"
        "        desk.manager.unlock_updates()\n"
        "for _ in range(3):\n"
        "    threading.Thread(target=churn, daemon=True).start()\n"
        "assert entered.wait(30)\n",
        ""),
    # A manager listener that never returns: the exit waits for it only so long.
    "manager_listener_never_returning": (
        "import threading, roviveve as r, standin\n"
        "entered = threading.Event()\n" +
        _BLOCKING_MANAGER_LISTENER % "threading.Event().wait()",
        ""),
    # A daemon thread in breakable_wait_get whose callable gives the lock up.
    "breakable_wait_with_a_waiting_callable": (
        _DESK +
        "ev = threading.Event()\n"
        "def wait():\n"
        "    entered.set()\n"
        "    queue.breakable_wait_get(lambda: not ev.wait(0.001))\n"
        "threading.Thread(target=wait, daemon=True).start()\n"
        "assert entered.wait(30)\n",
        ""),
}


@pytest.mark.parametrize("case", sorted(EXITS))
def test_exit_with_threads_inside_the_module_neither_hangs_nor_aborts(case):
    """20 runs each: every process ends by itself, with no signal and no report,
    and the code that was running at the exit ran to its end where it can."""
    code, stdout = EXITS[case]
    assert_clean_exits(run_children(code), stdout)


# --- exits with finalizers running inside calls of the module -------------------

# A daemon thread calls one function of the module. Just before the call the
# collector is held off while two garbage cycles are made, so that the first
# object the collector counts once it is let go again (a row, or an error made
# inside the handling of another) is made inside the call: the collection runs
# there, and so does the cycles' finalizer, which tells the program so and then
# runs Python code for good (unless the main thread collected the cycles while
# the call had given the interpreter lock up). The calls are made without any
# object made on the way in (bound functions and argument tuples made
# beforehand). The program
# then ends; an object of its own, dropped as the interpreter finalizes, gives
# the interpreter lock up a while, so that the exit ends the thread then,
# inside the finalizer and so inside the call.
#
# _GARBAGE is what these programs and those of the next section share: a
# logged-in desk whose tables are loaded, the garbage cycles whose finalizer
# runs for good off the main thread, calls that make them just before they step
# an iteration or read a row, and the object that gives the lock up.
_GARBAGE = (
    "import functools, gc, sys, threading, time, types, roviveve as r, standin\n"
    "from live import LiveDesk\n"
    "T, U = r.K4VTableType, r.K4VTableUpdateType\n"
    "desk = LiveDesk()\n"
    "trades, offers = desk.table(T.TRADES), desk.table(T.OFFERS)\n"
    "get_row, get_row_args = type(trades).get_row, (trades, 0)\n"
    "inside = threading.Event()\n"
    "class Cycle:\n"
    "    def __init__(self):\n"
    "        self.me = self\n"
    "    def __del__(self):\n"
    "        if threading.current_thread() is threading.main_thread():\n"
    "            return\n"
    "        inside.set()\n"
    "        while True:\n"
    "            pass\n"
    "def garbage():\n"
    "    gc.disable()\n"
    "    Cycle(), Cycle()\n"
    "    gc.enable()\n"
    "def steps(rows):\n"
    "    # next() steps through the iteration slot with no object made on the way\n"
    "    rows = iter(rows)\n"
    "    garbage()\n"
    "    try:\n"
    "        while True:\n"
    "            next(rows)\n"
    "    except StopIteration:\n"
    "        pass\n"
    "def iteration():\n"
    "    steps(trades)\n"
    "def get_row_call():\n"
    "    garbage()\n"
    "    get_row(*get_row_args)\n"
    "class Closing:\n"
    "    # with a module of its own: the thread's frames keep this one's names\n"
    "    def __del__(self, sleep=time.sleep):\n"
    "        sleep(0.05)\n"
    "sys.modules['closing'] = types.ModuleType('closing')\n"
    "sys.modules['closing'].closing = Closing()\n"
)

_FINALIZING = _GARBAGE + (
    "queue = desk.manager.tables_update_event_queue\n"
    "row = trades.get_row(0)\n"
    "try_get = queue.try_get\n"
    "def search():\n"
    "    steps(offers.get_rows_by_column_value('digits', 5))\n"
    "def handling_another(call, error):\n"
    "    try:\n"
    "        raise KeyError\n"
    "    except KeyError:\n"
    "        garbage()\n"
    "        try:\n"
    "            call()\n"
    "        except error:\n"
    "            pass\n"
    "CALLS = {\n"
    "    'iteration': iteration,\n"
    "    'search': search,\n"
    "    'get_row': get_row_call,\n"
    "    'try_get': lambda: handling_another(try_get, ValueError),\n"
    "    'attribute': lambda: handling_another(lambda: row.no_such_column, AttributeError),\n"
    "    'item': lambda: handling_another(lambda: row['no_such_column'], AttributeError),\n"
    "}\n"
    "call = CALLS[%r]\n"
    "def loop():\n"
    "    while True:\n"
    "        call()\n"
    "gc.set_threshold(1)\n"
    "threading.Thread(target=loop, daemon=True).start()\n"
    "assert inside.wait(30)\n"
)

FINALIZING_CALLS = ["iteration", "search", "get_row", "try_get", "attribute", "item"]


@pytest.mark.parametrize("call", FINALIZING_CALLS)
def test_exit_ending_threads_inside_a_finalizer_that_a_call_of_the_module_ran(call):
    """20 runs each: the interpreter's exit ends daemon threads inside a
    finalizer that runs inside a call of the module (an iteration or search
    step, get_row, try_get, a row's attribute or item); every process ends by
    itself with status 0 and nothing on standard error: the unwind that ends
    such a thread is passed on or the thread waits for the process to end,
    never caught and dropped."""
    assert_clean_exits(run_children(_FINALIZING % call), "")


# --- exits inside the report of a listener's error or a notification's end -------

# A listener's error is reported once the notification's handling of it is over:
# the report runs Python code (the error's text), which may call the module and
# be ended there by the exit. Each child below has a thread inside a call of the
# module, whose collection runs a finalizer that waits for good, as the program
# ends (the garbage trick of the cases above), or a notification whose end drops
# the last reference of an object with such a finalizer (Spinning's); the exit
# waits for notifications in Python first (10 s), so the children are few and run
# all at once.
_IN_A_REPORT = _GARBAGE + (
    "class Loud(Exception):\n"
    "    def __init__(self, call):\n"
    "        super().__init__()\n"
    "        self.call = call\n"
    "    def __str__(self):\n"
    "        self.call()\n"
    "        return 'loud'\n"
    "class Listener(r.AK4VTableListener):\n"
    "    def __init__(self, work):\n"
    "        super().__init__()\n"
    "        self.work = work\n"
    "    def on_changed(self, row_id, row):\n"
    "        self.work()\n"
    "    def on_added(self, row_id, row):\n"
    "        pass\n"
    "    def on_deleted(self, row_id, row):\n"
    "        pass\n"
    "    def on_status_changed(self, status):\n"
    "        pass\n"
    "class Walker(r.AK4VEachRowListener):\n"
    "    def __init__(self, call):\n"
    "        super().__init__()\n"
    "        self.call = call\n"
    "    def on_each_row(self, row_id, row):\n"
    "        raise Loud(self.call)\n"
    "class Spinning:\n"
    "    def __del__(self):\n"
    "        inside.set()\n"
    "        while True:\n"
    "            pass\n"
    "def watch(listener):\n"
    "    offers.subscribe_update(U.UPDATE, listener)\n"
    "    standin.wait_table_subscribers(desk.sid, T.OFFERS, U.UPDATE, 1)\n"
    "    standin.set_price(desk.sid, 'EUR/USD', 1.1, 1.1002)\n"
    "    return listener\n"
    "def unsubscribing_at_exit(unsubscribe):\n"
    "    class Unsubscribing:\n"
    "        # with a module of its own: dropped as the interpreter finalizes\n"
    "        def __del__(self, unsubscribe=unsubscribe):\n"
    "            unsubscribe()\n"
    "            print('unsubscribed', flush=True)\n"
    "    sys.modules['unsubscribing'] = types.ModuleType('unsubscribing')\n"
    "    sys.modules['unsubscribing'].unsubscribing = Unsubscribing()\n"
    "def raising(call):\n"
    "    def work():\n"
    "        raise Loud(call)\n"
    "    return work\n"
    "gc.set_threshold(1)\n"
    "%s\n"
    "assert inside.wait(60)\n"
)

IN_A_REPORT = {
    # A table listener on the session's thread raises an error whose text
    # iterates a live table, or reads a row with get_row.
    "listener_error_text_iterates": "listener = watch(Listener(raising(iteration)))",
    "listener_error_text_calls_get_row": "listener = watch(Listener(raising(get_row_call)))",
    # A daemon thread walks a table with for_each_row; the row callback raises
    # such an error.
    "for_each_row_error_text_iterates": (
        "walker = Walker(iteration)\n"
        "threading.Thread(target=trades.for_each_row, args=(walker,), daemon=True).start()"),
    # A table listener on the session's thread is inside get_row when the exit
    # ends its thread, which then waits there for the process to end; an object
    # the interpreter drops as it finalizes unsubscribes that listener.
    "parked_listener_unsubscribed_by_a_finalizer": (
        "listener = watch(Listener(get_row_call))\n"
        "unsubscribing_at_exit(functools.partial(offers.unsubscribe_update, U.UPDATE, listener))"),
    # The same with a listener of the rollover provider, whose unsubscribe in
    # the library waits for the listener's notifications to end.
    "parked_rollover_listener_unsubscribed_by_a_finalizer": (
        "class Rollovers(r.AK4VRolloverProviderListener):\n"
        "    def on_status_changed(self, status):\n"
        "        get_row_call()\n"
        "provider, listener = desk.session.rollover_provider, Rollovers()\n"
        "provider.subscribe(listener)\n"
        "provider.refresh_rollover_profiles()\n"
        "unsubscribing_at_exit(functools.partial(provider.unsubscribe, listener))"),
    # A table listener on the session's thread keeps an object on its row: the
    # row, and so the object, goes as the notification ends.
    "row_keeping_an_object_dropped_by_the_notification": (
        "class Keeping(Listener):\n"
        "    def on_changed(self, row_id, row):\n"
        "        row.keep = Spinning()\n"
        "listener = watch(Keeping(None))"),
    # A table listener unsubscribes itself in its notification once the program
    # has dropped it: the notification holds its last reference.
    "listener_dropped_by_its_own_notification": (
        "dropped = threading.Event()\n"
        "class Dropping(Listener):\n"
        "    def on_changed(self, row_id, row):\n"
        "        assert dropped.wait(30)\n"
        "        offers.unsubscribe_update(U.UPDATE, self)\n"
        "    __del__ = Spinning.__del__\n"
        "watch(Dropping(None))\n"
        "dropped.set()"),
}

IN_A_REPORT_STDOUT = {"parked_listener_unsubscribed_by_a_finalizer": "unsubscribed\n",
                      "parked_rollover_listener_unsubscribed_by_a_finalizer": "unsubscribed\n"}


def test_exit_ending_threads_inside_a_listener_report_or_a_notification_that_stays():
    """Three children a case, all at once: every process ends by itself with
    status 0 and nothing on standard error, though its exit ends a thread inside
    a call of the module made by the report of a listener's error, inside a
    notification whose listener a finalizer unsubscribes at exit (the
    unsubscribe returns), or inside a finalizer that a notification's end runs
    (of its row, of its listener)."""
    cases = sorted(IN_A_REPORT)
    runs = 3
    codes = [_IN_A_REPORT % IN_A_REPORT[case] for case in cases for _ in range(runs)]
    outcomes = run_all(codes, timeout=180)
    failures = {case: exit_failures(outcomes[index * runs:(index + 1) * runs], IN_A_REPORT_STDOUT.get(case, ""))
                for index, case in enumerate(cases)}
    assert {case: failure for case, failure in failures.items() if failure} == {}

"""The module stops its deferred-call worker at interpreter exit."""

import os
import subprocess
import sys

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

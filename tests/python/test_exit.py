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

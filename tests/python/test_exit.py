"""The module stops its deferred-call worker at interpreter exit."""

import os
import subprocess
import sys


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


def test_exit_while_a_library_thread_delivers_notifications_is_clean():
    """The interpreter ends while the session's dispatcher still delivers statuses
    to a subscribed Python listener: the process neither aborts nor hangs."""
    code = (
        "import roviveve as r, standin\n"
        "session, sid = standin.new_session()\n"
        "class Listener(r.AK4VSessionStatus):\n"
        "    def on_session_status_changed(self, status):\n"
        "        pass\n"
        "    def on_login_failed(self, error):\n"
        "        pass\n"
        "listener = Listener()\n"
        "session.subscribe_session_status(listener)\n"
        "for i in range(300):\n"
        "    standin.fire_status(sid, r.AK4VSessionStatus.CONNECTED)\n"
    )
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([here] + sys.path))
    for attempt in range(5):
        done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                              text=True, timeout=60)
        assert (done.returncode, done.stderr) == (0, ""), attempt

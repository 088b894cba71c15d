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

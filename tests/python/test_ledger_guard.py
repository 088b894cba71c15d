"""The ledger guard (standin.py) run by pytest in a child over a test file of its
own: one fault of a test reads as one, and a test that keeps an object is still
found out."""
import os
import shutil

import standin

_TESTS = '''
import pytest

import standin
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")
kept = []


def test_fails_holding_a_session():
    session = standin.logged_in_session()
    assert session is None, "fails on purpose; its traceback holds the session"


def test_passes_after_it():
    pass


def test_passes_keeping_a_session():
    kept.append(standin.logged_in_session())
'''

_PYTEST = "import sys, pytest; sys.exit(pytest.main(sys.argv[1:]))"


def test_a_failed_test_is_one_failure_and_a_kept_object_is_found(tmp_path):
    (tmp_path / "test_guarded.py").write_text(_TESTS)
    # The suite's conftest, which tells the guard how its test's call went.
    shutil.copy(os.path.join(os.path.dirname(__file__), "conftest.py"), tmp_path)
    done = standin.run_child(_PYTEST, "-q", "-rA", "-p", "no:cacheprovider", "--rootdir", str(tmp_path),
                             "--confcutdir", str(tmp_path), str(tmp_path / "test_guarded.py"))
    # The short summary's lines: "PASSED <path>::<test>", "ERROR <path>::<test> - <text>".
    outcomes = sorted((line.split(" ")[0], line.split(" ")[1].split("::")[1]) for line in done.stdout.splitlines()
                      if line.startswith(("PASSED ", "FAILED ", "ERROR ")))
    assert outcomes == [("ERROR", "test_passes_keeping_a_session"), ("FAILED", "test_fails_holding_a_session"),
                        ("PASSED", "test_passes_after_it"), ("PASSED", "test_passes_keeping_a_session")], done.stdout
    assert "1 failed, 2 passed, 1 error" in done.stdout.splitlines()[-1], done.stdout
    assert "live objects (before, after) not back to the start" in done.stdout, done.stdout

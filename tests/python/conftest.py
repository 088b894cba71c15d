import os
import sys

import pytest

# The module and the stand-in libraries are built into build/lib; a PYTHONPATH
# naming another build (a sanitizer build, say) comes first.
_LIB = os.path.join(os.path.dirname(__file__), "..", "..", "build", "lib")
if os.path.isdir(_LIB) and os.path.abspath(_LIB) not in map(os.path.abspath, sys.path):
    sys.path.append(os.path.abspath(_LIB))

# The stand-in's prices hold still unless a test moves them (or asks for live
# prices itself): the tests check exact prices.
os.environ["STANDIN_PRICES"] = "manual"
# The server clock stands on a Wednesday afternoon, when the market trades (but
# GER30, whose hours are over), whatever the day the tests run; a test that
# needs another time sets its own.
os.environ.setdefault("STANDIN_SERVER_TIME", "2024-06-05 15:20:00")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Notes on the test whether its call failed (the ledger guard of standin.py
    judges only a test that passed)."""
    outcome = yield
    if call.when == "call":
        item.call_failed = outcome.get_result().failed

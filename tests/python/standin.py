"""Test controls of the simulated trading server (the stand-in libVantrel).

The stand-in exports plain C functions next to the trading API; they are called
here through ctypes. ctypes.CDLL releases the interpreter lock during a call, so a
wait here lets the session threads deliver their callbacks into Python.
"""
import contextlib
import ctypes
import gc
import os
import subprocess
import sys
import threading

import pytest
import roviveve

TIMEOUT_MS = 10000
TIMEOUT_S = TIMEOUT_MS / 1000.0

_lib = ctypes.CDLL(os.path.join(os.path.dirname(roviveve.__file__), "libVantrel.so"))


def _declare(name, restype, *argtypes):
    function = getattr(_lib, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function


_c = ctypes
_last_session = _declare("standin_last_session", _c.c_longlong)
_wait_idle = _declare("standin_wait_idle", _c.c_int, _c.c_longlong, _c.c_int)
_dispatcher_thread = _declare("standin_dispatcher_thread", _c.c_ulong, _c.c_longlong)
_hold = _declare("standin_hold", _c.c_int, _c.c_longlong, _c.c_int)
_fire_status = _declare("standin_fire_status", _c.c_int, _c.c_longlong, _c.c_int)
_fire_login_failed = _declare("standin_fire_login_failed", _c.c_int, _c.c_longlong, _c.c_char_p)
_fire_chart_status = _declare("standin_fire_chart_status", _c.c_int, _c.c_longlong, _c.c_int)
_fire_chart_login_failed = _declare("standin_fire_chart_login_failed", _c.c_int, _c.c_longlong,
                                    _c.c_char_p)
_fire_property_change = _declare("standin_fire_property_change", _c.c_int, _c.c_longlong,
                                 _c.c_char_p, _c.c_char_p)
_lose_connection = _declare("standin_lose_connection", _c.c_int, _c.c_longlong, _c.c_int)
_commissions_changed = _declare("standin_commissions_changed", _c.c_int, _c.c_longlong)
_fault = _declare("standin_fault", None, _c.c_char_p, _c.c_double, _c.c_int, _c.c_int)
_clear_faults = _declare("standin_clear_faults", None)
_live = _declare("standin_live", _c.c_longlong, _c.c_char_p)
_ledger = _declare("standin_ledger", _c.c_int, _c.c_char_p, _c.c_int)
_log = _declare("standin_log", _c.c_int, _c.c_char_p, _c.c_int)
_log_clear = _declare("standin_log_clear", None)


_set_price = _declare("standin_set_price", _c.c_int, _c.c_longlong, _c.c_char_p, _c.c_double, _c.c_double)
_step_prices = _declare("standin_step_prices", _c.c_int, _c.c_longlong, _c.c_int)
_reset_book = _declare("standin_reset_book", _c.c_int, _c.c_longlong)
_rename_account = _declare("standin_rename_account", _c.c_int, _c.c_longlong, _c.c_char_p, _c.c_char_p)
_fire_market_data = _declare("standin_fire_market_data", _c.c_int, _c.c_longlong, _c.c_char_p)
_fire_level2 = _declare("standin_fire_level2", _c.c_int, _c.c_longlong, _c.c_char_p)
_fire_response = _declare("standin_fire_response", _c.c_int, _c.c_longlong, _c.c_int)

# Live tables (tables/ of the stand-in).
_fail_table_load = _declare("standin_fail_table_load", _c.c_int, _c.c_longlong, _c.c_int)
_table_subscribers = _declare("standin_table_subscribers", _c.c_int, _c.c_longlong, _c.c_int, _c.c_int)
_wait_table_subscribers = _declare("standin_wait_table_subscribers", _c.c_int, _c.c_longlong, _c.c_int, _c.c_int,
                                   _c.c_int, _c.c_int)
_table_searches = _declare("standin_table_searches", _c.c_longlong)


def _encode(text):
    """A text for the library: str as UTF-8; bytes as they are (to send text that is
    not UTF-8)."""
    if text is None or isinstance(text, bytes):
        return text
    return text.encode()


def _two_call_text(function):
    size = function(None, 0)
    buffer = ctypes.create_string_buffer(size)
    length = function(buffer, size)
    assert length >= 0
    return buffer.raw[:length].decode()


def last_session():
    """Number of the session created last."""
    return _last_session()


def wait_idle(session=0):
    """Waits until the session's dispatcher (0: every session's) has nothing to do."""
    assert _wait_idle(session, TIMEOUT_MS) == 1, "the stand-in did not become idle"


def dispatcher_thread(session):
    return _dispatcher_thread(session)


def hold(session, held):
    assert _hold(session, 1 if held else 0) == 1


_history_queued = _declare("standin_history_queued", _c.c_int, _c.c_longlong)


def wait_history_queued(session, count):
    """Waits until `count` pieces of work are queued on the session's
    price-history thread (held: see hold())."""
    pause = threading.Event()
    for _ in range(int(TIMEOUT_S * 100)):
        if _history_queued(session) >= count:
            return
        pause.wait(0.01)
    assert _history_queued(session) >= count


def fire_status(session, status):
    assert _fire_status(session, int(status)) == 1


def fire_login_failed(session, text):
    assert _fire_login_failed(session, _encode(text)) == 1


def fire_chart_status(session, status):
    assert _fire_chart_status(session, int(status)) == 1


def fire_chart_login_failed(session, text):
    assert _fire_chart_login_failed(session, _encode(text)) == 1


def fire_property_change(session, name, value):
    assert _fire_property_change(session, _encode(name), _encode(value)) == 1


def lose_connection(session, failing_attempts=0):
    assert _lose_connection(session, failing_attempts) == 1


def commissions_changed(session):
    """The server changes the session's commissions."""
    assert _commissions_changed(session) == 1


def fault(operation, value=0.0, skip=0, times=1):
    """Makes `operation` fail `times` times after `skip` good calls."""
    _fault(operation.encode(), float(value), skip, times)


def clear_faults():
    _clear_faults()


def live(kind):
    return _live(kind.encode())


def ledger():
    counts = {}
    for line in _two_call_text(_ledger).splitlines():
        kind, count = line.split()
        counts[kind] = int(count)
    return counts


def log():
    """The calls that reached the library since the last log_clear(), in order."""
    return _two_call_text(_log).splitlines()


def log_clear():
    _log_clear()


def calls(prefix):
    """The logged calls whose operation starts with `prefix`."""
    return [line for line in log() if line.startswith(prefix)]


def set_price(session, instrument, bid, ask, moves=True):
    """Quotes the instrument in the book of the session's user; the changes reach the
    response listeners of its sessions as TABLES_UPDATES responses. `moves`: whether
    the price is expected to move (a closed market's offer stands still)."""
    assert _set_price(session, instrument.encode(), bid, ask) == (1 if moves else 0)


def step_prices(session, steps, moves=True):
    """Moves the price of every instrument whose market trades, in the book of the
    session's user, `steps` points; `moves`: whether some market is expected to
    trade."""
    assert _step_prices(session, steps) == (1 if moves else 0)


def fire_market_data(session, instrument):
    """The server sends the quote of `instrument` as a MARKET_DATA response."""
    assert _fire_market_data(session, instrument.encode()) == 1


def fire_level2(session, instruments):
    """The server sends the depth of market of the instruments (a list)."""
    assert _fire_level2(session, ",".join(instruments).encode()) == 1


def fire_response(session, response_type):
    """The server sends a response of that type value without content."""
    assert _fire_response(session, int(response_type)) == 1


def reset_book(session):
    """Puts the book of the session's user back to its seed; its sessions hear it
    as TABLES_UPDATES responses (rows deleted, updated, inserted), and their live
    tables follow, on their dispatchers."""
    assert _reset_book(session) == 1


def rename_account(session, account, name):
    """Renames the account (`name` may be bytes that are not UTF-8); its rows are
    updated."""
    assert _rename_account(session, _encode(account), _encode(name)) == 1


# --- live tables -------------------------------------------------------------------

STATUS_SUBSCRIBERS = -1


def fail_table_load(session, table):
    """The next load of the session's table manager fails for `table`."""
    assert _fail_table_load(session, int(table)) == 1


def table_subscribers(session, table, update_type=STATUS_SUBSCRIBERS):
    """The library's subscriptions of a table of the session's table manager, of an
    update type or (STATUS_SUBSCRIBERS) of the status; -1 without a manager."""
    return _table_subscribers(session, int(table), int(update_type))


def wait_table_subscribers(session, table, update_type, count):
    """Waits until the table has `count` subscriptions of the kind: the deferred-call
    worker has carried out the (un)subscriptions queued before."""
    assert _wait_table_subscribers(session, int(table), int(update_type), count, TIMEOUT_MS) == 1, \
        "the table has %d subscriptions" % table_subscribers(session, table, update_type)


def table_searches():
    """The row searches made on every live table so far."""
    return _table_searches()


# --- the demo account ---------------------------------------------------------

def demo_login():
    """(user, password, url, connection) of the demo account."""
    return (os.environ.get("STANDIN_USER", "demo_user"),
            os.environ.get("STANDIN_PASSWORD", "demo_pass"),
            os.environ.get("STANDIN_URL", "https://standin.invalid/Hosts.jsp"),
            "Demo")


def real_login():
    """(user, password, url, connection) of the account with two trading sessions."""
    return (os.environ.get("STANDIN_REAL_USER", "real_user"),
            os.environ.get("STANDIN_REAL_PASSWORD", "real_pass"),
            os.environ.get("STANDIN_URL", "https://standin.invalid/Hosts.jsp"),
            "Real")


def pin():
    return os.environ.get("STANDIN_PIN", "1357")


def new_session():
    """A new session and its number."""
    session = roviveve.K4VTransport.create_session()
    assert session is not None
    return session, last_session()


def logged_in_session():
    """A new session logged in to the demo account, its dispatcher idle."""
    session, sid = new_session()
    assert session.login(*demo_login())
    wait_idle(sid)
    return session


# --- listeners ----------------------------------------------------------------

class Recorder:
    """Keeps what a listener was told, and on which threads."""

    def __init__(self):
        self.events = []
        self.threads = set()
        self._condition = threading.Condition()

    def record(self, *event):
        with self._condition:
            self.events.append(event)
            self.threads.add(threading.get_ident())
            self._condition.notify_all()

    def wait_for_count(self, count):
        with self._condition:
            assert self._condition.wait_for(lambda: len(self.events) >= count, TIMEOUT_S), self.events


class Recording:
    """Mixed in before a listener's base: keeps what the listener is told in
    `recorder`."""

    def __init__(self):
        super().__init__()
        self.recorder = Recorder()

    @property
    def events(self):
        return self.recorder.events


class StatusListener(Recording, roviveve.AK4VSessionStatus):
    def __init__(self, session=None):
        super().__init__()
        self.session = session  # when set, the status the session reports is recorded too

    def statuses(self):
        return [event[1] for event in self.events if event[0] == "status"]

    def on_session_status_changed(self, status):
        if self.session is not None:
            self.recorder.record("status", status, self.session.session_status)
        else:
            self.recorder.record("status", status)

    def on_login_failed(self, error):
        self.recorder.record("failed", error)


class ChartListener(Recording, roviveve.AK4VChartSessionStatus):
    def on_chart_session_status_changed(self, status):
        self.recorder.record("status", status)

    def on_chart_session_login_failed(self, error):
        self.recorder.record("failed", error)


class PropertiesListener(Recording, roviveve.AK4VSystemPropertiesListener):
    def on_change_property(self, name, value):
        self.recorder.record("property", name, value)


@contextlib.contextmanager
def subscribed(session, listener, kind="session_status"):
    """Subscribes the listener for the block and unsubscribes it afterwards."""
    getattr(session, "subscribe_" + kind)(listener)
    try:
        yield listener
    finally:
        getattr(session, "unsubscribe_" + kind)(listener)


# --- the live-object ledger -------------------------------------------------------

def _settled_ledger():
    gc.collect()
    wait_idle(0)
    gc.collect()
    wait_idle(0)
    return ledger()


def _drop_last_failure():
    """Drops what pytest keeps of the last failed test for a post-mortem look
    (sys.last_value, sys.last_traceback: the failed test's frames and the objects
    they hold) until the next test's call starts."""
    for name in ("last_type", "last_value", "last_traceback", "last_exc"):
        try:
            delattr(sys, name)
        except AttributeError:
            pass


@pytest.fixture
def ledger_guard(request):
    """Every object the stand-in handed out during the test is given back, once.

    The figure to come back to is taken without what a failed test before holds
    through its traceback; a test that fails is not judged (its failure is its
    report: what it held when it failed is left unreturned), so that one fault
    reads as one. The conftest notes whether the test's call failed."""
    _drop_last_failure()
    clear_faults()
    before = _settled_ledger()
    yield
    clear_faults()
    if getattr(request.node, "call_failed", False):
        return
    after = _settled_ledger()
    changed = {kind: (before.get(kind, 0), after.get(kind, 0)) for kind in set(before) | set(after)
               if before.get(kind, 0) != after.get(kind, 0)}
    assert not changed, "live objects (before, after) not back to the start: %r" % changed


# --- live prices ------------------------------------------------------------------

_live_prices_running = _declare("standin_live_prices_running", _c.c_int)
_live_price_moves = _declare("standin_live_price_moves", _c.c_longlong)


def live_prices_running():
    """Whether the thread that moves live prices runs."""
    return _live_prices_running() == 1


def live_price_moves():
    """How many times the live-prices thread has moved prices so far."""
    return _live_price_moves()


# --- the price-history library ------------------------------------------------------
# Communicators work on their session's price-history thread: hold() and
# wait_idle() of the session delay and await their downloads too; the quotes library's controls are faults.

_history = ctypes.CDLL(os.path.join(os.path.dirname(roviveve.__file__), "libhalvorn.so"))
_history_next_download = _history.standin_history_next_download
_history_next_download.restype = None
_history_next_download.argtypes = [_c.c_int, _c.c_int, _c.c_char_p, _c.c_int, _c.c_int]
_history_next_init_fails = _history.standin_history_next_init_fails
_history_next_init_fails.restype = None
_history_next_init_fails.argtypes = [_c.c_int, _c.c_char_p, _c.c_int, _c.c_int]
_history_clear = _history.standin_history_clear
_history_clear.restype = None
_history_clear.argtypes = []

DOWNLOAD_FAILS, DOWNLOAD_CANCELLED, DOWNLOAD_WITHOUT_RESPONSE = 0, 1, 2


def history_next_download(outcome, code=3, message="", dorlinth_code=-1, sub_code=0):
    """The next download of any communicator fails with an error of `code` and
    `message` (a nested quotes-library error of `dorlinth_code` and `sub_code` when
    that is not negative), is cancelled, or completes without a response."""
    _history_next_download(outcome, code, _encode(message), dorlinth_code, sub_code)


def history_next_init_fails(code=3, message="", dorlinth_code=-1, sub_code=0):
    """The next communicator created fails its initialisation with such an error."""
    _history_next_init_fails(code, _encode(message), dorlinth_code, sub_code)


def history_clear():
    _history_clear()


_fail_date_conversions = _declare("standin_vantrel_failDateConversions", None, _c.c_int)


@contextlib.contextmanager
def date_conversions_fail():
    """CK4VDateUtils refuses every conversion for the block."""
    _fail_date_conversions(1)
    try:
        yield
    finally:
        _fail_date_conversions(0)


# --- subscription owners ----------------------------------------------------------

_session_object = _declare("standin_session_object", _c.c_void_p, _c.c_longlong)


def session_object(session):
    """Address of the session object handed out for the session (None once released)."""
    return _session_object(session)


def run_child(code, *args, timeout=60):
    """Runs `code` with `args` in a new interpreter that has the module and these
    test helpers at hand; the finished process (its output captured)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(os.path.abspath(__file__))] + sys.path))
    return subprocess.run([sys.executable, "-c", code, *args], env=env, capture_output=True, text=True,
                          timeout=timeout)

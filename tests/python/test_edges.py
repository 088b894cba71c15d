"""The module at its edges: the interpreter's exit while threads are inside its
calls, listeners that unsubscribe each other from their notifications, and library
texts that are not UTF-8."""

import threading

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import LiveDesk
from trading import ACCOUNT, desk  # noqa: F401  (fixture)

S = r.AK4VSessionStatus
T = r.K4VTableType

# --- exit with threads inside the module's calls --------------------------------------

_IN_FLIGHT = (
    "import threading, time, roviveve as r, standin\n"
    "session, sid = standin.new_session()\n"
    "inside, calling = threading.Event(), threading.Event()\n"
    "def busy(seconds):\n"
    "    inside.set()\n"
    "    end = time.monotonic() + seconds\n"
    "    while time.monotonic() < end:\n"
    "        time.sleep(0.01)\n"
    "class Status(r.AK4VSessionStatus):\n"
    "    def on_session_status_changed(self, status):\n"
    "        busy(SECONDS)\n"
    "    def on_login_failed(self, error):\n"
    "        pass\n"
    "class Rollover(r.AK4VRolloverProviderListener):\n"
    "    def on_status_changed(self, status):\n"
    "        busy(SECONDS)\n"
    "provider = session.rollover_provider\n"
)

# How a listener is subscribed, made to be notified, and unsubscribed.
_KINDS = {
    "session_status": ("session.subscribe_session_status(listener)\n"
                       "standin.fire_status(sid, r.AK4VSessionStatus.CONNECTED)\n",
                       "Status()", "session.unsubscribe_session_status(listener)"),
    "rollover": ("provider.subscribe(listener)\n"
                 "provider.refresh_rollover_profiles()\n",
                 "Rollover()", "provider.unsubscribe(listener)"),
}


@pytest.mark.parametrize("kind", sorted(_KINDS))
def test_exit_with_a_daemon_thread_waiting_in_an_unsubscribe_is_clean(kind):
    """A daemon thread unsubscribes a listener whose notification runs Python code
    while the program ends: the unsubscribe waits for the notification, and the
    interpreter's exit comes while it waits or takes the lock back."""
    subscribe, make, unsubscribe = _KINDS[kind]
    code = _IN_FLIGHT.replace("SECONDS", "0.3") + (
        "listener = %s\n%s"
        "assert inside.wait(10)\n"
        "def detach():\n"
        "    calling.set()\n"
        "    %s\n"
        "threading.Thread(target=detach, daemon=True).start()\n"
        "assert calling.wait(10)\n" % (make, subscribe, unsubscribe))
    for attempt in range(8):
        done = standin.run_child(code)
        assert (done.returncode, done.stderr) == (0, ""), attempt


def test_exit_while_a_notification_outlives_the_exit_wait_is_clean():
    """A notification still runs Python code when the exit's wait for notifications
    (10 s) is over: its thread is ended by the interpreter without anything of the
    module touching Python objects or the lock it no longer has."""
    code = _IN_FLIGHT.replace("SECONDS", "40") + (
        "listener = Status()\n%s"
        "assert inside.wait(10)\n" % _KINDS["session_status"][0])
    done = standin.run_child(code, timeout=120)
    assert (done.returncode, done.stderr) == (0, "")


# --- listeners that unsubscribe each other ----------------------------------------------

_MUTUAL = (
    "import threading, roviveve as r, standin\n"
    "first, first_id = standin.new_session()\n"
    "second, second_id = standin.new_session()\n"
    "threads = {standin.dispatcher_thread(first_id): first, standin.dispatcher_thread(second_id): second}\n"
    "ROUNDS = 20\n"
)

_MUTUAL_SESSIONS = _MUTUAL + (
    "class Status(r.AK4VSessionStatus):\n"
    "    def __init__(self, barrier, done):\n"
    "        super().__init__()\n"
    "        self.barrier, self.done, self.other, self.peer = barrier, done, None, None\n"
    "    def on_session_status_changed(self, status):\n"
    "        self.barrier.wait(10)\n"
    "        self.other.unsubscribe_session_status(self.peer)\n"
    "        self.done.append(status)\n"
    "    def on_login_failed(self, error):\n"
    "        pass\n"
    "for round in range(ROUNDS):\n"
    "    barrier, done = threading.Barrier(2), []\n"
    "    a, b = Status(barrier, done), Status(barrier, done)\n"
    "    a.other, a.peer, b.other, b.peer = second, b, first, a\n"
    "    first.subscribe_session_status(a)\n"
    "    second.subscribe_session_status(b)\n"
    "    standin.fire_status(first_id, r.AK4VSessionStatus.CONNECTED)\n"
    "    standin.fire_status(second_id, r.AK4VSessionStatus.CONNECTED)\n"
    "    standin.wait_idle(first_id)\n"
    "    standin.wait_idle(second_id)\n"
    "    assert len(done) == 2, done\n"
    "    # each took the other away: the second status reaches nobody\n"
    "    standin.fire_status(first_id, r.AK4VSessionStatus.CONNECTED)\n"
    "    standin.fire_status(second_id, r.AK4VSessionStatus.CONNECTED)\n"
    "    standin.wait_idle(first_id)\n"
    "    standin.wait_idle(second_id)\n"
    "    assert len(done) == 2, done\n"
    "    first.unsubscribe_session_status(a)\n"
    "    second.unsubscribe_session_status(b)\n"
    "print('rounds', ROUNDS)\n"
)

_MUTUAL_ROLLOVERS = _MUTUAL + (
    "class Rollover(r.AK4VRolloverProviderListener):\n"
    "    def __init__(self, barrier, done):\n"
    "        super().__init__()\n"
    "        self.barrier, self.done = barrier, done\n"
    "    def on_status_changed(self, status):\n"
    "        notifying = threads[threading.get_ident()]\n"
    "        other = second if notifying is first else first\n"
    "        self.barrier.wait(10)\n"
    "        other.rollover_provider.unsubscribe(self)\n"
    "        self.done.append(status)\n"
    "for round in range(ROUNDS):\n"
    "    barrier, done = threading.Barrier(2), []\n"
    "    listener = Rollover(barrier, done)\n"
    "    first.rollover_provider.subscribe(listener)\n"
    "    second.rollover_provider.subscribe(listener)\n"
    "    first.rollover_provider.refresh_rollover_profiles()\n"
    "    second.rollover_provider.refresh_rollover_profiles()\n"
    "    standin.wait_idle(first_id)\n"
    "    standin.wait_idle(second_id)\n"
    "    # one notification on each provider's thread, then the listener is muted\n"
    "    assert done == [r.K4VRolloverStatus.ROLLOVER_LOADING] * 2, done\n"
    "print('rounds', ROUNDS)\n"
)


@pytest.mark.parametrize("code", [_MUTUAL_SESSIONS, _MUTUAL_ROLLOVERS], ids=["sessions", "rollover_providers"])
def test_listeners_unsubscribing_each_other_from_their_notifications_do_not_deadlock(code):
    """Two notifications on two session threads meet, then each takes the other's
    listener away (two session-status listeners on two sessions; one rollover
    listener on two providers, detached from the other provider by each): neither
    waits for the other."""
    done = standin.run_child(code)
    assert (done.returncode, done.stderr, done.stdout) == (0, "", "rounds 20\n")


def test_an_unsubscribe_from_a_notification_waits_for_a_chain_of_unsubscribes_that_can_end():
    """On three session threads: C's notification waits for the test; B's waits in
    its unsubscribe of C; A unsubscribes B. B's notification waits for nobody on
    A's thread, so A's unsubscribe returns only once B's notification is over."""
    sessions = [standin.new_session() for _ in range(3)]
    order = []
    c_in, b_in, a_calls, a_back, c_go = (threading.Event() for _ in range(5))

    class Status(r.AK4VSessionStatus):
        def __init__(self, work):
            super().__init__()
            self.work = work

        def on_session_status_changed(self, status):
            self.work()

        def on_login_failed(self, error):
            pass

    def c_work():
        c_in.set()
        c_go.wait(standin.TIMEOUT_S)
        order.append("C ends")

    def b_work():
        b_in.set()
        sessions[2][0].unsubscribe_session_status(c)
        order.append("B ends")

    def a_work():
        assert b_in.wait(standin.TIMEOUT_S)
        a_calls.set()
        sessions[1][0].unsubscribe_session_status(b)
        order.append("A's unsubscribe returned")
        a_back.set()

    a, b, c = Status(a_work), Status(b_work), Status(c_work)
    for (session, sid), listener in zip(sessions, (a, b, c)):
        session.subscribe_session_status(listener)
    standin.fire_status(sessions[2][1], S.CONNECTED)
    assert c_in.wait(standin.TIMEOUT_S)
    standin.fire_status(sessions[1][1], S.CONNECTED)
    standin.fire_status(sessions[0][1], S.CONNECTED)
    assert a_calls.wait(standin.TIMEOUT_S)
    a_back.wait(0.5)  # A's unsubscribe must not come back while B is still running
    c_go.set()
    assert a_back.wait(standin.TIMEOUT_S)
    for session, sid in sessions:
        standin.wait_idle(sid)
    assert order == ["C ends", "B ends", "A's unsubscribe returned"]
    sessions[0][0].unsubscribe_session_status(a)


# --- for_each_row on several threads ------------------------------------------------------------

def test_one_each_row_listener_walking_on_two_threads_keeps_each_walks_first_error(capfd):
    """Thread B's walk waits at its first row while thread A's walk, with the same
    listener, fails at its first row and waits at its second; then B walks on to
    its end: B's walk succeeds and A's raises its own error."""
    desk = LiveDesk()
    try:
        table = desk.table(T.OFFERS)
        b_started, a_failed, b_done = threading.Event(), threading.Event(), threading.Event()
        outcomes = {}
        rows = {"A": 0, "B": 0}

        class Walker(r.AK4VEachRowListener):
            def on_each_row(self, row_id, row):
                name = threading.current_thread().name
                rows[name] += 1
                if name == "B" and rows[name] == 1:
                    b_started.set()
                    a_failed.wait(standin.TIMEOUT_S)
                elif name == "A" and rows[name] == 1:
                    raise ValueError("A's walk")
                elif name == "A" and rows[name] == 2:
                    a_failed.set()  # the first row's error is kept by now
                    b_done.wait(standin.TIMEOUT_S)

        walker = Walker()

        def walk(name, after=None):
            try:
                table.for_each_row(walker)
                outcomes[name] = None
            except ValueError as error:
                outcomes[name] = str(error)
            finally:
                if after:
                    after.set()

        second = threading.Thread(target=walk, args=("B", b_done), name="B")
        second.start()
        assert b_started.wait(standin.TIMEOUT_S)
        first = threading.Thread(target=walk, args=("A",), name="A")
        first.start()
        second.join(standin.TIMEOUT_S)
        first.join(standin.TIMEOUT_S)
        assert rows["A"] >= 2
        assert outcomes == {"A": "A's walk", "B": None}
        assert "A's walk" in capfd.readouterr().err
    finally:
        desk.close()


# --- library texts that are not UTF-8 ------------------------------------------------------

_NOT_UTF8 = b"Caf\xe9 \xff\xfeend"
_REPLACED = "Caf\ufffd \ufffd\ufffdend"


@pytest.mark.usefixtures("ledger_guard")
@pytest.mark.parametrize("fire, listener, kind, expected", [
    (lambda sid: standin.fire_login_failed(sid, _NOT_UTF8), standin.StatusListener, "session_status",
     [("failed", _REPLACED)]),
    (lambda sid: standin.fire_chart_login_failed(sid, _NOT_UTF8), standin.ChartListener,
     "chart_session_status", [("failed", _REPLACED)]),
    (lambda sid: standin.fire_property_change(sid, b"NAME_\xff", _NOT_UTF8), standin.PropertiesListener,
     "system_properties_change", [("property", "NAME_\ufffd", _REPLACED)]),
    (lambda sid: standin.fire_login_failed(sid, b"plain"), standin.StatusListener, "session_status",
     [("failed", "plain")]),
], ids=["login_failed", "chart_login_failed", "property_change", "utf8_untouched"])
def test_a_notification_with_a_text_that_is_not_utf8_is_delivered_with_replacements(
        fire, listener, kind, expected, capfd):
    session, sid = standin.new_session()
    with standin.subscribed(session, listener(), kind) as subscribed:
        fire(sid)
        standin.wait_idle(sid)
    assert subscribed.events == expected
    assert capfd.readouterr().err == ""


@pytest.mark.usefixtures("ledger_guard")
def test_cells_with_a_text_that_is_not_utf8_read_with_replacements(desk, capfd):
    """The server names the account with bytes that are not UTF-8: the update is
    delivered, and the cell reads as a str with U+FFFD in every way a cell is read,
    in the rows of the update and of a refresh."""
    count = desk.trader.keep_tables()
    standin.rename_account(desk.sid, ACCOUNT, _NOT_UTF8)
    updated = [row for (_, table, row) in desk.changes_after(count) if table == T.ACCOUNTS]
    refreshed = desk.rows(T.ACCOUNTS)
    trades = desk.rows(T.TRADES)
    assert updated and refreshed and trades
    for row in updated + refreshed + trades:
        names = [row.account_name, row["account_name"], row["AccountName"], getattr(row, "AccountName")]
        assert names == [_REPLACED] * 4
    index = [c.id for c in refreshed[0].columns].index("account_name")
    assert refreshed[0][index] == _REPLACED
    assert capfd.readouterr().err == ""


# --- the thread state a library thread keeps ----------------------------------------------

@pytest.mark.usefixtures("ledger_guard")
def test_a_library_thread_keeps_its_python_thread_state_between_notifications():
    """A library thread runs its notifications on one Python thread state: what a
    notification keeps in a threading.local is there for the next one on that thread."""
    import threading
    local = threading.local()
    seen = []

    class Counting(r.AK4VSessionStatus):
        def on_session_status_changed(self, status):
            local.count = getattr(local, "count", 0) + 1
            seen.append((threading.get_ident(), local.count))

        def on_login_failed(self, error):
            pass

    session, sid = standin.new_session()
    with standin.subscribed(session, Counting()):
        for _ in range(3):
            standin.fire_status(sid, S.CONNECTED)
        standin.wait_idle(sid)
    thread = standin.dispatcher_thread(sid)
    assert seen == [(thread, 1), (thread, 2), (thread, 3)]


# Ways the program ends while session threads that delivered notifications hold
# their thread states.
_HOLDING = {
    # the session and its thread outlive the interpreter
    "thread_outlives_exit": "",
    # the session goes at exit: its thread ends while the interpreter shuts down
    "thread_ends_during_exit": "import atexit\natexit.register(lambda: globals().pop('session'))\n",
    # the session goes before exit: its thread ends while the interpreter lives
    "thread_ended_before_exit": "del session, listener\nstandin.wait_idle(0)\n",
}


@pytest.mark.parametrize("case", sorted(_HOLDING))
def test_exit_while_library_threads_hold_their_thread_states_is_clean(case):
    code = (
        "import threading, roviveve as r, standin\n"
        "got = threading.Event()\n"
        "class Status(r.AK4VSessionStatus):\n"
        "    def on_session_status_changed(self, status):\n"
        "        got.set()\n"
        "    def on_login_failed(self, error):\n"
        "        pass\n"
        "session, sid = standin.new_session()\n"
        "listener = Status()\n"
        "session.subscribe_session_status(listener)\n"
        "standin.fire_status(sid, r.AK4VSessionStatus.CONNECTED)\n"
        "assert got.wait(10)\n"
        "standin.wait_idle(sid)\n" + _HOLDING[case] + "print('end')\n")
    for attempt in range(4):
        done = standin.run_child(code)
        assert (done.returncode, done.stderr, done.stdout) == (0, "", "end\n"), attempt

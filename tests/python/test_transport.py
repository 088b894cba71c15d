"""K4VTransport: pass-through of the transport settings, session creation, the
application identifier and the finalisation functions."""
import os
import subprocess
import sys
import textwrap

import pytest
import roviveve
from roviveve import K4VTransport

import standin
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")


@pytest.fixture(autouse=True)
def transport_defaults():
    """The transport settings are the process's: put back what tests change."""
    yield
    K4VTransport.application_id = ""
    K4VTransport.closed_history_size = 0
    K4VTransport.set_number_of_reconnections(3)


def _assign(name, value):
    def assign():
        setattr(K4VTransport, name, value)
    return assign


PASS_THROUGH = [
    (lambda: K4VTransport.set_proxy("proxy.local", 3128),
     'CK4VTransport::setProxy("proxy.local", 3128, null, null)'),
    (lambda: K4VTransport.set_proxy("proxy.local", 3128, "alice"),
     'CK4VTransport::setProxy("proxy.local", 3128, "alice", null)'),
    (lambda: K4VTransport.set_proxy("proxy.local", -1, "alice", "secret"),
     'CK4VTransport::setProxy("proxy.local", -1, "alice", "secret")'),
    (lambda: K4VTransport.set_proxy(None, 0, None, None), 'CK4VTransport::setProxy(null, 0, null, null)'),
    (lambda: K4VTransport.set_ca_info("/etc/ssl/ca.pem"), 'CK4VTransport::setCAInfo("/etc/ssl/ca.pem")'),
    (lambda: K4VTransport.set_ca_info(None), 'CK4VTransport::setCAInfo(null)'),
    (lambda: K4VTransport.set_number_of_reconnections(7), 'CK4VTransport::setNumberOfReconnections(7)'),
    (lambda: K4VTransport.set_transport_modules_path("/opt/modules"),
     'CK4VTransport::setTransportModulesPath("/opt/modules")'),
    (lambda: K4VTransport.set_transport_modules_path("ünïcode"),
     'CK4VTransport::setTransportModulesPath("ünïcode")'),
    (_assign("application_id", "MyApp"), 'CK4VTransport::setApplicationID("MyApp")'),
    (_assign("application_id", None), 'CK4VTransport::setApplicationID(null)'),
    (_assign("closed_history_size", 5), 'CK4VTransport::setClosedHistorySize(5)'),
]


@pytest.mark.parametrize("call, seen", PASS_THROUGH, ids=[seen for _, seen in PASS_THROUGH])
def test_settings_reach_the_library_unchanged(call, seen):
    standin.log_clear()
    assert call() is None
    assert standin.log() == [seen]


@pytest.mark.parametrize("call", [
    lambda: K4VTransport.set_proxy("proxy.local"),
    lambda: K4VTransport.set_proxy("proxy.local", 1, "a", "b", "c"),
    lambda: K4VTransport.set_proxy("proxy.local", "3128"),
    lambda: K4VTransport.set_number_of_reconnections("3"),
    lambda: K4VTransport().create_session(),
    lambda: K4VTransport().set_ca_info("x"),
])
def test_wrong_arguments_are_refused_before_the_library(call):
    standin.log_clear()
    with pytest.raises(TypeError, match="did not match C\\+\\+ signature"):
        call()
    assert standin.log() == []


@pytest.mark.parametrize("identifier", ["MyApp", "", "Ünïcode ✓"])
def test_application_id_round_trips_by_the_two_call_protocol(identifier):
    K4VTransport.application_id = identifier
    standin.log_clear()
    assert K4VTransport.application_id == identifier
    size = len(identifier.encode())
    first = "CK4VTransport::getApplicationID(null, 0)"
    second = "CK4VTransport::getApplicationID(%s, %d)" % ("buffer" if size else "null", size)
    assert standin.log() == [first, second]


def test_application_id_set_to_none_reads_back_empty():
    K4VTransport.application_id = "x"
    K4VTransport.application_id = None
    assert K4VTransport.application_id == ""


@pytest.mark.parametrize("size", [5, 0, -1, 2**31 - 1])
def test_closed_history_size_round_trips(size):
    K4VTransport.closed_history_size = size
    assert K4VTransport.closed_history_size == size


def test_transport_properties_belong_to_the_class():
    assert isinstance(K4VTransport.closed_history_size, int)
    assert K4VTransport.__doc__ == "The class is used to create sessions and to configure the transport parameters."
    assert K4VTransport.create_session.__doc__.strip() == "Creates a transport session."


def test_create_session_hands_over_one_session_released_with_its_python_object():
    before = standin.live("session")
    session = K4VTransport.create_session()
    assert type(session) is roviveve.K4VSession
    assert standin.live("session") == before + 1
    other = K4VTransport.create_session()
    assert other is not session and standin.last_session() > 0
    del session, other
    assert standin.live("session") == before


def test_create_session_gives_none_when_the_library_gives_none():
    standin.fault("CK4VTransport::createSession")
    assert K4VTransport.create_session() is None


def test_the_session_class_cannot_be_made_from_python():
    with pytest.raises(RuntimeError, match="cannot be instantiated"):
        roviveve.K4VSession()


def _run(script):
    """Runs a script in a fresh interpreter (finalising is for good)."""
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True,
                            timeout=60, env=environment)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_finalize_does_not_wait_for_a_callback_in_progress_and_later_calls_are_safe():
    output = _run("""
        import threading
        import roviveve
        import standin
        S = roviveve.AK4VSessionStatus.K4VSessionStatus
        inside, leave = threading.Event(), threading.Event()

        class Blocking(roviveve.AK4VSessionStatus):
            def on_session_status_changed(self, status):
                if status == S.CONNECTED:
                    inside.set()
                    leave.wait(30)   # set only once finalize has returned
                    print("callback finished")
            def on_login_failed(self, error):
                pass

        session, sid = standin.new_session()
        listener = Blocking()
        session.subscribe_session_status(listener)
        session.login(*standin.demo_login())
        assert inside.wait(30)
        roviveve.K4VTransport.finalize()
        print("finalized")
        leave.set()
        standin.wait_idle(sid)

        assert roviveve.K4VTransport.create_session() is None
        assert session.login(*standin.demo_login()) is False
        session.logout()
        session.force_close()
        try:
            session.token
        except AttributeError as error:
            print("token:", error)
        roviveve.K4VTransport.finalize()
        roviveve.K4VTransport.finalize_wrapper()
        session.unsubscribe_session_status(listener)
        del session
        standin.wait_idle(0)
        print("sessions left:", standin.live("session_core"))
    """)
    assert output.splitlines() == ["finalized", "callback finished", "token: Session is not valid",
                                   "sessions left: 0"]


def test_finalize_ends_held_queued_downloads_and_updates():
    output = _run("""
        import os, threading
        os.environ["STANDIN_SERVER_TIME"] = "2024-03-06 12:00:00"
        import roviveve as r
        import standin, trading
        desk = trading.Desk()
        communicator = r.PriceHistoryCommunicatorFactory.create_communicator(desk.session, "")
        standin.wait_idle(desk.sid)
        m1 = communicator.timeframe_factory.create("m1")
        outcomes = []
        def run(call):
            try:
                call()
                outcomes.append("returned")
            except Exception as error:
                outcomes.append(str(error))
        calls = [lambda: communicator.get_history("EUR/USD", m1, None, None, 5),
                 lambda: communicator.timeframe_collection("EUR/USD")]
        standin.hold(desk.sid, True)
        threads = [threading.Thread(target=run, args=(call,), daemon=True) for call in calls]
        for thread in threads:
            thread.start()
        standin.wait_history_queued(desk.sid, 2)
        r.K4VTransport.finalize()
        for thread in threads:
            thread.join(30)
        print(sorted(outcomes))
        print(sum(thread.is_alive() for thread in threads))
    """)
    assert output.splitlines() == [
        str(sorted(["Halvorn error: The session has ended code: NotReady",
                    "Dorlinth error: The session has ended code: QuotesServerConnectionError subcode: 0"])),
        "0"]


def test_finalize_wrapper_stops_only_the_module_worker():
    output = _run("""
        import roviveve
        import standin
        roviveve.K4VTransport.finalize_wrapper()
        roviveve.K4VTransport.finalize_wrapper()
        session, sid = standin.new_session()
        listener = standin.StatusListener()
        session.subscribe_session_status(listener)
        session.login(*standin.demo_login())
        standin.wait_idle(sid)
        print(listener.statuses())
        session.unsubscribe_session_status(listener)
        print([line for line in standin.log() if "finialize" in line])
    """)
    assert output.splitlines() == ["[roviveve.K4VSessionStatus.CONNECTING, roviveve.K4VSessionStatus.CONNECTED]",
                                   "[]"]

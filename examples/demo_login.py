"""Logging in to the demo account and out again, for the examples that do more
than the quick start:

    with demo_login.logged_in() as session:
        ...

The login values come from the same STANDIN_* variables the simulated server
reads, with the same defaults (see README.md)."""
import contextlib
import os
import sys
import threading

import roviveve as r

Status = r.AK4VSessionStatus.K4VSessionStatus
TIMEOUT = 30.0  # seconds

USER = os.environ.get("STANDIN_USER", "demo_user")
PASSWORD = os.environ.get("STANDIN_PASSWORD", "demo_pass")
URL = os.environ.get("STANDIN_URL", "https://standin.invalid/Hosts.jsp")
ACCOUNT = os.environ.get("STANDIN_ACCOUNT", "01100001")


class SessionWatcher(r.AK4VSessionStatus):
    """Keeps the session's last status (told on the library's thread) and lets
    the main thread wait for one."""

    def __init__(self):
        super().__init__()
        self.status = None
        self.changed = threading.Condition()

    def on_session_status_changed(self, status):
        with self.changed:
            self.status = status
            self.changed.notify_all()

    def on_login_failed(self, error):
        print("login failed:", error, flush=True)

    def wait_for(self, *statuses):
        with self.changed:
            self.changed.wait_for(lambda: self.status in statuses, TIMEOUT)
            return self.status


class TablesWatcher(r.AK4VTableManagerListener):
    """Lets the main thread wait until the table manager has loaded or failed."""

    def __init__(self):
        super().__init__()
        self.done = threading.Event()

    def on_status_changed(self, status, manager):
        if status != r.K4VTableManagerStatus.TABLES_LOADING:
            self.done.set()


@contextlib.contextmanager
def logged_in(table_manager=True):
    """A session of the demo account, connected and, with `table_manager`, its
    tables loaded; logged out at the end of the block. Ends the program when the
    login or the loading fails."""
    session = r.K4VTransport.create_session()
    watcher, tables = SessionWatcher(), TablesWatcher()
    session.subscribe_session_status(watcher)
    try:
        if table_manager:
            session.use_table_manager(r.K4VTableManagerMode.YES, tables)
        if not session.login(USER, PASSWORD, URL, "Demo"):
            sys.exit("the login could not start")
        if watcher.wait_for(Status.CONNECTED, Status.DISCONNECTED) != Status.CONNECTED:
            sys.exit("not connected")
        if table_manager and not (tables.done.wait(TIMEOUT) and
                                  session.table_manager.status == r.K4VTableManagerStatus.TABLES_LOADED):
            sys.exit("the tables did not load")
        try:
            yield session
        finally:
            session.logout()
            watcher.wait_for(Status.DISCONNECTED)
    finally:
        session.unsubscribe_session_status(watcher)

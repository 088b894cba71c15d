"""Logs in to the trading server with the demo account, follows the session's
status through a listener, reads the session's properties, converts a time
between zones and logs out, printing what it sees.

The login values come from the same STANDIN_* variables the stand-in server
reads (see README.md), with the same defaults.
"""
import datetime
import os
import sys
import threading

import roviveve
from roviveve import AK4VSessionStatus, K4VTimeConverter, K4VTransport

Status = AK4VSessionStatus.K4VSessionStatus
TIMEOUT = 30.0


class StatusPrinter(AK4VSessionStatus):
    """Prints every status change (they arrive on the library's own thread) and
    lets the main thread wait for one."""

    def __init__(self):
        super().__init__()
        self.status = None
        self.error = None
        self.changed = threading.Condition()

    def on_session_status_changed(self, status):
        print("  status:", status.name)
        with self.changed:
            self.status = status
            self.changed.notify_all()

    def on_login_failed(self, error):
        print("  login failed:", error)
        with self.changed:
            self.error = error

    def wait_for(self, *statuses):
        with self.changed:
            if not self.changed.wait_for(lambda: self.status in statuses, TIMEOUT):
                sys.exit("timed out waiting for %s" % ", ".join(s.name for s in statuses))
            return self.status


def main():
    user = os.environ.get("STANDIN_USER", "demo_user")
    password = os.environ.get("STANDIN_PASSWORD", "demo_pass")
    url = os.environ.get("STANDIN_URL", "https://standin.invalid/Hosts.jsp")

    session = K4VTransport.create_session()
    listener = StatusPrinter()
    session.subscribe_session_status(listener)
    try:
        print("logging in as %s on the Demo connection" % user)
        if not session.login(user, password, url, "Demo"):
            sys.exit("the session could not start a login")
        if listener.wait_for(Status.CONNECTED, Status.DISCONNECTED) != Status.CONNECTED:
            sys.exit("login refused: %s" % listener.error)

        print("session properties:")
        print("  user name:         ", session.user_name)
        print("  user kind:         ", session.user_kind.name)
        print("  session sub id:    ", session.session_sub_id)
        print("  session status:    ", session.session_status.name)
        print("  server time:       ", session.server_time)
        print("  requests timeout:  ", session.requests_timeout, "ms")
        print("  price update mode: ", session.price_update_mode.name)
        print("  price refresh rate:", session.price_refresh_rate,
              "(%d to %d)" % (session.min_price_refresh_rate, session.max_price_refresh_rate))
        print("  chart session:     ", session.chart_session_mode.name, session.chart_session_status.name)
        print("  trading sessions:  ", [d.id for d in session.trading_session_descriptors])
        print("  token:             ", session.token)

        converter = session.time_converter
        when = datetime.datetime(2024, 3, 10, 12, 0, 0)
        print("time zones of %s UTC:" % when)
        for zone in (K4VTimeConverter.EST, K4VTimeConverter.SERVER, K4VTimeConverter.LOCAL):
            print("  %-6s %s" % (zone.name, converter.convert(when, K4VTimeConverter.UTC, zone)))

        print("logging out")
        session.logout()
        listener.wait_for(Status.DISCONNECTED)
    finally:
        session.unsubscribe_session_status(listener)
    print("done")


if __name__ == "__main__":
    main()

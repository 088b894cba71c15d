"""Logs in to the trading server with the demo account, follows the session's
status through a listener, reads the session's properties, converts a time
between zones, reads the commissions of an offer, sends an order and prints the
server's answer, and logs out, printing what it sees.

The login values come from the same STANDIN_* variables the stand-in server
reads (see README.md), with the same defaults.
"""
import datetime
import os
import sys
import threading

import roviveve
from roviveve import AK4VCommissionProviderListener, AK4VResponseListener, AK4VSessionStatus, Constants, \
    K4VCommissionStatus, K4VRequestParamsEnum, K4VTimeConverter, K4VTransport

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


class CommissionsWaiter(AK4VCommissionProviderListener):
    """Lets the main thread wait until the commissions are loaded."""

    def __init__(self):
        super().__init__()
        self.status = None
        self.changed = threading.Condition()

    def on_change_commission_provider_status(self, status):
        with self.changed:
            self.status = status
            self.changed.notify_all()

    def on_need_update_commissions(self):
        pass

    def wait_until_ready(self):
        with self.changed:
            return self.changed.wait_for(lambda: self.status == K4VCommissionStatus.COMMISSION_STATUS_READY,
                                         TIMEOUT)


class ResponsePrinter(AK4VResponseListener):
    """Prints the server's answers to requests and lets the main thread wait for
    the answer to one request."""

    def __init__(self):
        super().__init__()
        self.answered = set()
        self.changed = threading.Condition()

    def _answer(self, request_id, text):
        print("  answer to request %s: %s" % (request_id, text))
        with self.changed:
            self.answered.add(request_id)
            self.changed.notify_all()

    def on_request_completed(self, request_id, response):
        self._answer(request_id, "completed")

    def on_request_failed(self, request_id, error):
        self._answer(request_id, "failed: %s" % error)

    def on_tables_updates(self, response):
        pass

    def wait_for(self, request_id):
        with self.changed:
            if not self.changed.wait_for(lambda: request_id in self.answered, TIMEOUT):
                sys.exit("timed out waiting for the answer to request %s" % request_id)


def send_order(session, account, offer, amount):
    """Sends an order at the market and waits for the server's answer."""
    factory = session.request_factory
    order = factory.create_value_map()
    order.set_string(K4VRequestParamsEnum.COMMAND, Constants.Commands.CREATE_ORDER)
    order.set_string(K4VRequestParamsEnum.ORDER_TYPE, Constants.Orders.TRUE_MARKET_OPEN)
    order.set_string(K4VRequestParamsEnum.ACCOUNT_ID, account)
    order.set_string(K4VRequestParamsEnum.OFFER_ID, offer)
    order.set_string(K4VRequestParamsEnum.BUY_SELL, Constants.BUY)
    order.set_int(K4VRequestParamsEnum.AMOUNT, amount)
    request = factory.create_order_request(order)
    if request is None:
        print("  the factory refused the order:", factory.last_error)
        return
    print("sending request %s: buy %d of offer %s" % (request.request_id, amount, offer))
    responses = ResponsePrinter()
    session.subscribe_response(responses)
    try:
        session.send_request(request)
        responses.wait_for(request.request_id)
    finally:
        session.unsubscribe_response(responses)


def main():
    user = os.environ.get("STANDIN_USER", "demo_user")
    password = os.environ.get("STANDIN_PASSWORD", "demo_pass")
    url = os.environ.get("STANDIN_URL", "https://standin.invalid/Hosts.jsp")

    session = K4VTransport.create_session()
    listener = StatusPrinter()
    session.subscribe_session_status(listener)
    commissions = session.commissions_provider
    waiter = CommissionsWaiter()
    commissions.subscribe(waiter)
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

        account = os.environ.get("STANDIN_ACCOUNT", "01100001")
        print("commissions of offer 1 for account %s:" % account)
        if not waiter.wait_until_ready():
            sys.exit("timed out waiting for the commissions")
        for rule in commissions.get_commission_descriptions("1", account) or []:
            print("  %s %s %g (at least %g)" % (rule.stage.name, rule.unit_type.name, rule.commission_value,
                                               rule.min_commission))
        # More than the account may trade at once: the server refuses it.
        send_order(session, account, "1", 6000000)

        print("logging out")
        session.logout()
        listener.wait_for(Status.DISCONNECTED)
    finally:
        commissions.unsubscribe(waiter)
        session.unsubscribe_session_status(listener)
    print("done")


if __name__ == "__main__":
    main()

"""Order storm: a logged-in session sends market orders (opening and closing
positions) with many requests in flight at once. Every request must be answered
(completed or failed) exactly once; the book is put back to its seed now and then
so that it does not grow without end."""
import sys
import threading
import time

import storm
import standin
import roviveve as r
from trading import ACCOUNT, C, P, S

IN_FLIGHT = 256
RESET_EVERY = 2000


def main():
    run = storm.Storm("order_storm", __doc__)
    session, sid = standin.new_session()
    assert session.login(*standin.demo_login())
    standin.wait_idle(sid)
    assert session.session_status == S.CONNECTED
    standin.reset_book(sid)
    factory = session.request_factory

    condition = threading.Condition()
    pending = set()
    answered = [0]
    twice = [0]

    class Answers(r.AK4VResponseListener):
        def _answer(self, request_id):
            with condition:
                if request_id in pending:
                    pending.discard(request_id)
                    answered[0] += 1
                    condition.notify_all()
                else:
                    twice[0] += 1

        def on_request_completed(self, request_id, response):
            self._answer(request_id)

        def on_request_failed(self, request_id, error):
            self._answer(request_id)

        def on_tables_updates(self, response):
            pass

    answers = Answers()
    session.subscribe_response(answers)

    def order(n):
        values = factory.create_value_map()
        values.set_string(P.COMMAND, C.Commands.CREATE_ORDER)
        values.set_string(P.ORDER_TYPE, C.Orders.TRUE_MARKET_OPEN if n % 2 == 0 else C.Orders.TRUE_MARKET_CLOSE)
        values.set_string(P.ACCOUNT_ID, ACCOUNT)
        values.set_string(P.OFFER_ID, "1")
        values.set_string(P.BUY_SELL, C.BUY)
        values.set_int(P.AMOUNT, 10000)
        if n % 2 == 1:
            values.set_string(P.TRADE_ID, "none")  # refused: an answer all the same
        return factory.create_order_request(values)

    sent = 0
    while run.running():
        request = order(sent)
        with condition:
            if not condition.wait_for(lambda: len(pending) < IN_FLIGHT, standin.TIMEOUT_S):
                run.notes.append("no answer came for %d s" % standin.TIMEOUT_S)
                break
            pending.add(request.request_id)
        session.send_request(request)
        sent += 1
        run.count()
        if sent % RESET_EVERY == 0:
            with condition:
                condition.wait_for(lambda: not pending, standin.TIMEOUT_S)
            standin.wait_idle(sid)
            standin.reset_book(sid)
    with condition:
        condition.wait_for(lambda: not pending, standin.TIMEOUT_S)
        run.lost(len(pending))
    run.late(twice[0])  # an answer to a request already answered
    run.notes.append("orders sent %d, answered %d" % (sent, answered[0]))
    session.unsubscribe_response(answers)
    session.logout()
    standin.wait_idle(sid)
    del session, factory, request
    return run.verdict()


if __name__ == "__main__":
    sys.exit(main())

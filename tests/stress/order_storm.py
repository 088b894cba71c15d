"""Order storm: a logged-in session sends market orders, every other one opening
a position and the rest closing a trade that does not exist (refused by the
server), with many requests in flight at once. Every request must be answered
(completed or failed) exactly once; the book is put back to its seed now and then
so that it does not grow without end."""
import sys

import storm
import standin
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

    answers = storm.Answers(run)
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
        if not answers.wait_below(IN_FLIGHT):
            run.notes.append("no answer came for %d s" % standin.TIMEOUT_S)
            break
        answers.expect(request.request_id)
        session.send_request(request)
        sent += 1
        run.count()
        if sent % RESET_EVERY == 0:
            answers.settle()
            standin.wait_idle(sid)
            standin.reset_book(sid)
    answers.settle()
    run.notes.append("orders sent %d, answered %d" % (sent, answers.answered))
    session.unsubscribe_response(answers)
    session.logout()
    standin.wait_idle(sid)
    del session, factory, request
    return run.verdict()


if __name__ == "__main__":
    sys.exit(main())

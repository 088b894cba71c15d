"""Lost-connection storm: a logged-in session loses its connection again and again
(reconnecting while the transport's reconnections last, then logging in anew)
with requests in flight and status listeners coming and going. Every loss must end
in CONNECTED or DISCONNECTED, every request must be answered, and no callback may
enter Python once its unsubscribe has returned."""
import sys
import threading

import storm
import standin
import roviveve as r
from trading import S, T


def main():
    run = storm.Storm("connection_storm", __doc__)
    session, sid = standin.new_session()
    condition = threading.Condition()
    statuses = []

    class Follower(r.AK4VSessionStatus):
        def on_session_status_changed(self, status):
            with condition:
                statuses.append(status)
                condition.notify_all()

        def on_login_failed(self, error):
            run.notes.append("login failed: %s" % error)

    class Passer(r.AK4VSessionStatus):
        done = False

        def on_session_status_changed(self, status):
            if self.done:
                run.late()

        def on_login_failed(self, error):
            if self.done:
                run.late()

    follower, answers = Follower(), storm.Answers(run)
    session.subscribe_session_status(follower)
    session.subscribe_response(answers)

    def wait_for(wanted):
        """Waits for a status in `wanted` after the ones seen so far were cleared."""
        with condition:
            if not condition.wait_for(lambda: statuses and statuses[-1] in wanted, standin.TIMEOUT_S):
                run.lost()
                run.notes.append("no status of %r came, saw %r" % (wanted, statuses))
                return None
            status = statuses[-1]
            del statuses[:]
            return status

    def login():
        assert session.login(*standin.demo_login())
        return wait_for((S.CONNECTED, S.DISCONNECTED)) == S.CONNECTED

    connected = login()
    losses = 0
    request = None
    while run.running() and connected is not None:
        if not connected:
            connected = login()
            continue
        passer = Passer()
        session.subscribe_session_status(passer)
        request = session.request_factory.create_refresh_table_request(T.OFFERS)
        if request is not None:  # None when the session is between logins
            answers.expect(request.request_id)
            session.send_request(request)
        standin.lose_connection(sid, 0)
        status = wait_for((S.CONNECTED, S.DISCONNECTED))
        session.unsubscribe_session_status(passer)
        passer.done = True
        losses += 1
        run.count()
        connected = None if status is None else status == S.CONNECTED
    answers.settle()
    run.notes.append("connections lost %d" % losses)
    session.unsubscribe_response(answers)
    session.unsubscribe_session_status(follower)
    session.logout()
    standin.wait_idle(sid)
    del session, request
    return run.verdict()


if __name__ == "__main__":
    sys.exit(main())

"""Subscribe/unsubscribe storm: Python threads subscribe and unsubscribe fresh
listeners (session status, system properties, commissions, rollovers) as fast as
they can while the stand-in fires their notifications without pause. No callback
may enter Python once its unsubscribe has returned."""
import sys
import threading
import time

import storm
import standin
import roviveve as r

S = r.AK4VSessionStatus.K4VSessionStatus
THREADS = 4


def main():
    run = storm.Storm("subscribe_storm", __doc__)
    session, sid = standin.new_session()
    commissions, rollovers = session.commissions_provider, session.rollover_provider

    class Guarded:
        """Counts a callback that comes after its unsubscribe returned."""
        done = False

        def called(self):
            if self.done:
                run.late()

    class Status(Guarded, r.AK4VSessionStatus):
        def on_session_status_changed(self, status):
            self.called()

        def on_login_failed(self, error):
            self.called()

    class Properties(Guarded, r.AK4VSystemPropertiesListener):
        def on_change_property(self, name, value):
            self.called()

    class Commissions(Guarded, r.AK4VCommissionProviderListener):
        def on_change_commission_provider_status(self, status):
            self.called()

        def on_need_update_commissions(self):
            self.called()

    class Rollovers(Guarded, r.AK4VRolloverProviderListener):
        def on_status_changed(self, status):
            self.called()

    kinds = [
        (Status, session.subscribe_session_status, session.unsubscribe_session_status),
        (Properties, session.subscribe_system_properties_change, session.unsubscribe_system_properties_change),
        (Commissions, commissions.subscribe, commissions.unsubscribe),
        (Rollovers, rollovers.subscribe, rollovers.unsubscribe),
    ]
    stop = threading.Event()

    def fire():
        i = 0
        while not stop.is_set():
            i += 1
            standin.fire_login_failed(sid, "storm %d" % i)
            standin.fire_property_change(sid, "STORM", str(i))
            standin.commissions_changed(sid)
            rollovers.refresh_rollover_profiles()
            if i % 64 == 0:
                standin.wait_idle(sid)  # keeps the dispatcher's queue bounded

    def churn(offset):
        n = offset
        while not stop.is_set():
            make, subscribe, unsubscribe = kinds[n % len(kinds)]
            n += 1
            listener = make()
            subscribe(listener)
            time.sleep(0)  # lets a notification in
            unsubscribe(listener)
            listener.done = True
            run.count()

    threads = [threading.Thread(target=fire, daemon=True)]
    threads += [threading.Thread(target=churn, args=(i,), daemon=True) for i in range(THREADS)]
    for thread in threads:
        thread.start()
    while run.running():
        time.sleep(0.05)
    stop.set()
    for thread in threads:
        thread.join(standin.TIMEOUT_S)
        if thread.is_alive():
            run.lost()
            run.notes.append("a storm thread did not end (deadlock?)")
    standin.wait_idle(sid)
    del commissions, rollovers, session, kinds
    return run.verdict()


if __name__ == "__main__":
    sys.exit(main())

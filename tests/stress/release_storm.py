"""Release storm: sessions are released while their dispatcher is delivering a
burst of notifications to subscribed listeners (some held by the storm, some held
only by their subscription). A release does not wait for the dispatcher, so the
one event it is delivering may still reach the rest of its listeners; any other
event of the burst reaching Python after the release is a late callback. Once
everything is torn down, all the stand-in handed out must be given back."""
import sys
import threading

import storm
import standin
import roviveve as r

BURST = 8


def main():
    run = storm.Storm("release_storm", __doc__)
    lock = threading.Lock()
    entered = threading.Event()
    released = [False]
    after_release = set()  # events that reached Python after the release

    def called(event):
        with lock:
            if released[0]:
                after_release.add(event)
        entered.set()

    class Status(r.AK4VSessionStatus):
        def on_session_status_changed(self, status):
            called(("status", status))

        def on_login_failed(self, error):
            called(("failed", error))

    class Properties(r.AK4VSystemPropertiesListener):
        def on_change_property(self, name, value):
            called(("property", value))

    held = [Status(), Properties()]
    while run.running():
        session, sid = standin.new_session()
        session.subscribe_session_status(held[0])
        session.subscribe_system_properties_change(held[1])
        session.subscribe_session_status(Status())  # held only by the subscription
        session.subscribe_system_properties_change(Properties())
        entered.clear()
        with lock:
            released[0] = False
            after_release.clear()
        standin.hold(sid, True)
        for i in range(BURST):
            standin.fire_login_failed(sid, "burst %d" % i)
            standin.fire_property_change(sid, "BURST", str(i))
        standin.hold(sid, False)
        if not entered.wait(standin.TIMEOUT_S):
            run.lost()
        del session  # while the burst is being delivered
        with lock:
            released[0] = True
        standin.wait_idle(0)  # every released session is torn down
        with lock:
            run.count(late=max(0, len(after_release) - 1))
    return run.verdict()


if __name__ == "__main__":
    sys.exit(main())

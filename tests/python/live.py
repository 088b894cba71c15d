"""A logged-in session whose table manager has loaded the seed's book, for the tests
of the live tables."""
import contextlib

import pytest
import roviveve as r

import standin
from trading import U, Desk

MS = r.K4VTableManagerStatus
YES = r.K4VTableManagerMode.YES


class ManagerListener(standin.Recording, r.AK4VTableManagerListener):
    def on_status_changed(self, status, manager):
        # The manager is read here and kept: it must stay valid afterwards.
        self.recorder.record(status, manager, manager.status)

    def statuses(self):
        return [event[0] for event in self.events]


def wait_loaded(listener, count=2):
    listener.recorder.wait_for_count(count)
    return listener.statuses()


class LiveDesk(Desk):
    """A logged-in session with the seed's book whose table manager is loaded."""

    def __init__(self):
        super().__init__()
        self.manager_listener = ManagerListener()
        self.session.use_table_manager(YES, self.manager_listener)
        assert wait_loaded(self.manager_listener) == [MS.TABLES_LOADING, MS.TABLES_LOADED]
        self.manager = self.session.table_manager

    def table(self, kind):
        return self.manager.get_table(kind)

    def close(self):
        self.manager = self.manager_listener = None
        super().close()

    @contextlib.contextmanager
    def watching(self, table, listener, types=(U.INSERT, U.UPDATE, U.DELETE)):
        """The listener subscribed to the update types of the table for the block."""
        kind = table.type
        for update in types:
            table.subscribe_update(update, listener)
            standin.wait_table_subscribers(self.sid, kind, update, 1)
        try:
            yield listener
        finally:
            for update in types:
                table.unsubscribe_update(update, listener)
                standin.wait_table_subscribers(self.sid, kind, update, 0)


@pytest.fixture
def live():
    holder = LiveDesk()
    yield holder
    holder.close()



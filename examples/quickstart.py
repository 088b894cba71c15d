"""Quick start: log in to the demo account, print the offers and the balance,
print the prices as they move for a few seconds (or why none will), and log out."""
import datetime
import sys
import threading

import roviveve as r

Status, Tables, Zone = r.AK4VSessionStatus.K4VSessionStatus, r.K4VTableManagerStatus, r.K4VTimeConverter
TO_SEE_THEM_MOVE = ('to see them move, run\n    STANDIN_SERVER_TIME="2024-06-05 15:20:00" STANDIN_CLOCK=running \\\n'
                    "      PYTHONPATH=$PWD/build/lib /usr/bin/python3 examples/quickstart.py")


class SessionWatcher(r.AK4VSessionStatus):
    """Told of each status change on the library's thread; sets `settled` at the login's end."""

    def __init__(self):
        super().__init__()
        self.settled = threading.Event()

    def on_session_status_changed(self, status):
        if status in (Status.CONNECTED, Status.DISCONNECTED):
            self.settled.set()

    def on_login_failed(self, error):
        print("login failed:", error)


class TablesWatcher(r.AK4VTableManagerListener):
    def __init__(self):
        super().__init__()
        self.loaded = threading.Event()

    def on_status_changed(self, status, manager):
        if status != Tables.TABLES_LOADING:
            self.loaded.set()


class PricePrinter(r.AK4VTableListener):
    def on_changed(self, row_id, offer):  # also when only its pip cost moved (with another price)
        if quotes.get(offer.instrument) != (offer.bid, offer.ask):
            quotes[offer.instrument] = offer.bid, offer.ask
            print(offer.time, offer.instrument, "bid", offer.bid, "ask", offer.ask, flush=True)


session = r.K4VTransport.create_session()
status, tables = SessionWatcher(), TablesWatcher()
session.subscribe_session_status(status)
session.use_table_manager(r.K4VTableManagerMode.YES, tables)  # the tables load at login
session.login("demo_user", "demo_pass", "https://standin.invalid/Hosts.jsp", "Demo")
if not status.settled.wait(30) or session.session_status != Status.CONNECTED:
    sys.exit("not connected")
if not tables.loaded.wait(30) or session.table_manager.status != Tables.TABLES_LOADED:
    sys.exit("the tables did not load")

manager = session.table_manager
offers = manager.get_table(r.K4VTableType.OFFERS)
for offer in offers:
    print("offer", offer.offer_id, offer.instrument, "bid", offer.bid, "ask", offer.ask)
for account in manager.get_table(r.K4VTableType.ACCOUNTS):
    print("account", account.account_id, "balance", account.balance, "equity", account.equity)

now = session.server_time
if all(offer.trading_status == "C" for offer in offers):  # closed: Friday 21:00 to Sunday 21:00 UTC
    now = session.time_converter.convert(now, Zone.SERVER, Zone.UTC)
    opens = datetime.datetime.combine(now + datetime.timedelta((6 - now.weekday()) % 7), datetime.time(21))  # Sunday
    print("the market is closed: no price will move until it opens on", opens, "UTC;", TO_SEE_THEM_MOVE)
else:
    print("prices as they move, from server time", now, flush=True)
    quotes, printer = {offer.instrument: (offer.bid, offer.ask) for offer in offers}, PricePrinter()
    offers.subscribe_update(r.K4VTableUpdateType.UPDATE, printer)
    threading.Event().wait(3)  # meanwhile the prices print from the library's thread
    offers.unsubscribe_update(r.K4VTableUpdateType.UPDATE, printer)
    if session.server_time == now:  # STANDIN_SERVER_TIME alone: a clock that stands still
        print("the server clock stands still at", now, "so no price will move;", TO_SEE_THEM_MOVE)
session.logout()
session.unsubscribe_session_status(status)
print("logged out")

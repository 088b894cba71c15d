"""The simulated market as a whole, under a long run of random trading: orders of
every kind, edits, deletes, partial closes, prices moved by hand (the converting
instruments too) and a day's turn, on a held clock. After each action the live
tables agree with a fresh load of the book and the money adds up."""
import datetime
import random

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import MS, YES, LiveDesk, ManagerListener, wait_loaded
from trading import ACCOUNT, C, P, T

pytestmark = pytest.mark.usefixtures("ledger_guard")

SEED = 31
ACTIONS = 300
# A Wednesday evening: every market but GER30's trades; the clock, held, moves
# forward a few minutes every CLOCK_EVERY actions, across 21:00 UTC (the day's turn)
# about two thirds of the way through.
START = datetime.datetime(2024, 6, 5, 20, 45, 0)
CLOCK_EVERY, CLOCK_STEP = 30, datetime.timedelta(minutes=3)
TABLES = [T.OFFERS, T.ACCOUNTS, T.ORDERS, T.TRADES, T.CLOSED_TRADES, T.SUMMARY]
CONVERTING = ["EUR/USD", "USD/JPY", "GBP/USD"]
LOTS = {"XAU/USD": 1, "XAG/USD": 50, "US30": 1, "GER30": 1}  # the others: 1000
# The money columns are figures to the cent: sums of them agree to within the noise
# of binary floating point, far less than this; a figure off by a fraction of a
# cent (a commission not rounded as the balance was charged) is more.
NOISE = 0.001


def table_cells(table):
    """{key: {column id: cell}} of the rows of a live table.

    Every column is compared: each cell is a figure of the book or computed from
    it (the times are those of ticks, fills and changes, the offers' change
    directions are kept with the offer), none is stamped when the row is made,
    so a live row that differs from a fresh load is stale."""
    rows = {}
    for row in table:
        columns = row.columns
        ids = [columns.get(i).id for i in range(columns.size)]
        key = next(columns.get(i).id for i in range(columns.size) if columns.get(i).is_key)
        cells = {name: row.get_cell(i) for i, name in enumerate(ids)}
        rows[cells[key]] = cells
    return rows


def snapshot(manager):
    return {kind: table_cells(manager.get_table(kind)) for kind in TABLES}


class FreshLoad:
    """A second session of the same user (the book is the user's) whose table
    manager loads the book anew at each call."""

    def __init__(self):
        self.session, self.sid = standin.new_session()
        assert self.session.login(*standin.demo_login())
        standin.wait_idle(self.sid)

    def tables(self):
        listener = ManagerListener()
        self.session.use_table_manager(YES, listener)
        assert wait_loaded(listener) == [MS.TABLES_LOADING, MS.TABLES_LOADED]
        try:
            return snapshot(self.session.table_manager)
        finally:
            self.session.use_table_manager(r.K4VTableManagerMode.NO, ManagerListener())

    def close(self):
        self.session.logout()
        standin.wait_idle(self.sid)
        self.session = None


def differences(live, fresh, limit=12):
    """The first cells in which two snapshots differ: (table, key, column, live, fresh)."""
    found = []
    for kind in TABLES:
        a, b = live[kind], fresh[kind]
        for key in sorted(set(a) | set(b)):
            if key not in a or key not in b:
                found.append((kind.name, key, "(row)", "present" if key in a else "absent",
                              "present" if key in b else "absent"))
                continue
            for column in a[key]:
                if a[key][column] != b[key].get(column):
                    found.append((kind.name, key, column, a[key][column], b[key].get(column)))
        if len(found) >= limit:
            break
    return found[:limit]


def kept_balance(tables):
    """The balance less what the open trades have already taken into it: their open
    commission (charged at the open) and their rollover (paid or charged at each
    turn of the trading day, 21:00 UTC). An open moves the balance and the open
    trades' commissions alike, a turn the balance and their rollover alike; a
    close moves the rest by the closed trade's net P/L (its gross P/L, its share
    of the open commission, the close commission and its rollover). So this
    moves, action by action, by exactly the net P/L of the new closed trades."""
    (account,) = tables[T.ACCOUNTS].values()
    return account["balance"] - sum(t["commission"] + t["rollover_interest"] for t in tables[T.TRADES].values())


def money_problems(tables, before):
    """What does not add up in the live tables, and in the balance's move since `before`."""
    problems = []
    (account,) = tables[T.ACCOUNTS].values()
    trades = tables[T.TRADES].values()
    margin = sum(t["used_margin"] for t in trades)
    if abs(account["used_margin"] - margin) > NOISE:
        problems.append("used margin %r != the trades' %r" % (account["used_margin"], margin))
    gross = sum(t["gross_pl"] for t in trades)
    if abs(account["equity"] - (account["balance"] + gross)) > NOISE:
        problems.append("equity %r != balance %r + the trades' gross P/L %r" % (account["equity"],
                                                                                account["balance"], gross))
    closed = [c["net_pl"] for key, c in tables[T.CLOSED_TRADES].items() if key not in before[T.CLOSED_TRADES]]
    moved = kept_balance(tables) - kept_balance(before)
    if abs(moved - sum(closed)) > NOISE:
        problems.append("the balance moved by %r (less the open trades' commissions and rollover), the new closed "
                        "trades' net P/L is %r (%r); balance %r -> %r" % (
                            moved, sum(closed), closed, list(before[T.ACCOUNTS].values())[0]["balance"],
                            account["balance"]))
    return problems


class Run:
    """The random actions, each sent through the live desk and written to the log."""

    def __init__(self, desk, monkeypatch):
        self.desk, self.monkeypatch = desk, monkeypatch
        self.random = random.Random(SEED)
        self.clock = START
        self.log = []

    # --- what the tables show now
    def rows(self, kind):
        return list(self.desk.table(kind))

    def offers(self):
        return {o.instrument: o for o in self.rows(T.OFFERS)}

    def lot(self, instrument):
        return LOTS.get(instrument, 1000)

    def amount(self, instrument):
        return self.lot(instrument) * self.random.choice([1, 1, 2, 3, 5, 10, 20])

    def points(self, offer, low=1, high=80):
        return offer.point_size * self.random.randint(low, high)

    def price(self, offer, value):
        return round(value, offer.digits)

    # --- requests
    def order_map(self, values):
        m = self.desk.factory.create_value_map()
        for key, value in values.items():
            setter = m.set_int if isinstance(value, int) else m.set_double if isinstance(value, float) else m.set_string
            setter(getattr(P, key), value)
        return m

    def send(self, what, make):
        request = make()
        if request is None:
            return self.log.append("%s: not made (%s)" % (what, self.desk.factory.last_error))
        kind, _, answer = self.desk.send(request)
        standin.wait_idle(0)
        self.refused = kind != "completed"
        self.log.append("%s: %s" % (what, "done" if kind == "completed" else "refused (%s)" % answer))
        return kind == "completed"

    def order(self, values, what=None):
        values = dict(values, COMMAND=C.Commands.CREATE_ORDER, ACCOUNT_ID=ACCOUNT)
        shown = " ".join("%s=%s" % (k, v) for k, v in sorted(values.items()) if k not in ("COMMAND", "ACCOUNT_ID"))
        return self.send(what or shown, lambda: self.desk.factory.create_order_request(self.order_map(values)))

    def open_values(self, offers):
        instrument = self.random.choice(sorted(offers))
        offer = offers[instrument]
        side = self.random.choice([C.BUY, C.SELL])
        values = {"OFFER_ID": offer.offer_id, "BUY_SELL": side, "AMOUNT": self.amount(instrument)}
        return offer, side, values

    # --- the actions
    def open_market(self, offers):
        offer, side, values = self.open_values(offers)
        price = offer.ask if side == C.BUY else offer.bid
        kind = self.random.choice(["OM", "O", "O+rate", "OL", "OR"])
        worse = 1 if side == C.BUY else -1  # the way a worse price lies
        if kind == "OM":
            values["ORDER_TYPE"] = C.Orders.TRUE_MARKET_OPEN
        elif kind == "O":
            values["ORDER_TYPE"] = C.Orders.MARKET_OPEN
        elif kind in ("O+rate", "OL"):
            values["ORDER_TYPE"] = C.Orders.MARKET_OPEN if kind == "O+rate" else C.Orders.OPEN_LIMIT
            values["RATE"] = self.price(offer, price + worse * self.points(offer, -10, 10))
        else:
            values["ORDER_TYPE"] = C.Orders.MARKET_OPEN_RANGE
            low = price + self.points(offer, -15, 5)
            values["RATE_MIN"] = self.price(offer, low)
            values["RATE_MAX"] = self.price(offer, low + self.points(offer, 0, 20))
        if self.random.random() < 0.35:  # a stop and a limit at the open, now and then on the wrong side
            away = -worse if self.random.random() < 0.85 else worse
            values["RATE_STOP"] = self.price(offer, price + away * self.points(offer, 5, 120))
            if self.random.random() < 0.7:
                values["RATE_LIMIT"] = self.price(offer, price - away * self.points(offer, 5, 120))
        self.order(values)

    def a_trade(self, offers):
        """An open trade chosen at random, its offer, the side that closes it and the
        price it closes at now; None when there is none."""
        trades = self.rows(T.TRADES)
        if not trades:
            return None
        trade = self.random.choice(trades)
        offer = next(o for o in offers.values() if o.offer_id == trade.offer_id)
        side = C.SELL if trade.buy_sell == C.BUY else C.BUY
        return trade, offer, side, offer.bid if side == C.SELL else offer.ask

    def close_market(self, offers):
        chosen = self.a_trade(offers)
        if chosen is None:
            return self.open_market(offers)
        trade, offer, side, price = chosen
        lot = self.lot(offer.instrument)
        # whole or in part
        amount = trade.amount if self.random.random() < 0.5 else lot * self.random.randint(1, trade.amount // lot)
        values = {"OFFER_ID": offer.offer_id, "BUY_SELL": side, "AMOUNT": amount, "TRADE_ID": trade.trade_id}
        kind = self.random.choice(["CM", "C", "C+rate", "CL"])
        worse = -1 if side == C.SELL else 1
        values["ORDER_TYPE"] = {"CM": C.Orders.TRUE_MARKET_CLOSE, "CL": C.Orders.CLOSE_LIMIT}.get(
            kind, C.Orders.MARKET_CLOSE)
        if kind in ("C+rate", "CL"):
            values["RATE"] = self.price(offer, price + worse * self.points(offer, -10, 10))
        self.order(values)

    def entry(self, offers, offer=None, send=True):
        """An entry order (limit or stop, either side), its rate away from the market
        (now and then too near or on the wrong side)."""
        offer, side, values = self.open_values({offer.instrument: offer} if offer else offers)
        kind = self.random.choice([C.Orders.LIMIT_ENTRY, C.Orders.STOP_ENTRY])
        price = offer.ask if side == C.BUY else offer.bid
        below = (kind == C.Orders.LIMIT_ENTRY) == (side == C.BUY)
        if self.random.random() < 0.1:
            below = not below
        values.update(ORDER_TYPE=kind, RATE=self.price(offer, price + (-1 if below else 1) * self.points(offer)))
        return self.order(values) if send else values

    def protect(self, offers):
        """A stop or a limit of an open trade."""
        chosen = self.a_trade(offers)
        if chosen is None:
            return self.entry(offers)
        trade, offer, side, price = chosen
        kind = self.random.choice([C.Orders.STOP, C.Orders.LIMIT])
        below = (kind == C.Orders.STOP) == (side == C.SELL)
        if self.random.random() < 0.1:
            below = not below
        self.order({"ORDER_TYPE": kind, "OFFER_ID": offer.offer_id, "BUY_SELL": side, "AMOUNT": trade.amount,
                    "TRADE_ID": trade.trade_id,
                    "RATE": self.price(offer, price + (-1 if below else 1) * self.points(offer))})

    def oco(self, offers):
        """Two or three entry orders of which the first to fill deletes the others."""
        instrument = self.random.choice(sorted(offers))
        children = [self.entry(offers, offers[instrument] if self.random.random() < 0.7 else None, send=False)
                    for _ in range(self.random.choice([2, 2, 3]))]

        def make():
            m = self.desk.factory.create_value_map()
            m.set_string(P.COMMAND, C.Commands.CREATE_OCO)
            for values in children:
                m.append_child(self.order_map(dict(values, ACCOUNT_ID=ACCOUNT)))
            return self.desk.factory.create_order_request(m)
        shown = "; ".join(" ".join("%s=%s" % kv for kv in sorted(values.items())) for values in children)
        self.send("OCO [%s]" % shown, make)

    def waiting(self):
        return [o for o in self.rows(T.ORDERS) if o.status == "W"]

    def edit(self, offers):
        orders = self.waiting()
        if not orders:
            return self.entry(offers)
        order = self.random.choice(orders)
        offer = next(o for o in offers.values() if o.offer_id == order.offer_id)
        values = {"COMMAND": C.Commands.EDIT_ORDER, "ORDER_ID": order.order_id, "ACCOUNT_ID": ACCOUNT}
        if self.random.random() < 0.6:
            values["RATE"] = self.price(offer, order.rate + self.points(offer, -30, 30))
        else:
            values["AMOUNT"] = self.lot(offer.instrument) * self.random.randint(1, 2 * order.amount //
                                                                              self.lot(offer.instrument))
        self.send("edit %s (%s %s of %s) %s" % (order.order_id, order.type, order.amount, offer.instrument,
                                                 {k: v for k, v in values.items() if k in ("RATE", "AMOUNT")}),
                  lambda: self.desk.factory.create_order_request(self.order_map(values)))

    def delete(self, offers):
        orders = self.waiting()
        if not orders:
            return self.entry(offers)
        order = self.random.choice(orders)
        values = {"COMMAND": C.Commands.DELETE_ORDER, "ORDER_ID": order.order_id, "ACCOUNT_ID": ACCOUNT}
        self.send("delete %s (%s)" % (order.order_id, order.type),
                  lambda: self.desk.factory.create_order_request(self.order_map(values)))

    def move_price(self, offers):
        """A new price by hand: the converting instruments most often, now and then far
        enough to reach the waiting orders."""
        choices = sorted(offers)
        instrument = self.random.choice(CONVERTING) if self.random.random() < 0.5 else self.random.choice(choices)
        offer = offers[instrument]
        if self.random.random() < 0.2:
            steps = self.random.choice([-40, -10, -3, 3, 10, 40])
            moved = standin._step_prices(self.desk.sid, steps) == 1
            self.log.append("step every price %+d points%s" % (steps, "" if moved else " (nothing moved)"))
        else:
            spread = offer.ask - offer.bid
            bid = self.price(offer, offer.bid * (1 + self.random.gauss(0, 0.002)))
            moved = standin._set_price(self.desk.sid, instrument.encode(), bid, bid + spread) == 1
            self.log.append("price of %s: %r/%r%s" % (instrument, bid, self.price(offer, bid + spread),
                                                     "" if moved else " (did not move)"))
        standin.wait_idle(0)

    def move_clock(self):
        self.clock += CLOCK_STEP
        self.monkeypatch.setenv("STANDIN_SERVER_TIME", self.clock.strftime("%Y-%m-%d %H:%M:%S"))
        session, _ = standin.new_session()  # a new session sets the held clock
        del session
        self.log.append("the clock moves to %s UTC" % self.clock)

    def step(self, number):
        self.refused = False
        if number % CLOCK_EVERY == 0:
            return self.move_clock()
        offers = self.offers()
        action = self.random.choices(
            [self.open_market, self.close_market, self.entry, self.protect, self.oco, self.edit, self.delete,
             self.move_price],
            weights=[14, 10, 8, 8, 5, 8, 4, 18])[0]
        action(offers)


def test_a_random_run_keeps_the_live_tables_and_the_money_in_agreement(monkeypatch):
    monkeypatch.setenv("STANDIN_SERVER_TIME", START.strftime("%Y-%m-%d %H:%M:%S"))
    monkeypatch.setenv("STANDIN_PRICES", "manual")
    monkeypatch.delenv("STANDIN_CLOCK", raising=False)
    desk = LiveDesk()
    fresh = FreshLoad()
    try:
        run = Run(desk, monkeypatch)
        before = snapshot(desk.manager)
        assert differences(before, fresh.tables()) == []
        for number in range(1, ACTIONS + 1):
            run.step(number)
            standin.wait_idle(0)
            # The fresh load first: a load brings the book to the clock (a day's
            # turn that no change has brought yet) and tells the live tables so.
            loaded = fresh.tables()
            standin.wait_idle(0)
            now = snapshot(desk.manager)
            problems = ["%s %s %s: live %r, fresh load %r" % cells for cells in differences(now, loaded)]
            problems += money_problems(now, before)
            if run.refused and now != before:
                problems.append("a refused order changed the tables: %r" % differences(now, before))
            if problems:
                pytest.fail("after action %d of %d:\n  %s\nthe actions:\n%s" % (
                    number, ACTIONS, "\n  ".join(problems),
                    "\n".join("%4d %s" % (i + 1, line) for i, line in enumerate(run.log))), pytrace=False)
            before = now
    finally:
        fresh.close()
        desk.close()

"""The simulated market as a whole, under a long run of random trading, on a held
clock: orders of every kind the server carries out (OM, O, OR, OL; CM, C, CR, CL,
whole and in part; SE, LE, E; a trade's S and L), stops and limits given at the open
by rate and by peg, OCO groups of entry orders and of a trade's stop and limit,
edits and deletes, prices moved by hand (the converting instruments too) and the
day's turn at 21:00 UTC.

After each action:
- the live tables agree with a fresh load of the book and the money adds up (the
  balance moves by the net P/L of the trades closed); a refused order changes nothing;
- what an accepted order must do, from figures worked out here: a market order fills
  at the market, one with a rate (O, OL, C, CL) at that rate or better, a range order
  (OR, CR) within its range; an entry order reached fills at its rate or better (a
  limit) or at it or worse (a stop), a trade's limit and stop likewise; an E order
  waits as the limit or stop entry its rate makes it; the stop and limit given at the
  open (a rate, or a peg from the open or the close price) are the new trade's; of an
  OCO group one order fills and the others are deleted; a waiting order leaves only
  by its fill, its delete, its trade's close, its group's fill, a refusal at its fill
  (margin) or a new stop or limit of its trade taking its place, never an OCO order's;
- each commission to the cent as the account's rules charge it (per lot or per order,
  half a cent away from zero); a trade's rollover moves only at the day's turn, by the days that
  ended times the rollover provider's figure for one lot times its amount over the lot
  (half a cent away from zero); a partial close leaves the rest linked to it.
At the end each order kind was accepted and filled some times, so a server that
refuses everything, or never fills a kind, fails.

The environment variable MARKET_PROPERTY_SEED runs another seed (31 by default):
as many actions, on the same clock."""
import datetime
import os
import random
from collections import Counter
from decimal import ROUND_HALF_UP, Decimal

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import MS, YES, LiveDesk, ManagerListener, wait_loaded
from trading import ACCOUNT, C, P, T

pytestmark = pytest.mark.usefixtures("ledger_guard")

SEED = int(os.environ.get("MARKET_PROPERTY_SEED", "31"))
ACTIONS = 300
# A Wednesday evening: every market but GER30's trades; the clock, held, moves
# forward a few minutes every CLOCK_EVERY actions, across 21:00 UTC (the day's turn)
# half way through.
START = datetime.datetime(2024, 6, 5, 20, 45, 0)
CLOCK_EVERY, CLOCK_STEP = 30, datetime.timedelta(minutes=3)
TABLES = [T.OFFERS, T.ACCOUNTS, T.ORDERS, T.TRADES, T.CLOSED_TRADES, T.SUMMARY]
CONVERTING = ["EUR/USD", "USD/JPY", "GBP/USD"]
# The lot: a currency pair's is the account's base unit size, the others their own.
LOTS = {"XAU/USD": 1, "XAG/USD": 50, "US30": 1, "GER30": 1}
BASE_UNIT = 1000
# The account's commission rules (USD): (instrument, stage, per lot or per order, USD);
# "any" is charged at the open and at the close alike. The others pay none.
RULES = [("EUR/USD", "open", "lot", "0.04"), ("EUR/USD", "close", "lot", "0.04"),
         ("GBP/USD", "open", "lot", "0.05"), ("GBP/USD", "close", "lot", "0.05"),
         ("USD/JPY", "any", "lot", "0.035"), ("XAU/USD", "any", "order", "1.5")]
OPENING = ["OM", "O", "OR", "OL"]
CLOSING = ["CM", "C", "CR", "CL"]
ENTRIES = ["SE", "LE", "E"]
KINDS = OPENING + CLOSING + ENTRIES + ["S", "L"]
TYPES = {"OM": C.Orders.TRUE_MARKET_OPEN, "O": C.Orders.MARKET_OPEN, "OR": C.Orders.MARKET_OPEN_RANGE,
         "OL": C.Orders.OPEN_LIMIT, "CM": C.Orders.TRUE_MARKET_CLOSE, "C": C.Orders.MARKET_CLOSE,
         "CR": C.Orders.MARKET_CLOSE_RANGE, "CL": C.Orders.CLOSE_LIMIT, "SE": C.Orders.STOP_ENTRY,
         "LE": C.Orders.LIMIT_ENTRY, "E": C.Orders.ENTRY, "S": C.Orders.STOP, "L": C.Orders.LIMIT}
# The least times each kind is accepted, and filled, in a run.
LEAST_ACCEPTED, LEAST_FILLED = 2, 1
# The money columns are figures to the cent: sums of them agree to within the noise
# of binary floating point, far less than this; a figure off by a fraction of a
# cent (a commission not rounded as the balance was charged) is more.
NOISE = 0.001


def lot_of(instrument):
    return LOTS.get(instrument, BASE_UNIT)


def cents(value):
    """A figure to the cent, half a cent away from zero."""
    return float(Decimal(value).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP))


def commission(instrument, amount, stage):
    """What the account's rules charge (a positive figure) to open or close `amount`."""
    total = Decimal(0)
    for name, when, unit, value in RULES:
        if name == instrument and when in (stage, "any"):
            total += Decimal(value) * (Decimal(amount) / lot_of(instrument) if unit == "lot" else 1)
    return cents(total)


def day_turns(start, end):
    """The trading days that end in (start, end]: each weekday's 21:00 UTC (a
    Friday's too: its day ends at the close; a weekend's turns end none)."""
    turn = start.replace(hour=21, minute=0, second=0, microsecond=0)
    if turn <= start:
        turn += datetime.timedelta(days=1)
    days = 0
    while turn <= end:
        days += turn.weekday() < 5
        turn += datetime.timedelta(days=1)
    return days


def units(offer, rate):
    """A rate in whole units of the instrument's last digit."""
    return round(rate * 10 ** offer["digits"])


def buying(side):
    return side == C.BUY


def market(offer, side):
    """The price an order on `side` deals at: a buy at the ask, a sell at the bid."""
    return offer["ask"] if buying(side) else offer["bid"]


def closing_side(trade_side):
    return C.SELL if buying(trade_side) else C.BUY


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
    """The random actions, each sent through the live desk and written to the log,
    and the checks of what each accepted order did."""

    def __init__(self, desk, monkeypatch):
        self.desk, self.monkeypatch = desk, monkeypatch
        self.random = random.Random(SEED)
        self.clock = START
        self.log = []
        self.rollover = desk.session.rollover_provider
        self.rollover.refresh_rollover_profiles()
        standin.wait_idle(desk.sid)
        assert self.rollover.status == r.K4VRolloverStatus.ROLLOVER_READY
        self.accepted, self.filled, self.seen = Counter(), Counter(), Counter()
        self.kinds = {}  # order id: the kind it was sent as, for the waiting orders
        self.messages = set(table_cells(desk.table(T.MESSAGES)))

    # --- what the tables show now
    def rows(self, kind):
        return list(self.desk.table(kind))

    def offers(self):
        return {o.instrument: o for o in self.rows(T.OFFERS)}

    def amount(self, instrument):
        return lot_of(instrument) * self.random.choice([1, 1, 2, 3, 5, 10, 20])

    def points(self, offer, low=1, high=80):
        return offer.point_size * self.random.randint(low, high)

    def price(self, offer, value):
        return round(value, offer.digits)

    def range_around(self, offer, price):
        """RATE_MIN and RATE_MAX of a range order: most often a range the price
        stands in, now and then one wholly above or below it."""
        if self.random.random() < 0.8:
            low, high = price - self.points(offer, 0, 15), price + self.points(offer, 0, 15)
        elif self.random.random() < 0.5:
            low = price + self.points(offer, 1, 10)
            high = low + self.points(offer, 0, 15)
        else:
            high = price - self.points(offer, 1, 10)
            low = high - self.points(offer, 0, 15)
        return {"RATE_MIN": self.price(offer, low), "RATE_MAX": self.price(offer, high)}

    def kind_of(self, kinds):
        """One of the order kinds, at random among those sent least so far (within
        two), so that each kind is sent as often as the others."""
        fewest = min(self.seen[kind] for kind in kinds)
        return self.random.choice([kind for kind in kinds if self.seen[kind] <= fewest + 2])

    # --- requests
    def order_map(self, values):
        m = self.desk.factory.create_value_map()
        for key, value in values.items():
            setter = m.set_int if isinstance(value, int) else m.set_double if isinstance(value, float) else m.set_string
            setter(getattr(P, key), value)
        return m

    def send(self, what, make, orders=()):
        """Sends the request `make` makes; `orders`: (kind, values) of the orders it
        carries, kept with their request ids for the checks."""
        request = make()
        assert request is not None, "%s: not made (%s)" % (what, self.desk.factory.last_error)
        ids = [request.request_id] if request.size == 0 else \
            [request.get_child_request(i).request_id for i in range(request.size)]
        kind, _, answer = self.desk.send(request)
        standin.wait_idle(0)
        done = kind == "completed"
        self.refused = not done
        self.log.append("%s: %s" % (what, "done" if done else "refused (%s)" % answer))
        for (order_kind, values), request_id in zip(orders, ids):
            self.sent.append(dict(kind=order_kind, values=values, request_id=request_id, done=done))
            self.seen[order_kind] += 1
            self.accepted[order_kind] += done
        return done

    def order(self, kind, values):
        values = dict(values, ORDER_TYPE=TYPES[kind], COMMAND=C.Commands.CREATE_ORDER, ACCOUNT_ID=ACCOUNT)
        shown = " ".join("%s=%s" % (k, v) for k, v in sorted(values.items()) if k not in ("COMMAND", "ACCOUNT_ID"))
        return self.send(shown, lambda: self.desk.factory.create_order_request(self.order_map(values)),
                         [(kind, values)])

    def oco(self, legs):
        """An OCO group of (kind, values) orders: the fill of one deletes the others."""
        maps = [dict(values, ORDER_TYPE=TYPES[kind], ACCOUNT_ID=ACCOUNT) for kind, values in legs]

        def make():
            m = self.desk.factory.create_value_map()
            m.set_string(P.COMMAND, C.Commands.CREATE_OCO)
            for values in maps:
                m.append_child(self.order_map(values))
            return self.desk.factory.create_order_request(m)
        shown = "; ".join(" ".join("%s=%s" % kv for kv in sorted(values.items()) if kv[0] != "ACCOUNT_ID")
                          for values in maps)
        self.send("OCO [%s]" % shown, make, list(zip([kind for kind, _ in legs], maps)))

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
        kind = self.kind_of(OPENING)
        worse = 1 if side == C.BUY else -1  # the way a worse price lies
        if kind in ("O", "OL"):  # a rate the market meets, or now and then one it does not
            values["RATE"] = self.price(offer, price + worse * self.points(offer, -4, 10))
        elif kind == "OR":
            values.update(self.range_around(offer, price))
        if self.random.random() < 0.4:  # a stop and a limit at the open, now and then on the wrong side
            away = -worse if self.random.random() < 0.85 else worse
            stop, limit = away * self.random.randint(5, 120), -away * self.random.randint(5, 120)
            with_limit = self.random.random() < 0.7
            if self.filled["peg"] and self.random.random() < 0.5:  # a peg until one has been given
                values["RATE_STOP"] = self.price(offer, price + stop * offer.point_size)
                if with_limit:
                    values["RATE_LIMIT"] = self.price(offer, price + limit * offer.point_size)
            else:  # pegged: pips from the open rate or from the close price
                values["PEG_TYPE_STOP"] = self.random.choice([C.Peg.FROM_OPEN, C.Peg.FROM_CLOSE])
                values["PEG_OFFSET_STOP"] = float(stop)
                if with_limit:
                    values["PEG_TYPE_LIMIT"] = self.random.choice([C.Peg.FROM_OPEN, C.Peg.FROM_CLOSE])
                    values["PEG_OFFSET_LIMIT"] = float(limit)
        self.order(kind, values)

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
        lot = lot_of(offer.instrument)
        # whole or in part
        amount = trade.amount if self.random.random() < 0.5 else lot * self.random.randint(1, trade.amount // lot)
        values = {"OFFER_ID": offer.offer_id, "BUY_SELL": side, "AMOUNT": amount, "TRADE_ID": trade.trade_id}
        kind = self.kind_of(CLOSING)
        worse = -1 if side == C.SELL else 1
        if kind in ("C", "CL"):
            values["RATE"] = self.price(offer, price + worse * self.points(offer, -4, 10))
        elif kind == "CR":
            values.update(self.range_around(offer, price))
        self.order(kind, values)

    def entry_values(self, offers, offer=None):
        """An entry order (limit or stop, either side, or E: the server makes it one
        of them by its rate), its rate away from the market (now and then too near
        or on the wrong side): (kind, values)."""
        offer, side, values = self.open_values({offer.instrument: offer} if offer else offers)
        kind = self.kind_of(ENTRIES)
        price = offer.ask if side == C.BUY else offer.bid
        if kind == "E":
            below = self.random.random() < 0.5
        else:
            below = (kind == "LE") == (side == C.BUY)
            if self.random.random() < 0.1:
                below = not below
        values["RATE"] = self.price(offer, price + (-1 if below else 1) * self.points(offer, 1, 40))
        return kind, values

    def entry(self, offers):
        self.order(*self.entry_values(offers))

    def protection_values(self, trade, offer, side, price, kind):
        below = (kind == "S") == (side == C.SELL)
        if self.random.random() < 0.1:
            below = not below
        return kind, {"OFFER_ID": offer.offer_id, "BUY_SELL": side, "AMOUNT": trade.amount,
                      "TRADE_ID": trade.trade_id,
                      "RATE": self.price(offer, price + (-1 if below else 1) * self.points(offer, 1, 30))}

    def protect(self, offers):
        """A stop or a limit of an open trade, or both as an OCO group."""
        chosen = self.a_trade(offers)
        if chosen is None:
            return self.entry(offers)
        if self.random.random() < 0.25:
            return self.oco([self.protection_values(*chosen, kind) for kind in ("S", "L")])
        self.order(*self.protection_values(*chosen, self.kind_of(["S", "L"])))

    def entries_oco(self, offers):
        """Two or three entry orders of which the first to fill deletes the others."""
        instrument = self.random.choice(sorted(offers))
        self.oco([self.entry_values(offers, offers[instrument] if self.random.random() < 0.7 else None)
                  for _ in range(self.random.choice([2, 2, 3]))])

    def waiting(self):
        return [o for o in self.rows(T.ORDERS) if o.status == "W"]

    def edit(self, offers):
        orders = self.waiting()
        if not orders:
            return self.entry(offers)
        order = self.random.choice(orders)
        offer = next(o for o in offers.values() if o.offer_id == order.offer_id)
        values = {"COMMAND": C.Commands.EDIT_ORDER, "ORDER_ID": order.order_id, "ACCOUNT_ID": ACCOUNT}
        lot = lot_of(offer.instrument)
        if self.random.random() < 0.6:
            values["RATE"] = self.price(offer, order.rate + self.points(offer, -30, 30))
        else:
            values["AMOUNT"] = lot * self.random.randint(1, 2 * order.amount // lot)
        if self.send("edit %s (%s %s of %s) %s" % (order.order_id, order.type, order.amount, offer.instrument,
                                                    {k: v for k, v in values.items() if k in ("RATE", "AMOUNT")}),
                     lambda: self.desk.factory.create_order_request(self.order_map(values))):
            self.edited = (order.order_id, values)

    def delete(self, offers):
        orders = self.waiting()
        if not orders:
            return self.entry(offers)
        order = self.random.choice(orders)
        values = {"COMMAND": C.Commands.DELETE_ORDER, "ORDER_ID": order.order_id, "ACCOUNT_ID": ACCOUNT}
        if self.send("delete %s (%s)" % (order.order_id, order.type),
                     lambda: self.desk.factory.create_order_request(self.order_map(values))):
            self.deleted = order.order_id

    def move_price(self, offers):
        """A new price by hand: the converting instruments most often, now and then far
        enough to reach the waiting orders, or just past a waiting order's rate."""
        choices = sorted(offers)
        orders = [o for o in self.waiting() if any(offer.offer_id == o.offer_id and offer.trading_status == "O"
                                                   for offer in offers.values())]
        if orders and self.random.random() < 0.3:
            # The orders of the kinds filled least so far first, so that every kind
            # fills in a run whatever the seed.
            fewest = min(self.filled[self.kinds.get(o.order_id, o.type)] for o in orders)
            return self.reach(offers, self.random.choice(
                [o for o in orders if self.filled[self.kinds.get(o.order_id, o.type)] == fewest]))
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

    def reach(self, offers, order):
        """Quotes the order's instrument a few points past the order's rate, on the
        side the order deals at: a limit's better side, a stop's worse one."""
        offer = next(o for o in offers.values() if o.offer_id == order.offer_id)
        limit = order.type in ("LE", "L")
        past = (-1 if limit else 1) * (1 if order.buy_sell == C.BUY else -1) * self.points(offer, 0, 5)
        spread = offer.ask - offer.bid
        at = order.rate + past
        bid = self.price(offer, at - spread if order.buy_sell == C.BUY else at)
        moved = standin._set_price(self.desk.sid, offer.instrument.encode(), bid, self.price(offer, bid + spread))
        self.log.append("price of %s: %r/%r, past the %s %s at %r%s" % (
            offer.instrument, bid, self.price(offer, bid + spread), order.type, order.order_id, order.rate,
            "" if moved == 1 else " (did not move)"))
        standin.wait_idle(0)

    def move_clock(self):
        # The rollover provider's figure for one lot of each open trade, at the
        # prices the turn books it at (the turn moves none).
        account = self.rows(T.ACCOUNTS)[0]
        offers = {o.offer_id: o for o in self.rows(T.OFFERS)}
        self.figures = {}
        for t in self.rows(T.TRADES):
            quote = self.rollover.get_rollover_buy if t.buy_sell == C.BUY else self.rollover.get_rollover_sell
            self.figures[t.trade_id] = quote(offers[t.offer_id], account)
        self.turned = (self.clock, self.clock + CLOCK_STEP)
        self.clock += CLOCK_STEP
        self.monkeypatch.setenv("STANDIN_SERVER_TIME", self.clock.strftime("%Y-%m-%d %H:%M:%S"))
        session, _ = standin.new_session()  # a new session sets the held clock
        del session
        self.log.append("the clock moves to %s UTC" % self.clock)

    def step(self, number):
        self.refused = False
        self.sent, self.turned, self.deleted, self.edited = [], None, None, None
        if number % CLOCK_EVERY == 0:
            return self.move_clock()
        offers = self.offers()
        if (number + 1) % CLOCK_EVERY == 0 and day_turns(self.clock, self.clock + CLOCK_STEP) \
                and not self.rows(T.TRADES):
            # A trade open over the day's turn, whatever the seed, so that the turn books
            # rollover.
            return self.order("OM", {"OFFER_ID": offers["EUR/USD"].offer_id, "BUY_SELL": C.BUY, "AMOUNT": 10000})
        action = self.random.choices(
            [self.open_market, self.close_market, self.entry, self.protect, self.entries_oco, self.edit,
             self.delete, self.move_price],
            weights=[14, 12, 8, 8, 5, 8, 4, 18])[0]
        action(offers)

    # --- what the action did
    def check(self, before, now):
        """What the last action's accepted orders, fills and the day's turn did
        that they must not: a list of texts."""
        problems = []
        offers0 = {o["offer_id"]: o for o in before[T.OFFERS].values()}
        offers1 = {o["offer_id"]: o for o in now[T.OFFERS].values()}
        trades0, trades1 = before[T.TRADES], now[T.TRADES]
        orders0, orders1 = before[T.ORDERS], now[T.ORDERS]
        new_trades = [t for key, t in trades1.items() if key not in trades0]
        new_closed = [c for key, c in now[T.CLOSED_TRADES].items() if key not in before[T.CLOSED_TRADES]]
        opened = {t["open_order_id"]: t for t in new_trades if not t["trade_id_origin"]}
        closed = {c["close_order_id"]: c for c in new_closed}
        messages = table_cells(self.desk.table(T.MESSAGES))
        told = " ".join(m["subject"] for key, m in messages.items() if key not in self.messages)
        self.messages = set(messages)

        def fail(text, *args):
            problems.append(text % args)

        def at_or_better(offer, rate, limit, side):
            """Whether a deal on `side` at `rate` is at `limit` or better."""
            return units(offer, rate) <= units(offer, limit) if buying(side) else \
                units(offer, rate) >= units(offer, limit)

        # Orders that fill at once: at the market, and within what they bound.
        for sent in self.sent:
            kind, values = sent["kind"], sent["values"]
            if not sent["done"] or kind not in OPENING + CLOSING:
                continue
            offer, side = offers0[values["OFFER_ID"]], values["BUY_SELL"]
            price = market(offer, side)
            if kind in OPENING:
                deal = [t for t in new_trades if t["open_order_req_id"] == sent["request_id"]]
                rate = deal[0]["open_rate"] if deal else None
            else:
                deal = [c for c in new_closed if c["close_order_req_id"] == sent["request_id"]]
                rate = deal[0]["close_rate"] if deal else None
            if len(deal) != 1 or deal[0]["amount"] != values["AMOUNT"]:
                fail("%s %s was accepted and filled %r", kind, sent["request_id"], deal)
                continue
            self.filled[kind] += 1
            if units(offer, rate) != units(offer, price):
                fail("%s %s filled at %r, the market was %r", kind, sent["request_id"], rate, price)
            if "RATE" in values and not at_or_better(offer, rate, values["RATE"], side):
                fail("%s %s filled at %r, worse than its rate %r", kind, sent["request_id"], rate, values["RATE"])
            if "RATE_MIN" in values and not units(offer, values["RATE_MIN"]) <= units(offer, rate) <= \
                    units(offer, values["RATE_MAX"]):
                fail("%s %s filled at %r, outside its range %r to %r", kind, sent["request_id"], rate,
                     values["RATE_MIN"], values["RATE_MAX"])
            if kind in OPENING:
                trade = deal[0]
                for which, rate_key, peg_type, peg_offset in (("stop", "RATE_STOP", "PEG_TYPE_STOP", "PEG_OFFSET_STOP"),
                                                              ("limit", "RATE_LIMIT", "PEG_TYPE_LIMIT",
                                                               "PEG_OFFSET_LIMIT")):
                    if rate_key in values:
                        expected = values[rate_key]
                    elif peg_type in values:
                        base = trade["open_rate"] if values[peg_type] == C.Peg.FROM_OPEN else \
                            market(offer, closing_side(side))
                        expected = base + values[peg_offset] * offer["point_size"]
                        self.filled["peg"] += 1
                    else:
                        expected = 0.0
                    placed = orders1.get(trade[which + "_order_id"])
                    if units(offer, trade[which]) != units(offer, expected) or \
                            (expected and (placed is None or placed["rate"] != trade[which])):
                        fail("the trade %s opened by %s has the %s %r (order %r), given %r", trade["trade_id"],
                             kind, which, trade[which], placed, expected)

        # Orders that waited and filled, or left.
        groups = {}
        for key, o in orders0.items():
            if o["contingency_type"] == 1:
                groups.setdefault(o["contingent_order_id"], []).append(key)
        for key, o in orders0.items():
            if key in orders1 or o["status"] != "W":
                continue
            offer, kind = offers1[o["offer_id"]], self.kinds.get(key, o["type"])
            if key in opened:
                self.filled[kind] += 1
                rate, side = opened[key]["open_rate"], o["buy_sell"]
                limit = o["type"] == "LE"
            elif key in closed:
                self.filled[kind] += 1
                rate, side = closed[key]["close_rate"], o["buy_sell"]
                limit = o["type"] == "L"
            else:
                siblings = [k for k in groups.get(o["contingent_order_id"], []) if k != key] \
                    if o["contingency_type"] == 1 else []
                replaced = [k for k, n in orders1.items() if k not in orders0 and o["trade_id"] and
                            n["trade_id"] == o["trade_id"] and n["type"] == o["type"]]
                if replaced and o["contingency_type"] == 1:
                    fail("the OCO order %s (%s of trade %s) was replaced by %s", key, o["type"], o["trade_id"],
                         replaced)
                elif not (key == self.deleted or replaced or "'%s'" % key in told or
                          (o["trade_id"] and o["trade_id"] not in trades1) or
                          any(k in opened or k in closed for k in siblings)):
                    fail("the order %s (%s) left without a fill, a delete, its trade's close or its OCO "
                         "group's fill", key, o["type"])
                continue
            # A limit fills at its rate or better, a stop at its rate or worse; at
            # the market's price of its side.
            if units(offer, rate) != units(offer, market(offer, side)):
                fail("%s %s filled at %r, the market was %r", kind, key, rate, market(offer, side))
            if at_or_better(offer, rate, o["rate"], side) != limit and units(offer, rate) != units(offer, o["rate"]):
                fail("%s %s (rate %r) filled at %r", kind, key, o["rate"], rate)
        for group, legs in groups.items():
            filled = [k for k in legs if k in opened or k in closed]
            if len(filled) > 1:
                fail("%d orders of the OCO group %s filled: %s", len(filled), group, filled)
            if filled:
                self.filled["OCO"] += 1
                left = [k for k in legs if k in orders1]
                if left:
                    fail("the OCO group %s: %s filled, %s still wait", group, filled[0], left)

        # New waiting orders: as sent, an E the entry its rate makes it.
        kinds = {sent["request_id"]: sent for sent in self.sent}
        for key, o in orders1.items():
            if key in orders0:
                continue
            sent = kinds.get(o["request_id"])
            if sent is None or sent["kind"] not in ENTRIES + ["S", "L"]:
                continue  # a stop or limit given at the open (checked above)
            kind, values = sent["kind"], sent["values"]
            self.kinds[key] = kind
            offer = offers0[values["OFFER_ID"]]
            expected = kind
            if kind == "E":
                expected = "LE" if at_or_better(offer, values["RATE"], market(offer, values["BUY_SELL"]),
                                                 values["BUY_SELL"]) else "SE"
            if o["type"] != expected or units(offer, o["rate"]) != units(offer, values["RATE"]) or \
                    o["amount"] != values["AMOUNT"]:
                fail("%s sent %r waits as %s %r of %r", kind, values, o["type"], o["rate"], o["amount"])
            if kind in ("S", "L"):
                trade = trades1[o["trade_id"]]
                which = "stop" if kind == "S" else "limit"
                if trade[which + "_order_id"] != key or trade[which] != o["rate"]:
                    fail("the trade %s shows the %s %r (%s), its order %s %r", o["trade_id"], which, trade[which],
                         trade[which + "_order_id"], key, o["rate"])
        if self.edited is not None:
            key, values = self.edited
            o = orders1.get(key)
            if o is not None and any(o[name.lower()] != values[name] for name in ("RATE", "AMOUNT") if name in values):
                fail("the edited order %s is %r, edited %r", key, o, values)

        # Commissions to the cent by the rules; a partial close leaves the rest linked.
        for t in new_trades:
            amount, instrument = t["amount"], t["instrument"]
            expected = (-commission(instrument, amount, "open") if not t["trade_id_origin"] else None,
                        -commission(instrument, amount, "close"))
            if abs(t["close_commission"] - expected[1]) > NOISE or \
                    (expected[0] is not None and abs(t["commission"] - expected[0]) > NOISE):
                fail("the trade %s (%s of %s) has the commission %r and close commission %r, the rules %r",
                     t["trade_id"], amount, instrument, t["commission"], t["close_commission"], expected)
        for c in new_closed:
            was = trades0.get(c["trade_id"])
            rest = trades1.get(c["trade_id_remain"]) if c["trade_id_remain"] else None
            if was is None or (rest is None) != (c["amount"] == was["amount"]) or \
                    (rest and (rest["amount"] != was["amount"] - c["amount"] or
                               rest["trade_id_origin"] != c["trade_id"])):
                fail("the closed trade %r, of %r, leaves %r", c, was, rest)
                continue
            kept = c["commission"] + (rest["commission"] if rest else 0.0)
            expected = was["commission"] - commission(c["instrument"], c["amount"], "close")
            if abs(kept - expected) > NOISE:
                fail("closing %s of %s (commission %r) charged %r in all, the rules %r", c["amount"], c["trade_id"],
                     was["commission"], kept, expected)
            if self.turned is None and \
                    abs(c["rollover_interest"] + (rest["rollover_interest"] if rest else 0.0) -
                        was["rollover_interest"]) > NOISE:
                fail("closing %s of %s moved its rollover %r: %r", c["amount"], c["trade_id"],
                     was["rollover_interest"], (c, rest))

        # Rollover: only at the day's turn, the days that ended times one lot's figure
        # for the trade's lots.
        days = day_turns(*self.turned) if self.turned else 0
        for key, t in trades1.items():
            if key not in trades0:
                continue
            day = cents(Decimal(repr(self.figures[key])) * t["amount"] / lot_of(t["instrument"])) if days else 0.0
            expected = trades0[key]["rollover_interest"] + days * day
            self.seen["rollover"] += days * day != 0
            if abs(t["rollover_interest"] - expected) > NOISE:
                fail("the trade %s (%s of %s) has the rollover %r, was %r; %d days of %r a day", key, t["amount"],
                     t["instrument"], t["rollover_interest"], trades0[key]["rollover_interest"], days, day)
        return problems

    def short_kinds(self):
        """The kinds accepted or filled fewer times than a run must."""
        short = ["%s accepted %d of %d, filled %d" % (kind, self.accepted[kind], self.seen[kind], self.filled[kind])
                 for kind in KINDS if self.accepted[kind] < LEAST_ACCEPTED or self.filled[kind] < LEAST_FILLED]
        short += ["%s: %d" % (what, count) for what, count in
                  (("OCO groups filled", self.filled["OCO"]), ("pegs given at the open", self.filled["peg"]),
                   ("trades that paid or earned rollover", self.seen["rollover"])) if count < 1]
        return short


def test_a_random_run_keeps_the_tables_the_orders_and_the_money_right(monkeypatch):
    monkeypatch.setenv("STANDIN_SERVER_TIME", START.strftime("%Y-%m-%d %H:%M:%S"))
    monkeypatch.setenv("STANDIN_PRICES", "manual")
    monkeypatch.delenv("STANDIN_CLOCK", raising=False)
    desk = LiveDesk()
    fresh = FreshLoad()
    try:
        run = Run(desk, monkeypatch)
        before = snapshot(desk.manager)
        assert differences(before, fresh.tables()) == []

        def report(number, problems):
            pytest.fail("after action %d of %d (seed %d):\n  %s\nthe actions:\n%s" % (
                number, ACTIONS, SEED, "\n  ".join(problems),
                "\n".join("%4d %s" % (i + 1, line) for i, line in enumerate(run.log))), pytrace=False)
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
            problems += run.check(before, now)
            if problems:
                report(number, problems)
            before = now
        short = run.short_kinds()
        if short:
            report(ACTIONS, ["too few orders of a kind went through: " + "; ".join(short)])
    finally:
        fresh.close()
        desk.close()

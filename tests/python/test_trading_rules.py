"""Trading rules from one source: the trading settings' lot and limits are what the
order check applies, and the commissions the provider quotes are what the server
charges, on trades, closed trades, the balance and the summary (the seed too)."""
import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import ACCOUNT, C, T, U, Desk, desk  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

OFFER_IDS = {"EUR/USD": "1", "USD/JPY": "2", "GBP/USD": "3", "XAU/USD": "6", "XAG/USD": "12", "US30": "13"}


def limits(desk, instrument):
    """(lot, minimum, maximum) the trading settings give for the instrument."""
    rules = desk.session.login_rules
    account = desk.readers.create_reader(rules.get_table_refresh_response(T.ACCOUNTS)).get_row(0)
    provider = rules.trading_settings_provider
    return (provider.get_base_unit_size(instrument, account), provider.get_min_quantity(instrument, account),
            provider.get_max_quantity(instrument, account))


@pytest.mark.parametrize("instrument, expected", [
    ("XAU/USD", (1, 1, 1000)),
    ("XAG/USD", (50, 50, 50000)),
    ("US30", (1, 1, 1000)),
    ("EUR/USD", (1000, 1000, 5000000)),
])
def test_the_order_check_applies_the_trading_settings(desk, instrument, expected):
    lot, least, most = limits(desk, instrument)
    assert (lot, least, most) == expected
    offer = OFFER_IDS[instrument]
    # The limits are the instrument's; a currency pair's are the account's too.
    of = instrument + (" for account '%s'" % ACCOUNT if instrument == "EUR/USD" else "")
    error = "Amount %d is outside the limits of %s (%d to %d)"
    cases = [(least, None), (most, None), (most + lot, error % (most + lot, of, least, most))]
    if least > lot:
        cases.append((least - lot, error % (least - lot, of, least, most)))
    if lot > 1:
        # A currency pair's lot is the account's, another instrument's its own.
        whose = "account '%s'" % ACCOUNT if instrument == "EUR/USD" else instrument
        cases.append((least + lot // 2, "Amount %d is not a multiple of the lot of %s (%d)"
                      % (least + lot // 2, whose, lot)))
    # An entry order well below the market: its amount is checked as a market
    # order's, and no margin is taken before it fills.
    ask = next(o.ask for o in desk.rows(T.OFFERS) if o.offer_id == offer)
    for amount, refused in cases:
        kind, _, answer = desk.send(desk.order(C.Orders.LIMIT_ENTRY, offer=offer, amount=amount, rate=ask * 0.8))
        assert (kind, answer if refused else None) == (("failed", refused) if refused else ("completed", None))


def test_the_seed_keeps_the_trading_settings(desk):
    by_offer = {offer_id: limits(desk, instrument) for instrument, offer_id in OFFER_IDS.items()}
    rows = desk.rows(T.ORDERS) + desk.rows(T.TRADES) + desk.rows(T.CLOSED_TRADES)
    checked = [row for row in rows if row.offer_id in by_offer]
    assert {row.offer_id for row in checked} >= {"6"}  # the gold order and closed trade
    for row in checked:
        lot, least, most = by_offer[row.offer_id]
        assert least <= row.amount <= most and row.amount % lot == 0, (row.offer_id, row.amount)


# offer, amount, open commission by the provider's rules (a cost)
# (USD/JPY 7000: 0.245 by the rules, quoted and charged to the cent: 0.25)
CHARGES = [("1", 10000, 0.4), ("6", 1, 1.5), ("13", 5, 0.0), ("2", 20000, 0.7), ("2", 7000, 0.25)]


@pytest.mark.parametrize("offer_id, amount, cost", CHARGES)
def test_commissions_are_charged_on_open_and_close(desk, offer_id, amount, cost):
    provider = desk.session.commissions_provider
    standin.wait_idle(desk.sid)
    offers, account = desk.table_rows()
    quoted = provider.calc_open_commission(offers[offer_id], account, amount, C.BUY, offers[offer_id].ask)
    assert quoted == pytest.approx(cost)
    balance = account.balance

    count = desk.trader.keep_tables()
    request = desk.order(C.Orders.TRUE_MARKET_OPEN, offer=offer_id, amount=amount)
    assert desk.send(request)[0] == "completed"
    changes = desk.changes_after(count)
    trade = [row for u, t, row in changes if t == T.TRADES and u == U.INSERT][0]
    after_open = [row for u, t, row in changes if t == T.ACCOUNTS][-1]
    assert trade.commission == pytest.approx(-quoted, rel=1e-12, abs=1e-12)
    assert after_open.balance == pytest.approx(balance - cost, abs=0.0051)  # to the cent
    closing = provider.calc_close_commission(offers[offer_id], account, amount, C.BUY, trade.close)
    assert trade.close_commission == pytest.approx(-closing, abs=0.005)

    # The price moves before the close: the close is dealt at another quote.
    desk.step_changes(1)
    count = desk.trader.keep_tables()
    close = desk.order(C.Orders.TRUE_MARKET_CLOSE, offer=offer_id, side=C.SELL, amount=amount, trade=trade.trade_id)
    assert desk.send(close)[0] == "completed"
    changes = desk.changes_after(count)
    closed = [row for u, t, row in changes if t == T.CLOSED_TRADES][0]
    after_close = [row for u, t, row in changes if t == T.ACCOUNTS][-1]
    assert closed.commission == pytest.approx(-(cost + closing), abs=0.005)
    assert after_close.balance == pytest.approx(after_open.balance + closed.gross_pl - closing, abs=0.005)
    assert closed.net_pl == pytest.approx(closed.gross_pl + closed.commission + closed.rollover_interest, abs=0.01)
    # The closed trade keeps the requests of its open and its close; each has its quote.
    assert closed.open_order_req_id == request.request_id and closed.close_order_req_id == close.request_id
    assert closed.open_quote_id == trade.open_quote_id and closed.close_quote_id != closed.open_quote_id


# offer, amount, open commission, close commission by the provider's rules
SEEDED_TRADES = [("1", 10000, 0.4), ("2", 20000, 0.7)]
SEEDED_CLOSED = [("3", 5000, 0.25 + 0.25), ("6", 1, 1.5 + 1.5)]


def test_the_seed_is_charged_by_the_same_rules(desk):
    trades = {t.offer_id: t for t in desk.rows(T.TRADES)}
    for offer_id, amount, cost in SEEDED_TRADES:
        assert (trades[offer_id].amount, trades[offer_id].commission) == (amount, pytest.approx(-cost))
    closed = {c.offer_id: c for c in desk.rows(T.CLOSED_TRADES)}
    for offer_id, amount, cost in SEEDED_CLOSED:
        assert (closed[offer_id].amount, closed[offer_id].commission) == (amount, pytest.approx(-cost))
        assert closed[offer_id].close_quote_id != closed[offer_id].open_quote_id
        assert closed[offer_id].open_order_req_id and closed[offer_id].close_order_req_id


def test_fractional_pip_size_follows_digits_and_point(monkeypatch):
    # In GER30's hours, so that a price step quotes every offer.
    monkeypatch.setenv("STANDIN_SERVER_TIME", "2024-06-05 09:00:00")
    desk = Desk()
    try:
        offers, _ = desk.table_rows()
    finally:
        desk.close()
    sizes = {offers[o].instrument: offers[o].fractional_pip_size for o in offers}
    assert sizes["EUR/USD"] == sizes["USD/JPY"] == 10  # 5 and 3 digits, a point of 0.0001 and 0.01
    assert sizes["XAG/USD"] == sizes["XAU/USD"] == sizes["US30"] == sizes["GER30"] == 1
    for row in offers.values():
        assert row.fractional_pip_size == round(row.point_size * 10 ** row.digits)


@pytest.mark.parametrize("amount, refused", [
    (3, None),
    (2000, "Amount 2000 is outside the limits of XAU/USD (1 to 1000)"),
])
def test_editing_an_order_keeps_the_trading_settings(desk, amount, refused):
    gold = next(o for o in desk.rows(T.ORDERS) if o.offer_id == "6")
    m = desk.factory.create_value_map()
    m.set_string(r.K4VRequestParamsEnum.COMMAND, C.Commands.EDIT_ORDER)
    m.set_string(r.K4VRequestParamsEnum.ORDER_ID, gold.order_id)
    m.set_string(r.K4VRequestParamsEnum.ACCOUNT_ID, ACCOUNT)
    m.set_int(r.K4VRequestParamsEnum.AMOUNT, amount)
    kind, _, answer = desk.send(desk.factory.create_order_request(m))
    edited = next(o for o in desk.rows(T.ORDERS) if o.order_id == gold.order_id)
    if refused:
        assert (kind, answer, edited.amount) == ("failed", refused, gold.amount)
    else:
        assert (kind, edited.amount) == ("completed", amount)


@pytest.mark.parametrize("amount, hedged", [(10000, 10000), (4000, 4000), (15000, 10000)])
def test_hedged_trades_take_the_accounts_hedge_margin(desk, amount, hedged):
    """A sell of EUR/USD against the seed's long 10000: the hedged amount takes the
    account's hedge margin percentage of its margin on both sides; the long trade
    is told its new margin; the account's used margin is the trades' margins."""
    margins = {row.trade_id: row.used_margin for u, t, row in desk.step_changes(0) if t == T.TRADES}
    (long_trade,) = [t for t in desk.rows(T.TRADES) if t.offer_id == "1"]
    full = margins[long_trade.trade_id] / long_trade.amount  # a unit's margin, nothing hedged
    count = desk.trader.keep_tables()
    assert desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, side=C.SELL, amount=amount))[0] == "completed"
    changes = desk.changes_after(count)
    account = [row for u, t, row in changes if t == T.ACCOUNTS][-1]
    pct = account.hedge_margin_pct / 100.0
    assert pct == 0.5
    (short,) = [row for u, t, row in changes if t == T.TRADES and u == U.INSERT]
    (told,) = [row for u, t, row in changes if t == T.TRADES and u == U.UPDATE]
    assert told.trade_id == long_trade.trade_id
    assert told.used_margin == pytest.approx(full * (10000 - hedged + hedged * pct), abs=0.01)
    assert short.used_margin == pytest.approx(full * (amount - hedged + hedged * pct), abs=0.01)
    margins.update({short.trade_id: short.used_margin, told.trade_id: told.used_margin})
    assert account.used_margin == pytest.approx(sum(margins.values()), abs=0.001)

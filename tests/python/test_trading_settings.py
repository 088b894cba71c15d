"""Trading settings and margins of a connected session, through its login rules."""
import gc

import pytest
import roviveve

import standin
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

T = roviveve.K4VTableType
M = roviveve.K4VMarketStatus

# instrument: condition distance (all four kinds), minimum and maximum quantity,
# lot, market status, maintenance level (None: priced from the market, so only
# above 0), entry and limitation levels as multiples of it, three-level policy.
# An instrument the server does not quote answers zeros, and its margins stay
# at the 0.0 the module starts them at.
SETTINGS = [
    ("EUR/USD", 2, 1000, 5000000, 1000, M.MARKET_STATUS_OPEN, 33.0, 1.0, 1.0, False),
    ("USD/JPY", 2, 1000, 5000000, 1000, M.MARKET_STATUS_OPEN, None, 1.0, 1.0, False),
    ("XAU/USD", 50, 1, 1000, 1, M.MARKET_STATUS_OPEN, 100.0, 1.5, 1.25, True),
    ("US30", 5, 1, 1000, 1, M.MARKET_STATUS_OPEN, 200.0, 1.5, 1.25, True),
    ("GER30", 20, 1, 1000, 1, M.MARKET_STATUS_CLOSED, None, 1.5, 1.25, True),
    ("ABC/XYZ", 0, 0, 0, 0, M.MARKET_STATUS_UNDEFINED, 0.0, 0.0, 0.0, False),
]

DISTANCES = ["get_cond_dist_stop_for_trade", "get_cond_dist_limit_for_trade",
             "get_cond_dist_entry_stop", "get_cond_dist_entry_limit"]


@pytest.fixture
def settings():
    """[provider, an account row and an offer row of the login's refreshes]."""
    session, sid = standin.new_session()
    assert session.login(*standin.demo_login())
    standin.wait_idle(sid)
    rules = session.login_rules
    readers = session.response_reader_factory
    account = readers.create_reader(rules.get_table_refresh_response(T.ACCOUNTS)).get_row(0)
    offer = readers.create_reader(rules.get_table_refresh_response(T.OFFERS)).get_row(0)
    assert isinstance(account, roviveve.K4VAccountRow) and isinstance(offer, roviveve.K4VOfferRow)
    held = [rules.trading_settings_provider, account, offer]
    del rules, readers, account, offer
    yield held
    held.clear()  # the test's arguments outlive this fixture: give the objects back now
    session.logout()
    standin.wait_idle(sid)


@pytest.mark.parametrize("instrument, distance, least, most, lot, market, mmr, emr_x, lmr_x, three", SETTINGS)
def test_settings_and_margins_of_an_instrument(settings, instrument, distance, least, most, lot, market,
                                               mmr, emr_x, lmr_x, three):
    provider, account, _ = settings
    assert [getattr(provider, query)(instrument) for query in DISTANCES] == [distance] * 4
    assert provider.get_min_quantity(instrument, account) == least
    assert provider.get_max_quantity(instrument, account) == most
    assert provider.get_base_unit_size(instrument, account) == lot
    status = provider.get_market_status(instrument)
    assert isinstance(status, M) and status == market

    level = provider.get_mmr(instrument, account)
    assert isinstance(level, float)
    if mmr is None:
        assert level > 0.0
    else:
        assert level == mmr
    margins = provider.get_margins(instrument, account)
    assert isinstance(margins, roviveve.K4VMargins)
    assert margins.mmr == pytest.approx(level)
    assert margins.emr == pytest.approx(level * emr_x)
    assert margins.lmr == pytest.approx(level * lmr_x)
    assert margins.is_3level_margin() is three


def test_trailing_steps_are_properties(settings):
    provider, _, _ = settings
    assert (provider.min_trailing_step, provider.max_trailing_step) == (1, 300)


def test_margins_are_independent_read_only_values(settings):
    provider, account, _ = settings
    first, second = provider.get_margins("XAU/USD", account), provider.get_margins("XAU/USD", account)
    assert first is not second
    del second
    gc.collect()
    assert (first.mmr, first.emr, first.lmr, first.is_3level_margin()) == (100.0, 150.0, 125.0, True)
    for name in ("mmr", "emr", "lmr"):
        with pytest.raises(AttributeError):
            setattr(first, name, 1.0)


@pytest.mark.parametrize("call", [
    lambda p, offer: p.get_min_quantity("EUR/USD", offer),
    lambda p, offer: p.get_margins("EUR/USD", offer),
    lambda p, offer: p.get_mmr("EUR/USD", "01100001"),
    lambda p, offer: p.get_market_status(5),
    lambda p, offer: p.get_min_quantity("EUR/USD"),
])
def test_arguments_of_the_wrong_type_are_refused(settings, call):
    provider, _, offer = settings
    with pytest.raises(TypeError):
        call(provider, offer)


def test_no_account_reaches_the_library_as_none(settings):
    provider, account, _ = settings
    assert provider.get_min_quantity("EUR/USD", None) == provider.get_min_quantity("EUR/USD", account)


@pytest.mark.parametrize("cls", [roviveve.K4VMargins, roviveve.K4VTradingSettingsProvider])
def test_the_classes_cannot_be_created_from_python(cls):
    with pytest.raises(RuntimeError):
        cls()

"""Login rules of a connected session and the permission checker they hand out."""
import gc

import pytest
import roviveve

import standin
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

P = roviveve.K4VPermissionStatus
T = roviveve.K4VTableType

# The first 27 queries take an instrument.
INSTRUMENT_QUERIES = [
    "can_create_market_open_order", "can_change_market_open_order", "can_delete_market_open_order",
    "can_create_market_close_order", "can_change_market_close_order", "can_delete_market_close_order",
    "can_create_entry_order", "can_change_entry_order", "can_delete_entry_order",
    "can_create_stop_limit_order", "can_change_stop_limit_order", "can_delete_stop_limit_order",
    "can_request_quote", "can_accept_quote", "can_delete_quote", "can_create_oco", "can_create_oto",
    "can_join_to_new_contingency_group", "can_join_to_existing_contingency_group",
    "can_remove_from_contingency_group", "can_change_offer_subscription",
    "can_create_net_close_order", "can_change_net_close_order", "can_delete_net_close_order",
    "can_create_net_stop_limit_order", "can_change_net_stop_limit_order", "can_delete_net_stop_limit_order",
]

E, D, H, U = P.PERMISSION_ENABLED, P.PERMISSION_DISABLED, P.PERMISSION_HIDDEN, P.PERMISSION_UNKNOWN

# What the simulated server allows, query by query, for a tradable currency pair,
# an instrument that is quoted but not tradable, an index without net or
# contingent orders, and an instrument it does not quote.
EXPECTED = {
    "EUR/USD": [E, D, E, E, D, E, E, E, E, E, E, E, D, D, D, E, E, U, U, E, E, E, E, E, E, E, E],
    "GER30":   [D, D, E, D, D, E, D, D, E, D, D, E, D, D, D, D, D, U, U, E, E, D, D, E, D, D, E],
    "US30":    [E, D, E, E, D, E, E, E, E, E, E, E, D, D, D, D, D, U, U, E, E, H, H, H, H, H, H],
    "NO/SUCH": [H] * 27,
}

TRAILING = [
    ("can_use_dynamic_trailing_for_stop", E),
    ("can_use_dynamic_trailing_for_limit", D),
    ("can_use_dynamic_trailing_for_entry_stop", E),
    ("can_use_dynamic_trailing_for_entry_limit", E),
    ("can_use_fluctuate_trailing_for_stop", E),
    ("can_use_fluctuate_trailing_for_limit", D),
    ("can_use_fluctuate_trailing_for_entry_stop", E),
    ("can_use_fluctuate_trailing_for_entry_limit", H),
]


def permission_checker():
    return standin.logged_in_session().login_rules.permission_checker


def test_login_rules_need_a_connected_session():
    session, sid = standin.new_session()
    assert session.login_rules is None


def test_login_rules_are_a_new_object_each_time():
    session = standin.logged_in_session()
    first, second = session.login_rules, session.login_rules
    assert isinstance(first, roviveve.K4VLoginRules)
    assert first is not second
    assert standin.live("login_rules") == 2
    del first
    gc.collect()
    assert standin.live("login_rules") == 1
    assert second.is_table_loaded_by_default(T.OFFERS)


@pytest.mark.parametrize("table, loaded", [
    (T.OFFERS, True), (T.ACCOUNTS, True), (T.ORDERS, True), (T.TRADES, True),
    (T.CLOSED_TRADES, False), (T.MESSAGES, False), (T.SUMMARY, True), (T.TABLE_UNKNOWN, False),
])
def test_tables_loaded_by_default(table, loaded):
    session = standin.logged_in_session()
    assert session.login_rules.is_table_loaded_by_default(table) is loaded


def test_refresh_response_of_a_table_not_loaded_is_none():
    session = standin.logged_in_session()
    assert session.login_rules.get_table_refresh_response(T.MESSAGES) is None


@pytest.mark.parametrize("read, fault", [
    (lambda rules: rules.permission_checker, "IK4VLoginRules::getPermissionChecker"),
    (lambda rules: rules.trading_settings_provider, "IK4VLoginRules::getTradingSettingsProvider"),
    (lambda rules: rules.system_properties_response, "IK4VLoginRules::getSystemPropertiesResponse"),
    (lambda rules: rules.get_table_refresh_response(T.OFFERS), "IK4VLoginRules::getTableRefreshResponse"),
])
def test_a_null_object_from_the_library_is_none(read, fault):
    session = standin.logged_in_session()
    rules = session.login_rules
    assert read(rules) is not None
    standin.fault(fault)
    assert read(rules) is None


@pytest.mark.parametrize("table, response_type, row_class", [
    (T.OFFERS, roviveve.K4VResponseType.GET_OFFERS, roviveve.K4VOfferRow),
    (T.ACCOUNTS, roviveve.K4VResponseType.GET_ACCOUNTS, roviveve.K4VAccountRow),
    (T.ORDERS, roviveve.K4VResponseType.GET_ORDERS, roviveve.K4VOrderRow),
    (T.TRADES, roviveve.K4VResponseType.GET_TRADES, roviveve.K4VTradeRow),
])
def test_refresh_responses_of_the_tables_loaded_at_login(table, response_type, row_class):
    session = standin.logged_in_session()
    response = session.login_rules.get_table_refresh_response(table)
    assert response.type == response_type and response.request_id
    rows = list(session.response_reader_factory.create_reader(response))
    assert rows and all(isinstance(row, row_class) for row in rows)


def test_the_summary_loaded_at_login_comes_as_table_updates():
    session = standin.logged_in_session()
    response = session.login_rules.get_table_refresh_response(T.SUMMARY)
    assert response.type == roviveve.K4VResponseType.TABLES_UPDATES
    reader = session.response_reader_factory.create_reader(response)
    assert isinstance(reader, roviveve.K4VTablesUpdatesReader) and len(reader) > 0
    assert {reader.get_update_table(i) for i in range(len(reader))} == {T.SUMMARY}


def test_system_properties_response_of_the_login():
    session = standin.logged_in_session()
    response = session.login_rules.system_properties_response
    assert response.type == roviveve.K4VResponseType.GET_SYSTEM_PROPERTIES
    reader = session.response_reader_factory.create_reader(response)
    assert reader.find_property(roviveve.Constants.SystemProperties.BASE_CRNCY) == "USD"


def test_trading_settings_provider_of_the_login_rules():
    session = standin.logged_in_session()
    provider = session.login_rules.trading_settings_provider
    assert isinstance(provider, roviveve.K4VTradingSettingsProvider)


def test_login_rules_from_a_null_library_object_are_none():
    session = standin.logged_in_session()
    standin.fault("IK4VSession::getLoginRules")
    assert session.login_rules is None


def test_two_permission_checkers_are_independent():
    session = standin.logged_in_session()
    rules = session.login_rules
    first, second = rules.permission_checker, rules.permission_checker
    assert isinstance(first, roviveve.K4VPermissionChecker) and first is not second
    del rules, first
    gc.collect()
    assert standin.live("permission_checker") == 1
    assert second.can_create_oco("EUR/USD") == E


@pytest.mark.parametrize("instrument", sorted(EXPECTED))
def test_every_instrument_query(instrument):
    checker = permission_checker()
    answers = [getattr(checker, query)(instrument) for query in INSTRUMENT_QUERIES]
    assert all(isinstance(answer, P) for answer in answers)
    assert answers == EXPECTED[instrument]


@pytest.mark.parametrize("query, expected", TRAILING)
def test_every_trailing_query(query, expected):
    checker = permission_checker()
    assert getattr(checker, query)() == expected


@pytest.mark.parametrize("query", [q for q, _ in TRAILING])
def test_trailing_queries_take_no_instrument(query):
    checker = permission_checker()
    with pytest.raises(TypeError):
        getattr(checker, query)("EUR/USD")


@pytest.mark.parametrize("argument", [1, 1.5, object()])
def test_an_instrument_that_is_not_a_str_is_refused(argument):
    checker = permission_checker()
    with pytest.raises(TypeError):
        checker.can_create_oco(argument)


def test_none_as_the_instrument_reaches_the_library_as_null():
    checker = permission_checker()
    assert checker.can_create_oco(None) == H


def test_tables_argument_must_be_a_table_type():
    session = standin.logged_in_session()
    with pytest.raises(TypeError):
        session.login_rules.is_table_loaded_by_default(0)

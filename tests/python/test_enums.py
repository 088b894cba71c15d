"""The trading enums registered at import: names, values, order and docstrings."""

import pytest

import roviveve

# (enum, value name, value), each enum's values in registration order.
ENUM_VALUES = [
    ("K4VTableType", "TABLE_UNKNOWN", -1),
    ("K4VTableType", "OFFERS", 0),
    ("K4VTableType", "ACCOUNTS", 1),
    ("K4VTableType", "ORDERS", 2),
    ("K4VTableType", "TRADES", 3),
    ("K4VTableType", "CLOSED_TRADES", 4),
    ("K4VTableType", "MESSAGES", 5),
    ("K4VTableType", "SUMMARY", 6),
    ("K4VResponseType", "RESPONSE_UNKNOWN", -1),
    ("K4VResponseType", "TABLES_UPDATES", 0),
    ("K4VResponseType", "MARKET_DATA_SNAPSHOT", 1),
    ("K4VResponseType", "GET_ACCOUNTS", 2),
    ("K4VResponseType", "GET_OFFERS", 3),
    ("K4VResponseType", "GET_ORDERS", 4),
    ("K4VResponseType", "GET_TRADES", 5),
    ("K4VResponseType", "GET_CLOSED_TRADES", 6),
    ("K4VResponseType", "GET_MESSAGES", 7),
    ("K4VResponseType", "CREATE_ORDER_RESPONSE", 8),
    ("K4VResponseType", "GET_SYSTEM_PROPERTIES", 9),
    ("K4VResponseType", "COMMAND_RESPONSE", 10),
    ("K4VResponseType", "MARGIN_REQUIREMENTS_RESPONSE", 11),
    ("K4VResponseType", "GET_LAST_ORDER_UPDATE", 12),
    ("K4VResponseType", "MARKET_DATA", 13),
    ("K4VResponseType", "LEVEL2_MARKET_DATA", 14),
    ("K4VTableUpdateType", "UPDATE_UNKNOWN", -1),
    ("K4VTableUpdateType", "INSERT", 0),
    ("K4VTableUpdateType", "UPDATE", 1),
    ("K4VTableUpdateType", "DELETE", 2),
    ("K4VPermissionStatus", "PERMISSION_DISABLED", 0),
    ("K4VPermissionStatus", "PERMISSION_ENABLED", 1),
    ("K4VPermissionStatus", "PERMISSION_UNKNOWN", 2),
    ("K4VPermissionStatus", "PERMISSION_HIDDEN", -2),
    ("K4VMarketStatus", "MARKET_STATUS_OPEN", 0),
    ("K4VMarketStatus", "MARKET_STATUS_CLOSED", 1),
    ("K4VMarketStatus", "MARKET_STATUS_UNDEFINED", 2),
    ("K4VPriceUpdateMode", "DEFAULT", 0),
    ("K4VPriceUpdateMode", "NO_PRICE", 1),
    ("K4VTableManagerMode", "NO", 0),
    ("K4VTableManagerMode", "YES", 1),
    ("K4VTableStatus", "INITIAL", 0),
    ("K4VTableStatus", "REFRESHING", 1),
    ("K4VTableStatus", "REFRESHED", 2),
    ("K4VTableStatus", "FAILED", 3),
    ("K4VTableManagerStatus", "TABLES_LOADING", 0),
    ("K4VTableManagerStatus", "TABLES_LOADED", 1),
    ("K4VTableManagerStatus", "TABLES_LOAD_FAILED", 2),
    ("K4VChartSessionMode", "NO_CHART_SESSION", 0),
    ("K4VChartSessionMode", "ATTACHED", 1),
    ("K4VChartSessionMode", "DETACHED", 2),
    ("K4VRelationalOperators", "BETWEEN", -1),
    ("K4VRelationalOperators", "EQUAL_TO", 0),
    ("K4VRelationalOperators", "NOT_EQUAL_TO", 1),
    ("K4VRelationalOperators", "GREATER_THAN", 2),
    ("K4VRelationalOperators", "LESS_THAN", 3),
    ("K4VRelationalOperators", "GREATER_THAN_OR_EQUAL_TO", 4),
    ("K4VRelationalOperators", "LESS_THAN_OR_EQUAL_TO", 5),
    ("K4VLogicOperators", "OPERATOR_AND", 0),
    ("K4VLogicOperators", "OPERATOR_OR", 1),
    ("K4VUpdatesProcessStatus", "UNKNOWN_PROCESS_STATUS", -1),
    ("K4VUpdatesProcessStatus", "BEGIN_TABLES_UPDATE", 0),
    ("K4VUpdatesProcessStatus", "END_TABLES_UPDATE", 1),
    ("K4VTableEventsFilter", "ALL_EVENTS", 0),
    ("K4VTableEventsFilter", "SERVER_ONLY", 1),
    ("K4VCandleOpenPriceMode", "PREVIOUS_CLOSE", 0),
    ("K4VCandleOpenPriceMode", "FIRST_TICK", 1),
    ("K4VCommissionStage", "COMMISSION_STAGE_UNKNOWN", -1),
    ("K4VCommissionStage", "OPEN_COMMISSION", 0),
    ("K4VCommissionStage", "CLOSE_COMMISSION", 1),
    ("K4VCommissionStage", "ANY_DEAL_COMMISSION", 2),
    ("K4VCommissionUnitType", "COMMISSION_TYPE_UNKNOWN", -1),
    ("K4VCommissionUnitType", "COMMISSION_PER_LOT", 0),
    ("K4VCommissionUnitType", "COMMISSION_PER_LOT_CONV", 1),
    ("K4VCommissionUnitType", "COMMISSION_PER_TRADE", 2),
    ("K4VCommissionUnitType", "COMMISSION_PER_ORDER", 3),
    ("K4VCommissionUnitType", "COMMISSION_PER_ORDER_CONV", 4),
    ("K4VCommissionUnitType", "COMMISSION_PER_BASIS_POINTS", 5),
    ("K4VCommissionStatus", "COMMISSION_STATUS_DISABLED", 0),
    ("K4VCommissionStatus", "COMMISSION_STATUS_LOADING", 1),
    ("K4VCommissionStatus", "COMMISSION_STATUS_READY", 2),
    ("K4VCommissionStatus", "COMMISSION_STATUS_FAIL_TO_LOAD", 3),
    ("K4VUserKind", "UNDEFINED", 0),
    ("K4VUserKind", "TRADER", 20),
    ("K4VUserKind", "CUSTOMER", 22),
    ("K4VUserKind", "DEALER", 24),
    ("K4VUserKind", "ADMIN", 26),
    ("K4VRolloverStatus", "ROLLOVER_NOT_LOADED", 0),
    ("K4VRolloverStatus", "ROLLOVER_LOADING", 1),
    ("K4VRolloverStatus", "ROLLOVER_READY", 2),
    ("K4VRolloverStatus", "FAIL_TO_LOAD", 3),
    ("K4VReportUrlError", "REPORT_URL_NOT_SUPPORTED", -1),
    ("K4VReportUrlError", "REPORT_URL_TOO_SMALL_BUFFER", -2),
    ("K4VReportUrlError", "REPORT_URL_NOT_LOGGED", -3),
    ("K4VReportUrlError", "REPORT_URL_NO_SESSION", -4),
    ("K4VReportUrlError", "REPORT_URL_NO_MEMORY", -5),
    ("K4VReportUrlError", "REPORT_URL_SSO_ERROR", -6),
    ("K4VReportUrlError", "REPORT_URL_NO_AUTH_ID", -7),
    ("K4VReportUrlError", "REPORT_URL_NO_SUB_ID", -8),
    ("K4VReportUrlError", "REPORT_URL_NO_ACC_ID", -9),
    ("K4VTokenError", "TOKEN_NOT_SUPPORTED", -1),
    ("K4VTokenError", "TOKEN_TOO_SMALL_BUFFER", -2),
    ("K4VTokenError", "TOKEN_NOT_LOGGED", -3),
    ("K4VTokenError", "TOKEN_NO_SESSION", -4),
    ("K4VTokenError", "TOKEN_SSO_ERROR", -5),
    ("K4VRequestParamsEnum", "UNKNOWN_PARAM", -1),
    ("K4VRequestParamsEnum", "MSG_TYPE", -100),
    ("K4VRequestParamsEnum", "MSG_SUBJECT", -101),
    ("K4VRequestParamsEnum", "MSG_TEXT", -102),
    ("K4VRequestParamsEnum", "MSG_TO", -103),
    ("K4VRequestParamsEnum", "MSG_FEATURE", -104),
    ("K4VRequestParamsEnum", "MSG_DELETE", -105),
    ("K4VRequestParamsEnum", "MSG_DELIVER", -106),
    ("K4VRequestParamsEnum", "MSG_ID", -107),
    ("K4VRequestParamsEnum", "COMMAND", 1),
    ("K4VRequestParamsEnum", "ACCOUNT_ID", 2),
    ("K4VRequestParamsEnum", "OFFER_ID", 3),
    ("K4VRequestParamsEnum", "TRADE_ID", 4),
    ("K4VRequestParamsEnum", "BUY_SELL", 5),
    ("K4VRequestParamsEnum", "AMOUNT", 6),
    ("K4VRequestParamsEnum", "RATE", 7),
    ("K4VRequestParamsEnum", "RATE_STOP", 8),
    ("K4VRequestParamsEnum", "RATE_LIMIT", 9),
    ("K4VRequestParamsEnum", "TRAIL_STEP_STOP", 10),
    ("K4VRequestParamsEnum", "TRAIL_STEP", 11),
    ("K4VRequestParamsEnum", "TIME_IN_FORCE", 12),
    ("K4VRequestParamsEnum", "CUSTOM_ID", 13),
    ("K4VRequestParamsEnum", "ORDER_ID", 14),
    ("K4VRequestParamsEnum", "PEG_OFFSET_STOP", 15),
    ("K4VRequestParamsEnum", "PEG_OFFSET_LIMIT", 16),
    ("K4VRequestParamsEnum", "PEG_TYPE_STOP", 17),
    ("K4VRequestParamsEnum", "PEG_TYPE_LIMIT", 18),
    ("K4VRequestParamsEnum", "PEG_OFFSET", 19),
    ("K4VRequestParamsEnum", "PEG_TYPE", 20),
    ("K4VRequestParamsEnum", "NET_QUANTITY", 21),
    ("K4VRequestParamsEnum", "ORDER_TYPE", 22),
    ("K4VRequestParamsEnum", "RATE_MIN", 23),
    ("K4VRequestParamsEnum", "RATE_MAX", 24),
    ("K4VRequestParamsEnum", "CONTINGENCY_ID", 25),
    ("K4VRequestParamsEnum", "SUBSCRIPTION_STATUS", 26),
    ("K4VRequestParamsEnum", "CLIENT_RATE", 27),
    ("K4VRequestParamsEnum", "CONTINGENCY_GROUP_TYPE", 28),
    ("K4VRequestParamsEnum", "PRIMARY_QID", 29),
    ("K4VRequestParamsEnum", "ACCOUNT_NAME", 30),
    ("K4VRequestParamsEnum", "KEY", 31),
    ("K4VRequestParamsEnum", "ID", 32),
    ("K4VRequestParamsEnum", "BID", 33),
    ("K4VRequestParamsEnum", "ASK", 34),
    ("K4VRequestParamsEnum", "LOGIN_ID", 35),
    ("K4VRequestParamsEnum", "REPORT_ID", 36),
    ("K4VRequestParamsEnum", "LIFETIME", 37),
    ("K4VRequestParamsEnum", "SYMBOL", 38),
    ("K4VRequestParamsEnum", "PSW", 39),
    ("K4VRequestParamsEnum", "INTR_BUY", 40),
    ("K4VRequestParamsEnum", "INTR_SEL", 41),
    ("K4VRequestParamsEnum", "INTR_MULT", 42),
    ("K4VRequestParamsEnum", "STATUS", 43),
    ("K4VRequestParamsEnum", "INTR_FLAG", 44),
    ("K4VRequestParamsEnum", "MSG", 45),
    ("K4VRequestParamsEnum", "DEALER_INT_FLG", 46),
    ("K4VRequestParamsEnum", "AUTO_LIMIT", 47),
    ("K4VRequestParamsEnum", "MRGN_REQ", 48),
    ("K4VRequestParamsEnum", "ENTRY_MRGN_REQ", 49),
    ("K4VRequestParamsEnum", "RATE_VARIAT", 50),
    ("K4VRequestParamsEnum", "RFQ_LIFETIME", 51),
    ("K4VRequestParamsEnum", "ORDR_LIFETIME", 52),
    ("K4VRequestParamsEnum", "SELL_INTR", 53),
    ("K4VRequestParamsEnum", "BUY_INTR", 54),
    ("K4VRequestParamsEnum", "FEED", 55),
    ("K4VRequestParamsEnum", "FEED_PRICE", 56),
    ("K4VRequestParamsEnum", "FEED_ASK", 57),
    ("K4VRequestParamsEnum", "FEED_BID", 58),
    ("K4VRequestParamsEnum", "PERCENT_COST", 59),
    ("K4VRequestParamsEnum", "ACCT_ID", 60),
    ("K4VRequestParamsEnum", "INTR_SIGN", 61),
    ("K4VRequestParamsEnum", "MRGN_REQ_ENTRY", 62),
    ("K4VRequestParamsEnum", "ORDER_PRICE_FLG", 63),
    ("K4VRequestParamsEnum", "MRGN_ENABLED_FLG", 64),
    ("K4VRequestParamsEnum", "MRGN_REQ_AWARE", 65),
    ("K4VRequestParamsEnum", "LOGIN", 66),
    ("K4VRequestParamsEnum", "ORDER_PRICE", 67),
    ("K4VRequestParamsEnum", "SEAT_BELT", 68),
    ("K4VRequestParamsEnum", "AUTO_MRGN", 69),
    ("K4VRequestParamsEnum", "COND_DISTANCE", 70),
    ("K4VRequestParamsEnum", "COND_DISTANCE_E", 71),
    ("K4VRequestParamsEnum", "MAX_QUANTITY", 72),
    ("K4VRequestParamsEnum", "PANIC_FLG", 73),
    ("K4VRequestParamsEnum", "GONE_TO_PEE_FLG", 74),
    ("K4VRequestParamsEnum", "MANUAL_PRICES", 75),
    ("K4VRequestParamsEnum", "CROSS_CURRENCY", 76),
    ("K4VRequestParamsEnum", "PANIC_LEVEL", 77),
    ("K4VRequestParamsEnum", "INTR_MULT_NONE", 78),
    ("K4VRequestParamsEnum", "EQTY_ENABLED_FLG", 79),
    ("K4VRequestParamsEnum", "EQTY_STOP", 80),
    ("K4VRequestParamsEnum", "EQTY_LIMIT", 81),
    ("K4VRequestParamsEnum", "EXPIRE_DATE_TIME", 82),
    ("K4VRequestParamsEnum", "PEG_OFFSET_MIN", 83),
    ("K4VRequestParamsEnum", "PEG_OFFSET_MAX", 84),
]

ENUM_DOCS = [
    ("K4VTableType",
     "The enum specifies a set of values representing the trading tables."),
    ("K4VResponseType",
     "The enum specifies a set of values representing the types of the trading server responses."),
    ("K4VTableUpdateType",
     "The enum specifies a set of values representing the type of the trading table update."),
    ("K4VPermissionStatus",
     "The enum specifies a set of values specifying the status of permissions."),
    ("K4VMarketStatus",
     "The enum specifies a set of values representing the market status."),
    ("K4VPriceUpdateMode",
     "The enum specifies a set of values representing the price update mode that indicates if a session receives prices or not."),
    ("K4VTableManagerMode",
     "The enum specifies a set of values representing the table manager mode that indicates if a session uses a table manager or not."),
    ("K4VTableStatus",
     "The enum specifies a set of values representing the trading table load status."),
    ("K4VTableManagerStatus",
     "The enum specifies a set of values representing the table manager status."),
    ("K4VChartSessionMode",
     "The enum specifies a set of values representing the chart session modes."),
    ("K4VRelationalOperators",
     "The enum specifies a set of relational operators."),
    ("K4VLogicOperators",
     "The enum specifies a set of values representing the logic operators."),
    ("K4VUpdatesProcessStatus",
     "The enum specifies a set of values representing the update process status."),
    ("K4VTableEventsFilter",
     "The enum specifies a set of values representing the type of events filtering."),
    ("K4VCandleOpenPriceMode",
     "The enum specifies a set of values representing the candles open price mode that indicates how the open price is determined."),
    ("K4VCommissionStage",
     "The enum specifies a set of values representing stages when commission is incurred."),
    ("K4VCommissionUnitType",
     "The enum specifies a set of values representing the commission unit type."),
    ("K4VCommissionStatus",
     "The enum specifies a set of values representing the commission status."),
    ("K4VUserKind",
     "The enum specifies a set of values representing the user kind."),
    ("K4VRolloverStatus",
     "The enum specifies a set of values representing the status of rollovers."),
    ("K4VReportUrlError",
     "The errors returned by K4VSession.get_report_url."),
    ("K4VTokenError",
     "The errors returned by K4VSession.token."),
    ("K4VRequestParamsEnum",
     "The enum specifies a set of values representing the request parameters."),
]

ENUM_NAMES = list(dict.fromkeys(enum for enum, _, _ in ENUM_VALUES))


def values_of(enum_name):
    return [(name, value) for enum, name, value in ENUM_VALUES if enum == enum_name]


def test_tables_cover_the_same_enums():
    assert len(ENUM_NAMES) == 23
    assert [enum for enum, _ in ENUM_DOCS] == ENUM_NAMES


def test_enums_are_registered_in_the_module_in_order():
    registered = [name for name in vars(roviveve) if name in ENUM_NAMES]
    assert registered == ENUM_NAMES


@pytest.mark.parametrize("enum_name,name,value", ENUM_VALUES)
def test_enum_value(enum_name, name, value):
    enum = getattr(roviveve, enum_name)
    member = getattr(enum, name)
    assert type(member) is enum
    assert isinstance(member, int)
    assert int(member) == value
    assert member == value
    assert enum.values[value] is member
    # Values live on their enum type only.
    assert name not in vars(roviveve)


@pytest.mark.parametrize("enum_name", ENUM_NAMES)
def test_enum_holds_exactly_its_values_in_registration_order(enum_name):
    enum = getattr(roviveve, enum_name)
    expected = values_of(enum_name)
    assert [(name, int(member)) for name, member in enum.names.items()] == expected
    assert len(enum.values) == len(expected)
    assert [name for name in vars(enum) if name.isupper()] == [name for name, _ in expected]


@pytest.mark.parametrize("enum_name,doc", ENUM_DOCS)
def test_enum_docstring(enum_name, doc):
    assert getattr(roviveve, enum_name).__doc__ == doc


def test_request_params_have_no_zero_key():
    assert 0 not in roviveve.K4VRequestParamsEnum.values



def _every_enum_type():
    """Every enum type of the module, nested ones included (they all derive from
    Boost.Python's one enum base)."""
    return sorted(roviveve.K4VTableType.__base__.__subclasses__(), key=lambda t: t.__name__)


def test_every_enum_type_is_found():
    names = {t.__name__ for t in _every_enum_type()}
    assert {"K4VTableType", "K4VSessionStatus", "K4VChartSessionStatus", "K4VTimeFrameUnit", "TimeZone",
            "PriceHistoryErrorCode", "DorlinthErrorCode"} <= names
    assert len(names) >= 30  # the 23 trading enums and those of the other classes


@pytest.mark.parametrize("enum_type", _every_enum_type(), ids=lambda t: t.__name__)
@pytest.mark.parametrize("value", [2 ** 31, -2 ** 31 - 1, 2 ** 32 + 2, -2 ** 40, 2 ** 60, 2 ** 64])
def test_an_int_beyond_the_cpp_range_makes_no_enum(enum_type, value):
    with pytest.raises(OverflowError, match="^Python int too large to convert to C int$"):
        enum_type(value)


@pytest.mark.parametrize("enum_type", _every_enum_type(), ids=lambda t: t.__name__)
@pytest.mark.parametrize("value", [2 ** 31 - 1, -2 ** 31, 3, "2"])
def test_an_int_within_the_cpp_range_makes_an_enum(enum_type, value):
    made = enum_type(value)
    assert type(made) is enum_type and made == int(value)
    assert repr(made)


def test_int_new_cannot_bypass_the_check():
    with pytest.raises(TypeError):
        int.__new__(roviveve.K4VTableType, 2 ** 60)

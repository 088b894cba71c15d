"""The string constants: Constants and its nested classes."""

import pytest

import roviveve

DOC = "This class contains constants used in Vantrel API."

NESTED = ["Commands", "Orders", "KeyType", "TIF", "Peg", "SubscriptionStatuses",
          "SystemProperties", "MessageType", "MessageFeature"]
CLASSES = ["Constants"] + ["Constants." + name for name in NESTED]

# (class, attribute, value), each class's attributes in registration order.
CONSTANTS = [
    ("Constants", "BUY", "B"),
    ("Constants", "SELL", "S"),
    ("Constants.Commands", "CREATE_ORDER", "CreateOrder"),
    ("Constants.Commands", "CREATE_OCO", "CreateOCO"),
    ("Constants.Commands", "CREATE_OTO", "CreateOTO"),
    ("Constants.Commands", "CREATE_OTOCO", "CreateOTOCO"),
    ("Constants.Commands", "JOIN_TO_NEW_CONTINGENCY_GROUP", "JoinToNewContingencyGroup"),
    ("Constants.Commands", "JOIN_TO_EXISTING_CONTINGENCY_GROUP", "JoinToExistingContingencyGroup"),
    ("Constants.Commands", "REMOVE_FROM_CONTINGENCY_GROUP", "RemoveFromContingencyGroup"),
    ("Constants.Commands", "EDIT_ORDER", "EditOrder"),
    ("Constants.Commands", "DELETE_ORDER", "DeleteOrder"),
    ("Constants.Commands", "SET_SUBSCRIPTION_STATUS", "SetSubscriptionStatus"),
    ("Constants.Commands", "UPDATE_MARGIN_REQUIREMENTS", "UpdateMarginRequirements"),
    ("Constants.Commands", "GET_LAST_ORDER_UPDATE", "GetLastOrderUpdate"),
    ("Constants.Commands", "ACCEPT_ORDER", "AcceptOrder"),
    ("Constants.Commands", "CHANGE_PASSWORD", "ChangePassword"),
    ("Constants.Commands", "SEND_MAIL", "SendMail"),
    ("Constants.Commands", "UPDATE_COMMISSIONS", "UpdateCommissions"),
    ("Constants.Commands", "UPDATE_ROLLOVER", "UpdateRollover"),
    ("Constants.Orders", "TRUE_MARKET_OPEN", "OM"),
    ("Constants.Orders", "MARKET_OPEN", "O"),
    ("Constants.Orders", "MARKET_OPEN_RANGE", "OR"),
    ("Constants.Orders", "OPEN_LIMIT", "OL"),
    ("Constants.Orders", "TRUE_MARKET_CLOSE", "CM"),
    ("Constants.Orders", "MARKET_CLOSE", "C"),
    ("Constants.Orders", "MARKET_CLOSE_RANGE", "CR"),
    ("Constants.Orders", "CLOSE_LIMIT", "CL"),
    ("Constants.Orders", "STOP_ENTRY", "SE"),
    ("Constants.Orders", "LIMIT_ENTRY", "LE"),
    ("Constants.Orders", "RANGE_ENTRY", "RE"),
    ("Constants.Orders", "ENTRY", "E"),
    ("Constants.Orders", "STOP", "S"),
    ("Constants.Orders", "LIMIT", "L"),
    ("Constants.Orders", "STOP_TRAILING_ENTRY", "STE"),
    ("Constants.Orders", "LIMIT_TRAILING_ENTRY", "LTE"),
    ("Constants.Orders", "RANGE_TRAILING_ENTRY", "RTE"),
    ("Constants.KeyType", "ORDER_ID", "OrderID"),
    ("Constants.KeyType", "REQUEST_ID", "OrderQID"),
    ("Constants.KeyType", "REQUEST_TXT", "OrderQTXT"),
    ("Constants.TIF", "GTC", "GTC"),
    ("Constants.TIF", "IOC", "IOC"),
    ("Constants.TIF", "DAY", "DAY"),
    ("Constants.TIF", "FOK", "FOK"),
    ("Constants.TIF", "GTD", "GTD"),
    ("Constants.Peg", "FROM_OPEN", "O"),
    ("Constants.Peg", "FROM_CLOSE", "M"),
    ("Constants.SubscriptionStatuses", "TRADABLE", "T"),
    ("Constants.SubscriptionStatuses", "DISABLE", "D"),
    ("Constants.SubscriptionStatuses", "VIEW_ONLY", "V"),
    ("Constants.SystemProperties", "BASE_CRNCY", "BASE_CRNCY"),
    ("Constants.SystemProperties", "BASE_UNIT_SIZE", "BASE_UNIT_SIZE"),
    ("Constants.SystemProperties", "BASE_CRNCY_PRECISION", "BASE_CRNCY_PRECISION"),
    ("Constants.SystemProperties", "BASE_CRNCY_SYMBOL", "BASE_CRNCY_SYMBOL"),
    ("Constants.SystemProperties", "BASE_TIME_ZONE", "BASE_TIME_ZONE"),
    ("Constants.SystemProperties", "COND_DIST", "COND_DIST"),
    ("Constants.SystemProperties", "COND_DIST_ENTRY", "COND_DIST_ENTRY"),
    ("Constants.SystemProperties", "END_TRADING_DAY", "END_TRADING_DAY"),
    ("Constants.SystemProperties", "FORCE_PASSWORD_CHANGE", "FORCE_PASSWORD_CHANGE"),
    ("Constants.SystemProperties", "MARKET_OPEN", "MARKET_OPEN"),
    ("Constants.SystemProperties", "QUERYDEPTH_0", "QUERYDEPTH_0"),
    ("Constants.SystemProperties", "QUERYDEPTH_1", "QUERYDEPTH_1"),
    ("Constants.SystemProperties", "QUERYDEPTH_2", "QUERYDEPTH_2"),
    ("Constants.SystemProperties", "QUERYDEPTH_3", "QUERYDEPTH_3"),
    ("Constants.SystemProperties", "QUERYDEPTH_4", "QUERYDEPTH_4"),
    ("Constants.SystemProperties", "QUERYDEPTH_5", "QUERYDEPTH_5"),
    ("Constants.SystemProperties", "QUERYDEPTH_6", "QUERYDEPTH_6"),
    ("Constants.SystemProperties", "QUERYDEPTH_7", "QUERYDEPTH_7"),
    ("Constants.SystemProperties", "QUERYDEPTH_8", "QUERYDEPTH_8"),
    ("Constants.SystemProperties", "QUERYDEPTH_h2", "QUERYDEPTH_h2"),
    ("Constants.SystemProperties", "QUERYDEPTH_h3", "QUERYDEPTH_h3"),
    ("Constants.SystemProperties", "QUERYDEPTH_h4", "QUERYDEPTH_h4"),
    ("Constants.SystemProperties", "QUERYDEPTH_h6", "QUERYDEPTH_h6"),
    ("Constants.SystemProperties", "QUERYDEPTH_h8", "QUERYDEPTH_h8"),
    ("Constants.SystemProperties", "SERVER_TIME_UTC", "SERVER_TIME_UTC"),
    ("Constants.SystemProperties", "SUPPORT_TICK_VOLUME", "SupportTickVolume"),
    ("Constants.SystemProperties", "TP_170", "TP_170"),
    ("Constants.SystemProperties", "TP_171", "TP_171"),
    ("Constants.SystemProperties", "TP_172", "TP_172"),
    ("Constants.SystemProperties", "TP_86", "TP_86"),
    ("Constants.SystemProperties", "TP_88", "TP_88"),
    ("Constants.SystemProperties", "TP_89", "TP_89"),
    ("Constants.SystemProperties", "TP_94", "TP_94"),
    ("Constants.SystemProperties", "CP_170", "CP_170"),
    ("Constants.SystemProperties", "CP_171", "CP_171"),
    ("Constants.SystemProperties", "CP_172", "CP_172"),
    ("Constants.SystemProperties", "CP_86", "CP_86"),
    ("Constants.SystemProperties", "CP_88", "CP_88"),
    ("Constants.SystemProperties", "CP_89", "CP_89"),
    ("Constants.SystemProperties", "CP_94", "CP_94"),
    ("Constants.SystemProperties", "TRAILING_DYNAMIC", "TRAILING_DYNAMIC"),
    ("Constants.SystemProperties", "TRAILING_FLUCTUATE", "TRAILING_FLUCTUATE"),
    ("Constants.SystemProperties", "TRAILING_FLUCTUATE_PTS_MAX", "TRAILING_FLUCTUATE_PTS_MAX"),
    ("Constants.SystemProperties", "TRAILING_FLUCTUATE_PTS_MIN", "TRAILING_FLUCTUATE_PTS_MIN"),
    ("Constants.SystemProperties", "PEGGED_STOP_LIMIT_DISABLED", "PEGGED_STOP_LIMIT_DISABLED"),
    ("Constants.SystemProperties", "FIRST_TICK_OPEN_PRICE_ENABLED", "FIRST_TICK_OPEN_PRICE_ENABLED"),
    ("Constants.MessageType", "REGULAR", "0"),
    ("Constants.MessageType", "POPUP", "1"),
    ("Constants.MessageType", "ANSWER", "2"),
    ("Constants.MessageType", "FORCED_POPUP", "3"),
    ("Constants.MessageFeature", "PLAIN", "1"),
    ("Constants.MessageFeature", "TRADING_HOURS", "2"),
    ("Constants.MessageFeature", "QUESTION", "3"),
    ("Constants.MessageFeature", "INFORMATION", "4"),
    ("Constants.MessageFeature", "MARKET_CONDITION", "5"),
    ("Constants.MessageFeature", "SOFTWARE_UPDATE", "6"),
    ("Constants.MessageFeature", "EMERGENCY", "7"),
    ("Constants.MessageFeature", "SYSTEM_FAILURE", "8"),
]


def resolve(path):
    obj = roviveve
    for part in path.split("."):
        obj = getattr(obj, part)
    return obj


def test_table_covers_every_class():
    assert list(dict.fromkeys(path for path, _, _ in CONSTANTS)) == CLASSES


@pytest.mark.parametrize("path,attribute,value", CONSTANTS)
def test_constant(path, attribute, value):
    constant = getattr(resolve(path), attribute)
    assert type(constant) is str
    assert constant == value


@pytest.mark.parametrize("path", CLASSES)
def test_class_attributes_in_registration_order(path):
    cls = resolve(path)
    expected = [attribute for owner, attribute, _ in CONSTANTS if owner == path]
    if path == "Constants":
        expected += NESTED
    assert [name for name in vars(cls) if not name.startswith("__")] == expected


@pytest.mark.parametrize("path", CLASSES)
def test_class_docstring(path):
    assert resolve(path).__doc__ == DOC


@pytest.mark.parametrize("name", NESTED)
def test_nested_class_lives_in_constants_only(name):
    assert isinstance(getattr(roviveve.Constants, name), type)
    assert name not in vars(roviveve)


@pytest.mark.parametrize("path", CLASSES)
def test_instances_are_empty_and_see_the_class_attributes(path):
    cls = resolve(path)
    instance = cls()
    assert isinstance(instance, cls)
    assert vars(instance) == {}
    attribute = next(a for owner, a, _ in CONSTANTS if owner == path)
    assert getattr(instance, attribute) == getattr(cls, attribute)


def test_constructor_takes_no_arguments():
    with pytest.raises(TypeError):
        roviveve.Constants("B")

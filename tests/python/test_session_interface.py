"""The Python face of the transport, the session, its listeners, the timeframes and
the time converter: bases, docstrings, and members in their registration order."""
import pytest
import roviveve

# The session's table-manager members come with the tables.
NOT_YET = {"table_manager", "get_table_manager_by_account", "use_table_manager"}

RESERVED = "Reserved for future use."

CLASSES = [
    ("K4VTransport", "instance", "The class is used to create sessions and to configure the transport parameters.", [
        ("create_session", "Creates a transport session."),
        ("set_proxy", "Configures the proxy server settings."),
        ("set_ca_info", "Sets the certificate authority to check the server certificate which Vantrel connects "
                        "to (for non-Windows operating systems only)."),
        ("set_number_of_reconnections", "Sets the number of attempts to reconnect."),
        ("finalize", RESERVED),
        ("finalize_wrapper", RESERVED),
        ("set_transport_modules_path", RESERVED),
        ("application_id", None),
        ("closed_history_size", None),
    ]),
    ("K4VSessionDescriptor", "instance", "A trading session descriptor.", [
        ("id", "Gets the unique identifier of the trading session."),
        ("name", "Gets the user-friendly name of the trading session."),
        ("description", "Gets the detailed description of the trading session."),
        ("requires_pin", "Gets the flag indicating whether a PIN code is required for this trading session."),
    ]),
    ("K4VSessionDescriptorCollection", "instance", "A collection of the trading session descriptors.", [
        ("size", "Gets the number of trading session descriptors."),
        ("__len__", RESERVED),
        ("get", "Gets a trading session descriptor by its index."),
        ("__iter__", None),
    ]),
    ("K4VSession", "instance", "A session object.", [
        ("login_rules", "Gets the rules used for the currently established session."),
        ("trading_session_descriptors", "Gets the list of trading session descriptors."),
        ("request_factory", "Gets an instance of the request factory."),
        ("response_reader_factory", "Gets an instance of the response reader factory."),
        ("time_converter", "Gets an instance of the date/time converter."),
        ("table_manager", "Gets an instance of the table manager."),
        ("get_table_manager_by_account", "Gets an instance of the table manager for specific account."),
        ("commissions_provider",
         "Returns an instance of K4VCommissionsProvider, which is used to get commissions data."),
        ("rollover_provider", "Returns an instance of K4VRolloverProvider, which is used to get rollover data."),
        ("login", "Starts the connection with the specified trade server."),
        ("login_with_token", "Starts the connection with the specified trade server using SSO token"),
        ("logout", "Starts to close the existing connection with the trade server."),
        ("set_trading_session", "Sets the trading session if a trading session is requested."),
        ("send_request", "Sends a request to the trade server."),
        ("requests_timeout", "Gets or sets timeout in milliseconds for all requests."),
        ("price_update_mode", "Gets or sets the current price update mode."),
        ("server_time", "Gets the current server time."),
        ("session_status", "Gets current session status."),
        ("price_refresh_rate", "Gets or sets the price refresh rate."),
        ("min_price_refresh_rate", RESERVED),
        ("max_price_refresh_rate", RESERVED),
        ("session_sub_id", "Gets the sub ID of the current session."),
        ("chart_session_mode", "Gets or sets the chart session mode."),
        ("chart_session_status", "Gets or sets the current chart session status."),
        ("user_kind", "Gets the user kind."),
        ("user_name", RESERVED),
        ("force_close", RESERVED),
        ("get_report_url", "Gets a Combined Account Statement (CAS) report URL."),
        ("token", "Gets the token."),
        ("subscribe_session_status", "Subscribes a session status listener."),
        ("unsubscribe_session_status", "Unsubscribes a session status listener."),
        ("subscribe_response", "Subscribes the session response listener."),
        ("unsubscribe_response", "Unsubscribes a response listener."),
        ("subscribe_system_properties_change", RESERVED),
        ("unsubscribe_system_properties_change", RESERVED),
        ("use_table_manager", "Defines usage of the table manager."),
        ("subscribe_chart_session_status", "Subscribes a chart session status listener."),
        ("unsubscribe_chart_session_status", "Unsubscribes a chart session status listener."),
    ]),
    ("AK4VSessionStatus", "instance", "The abstract class provides the method signatures to process "
                                      "notifications about session status changes and login failure.", [
        ("on_session_status_changed", "Processes notifications about the session status change."),
        ("on_login_failed", "Processes notifications about the login failure."),
    ]),
    ("AK4VChartSessionStatus", "instance",
     "The enum specifies a set of values representing the chart session status.", [
         ("on_chart_session_status_changed", "The method processes notifications about session status changes."),
         ("on_chart_session_login_failed", "The method processes notifications about login failures."),
     ]),
    ("AK4VSystemPropertiesListener", "instance", "The abstract class...", [
        ("on_change_property", RESERVED),
    ]),
    ("AK4VResponseListener", "instance", "The abstract class provides the method signatures to process "
                                         "notifications about request completions, request failures and tables "
                                         "updates.", [
        ("on_request_completed", "Processes a notification about the successful request completion."),
        ("on_request_failed", "Processes notification about a request failure."),
        ("on_tables_updates", "Processes notifications about tables updates."),
    ]),
    ("AK4VCommissionProviderListener", "instance",
     "The abstract class provides the method signatures to process notifications about commissions.", [
         ("on_change_commission_provider_status", "Processes notifications about commission status changes."),
         ("on_need_update_commissions",
          "Processes notifications about commission updating. The commissions must be recalculated."),
     ]),
    ("AK4VRolloverProviderListener", "instance",
     "The abstract class provides the method signature to process notifications about rollover updating.", [
         ("on_status_changed", "The method processes notifications about rollover status updating."),
     ]),
    ("K4VTimeFrame", "instance", "A timeframe description.", [
        ("id", "Gets the unique identifier of the timeframe."),
        ("unit", "Gets the time measurement unit of the timeframe."),
        ("query_depth", "Gets the query depth of the timeframe."),
        ("size", "Gets the number of time measurement units in the timeframe."),
        ("__len__", RESERVED),
    ]),
    ("_K4VTimeFrameCollection", "instance", None, []),
    ("K4VTimeFrameCollection", "_K4VTimeFrameCollection", "A collection of the timeframes available for the session.", [
        ("get_by_id", "Gets a timeframe by ID."),
        ("__getitem__", None),
        ("size", "Gets the number of timeframe elements in the collection."),
        ("__len__", RESERVED),
        ("get", "Gets a timeframe by its index."),
        ("__iter__", None),
    ]),
    ("K4VTimeConverter", "instance", "A date/time converter between the time zones.", [
        ("convert", "Converts the date/time between time zones."),
    ]),
]

SPECIAL = {"__len__", "__iter__", "__getitem__"}


def registered_members(cls):
    """(name, docstring's first line) of the members the class registers, in order."""
    members = []
    for name, value in vars(cls).items():
        if (name.startswith("__") and name not in SPECIAL) or isinstance(value, (type, int)):
            continue
        doc = value.__doc__ if isinstance(value, property) or type(value).__name__ == "function" else None
        members.append((name, doc.strip().split("\n")[0] if doc else None))
    return members


@pytest.mark.parametrize("name, base, doc, members", CLASSES, ids=[c[0] for c in CLASSES])
def test_classes_register_their_members_in_order_with_their_docstrings(name, base, doc, members):
    cls = getattr(roviveve, name)
    assert [b.__name__ for b in cls.__bases__] == [base]
    assert cls.__doc__ == doc
    registered = registered_members(cls)
    assert registered == [m for m in members if m[0] in dict(registered)]
    assert {m for m, _ in members} - dict(registered).keys() <= NOT_YET


S = roviveve.AK4VSessionStatus.K4VSessionStatus
C = roviveve.AK4VChartSessionStatus.K4VChartSessionStatus
Z = roviveve.K4VTimeConverter.TimeZone

ENUMS = [
    (S, roviveve.AK4VSessionStatus, "The enum specifies a set of values representing the session status.",
     ["DISCONNECTED", "CONNECTING", "TRADING_SESSION_REQUESTED", "CONNECTED", "RECONNECTING", "DISCONNECTING",
      "SESSION_LOST", "PRICE_SESSION_RECONNECTING", "CONNECTED_WITH_NEED_TO_CHANGE_PASSWORD",
      "CHART_SESSION_RECONNECTING"], list(range(10)), True),
    (C, roviveve.AK4VChartSessionStatus, RESERVED,
     ["DISCONNECTED", "CONNECTING", "CONNECTED", "RECONNECTING", "DISCONNECTING", "SESSION_LOST"],
     [0, 1, 3, 4, 5, 6], False),
    (Z, roviveve.K4VTimeConverter, "The enum specifies a set of values representing the time zones the "
                                   "date/time can be converted between by K4VTimeConverter.",
     ["UTC", "LOCAL", "EST", "SERVER"], [0, 1, 2, 3], True),
    (roviveve.K4VTimeFrameUnit, roviveve, "The enum specifies a set of values representing the unit of "
                                          "measurement of the historical prices timeframe.",
     ["TICK", "MIN", "HOUR", "DAY", "WEEK", "MONTH", "YEAR"], list(range(7)), False),
]


@pytest.mark.parametrize("enum, owner, doc, names, values, exported", ENUMS, ids=[e[0].__name__ for e in ENUMS])
def test_enums_with_their_values_and_where_they_are_exported(enum, owner, doc, names, values, exported):
    assert getattr(owner, enum.__name__) is enum
    assert enum.__doc__ == doc
    assert [(v.name, int(v)) for v in enum.values.values()] == list(zip(names, values))
    for name in names:
        assert (getattr(owner, name, None) is getattr(enum, name)) == exported, name


# One class of each registration step of the import, in the order of the steps.
REGISTRATION_STEPS = [
    "K4VTableType", "Constants",                               # enumerations and constants
    "AK4VSessionStatus", "K4VTransport", "K4VTimeFrameUnit", "K4VTimeFrameCollection",
    "K4VRequestFactory", "K4VResponseReaderFactory",
    "AK4VRolloverProviderListener", "K4VCommissionsProvider", "K4VTimeConverter", "K4VSession",
    "AK4VSystemPropertiesListener", "AK4VChartSessionStatus",
    "K4VTableColumn", "K4VGenericTableResponseReader",        # the tables' registration
    "AK4VResponseListener", "K4VLoginRules", "K4VTradingSettingsProvider", "K4VPermissionChecker",
]


def test_the_import_registers_in_its_fixed_order():
    registered = [name for name in vars(roviveve) if name in REGISTRATION_STEPS]
    assert registered == REGISTRATION_STEPS

"""The row, typed-row and column classes registered at import: names, bases,
docstrings, members, and that Python cannot create them."""

import pytest

import roviveve

ROW_CLASSES = [
    # (class, base, docstring)
    ("K4VRow", None, "The class provides access to abstract row information."),
    ("K4VOfferRow", "K4VRow", "The class provides access to offer information."),
    ("K4VOfferTableRow", "K4VOfferRow",
     "The class provides access to the offer information and calculated fields."),
    ("K4VAccountRow", "K4VRow", "The class provides access to account information."),
    ("K4VAccountTableRow", "K4VAccountRow",
     "The class provides access to the account information and calculated fields."),
    ("K4VOrderRow", "K4VRow", "The class provides access to order information."),
    ("K4VOrderTableRow", "K4VOrderRow",
     "The class provides access to the order information and calculated fields."),
    ("K4VTradeRow", "K4VRow", "The class provides access to open position information."),
    ("K4VTradeTableRow", "K4VTradeRow",
     "The class provides access to the open position information and calculated fields."),
    ("K4VClosedTradeRow", "K4VRow",
     "The class provides access to information about a position closed during the current "
     "trading day."),
    ("K4VClosedTradeTableRow", "K4VClosedTradeRow",
     "The class provides access to the closed position information."),
    ("K4VMessageRow", "K4VRow",
     "The class provides access to a message which is intended for the user."),
    ("K4VMessageTableRow", "K4VMessageRow", "The class provides access to the message information."),
    ("K4VSummaryRow", "K4VRow",
     "Summary information about a particular traded instrument in a response object."),
    ("K4VSummaryTableRow", "K4VSummaryRow",
     "The class provides access to the summary information of the instrument traded."),
]

OFFER_ROW_FLAGS = [
    ("is_offer_id_valid", "Gets the flag indicating whether the Offer_id field is valid."),
    ("is_instrument_valid", "Gets the flag indicating whether the Instrument field is valid."),
    ("is_quote_id_valid", "Gets the flag indicating whether the quote_id field is valid."),
    ("is_bid_valid", "Gets the flag indicating whether the Bid field is valid or not."),
    ("is_ask_valid", "Gets the flag indicating whether the Ask field is valid or not."),
    ("is_low_valid", "Gets the flag indicating whether the Low field is valid."),
    ("is_high_valid", "Gets the flag indicating whether the High field is valid or not."),
    ("is_volume_valid", "Gets the flag indicating whether the Volume field is valid or not."),
    ("is_time_valid", "Gets the flag indicating whether the date and time of the last instrument "
                      "update is valid or not."),
    ("is_bid_tradable_valid",
     "Gets the flag indicating whether the bid_tradable field is valid or not."),
    ("is_ask_tradable_valid",
     "Gets the flag indicating whether the ask_tradable field is valid or not."),
    ("is_sell_interest_valid",
     "Gets the flag indicating whether the sell_interest field is valid or not."),
    ("is_buy_interest_valid",
     "Gets the flag indicating whether the buy_interest field is valid or not."),
    ("is_contract_currency_valid",
     "Gets the flag indicating whether the contract_currency field is valid or not."),
    ("is_digits_valid", "Gets the flag indicating whether the Digits field is valid or not."),
    ("is_point_size_valid",
     "Gets the flag indicating whether the point_size field is valid or not."),
    ("is_subscription_status_valid",
     "Gets the flag indicating whether the subscription_status field is valid or not."),
    ("is_instrument_type_valid",
     "Gets the flag indicating whether the instrument_type field is valid or not."),
    ("is_contract_multiplier_valid",
     "Gets the flag indicating whether the contract_multiplier field is valid or not."),
    ("is_trading_status_valid",
     "Gets the flag indicating whether the trading_status field is valid or not."),
    ("is_value_date_valid", "Reserved for future use."),
    ("is_bid_id_valid", "Reserved for future use."),
    ("is_ask_id_valid", "Reserved for future use."),
    ("is_bid_expire_date_valid", "Reserved for future use."),
    ("is_ask_expire_date_valid", "Reserved for future use."),
    ("is_dividend_sell_valid", "Reserved for future use."),
    ("is_dividend_buy_valid", "Reserved for future use."),
]

OFFER_TABLE_ROW_FLAGS = [
    (name, "Reserved for future use.")
    for name in ("is_bid_change_direction_valid", "is_ask_change_direction_valid",
                 "is_hi_change_direction_valid", "is_low_change_direction_valid",
                 "is_default_sort_order_valid", "is_fractional_pip_size_valid")
]

# (class, member, kind, docstring or None)
MEMBERS = [
    ("K4VRow", "get_cell", "method", "Gets value of a table cell."),
    ("K4VRow", "is_cell_changed", "method",
     "Gets a flag indicating whether the value of the cell is changed."),
    ("K4VRow", "columns", "property", "Gets the columns of the table."),
    ("K4VRow", "table_type", "property", "Gets the type of the table."),
    ("K4VRow", "__getattr__", "method", None),
    ("K4VRow", "__getitem__", "method", None),
    ("K4VTableColumn", "id", "property", "Gets the unique identifier of a column."),
    ("K4VTableColumn", "type", "property", "Gets the data type of a column."),
    ("K4VTableColumn", "is_key", "property",
     "Defines whether the column is the key column of the table."),
    ("K4VTableColumnCollection", "size", "property", "Gets the number of columns in a table."),
    ("K4VTableColumnCollection", "__len__", "method", "Reserved for future use."),
    ("K4VTableColumnCollection", "get", "method", "Gets a column by its index."),
    ("K4VTableColumnCollection", "find", "method", "Gets a column by its unique identifier."),
    ("K4VTableColumnCollection", "key_column", "property", "Gets the key column of the table."),
    ("K4VTableColumnCollection", "__getitem__", "method", None),
    ("K4VTableColumnCollection", "__iter__", "method", None),
]


def own_members(cls):
    return {k for k in vars(cls) if k not in ("__doc__", "__init__", "__module__", "__reduce__",
                                              "__instance_size__", "__safe_for_unpickling__")}


@pytest.mark.parametrize("name,base,doc", ROW_CLASSES, ids=[c[0] for c in ROW_CLASSES])
def test_row_class(name, base, doc):
    cls = getattr(roviveve, name)
    assert cls.__doc__ == doc
    if base is not None:
        assert cls.__bases__ == (getattr(roviveve, base),)
        assert issubclass(cls, roviveve.K4VRow)
        # Each typed class looks up cells itself.
        assert "__getattr__" in vars(cls)
    with pytest.raises(RuntimeError, match="cannot be instantiated"):
        cls()


@pytest.mark.parametrize("name", ["K4VTableColumn", "_K4VTableColumnCollection",
                                  "K4VTableColumnCollection"])
def test_column_classes_cannot_be_created(name):
    with pytest.raises(RuntimeError, match="cannot be instantiated"):
        getattr(roviveve, name)()


def test_column_class_docstrings_and_bases():
    assert roviveve.K4VTableColumn.__doc__ == "The class provides access to a trading table column."
    assert roviveve._K4VTableColumnCollection.__doc__ is None
    assert own_members(roviveve._K4VTableColumnCollection) == set()
    assert roviveve.K4VTableColumnCollection.__bases__ == (roviveve._K4VTableColumnCollection,)
    assert (roviveve.K4VTableColumnCollection.__doc__ ==
            "The class provides access to the list of table columns.")


@pytest.mark.parametrize("cls,member,kind,doc", MEMBERS,
                         ids=["%s.%s" % (m[0], m[1]) for m in MEMBERS])
def test_member(cls, member, kind, doc):
    attribute = vars(getattr(roviveve, cls))[member]
    if kind == "property":
        assert isinstance(attribute, property)
        assert attribute.fset is None
        assert attribute.__doc__ == doc
    else:
        assert callable(attribute)
        if doc is None:
            assert not (attribute.__doc__ or "").strip()
        else:
            assert attribute.__doc__.strip() == doc


def test_members_are_exactly_those():
    assert own_members(roviveve.K4VRow) == {m for c, m, _, _ in MEMBERS if c == "K4VRow"}
    assert own_members(roviveve.K4VTableColumn) == {"id", "type", "is_key"}
    assert own_members(roviveve.K4VTableColumnCollection) == {
        m for c, m, _, _ in MEMBERS if c == "K4VTableColumnCollection"}


@pytest.mark.parametrize("cls,flags", [("K4VOfferRow", OFFER_ROW_FLAGS),
                                       ("K4VOfferTableRow", OFFER_TABLE_ROW_FLAGS)])
def test_offer_validity_flags(cls, flags):
    members = vars(getattr(roviveve, cls))
    assert own_members(getattr(roviveve, cls)) == {"__getattr__"} | {name for name, _ in flags}
    for name, doc in flags:
        assert isinstance(members[name], property) and members[name].fset is None
        assert members[name].__doc__ == doc
    # The table row inherits the row's flags.
    assert all(hasattr(roviveve.K4VOfferTableRow, name) for name, _ in OFFER_ROW_FLAGS)


@pytest.mark.parametrize("name", [c[0] for c in ROW_CLASSES[3:]])
def test_other_typed_rows_add_only_their_lookup(name):
    assert own_members(getattr(roviveve, name)) == {"__getattr__"}


def test_column_type_enum():
    enum = roviveve.K4VTableColumnType
    assert enum.__doc__ == (
        "The enum specifies a set of values representing the data type of a table column.")
    assert [(v.name, int(v)) for _, v in sorted(enum.values.items())] == [
        ("INTEGER", 0), ("DOUBLE", 1), ("STRING", 2), ("DATE", 3), ("BOOLEAN", 4)]
    for name in ("INTEGER", "DOUBLE", "STRING", "DATE", "BOOLEAN"):
        assert not hasattr(roviveve, name)

"""Row searches over the live tables: the four get_rows_by_* members, the values
each column type takes, the errors, and the protocol of the search iterator."""
import datetime

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from live import live  # noqa: F401  (fixture)
from trading import T

pytestmark = pytest.mark.usefixtures("ledger_guard")

O = r.K4VRelationalOperators
AND = r.K4VLogicOperators.OPERATOR_AND
OR = r.K4VLogicOperators.OPERATOR_OR

EMPTY = "Strings, double, boolean and integer only support as value"


def keys(rows, key="offer_id"):
    return [getattr(row, key) for row in rows]


def eurusd(live):
    return next(row for row in live.table(T.OFFERS) if row.instrument == "EUR/USD")


# --- get_rows_by_column_value: each value type against each column type -------------------------------

# table, column (a Python name or a library id), value (from the live desk), the rows expected
VALUE_CASES = [
    ("str, hit", T.OFFERS, "instrument", lambda d: "EUR/USD", lambda row, d: row.instrument == "EUR/USD"),
    ("str, miss", T.OFFERS, "instrument", lambda d: "EUR/XXX", lambda row, d: False),
    ("bytes, hit", T.OFFERS, "instrument", lambda d: b"EUR/USD", lambda row, d: row.instrument == "EUR/USD"),
    ("bytes, miss", T.OFFERS, "instrument", lambda d: b"EUR/XXX", lambda row, d: False),
    ("int, several", T.OFFERS, "digits", lambda d: 3, lambda row, d: row.digits == 3),
    ("whole float for an int column", T.OFFERS, "digits", lambda d: 3.0, lambda row, d: row.digits == 3),
    ("library id", T.OFFERS, "Digits", lambda d: 5, lambda row, d: row.digits == 5),
    ("float for a double column", T.OFFERS, "bid", lambda d: eurusd(d).bid, lambda row, d: row.bid == eurusd(d).bid),
    ("int for a double column", T.OFFERS, "point_size", lambda d: 1, lambda row, d: row.point_size == 1.0),
    ("datetime for a date column", T.MESSAGES, "time",
     lambda d: d.table(T.MESSAGES)[0].time, lambda row, d: row.time == d.table(T.MESSAGES)[0].time),
    ("bool, True", T.ORDERS, "net_quantity", lambda d: True, lambda row, d: row.net_quantity is True),
    ("bool, False", T.ORDERS, "net_quantity", lambda d: False, lambda row, d: row.net_quantity is False),
]


@pytest.mark.parametrize("kind, column, value, expected", [case[1:] for case in VALUE_CASES],
                         ids=[case[0] for case in VALUE_CASES])
def test_get_rows_by_column_value(live, kind, column, value, expected):
    table = live.table(kind)
    found = list(table.get_rows_by_column_value(column, value(live)))
    key = "msg_id" if kind == T.MESSAGES else ("order_id" if kind == T.ORDERS else "offer_id")
    assert keys(found, key) == keys([row for row in table if expected(row, live)], key)
    assert all(type(row) is type(table[0]) for row in found)


# column, value, exception, message (a regular expression)
VALUE_ERRORS = [
    ("digits", 1.5, ValueError, EMPTY),
    ("digits", True, ValueError, EMPTY),
    ("digits", "3", ValueError, EMPTY),
    ("digits", 2 ** 31, OverflowError, None),
    ("digits", -2 ** 31 - 1, OverflowError, None),
    ("digits", 1e20, OverflowError, r"^float 1e\+20 too large to convert to C int$"),
    ("digits", -3e9, OverflowError, r"^float -3000000000.0 too large to convert to C int$"),
    ("digits", float("inf"), OverflowError, "^cannot convert float infinity to integer$"),
    ("digits", -float("inf"), OverflowError, "^cannot convert float infinity to integer$"),
    ("digits", float("nan"), ValueError, EMPTY),
    ("instrument", "EUR/USD\0XYZ", ValueError, "^embedded null character$"),
    ("instrument", b"EUR/USD\0XYZ", ValueError, "^embedded null byte$"),
    ("instrument\0x", "EUR/USD", ValueError, "^embedded null character$"),
    ("bid", b"1.1", ValueError, EMPTY),
    ("bid", "1.1", ValueError, EMPTY),
    ("bid", [1.1], ValueError, EMPTY),
    ("instrument", 5, ValueError, EMPTY),
    ("instrument", None, ValueError, EMPTY),
    ("time", "2024-03-15", ValueError, EMPTY),
    ("time", 45000.0, ValueError, EMPTY),
    ("nope", 1, ValueError, "Column 'nope' not found in table OFFERS"),
    (None, 1, ValueError, "Column 'None' not found in table OFFERS"),
    ("trade_id", "1", ValueError, "Column 'trade_id' not found in table OFFERS"),
]


@pytest.mark.parametrize("column, value, error, message", VALUE_ERRORS)
def test_a_value_or_column_that_does_not_fit_raises_before_any_search(live, column, value, error, message):
    table = live.table(T.OFFERS)
    before = standin.table_searches()
    with pytest.raises(error, match=message):
        table.get_rows_by_column_value(column, value)
    assert standin.table_searches() == before


def test_a_boolean_column_takes_only_a_bool(live):
    with pytest.raises(ValueError, match=EMPTY):
        live.table(T.ORDERS).get_rows_by_column_value("net_quantity", 1)


# --- the relational operators, the values and the conditions ---------------------------------------------

OPERATORS = [
    (O.EQUAL_TO, lambda a, b: a == b),
    (O.NOT_EQUAL_TO, lambda a, b: a != b),
    (O.GREATER_THAN, lambda a, b: a > b),
    (O.LESS_THAN, lambda a, b: a < b),
    (O.GREATER_THAN_OR_EQUAL_TO, lambda a, b: a >= b),
    (O.LESS_THAN_OR_EQUAL_TO, lambda a, b: a <= b),
]


@pytest.mark.parametrize("op, test", OPERATORS, ids=[str(op) for op, _ in OPERATORS])
def test_get_rows_by_column_values_takes_any_of_the_values(live, op, test):
    table = live.table(T.OFFERS)
    found = keys(table.get_rows_by_column_values("digits", op, [2, 3]))
    assert found == keys([row for row in table if test(row.digits, 2) or test(row.digits, 3)])


@pytest.mark.parametrize("op, test", OPERATORS, ids=[str(op) for op, _ in OPERATORS])
def test_get_rows_by_condition_with_each_operator(live, op, test):
    table = live.table(T.OFFERS)
    bid = eurusd(live).bid
    found = keys(table.get_rows_by_condition("bid", op, [bid, 0.0]))
    assert found == keys([row for row in table if test(row.bid, bid)])


NAN = float("nan")


# NaN is unordered: every comparison with it is false, but for `!=`, which is true.
@pytest.mark.parametrize("op, test", OPERATORS, ids=[str(op) for op, _ in OPERATORS])
def test_nan_is_unordered_with_each_operator(live, op, test):
    table = live.table(T.OFFERS)
    everything = keys(table)
    expected = everything if op == O.NOT_EQUAL_TO else []
    assert keys(table.get_rows_by_column_values("bid", op, [NAN])) == expected
    assert keys(table.get_rows_by_condition("bid", op, [NAN, 0.0])) == expected


@pytest.mark.parametrize("bounds", [(NAN, 1e9), (0.0, NAN), (NAN, NAN)], ids=["low", "high", "both"])
def test_between_with_a_nan_bound_finds_nothing(live, bounds):
    table = live.table(T.OFFERS)
    assert keys(table.get_rows_by_condition("bid", O.BETWEEN, list(bounds))) == []
    assert keys(table.get_rows_by_condition("bid", O.BETWEEN, [0.0, 1e9])) == keys(table)


def test_nan_in_a_value_and_a_multi_column_search(live):
    table = live.table(T.OFFERS)
    assert keys(table.get_rows_by_column_value("bid", NAN)) == []
    found = table.get_rows_by_multi_column_values(["bid", "instrument"], [O.NOT_EQUAL_TO, O.EQUAL_TO],
                                                  [NAN, "EUR/USD"], AND)
    assert keys(found) == ["1"]


def test_between_is_the_closed_range_of_the_two_values(live):
    table = live.table(T.OFFERS)
    low, high = sorted(row.bid for row in table)[2:4]
    found = keys(table.get_rows_by_condition("bid", O.BETWEEN, [low, high]))
    assert found == keys([row for row in table if low <= row.bid <= high]) and len(found) == 2
    assert keys(table.get_rows_by_column_values("instrument", O.BETWEEN, ["EUR/AAA", "EUR/ZZZ"])) == \
        keys([row for row in table if "EUR/AAA" <= row.instrument <= "EUR/ZZZ"])
    # Dates compare as dates.
    messages = live.table(T.MESSAGES)
    first = min(row.time for row in messages)
    later = list(messages.get_rows_by_condition("time", O.BETWEEN, [first + datetime.timedelta(seconds=1),
                                                                    datetime.datetime(2100, 1, 1)]))
    assert keys(later, "msg_id") == keys([row for row in messages if row.time > first], "msg_id")


def test_no_values_find_nothing(live):
    assert list(live.table(T.OFFERS).get_rows_by_column_values("digits", O.EQUAL_TO, [])) == []


@pytest.mark.parametrize("logic, combine", [(AND, all), (OR, any)], ids=["AND", "OR"])
def test_get_rows_by_multi_column_values(live, logic, combine):
    table = live.table(T.OFFERS)
    bid = eurusd(live).bid
    found = keys(table.get_rows_by_multi_column_values(["digits", "Bid"], [O.EQUAL_TO, O.GREATER_THAN],
                                                       [5, bid], logic))
    assert found == keys([row for row in table if combine([row.digits == 5, row.bid > bid])])
    assert found


# arguments (columns, operators, values), exception, message
MULTI_ERRORS = [
    ((["digits", "bid"], [O.EQUAL_TO, O.EQUAL_TO], [5, 1.0, 2.0]), IndexError, "Arrays lengths not equeal"),
    ((["digits", "bid"], [O.EQUAL_TO] * 3, [5, 1.0, 2.0]), IndexError, "Arrays lengths not equeal"),
    ((["digits"] * 3, [O.EQUAL_TO] * 2, [5, 5]), IndexError, "Arrays lengths not equeal"),
    (([5], [O.EQUAL_TO], [5]), IndexError, "ColumnNames must contains only string"),
    ((["digits"], [0], [5]), IndexError, "conditions must contains only K4VRelationalOperators"),
    ((["digits"], [O.EQUAL_TO], ["5"]), ValueError, EMPTY),
    ((["nope"], [O.EQUAL_TO], [5]), ValueError, "Column 'nope' not found in table OFFERS"),
    ((["digits\0x"], [O.EQUAL_TO], [5]), ValueError, "^embedded null character$"),
    ((["instrument"], [O.EQUAL_TO], ["EUR/USD\0x"]), ValueError, "^embedded null character$"),
]


@pytest.mark.parametrize("arguments, error, message", MULTI_ERRORS)
def test_multi_column_errors(live, arguments, error, message):
    before = standin.table_searches()
    with pytest.raises(error, match=message):
        live.table(T.OFFERS).get_rows_by_multi_column_values(*arguments, AND)
    assert standin.table_searches() == before


@pytest.mark.parametrize("values", [[1.0], [1.0, 2.0, 3.0]], ids=["one", "three"])
def test_a_condition_takes_exactly_two_values(live, values):
    with pytest.raises(IndexError, match="Only 2 values must be contains in values"):
        live.table(T.OFFERS).get_rows_by_condition("bid", O.BETWEEN, values)


def test_a_tuple_is_not_a_list(live):
    with pytest.raises(TypeError):
        live.table(T.OFFERS).get_rows_by_column_values("digits", O.EQUAL_TO, (3,))


# --- the iterator protocol ----------------------------------------------------------------------------

def test_the_search_is_iterable_and_each_iteration_searches_anew(live):
    search = live.table(T.OFFERS).get_rows_by_column_value("digits", 3)
    assert isinstance(search, r.K4VTableIterator)
    with pytest.raises(TypeError):
        next(search)
    first = keys(search)
    assert len(first) >= 3 and keys(search) == first
    assert next(iter(search)).offer_id == first[0]


@pytest.mark.parametrize("value, searches", [("EUR/XXX", 1), ("EUR/USD", 4)], ids=["none", "one"])
def test_library_searches_per_iteration(live, value, searches):
    search = live.table(T.OFFERS).get_rows_by_column_value("instrument", value)
    before = standin.table_searches()
    list(search)
    assert standin.table_searches() - before == searches


def test_three_matches_take_eight_searches_and_an_ended_iteration_stays_ended(live):
    table = live.table(T.OFFERS)
    matches = [row.offer_id for row in table if row.digits == 3][:3]
    search = table.get_rows_by_column_values("offer_id", O.EQUAL_TO, matches)
    before = standin.table_searches()
    iterator = iter(search)
    assert [row.offer_id for row in iterator] == matches
    assert standin.table_searches() - before == 8
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(iterator)
    assert standin.table_searches() - before == 8


def test_a_search_outlives_its_table_object(live):
    search = live.table(T.OFFERS).get_rows_by_column_value("instrument", "EUR/USD")
    assert [row.instrument for row in search] == ["EUR/USD"]


def test_a_search_sees_the_table_as_it_is_when_iterated(live):
    table = live.table(T.OFFERS)
    search = table.get_rows_by_condition("bid", O.GREATER_THAN, [100.0, 0.0])
    before = keys(search)
    standin.set_price(live.sid, "EUR/USD", 150.0, 150.0002)
    standin.wait_idle(live.sid)
    assert keys(search) == sorted(before + ["1"], key=lambda k: int(k))

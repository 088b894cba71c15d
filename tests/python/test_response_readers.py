"""Responses, the response-reader factory, the generic table reader and the
tables-updates reader, against the simulated server's trading data."""
import datetime
import gc

import pytest
import roviveve as r

import standin
from standin import ledger_guard  # noqa: F401  (fixture)
from trading import ACCOUNT, C, P, RT, T, U, columns, desk  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

REFRESHED = [(T.OFFERS, RT.GET_OFFERS, r.K4VOfferRow), (T.ACCOUNTS, RT.GET_ACCOUNTS, r.K4VAccountRow),
             (T.ORDERS, RT.GET_ORDERS, r.K4VOrderRow), (T.TRADES, RT.GET_TRADES, r.K4VTradeRow),
             (T.CLOSED_TRADES, RT.GET_CLOSED_TRADES, r.K4VClosedTradeRow),
             (T.MESSAGES, RT.GET_MESSAGES, r.K4VMessageRow)]
TABLE_ROWS = {T.OFFERS: r.K4VOfferTableRow, T.ACCOUNTS: r.K4VAccountTableRow, T.ORDERS: r.K4VOrderTableRow,
              T.TRADES: r.K4VTradeTableRow, T.CLOSED_TRADES: r.K4VClosedTradeTableRow}


def check_cells(row, table, table_row):
    """Every cell reads alike by attribute, Python name, library id and index, typed."""
    expected = columns(table, table_row)
    cols = row.columns
    assert len(cols) == len(expected)
    for index, (library_id, kind) in enumerate(expected):
        name = cols.get(index).id
        assert name, library_id
        value = row[index]
        assert type(value) is kind, (library_id, value)
        assert row.get_cell(index) == value
        assert row[library_id] == value, library_id
        assert getattr(row, library_id) == value, library_id
        assert row[name] == value, name
        assert getattr(row, name) == value, name
        assert cols.get(index).type == {str: r.K4VTableColumnType.STRING, float: r.K4VTableColumnType.DOUBLE,
                                        int: r.K4VTableColumnType.INTEGER, bool: r.K4VTableColumnType.BOOLEAN,
                                        datetime.datetime: r.K4VTableColumnType.DATE}[kind]
    with pytest.raises(IndexError, match="^Index out of bounds$"):
        row[len(expected)]
    with pytest.raises(AttributeError, match="^Attribute not found 'no_such_column'$"):
        row.no_such_column


@pytest.mark.parametrize("table, response_type, row_class", REFRESHED)
def test_every_cell_of_a_refreshed_row(desk, table, response_type, row_class):
    response = desk.refresh(table)
    assert response.type == response_type
    rows = list(desk.readers.create_reader(response))
    assert rows
    for row in rows:
        assert type(row) is row_class and row.table_type == table
        check_cells(row, table, table_row=False)


def road_changes(desk):
    """The changes of a market order, a price move and a close, as the server sent them."""
    count = desk.trader.keep_tables()
    kind, _, _ = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN, offer="3"))
    assert kind == "completed"
    changes = desk.changes_after(count)
    trade = next(row for update, table, row in changes if table == T.TRADES and update == U.INSERT)
    changes += desk.step_changes(3)
    count = desk.trader.keep_tables()
    kind, _, _ = desk.send(desk.order(C.Orders.TRUE_MARKET_CLOSE, offer="3", side=C.SELL, trade=trade.trade_id))
    assert kind == "completed"
    return changes + desk.changes_after(count)


@pytest.mark.parametrize("table", [T.OFFERS, T.ACCOUNTS, T.ORDERS, T.TRADES, T.CLOSED_TRADES, T.SUMMARY])
def test_every_cell_of_a_table_row(desk, table):
    rows = [row for _, t, row in road_changes(desk) if t == table]
    assert rows
    if table == T.SUMMARY:
        # A summary update carries no row a reader hands out.
        assert rows == [None] * len(rows)
        return
    for row in rows:
        assert type(row) is TABLE_ROWS[table]
        check_cells(row, table, table_row=True)


def test_columns_of_a_reader(desk):
    reader = desk.readers.create_reader(desk.refresh(T.OFFERS))
    first, second = reader.columns, reader.columns
    assert isinstance(first, r.K4VTableColumnCollection) and first is not second
    assert len(first) == len(columns(T.OFFERS, False)) == first.size
    assert first.key_column.id == "offer_id" and first.key_column.is_key
    assert first.find("Bid").id == first.find("bid").id == "bid"
    assert first.find("PipCost") is None  # the live table computes it; responses do not carry it
    assert [c.id for c in first][:3] == ["offer_id", "instrument", "quote_id"]


def test_a_refreshed_table_reader(desk):
    response = desk.refresh(T.OFFERS)
    reader = desk.readers.create_reader(response)
    other = desk.readers.create_reader(response)
    assert isinstance(reader, r.K4VGenericTableResponseReader) and reader is not other
    assert reader.type == T.OFFERS
    assert reader.size == len(reader) == len(list(reader)) == 14
    assert [row.instrument for row in reader][:3] == ["EUR/USD", "USD/JPY", "GBP/USD"]
    assert {row.instrument for row in reader} >= {"XAU/USD", "US30", "EUR/GBP"}
    assert reader.get_row(0).offer_id == reader[0].offer_id == "1"
    assert reader.get_row(0) is not reader.get_row(0)
    for index in (reader.size, 2 ** 32, 2 ** 32 + 1):
        assert reader.get_row(index) is None and reader[index] is None
    with pytest.raises(OverflowError):
        reader.get_row(-1)
    assert reader.is_cell_valid(0, 0) is True
    for row, column in ((reader.size, 0), (-1, 0), (0, len(reader.columns)), (0, -1)):
        with pytest.raises(IndexError, match="^Index out of bounds$"):
            reader.is_cell_valid(row, column)
    iterator = iter(reader)
    del reader, other
    gc.collect()
    assert next(iterator).instrument == "EUR/USD"
    assert len(list(iterator)) == 13


def test_a_refresh_by_account(desk):
    kind, _, response = desk.send(desk.factory.create_refresh_table_request_by_account(T.TRADES, ACCOUNT))
    assert kind == "completed" and response.type == RT.GET_TRADES
    trades = list(desk.readers.create_reader(response))
    assert len(trades) == 2 and {t.account_id for t in trades} == {ACCOUNT}


def test_the_summary_refresh_is_a_batch_of_table_updates(desk):
    response = desk.refresh(T.SUMMARY)
    assert response.type == RT.TABLES_UPDATES
    reader = desk.readers.create_reader(response)
    assert isinstance(reader, r.K4VTablesUpdatesReader)
    assert len(reader) == 2  # the seed's two open positions, on two instruments
    assert [reader.get_update_table(i) for i in range(2)] == [T.SUMMARY] * 2
    assert [reader.get_update_type(i) for i in range(2)] == [U.INSERT] * 2
    assert list(reader) == [None, None] and reader.get(0) is None


def test_the_completed_request_path(desk):
    request = desk.factory.create_refresh_table_request(T.MESSAGES)
    kind, request_id, response = desk.send(request)
    assert (kind, request_id) == ("completed", request.request_id)
    assert isinstance(response, r.K4VResponse)
    assert response.request_id == request.request_id and response.type == RT.GET_MESSAGES
    assert desk.trader.threads == {standin.dispatcher_thread(desk.sid)}
    messages = list(desk.readers.create_reader(response))
    assert [m.subject for m in messages] == ["Trading hours", "Market conditions"]


def command(desk, name, **params):
    m = desk.factory.create_value_map()
    m.set_string(P.COMMAND, name)
    for key, value in params.items():
        m.set_string(getattr(P, key), value)
    return desk.factory.create_order_request(m)


@pytest.mark.parametrize("make, response_type, result", [
    (lambda d: d.factory.create_refresh_table_request(T.OFFERS), RT.GET_OFFERS, r.K4VGenericTableResponseReader),
    (lambda d: d.factory.create_refresh_table_request(T.ACCOUNTS), RT.GET_ACCOUNTS,
     r.K4VGenericTableResponseReader),
    (lambda d: d.factory.create_refresh_table_request(T.ORDERS), RT.GET_ORDERS, r.K4VGenericTableResponseReader),
    (lambda d: d.factory.create_refresh_table_request(T.TRADES), RT.GET_TRADES, r.K4VGenericTableResponseReader),
    (lambda d: d.factory.create_refresh_table_request(T.CLOSED_TRADES), RT.GET_CLOSED_TRADES,
     r.K4VGenericTableResponseReader),
    (lambda d: d.factory.create_refresh_table_request(T.MESSAGES), RT.GET_MESSAGES,
     r.K4VGenericTableResponseReader),
    (lambda d: d.factory.create_refresh_table_request(T.SUMMARY), RT.TABLES_UPDATES, r.K4VTablesUpdatesReader),
    (lambda d: command(d, C.Commands.UPDATE_MARGIN_REQUIREMENTS), RT.MARGIN_REQUIREMENTS_RESPONSE, True),
    (lambda d: command(d, C.Commands.CHANGE_PASSWORD, PSW="secret"), RT.COMMAND_RESPONSE, None),
])
def test_create_reader_by_response_type(desk, make, response_type, result):
    kind, _, response = desk.send(make(desk))
    assert kind == "completed" and response.type == response_type
    reader = desk.readers.create_reader(response)
    if isinstance(result, type):
        assert type(reader) is result
    else:
        assert reader is result


def test_create_reader_of_no_response(desk):
    assert desk.readers.create_reader(None) is None
    with pytest.raises(TypeError):
        desk.readers.create_reader("GET_OFFERS")


def test_the_session_hands_out_new_reader_factories_or_none(desk):
    assert isinstance(desk.readers, r.K4VResponseReaderFactory)
    assert desk.session.response_reader_factory is not desk.session.response_reader_factory
    standin.fault("IK4VSession::getResponseReaderFactory")
    assert desk.session.response_reader_factory is None


def test_a_tables_updates_reader(desk):
    count = desk.trader.keep_tables()
    kind, _, _ = desk.send(desk.order(C.Orders.TRUE_MARKET_OPEN))
    desk.changes_after(count)
    response = desk.trader.updates()[count]
    assert response.type == RT.TABLES_UPDATES and response.request_id == ""
    reader = desk.readers.create_reader(response)
    assert isinstance(reader.server_time, datetime.datetime)
    size = reader.size
    assert size == len(reader) == len(list(reader)) == 5
    tables = [reader.get_update_table(i) for i in range(size)]
    assert tables == [T.ORDERS, T.TRADES, T.ORDERS, T.ACCOUNTS, T.SUMMARY]
    assert [reader.get_update_type(i) for i in range(size)] == [U.INSERT, U.INSERT, U.DELETE, U.UPDATE, U.UPDATE]
    items = [reader.get(i) for i in range(size)]
    for i, item in enumerate(items[:4]):
        assert (item.table, item.type) == (tables[i], reader.get_update_type(i))
    assert items[4] is None and reader.get(size) is None and reader.get(2 ** 32) is None
    # The item hands out the most specific class, the row getters the plain one.
    assert type(items[0].row) is r.K4VOrderTableRow
    assert type(reader.get_order_row(0)) is r.K4VOrderRow
    assert reader.get_order_row(0).order_id == items[0].row.order_id
    assert reader.get_trade_row(0) is None and reader.get_offer_row(3) is None
    assert reader.get_account_row(3).account_id == ACCOUNT
    assert items[0].row is not items[0].row
    for getter in ("get_update_type", "get_update_table", "get_offer_row", "get_account_row", "get_order_row",
                   "get_trade_row", "get_closed_trade_row", "get_message_row"):
        for index in (size, -1):
            with pytest.raises(IndexError, match="^Index out of bounds$"):
                getattr(reader, getter)(index)
    del reader, response
    gc.collect()
    assert items[1].row.amount == 10000 and items[1].table == T.TRADES


@pytest.mark.parametrize("name", ["offer_id", "OfferID", "account_id", "instrument", "amount", "buy_sell",
                                  "no_such_column"])
def test_a_name_read_across_tables_finds_each_rows_own_column(desk, name):
    rows = [row for table in (T.OFFERS, T.TRADES, T.ORDERS, T.CLOSED_TRADES, T.ACCOUNTS)
            for row in desk.rows(table)[:2]]
    missing = object()
    expected = []
    for row in rows:
        column = row.columns.find(name)
        index = None if column is None else [c.id for c in row.columns].index(column.id)
        expected.append(missing if index is None else row.get_cell(index))
    assert missing in expected or name != "no_such_column"
    # Rows of different tables, read in turn and twice over: each finds its own
    # column, wherever the name was found before.
    for _ in range(2):
        for row, value in zip(rows, expected):
            if value is missing:
                assert getattr(row, name, missing) is missing
                with pytest.raises(AttributeError, match="^Attribute not found '%s'$" % name):
                    row[name]
            else:
                assert getattr(row, name) == row[name] == value


def test_a_reader_iterator_ends_and_stays_ended(desk):
    reader = desk.readers.create_reader(desk.refresh(T.OFFERS))
    iterator = iter(reader)
    assert iter(iterator) is iterator
    assert [row.offer_id for row in iterator] == [reader[i].offer_id for i in range(len(reader))]
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(iterator)

/*
 * Lists the closed trades table's columns as pairs of a library column identifier and its
 * snake-case name, flagged for the base list, and stores them under K4VTable::ClosedTrades through
 * storeColumnsNames. Some identifiers here also occur in the accounts table (AccountID, GrossPL)
 * with the same snake-case name. A lookup with K4VTable::Unknown meets Accounts before
 * ClosedTrades, so for those names it gives the same text from either table.
 */
#include "K4V/ColumnNames/ColumnNamesData.h"

namespace {

using tavrix2::python::ColumnNameEntry;

// The columns of the closed trades table, in the order of its full list (31 columns);
// the 28 marked true also form its base list, in the same order.
const ColumnNameEntry kClosedTradeColumns[] = {
    {"TradeID",              "trade_id",                true},
    {"AccountID",            "account_id",              true},
    {"AccountName",          "account_name",            true},
    {"AccountKind",          "account_kind",            true},
    {"OfferID",              "offer_id",                true},
    {"Amount",               "amount",                  true},
    {"BuySell",              "buy_sell",                true},
    {"GrossPL",              "gross_pl",                true},
    {"Commission",           "commission",              true},
    {"RolloverInterest",     "rollover_interest",       true},
    {"OpenRate",             "open_rate",               true},
    {"OpenQuoteID",          "open_quote_id",           true},
    {"OpenTime",             "open_time",               true},
    {"OpenOrderID",          "open_order_id",           true},
    {"OpenOrderReqID",       "open_order_req_id",       true},
    {"OpenOrderRequestTXT",  "open_order_request_txt",  true},
    {"OpenOrderParties",     "open_order_parties",      true},
    {"CloseRate",            "close_rate",              true},
    {"CloseQuoteID",         "close_quote_id",          true},
    {"CloseTime",            "close_time",              true},
    {"CloseOrderID",         "close_order_id",          true},
    {"CloseOrderReqID",      "close_order_req_id",      true},
    {"CloseOrderRequestTXT", "close_order_request_txt", true},
    {"CloseOrderParties",    "close_order_parties",     true},
    {"TradeIDOrigin",        "trade_id_origin",         true},
    {"TradeIDRemain",        "trade_id_remain",         true},
    {"ValueDate",            "value_date",              true},
    {"Dividends",            "dividends",               true},
    {"PL",                   "pl",                      false},
    {"Instrument",           "instrument",              false},
    {"NetPL",                "net_pl",                  false},
};

} // namespace

// Replaces any earlier ClosedTrades maps; initColumnsNames calls it after the trades table.
void initClosedTradeColumnsNames()
{
    // Example: convertToSnakeCaseColumnName(K4VTable::ClosedTrades, "NetPL") gives "net_pl", and
    // convertToCamelCaseColumnName with "trade_id_remain" gives "TradeIDRemain". Keys are
    // case-sensitive, so "netpl" finds nothing.
    tavrix2::python::storeColumnsNames(K4VTable::ClosedTrades, kClosedTradeColumns);
}

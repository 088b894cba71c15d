/*
 * Supplies the open trades table's 31 column-name pairs and stores them in both lookup maps under
 * K4VTable::Trades through initTradeColumnsNames. Unlike the offers and orders lists, the base
 * entries are not a prefix here: UsedMargin, the 17th entry, is not base, while ValueDate, Parties
 * and Dividends after it are. So the base pass stores 19 pairs without UsedMargin, and the full
 * pass adds it along with the 11 other non-base columns.
 */
#include "K4V/ColumnNames/ColumnNamesData.h"

namespace {

using tavrix2::python::ColumnNameEntry;

// The columns of the open trades table, in the order of its full list (31 columns);
// the 19 marked true also form its base list, in the same order.
const ColumnNameEntry kTradeColumns[] = {
    {"TradeID",             "trade_id",               true},
    {"AccountID",           "account_id",             true},
    {"AccountName",         "account_name",           true},
    {"AccountKind",         "account_kind",           true},
    {"OfferID",             "offer_id",               true},
    {"Amount",              "amount",                 true},
    {"BuySell",             "buy_sell",               true},
    {"OpenRate",            "open_rate",              true},
    {"OpenTime",            "open_time",              true},
    {"OpenQuoteID",         "open_quote_id",          true},
    {"OpenOrderID",         "open_order_id",          true},
    {"OpenOrderReqID",      "open_order_req_id",      true},
    {"OpenOrderRequestTXT", "open_order_request_txt", true},
    {"Commission",          "commission",             true},
    {"RolloverInterest",    "rollover_interest",      true},
    {"TradeIDOrigin",       "trade_id_origin",        true},
    {"UsedMargin",          "used_margin",            false},
    {"ValueDate",           "value_date",             true},
    {"Parties",             "parties",                true},
    {"Dividends",           "dividends",              true},
    {"PL",                  "pl",                     false},
    {"GrossPL",             "gross_pl",               false},
    {"Close",               "close",                  false},
    {"Stop",                "stop",                   false},
    {"Limit",               "limit",                  false},
    {"StopOrderID",         "stop_order_id",          false},
    {"LimitOrderID",        "limit_order_id",         false},
    {"Instrument",          "instrument",             false},
    {"TrailRate",           "trail_rate",             false},
    {"TrailStep",           "trail_step",             false},
    {"CloseCommission",     "close_commission",       false},
};

} // namespace

// An all-capitals id becomes a single lowercase word, as PL gives pl and GrossPL gives gross_pl.
void initTradeColumnsNames()
{
    // The template overload passes the array length, 31, as the count.
    tavrix2::python::storeColumnsNames(K4VTable::Trades, kTradeColumns);
}

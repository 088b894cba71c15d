/*
 * Supplies the orders table's 46 column-name pairs and stores them in both lookup maps under
 * K4VTable::Orders through initOrderColumnsNames. The 38 base entries come first and the eight
 * stop and limit columns follow, so the base list is a prefix of the full one. Several ids recur
 * in the offers list with the same Python name, such as OfferID as offer_id and ValueDate as
 * value_date, so lookups of them give the same answer in both tables.
 */
#include "K4V/ColumnNames/ColumnNamesData.h"

namespace {

using tavrix2::python::ColumnNameEntry;

// The columns of the orders table, in the order of its full list (46 columns);
// the 38 marked true also form its base list, in the same order.
const ColumnNameEntry kOrderColumns[] = {
    {"OrderID",           "order_id",            true},
    {"RequestID",         "request_id",          true},
    {"Rate",              "rate",                true},
    {"ExecutionRate",     "execution_rate",      true},
    {"RateMin",           "rate_min",            true},
    {"RateMax",           "rate_max",            true},
    {"TradeID",           "trade_id",            true},
    {"AccountID",         "account_id",          true},
    {"AccountName",       "account_name",        true},
    {"OfferID",           "offer_id",            true},
    {"NetQuantity",       "net_quantity",        true},
    {"BuySell",           "buy_sell",            true},
    {"Stage",             "stage",               true},
    {"Type",              "type",                true},
    {"Status",            "status",              true},
    {"StatusTime",        "status_time",         true},
    {"Amount",            "amount",              true},
    {"Lifetime",          "lifetime",            true},
    {"AtMarket",          "at_market",           true},
    {"TrailStep",         "trail_step",          true},
    {"TrailRate",         "trail_rate",          true},
    {"TimeInForce",       "time_in_force",       true},
    {"AccountKind",       "account_kind",        true},
    {"RequestTXT",        "request_txt",         true},
    {"ContingentOrderID", "contingent_order_id", true},
    {"ContingencyType",   "contingency_type",    true},
    {"PrimaryID",         "primary_id",          true},
    {"OriginAmount",      "origin_amount",       true},
    {"FilledAmount",      "filled_amount",       true},
    {"WorkingIndicator",  "working_indicator",   true},
    {"PegType",           "peg_type",            true},
    {"PegOffset",         "peg_offset",          true},
    {"PegOffsetMin",      "peg_offset_min",      true},
    {"PegOffsetMax",      "peg_offset_max",      true},
    {"ExpireDate",        "expire_date",         true},
    {"ValueDate",         "value_date",          true},
    {"Parties",           "parties",             true},
    {"Side",              "side",                true},
    {"Stop",              "stop",                false},
    {"Limit",             "limit",               false},
    {"StopOrderID",       "stop_order_id",       false},
    {"LimitOrderID",      "limit_order_id",      false},
    {"TypeStop",          "type_stop",           false},
    {"TypeLimit",         "type_limit",          false},
    {"StopTrailStep",     "stop_trail_step",     false},
    {"StopTrailRate",     "stop_trail_rate",     false},
};

} // namespace

// Storing replaces whatever the maps held for K4VTable::Orders, so running this a second time
// leaves the same pairs, not duplicates.
void initOrderColumnsNames()
{
    // Ids and Python names are paired by hand, not derived. For example, RequestTXT gives
    // request_txt with the acronym kept as one word, which splitting at each capital letter would
    // not produce.
    tavrix2::python::storeColumnsNames(K4VTable::Orders, kOrderColumns);
}

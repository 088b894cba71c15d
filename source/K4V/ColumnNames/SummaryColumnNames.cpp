/*
 * Supplies the summary table's 23 column-name pairs, all marked base, and stores them in both
 * lookup maps under K4VTable::Summary through initSummariesColumnsNames. Because every entry is
 * base, the base pass and the full pass store the same pairs, and each is kept once.
 */
#include "K4V/ColumnNames/ColumnNamesData.h"

namespace {

using tavrix2::python::ColumnNameEntry;

// The columns of the summary table (a single list: every column is a base one).
const ColumnNameEntry kSummaryColumns[] = {
    {"OfferID",             "offer_id",              true},
    {"DefaultSortOrder",    "default_sort_order",    true},
    {"Instrument",          "instrument",            true},
    {"SellNetPL",           "sell_net_pl",           true},
    {"SellNetPLPip",        "sell_net_pl_pip",       true},
    {"SellAmount",          "sell_amount",           true},
    {"SellAvgOpen",         "sell_avg_open",         true},
    {"BuyClose",            "buy_close",             true},
    {"SellClose",           "sell_close",            true},
    {"BuyAvgOpen",          "buy_avg_open",          true},
    {"BuyAmount",           "buy_amount",            true},
    {"BuyNetPL",            "buy_net_pl",            true},
    {"BuyNetPLPip",         "buy_net_pl_pip",        true},
    {"Amount",              "amount",                true},
    {"GrossPL",             "gross_pl",              true},
    {"NetPL",               "net_pl",                true},
    {"RolloverInterestSum", "rollover_interest_sum", true},
    {"UsedMargin",          "used_margin",           true},
    {"UsedMarginBuy",       "used_margin_buy",       true},
    {"UsedMarginSell",      "used_margin_sell",      true},
    {"Commission",          "commission",            true},
    {"CloseCommission",     "close_commission",      true},
    {"Dividends",           "dividends",             true},
};

} // namespace

// Acronyms inside an id stay joined in its Python name: SellNetPLPip maps to sell_net_pl_pip, and
// looking up sell_net_pl_pip in the other direction gives SellNetPLPip.
void initSummariesColumnsNames()
{
    // The template overload passes the array length, 23, as the count.
    tavrix2::python::storeColumnsNames(K4VTable::Summary, kSummaryColumns);
}

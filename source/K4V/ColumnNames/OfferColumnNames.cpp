/*
 * Supplies the offers table's column-name pairs and stores them in the two lookup maps under
 * K4VTable::Offers through initOfferColumnsNames. storeColumnsNames stores the base entries first,
 * then all entries, so each of the 34 pairs ends up once in each map. Afterwards
 * convertToSnakeCaseColumnName(K4VTable::Offers, "PipCost") gives "pip_cost", and the reverse
 * lookup of "pip_cost" gives "PipCost" back.
 */
#include "K4V/ColumnNames/ColumnNamesData.h"

namespace {

using tavrix2::python::ColumnNameEntry;

// The columns of the offers table, in the order of its full list (34 columns);
// the 27 marked true also form its base list, in the same order.
const ColumnNameEntry kOfferColumns[] = {
    {"OfferID",            "offer_id",             true},
    {"Instrument",         "instrument",           true},
    {"QuoteID",            "quote_id",             true},
    {"Bid",                "bid",                  true},
    {"Ask",                "ask",                  true},
    {"Low",                "low",                  true},
    {"High",               "high",                 true},
    {"Volume",             "volume",               true},
    {"Time",               "time",                 true},
    {"BidTradable",        "bid_tradable",         true},
    {"AskTradable",        "ask_tradable",         true},
    {"SellInterest",       "sell_interest",        true},
    {"BuyInterest",        "buy_interest",         true},
    {"ContractCurrency",   "contract_currency",    true},
    {"Digits",             "digits",               true},
    {"PointSize",          "point_size",           true},
    {"SubscriptionStatus", "subscription_status",  true},
    {"InstrumentType",     "instrument_type",      true},
    {"ContractMultiplier", "contract_multiplier",  true},
    {"TradingStatus",      "trading_status",       true},
    {"ValueDate",          "value_date",           true},
    {"BidID",              "bid_id",               true},
    {"AskID",              "ask_id",               true},
    {"BidExpireDate",      "bid_expire_date",      true},
    {"AskExpireDate",      "ask_expire_date",      true},
    {"DividendSell",       "dividend_sell",        true},
    {"DividendBuy",        "dividend_buy",         true},
    {"PipCost",            "pip_cost",             false},
    {"BidChangeDirection", "bid_change_direction", false},
    {"AskChangeDirection", "ask_change_direction", false},
    {"HiChangeDirection",  "hi_change_direction",  false},
    {"LowChangeDirection", "low_change_direction", false},
    {"DefaultSortOrder",   "default_sort_order",   false},
    {"FractionalPipSize",  "fractional_pip_size",  false},
};

} // namespace

// Lookups on K4VTable::Offers see these names only after this has run.
void initOfferColumnsNames()
{
    // The template overload takes N from the array, here 34, so the count cannot drift from the
    // list. Adding a column means only adding its entry, with base set to say whether the base
    // list needs it.
    tavrix2::python::storeColumnsNames(K4VTable::Offers, kOfferColumns);
}

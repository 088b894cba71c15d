/*
 * Lists the accounts table's columns as pairs of a library column identifier and its snake-case
 * name, each flagged for the base list, and passes the whole array to storeColumnsNames under
 * K4VTable::Accounts. Both lookup directions are built from this one array, so an edit here
 * changes what convertToSnakeCaseColumnName and convertToCamelCaseColumnName return for this
 * table.
 */
#include "K4V/ColumnNames/ColumnNamesData.h"

namespace {

using tavrix2::python::ColumnNameEntry;

// The columns of the accounts table, in the order of its full list (25 columns);
// the 17 marked true also form its base list, in the same order.
const ColumnNameEntry kAccountColumns[] = {
    {"AccountID",                     "account_id",                        true},
    {"AccountName",                   "account_name",                      true},
    {"AccountKind",                   "account_kind",                      true},
    {"Balance",                       "balance",                           true},
    {"NonTradeEquity",                "non_trade_equity",                  true},
    {"M2MEquity",                     "m2_mequity",                        true},
    {"UsedMargin",                    "used_margin",                       false},
    {"UsedMargin3",                   "used_margin3",                      false},
    {"MarginCallFlag",                "margin_call_flag",                  true},
    {"LastMarginCallDate",            "last_margin_call_date",             true},
    {"MaintenanceType",               "maintenance_type",                  true},
    {"AmountLimit",                   "amount_limit",                      true},
    {"BaseUnitSize",                  "base_unit_size",                    true},
    {"MaintenanceFlag",               "maintenance_flag",                  true},
    {"ManagerAccountID",              "manager_account_id",                true},
    {"LeverageProfileID",             "leverage_profile_id",               true},
    {"HedgeMarginPCT",                "hedge_margin_pct",                  true},
    {"ATPID",                         "atpid",                             true},
    {"ARPID",                         "arpid",                             true},
    {"Equity",                        "equity",                            false},
    {"DayPL",                         "day_pl",                            false},
    {"UsableMargin",                  "usable_margin",                     false},
    {"GrossPL",                       "gross_pl",                          false},
    {"UsableMarginInPercentage",      "usable_margin_in_percentage",       false},
    {"UsableMaintMarginInPercentage", "usable_maint_margin_in_percentage", false},
};

} // namespace

// Rebuilds the Accounts maps from scratch each time it runs; initColumnsNames calls it before the
// other tables.
void initAccountColumnsNames()
{
    // Names are taken exactly as written, so "M2MEquity" gives "m2_mequity" and "m2_mequity" gives
    // back "M2MEquity". A column left out of the array makes both lookups for this table return an
    // empty string.
    tavrix2::python::storeColumnsNames(K4VTable::Accounts, kAccountColumns);
}

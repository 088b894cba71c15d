// The columns of the seven trading tables: id, cell type, and whether only the
// live table's rows show the column (the values the table computes). The first
// column of each table is its key.

#include "Schema.h"

namespace standin {
namespace rows {

namespace {

using Type = IK4VTableColumn::K4VTableColumnType;

// 34 columns: cells 0 to 26 are the offer's own and cells 27 to 33 are computed. A response row's
// layout therefore shows 27 columns with cell count 27, and a live-table row's layout shows all
// 34. OfferID at cell 0 is the key; a computed first column would be skipped from response layouts
// and leave them with no key.
const ColumnInfo kOfferColumns[] = {
    {"OfferID",            Type::String,   false},
    {"Instrument",         Type::String,   false},
    {"QuoteID",            Type::String,   false},
    {"Bid",                Type::Double,   false},
    {"Ask",                Type::Double,   false},
    {"Low",                Type::Double,   false},
    {"High",               Type::Double,   false},
    {"Volume",             Type::Integer,  false},
    {"Time",               Type::Date,     false},
    {"BidTradable",        Type::String,   false},
    {"AskTradable",        Type::String,   false},
    {"SellInterest",       Type::Double,   false},
    {"BuyInterest",        Type::Double,   false},
    {"ContractCurrency",   Type::String,   false},
    {"Digits",             Type::Integer,  false},
    {"PointSize",          Type::Double,   false},
    {"SubscriptionStatus", Type::String,   false},
    {"InstrumentType",     Type::Integer,  false},
    {"ContractMultiplier", Type::Integer,  false},
    {"TradingStatus",      Type::String,   false},
    {"ValueDate",          Type::String,   false},
    {"BidID",              Type::String,   false},
    {"AskID",              Type::String,   false},
    {"BidExpireDate",      Type::Date,     false},
    {"AskExpireDate",      Type::Date,     false},
    {"DividendSell",       Type::Double,   false},
    {"DividendBuy",        Type::Double,   false},
    {"PipCost",            Type::Double,   true},
    {"BidChangeDirection", Type::Integer,  true},
    {"AskChangeDirection", Type::Integer,  true},
    {"HiChangeDirection",  Type::Integer,  true},
    {"LowChangeDirection", Type::Integer,  true},
    {"DefaultSortOrder",   Type::Integer,  true},
    {"FractionalPipSize",  Type::Integer,  true},
};

// 25 columns. The computed ones are UsedMargin and UsedMargin3 at cells 6 and 7, plus the last
// six, cells 19 to 24. A response layout therefore shows 17 columns but still has cell count 19,
// since ARPID reads cell 18 and cells 6 and 7 stay unread.
const ColumnInfo kAccountColumns[] = {
    {"AccountID",                     Type::String,   false},
    {"AccountName",                   Type::String,   false},
    {"AccountKind",                   Type::String,   false},
    {"Balance",                       Type::Double,   false},
    {"NonTradeEquity",                Type::Double,   false},
    {"M2MEquity",                     Type::Double,   false},
    {"UsedMargin",                    Type::Double,   true},
    {"UsedMargin3",                   Type::Double,   true},
    {"MarginCallFlag",                Type::String,   false},
    {"LastMarginCallDate",            Type::Date,     false},
    {"MaintenanceType",               Type::String,   false},
    {"AmountLimit",                   Type::Integer,  false},
    {"BaseUnitSize",                  Type::Integer,  false},
    {"MaintenanceFlag",               Type::Boolean,  false},
    {"ManagerAccountID",              Type::String,   false},
    {"LeverageProfileID",             Type::String,   false},
    {"HedgeMarginPCT",                Type::Double,   false},
    {"ATPID",                         Type::String,   false},
    {"ARPID",                         Type::String,   false},
    {"Equity",                        Type::Double,   true},
    {"DayPL",                         Type::Double,   true},
    {"UsableMargin",                  Type::Double,   true},
    {"GrossPL",                       Type::Double,   true},
    {"UsableMarginInPercentage",      Type::Integer,  true},
    {"UsableMaintMarginInPercentage", Type::Integer,  true},
};

// 46 columns: 38 own, cells 0 to 37 ending at Side, and 8 computed, from Stop through
// StopTrailRate. A response layout has 38 columns and cell count 38; only the live table's rows
// show the stop and limit columns.
const ColumnInfo kOrderColumns[] = {
    {"OrderID",           Type::String,   false},
    {"RequestID",         Type::String,   false},
    {"Rate",              Type::Double,   false},
    {"ExecutionRate",     Type::Double,   false},
    {"RateMin",           Type::Double,   false},
    {"RateMax",           Type::Double,   false},
    {"TradeID",           Type::String,   false},
    {"AccountID",         Type::String,   false},
    {"AccountName",       Type::String,   false},
    {"OfferID",           Type::String,   false},
    {"NetQuantity",       Type::Boolean,  false},
    {"BuySell",           Type::String,   false},
    {"Stage",             Type::String,   false},
    {"Type",              Type::String,   false},
    {"Status",            Type::String,   false},
    {"StatusTime",        Type::Date,     false},
    {"Amount",            Type::Integer,  false},
    {"Lifetime",          Type::Double,   false},
    {"AtMarket",          Type::Double,   false},
    {"TrailStep",         Type::Integer,  false},
    {"TrailRate",         Type::Double,   false},
    {"TimeInForce",       Type::String,   false},
    {"AccountKind",       Type::String,   false},
    {"RequestTXT",        Type::String,   false},
    {"ContingentOrderID", Type::String,   false},
    {"ContingencyType",   Type::Integer,  false},
    {"PrimaryID",         Type::String,   false},
    {"OriginAmount",      Type::Integer,  false},
    {"FilledAmount",      Type::Integer,  false},
    {"WorkingIndicator",  Type::Boolean,  false},
    {"PegType",           Type::String,   false},
    {"PegOffset",         Type::Double,   false},
    {"PegOffsetMin",      Type::Double,   false},
    {"PegOffsetMax",      Type::Double,   false},
    {"ExpireDate",        Type::Date,     false},
    {"ValueDate",         Type::String,   false},
    {"Parties",           Type::String,   false},
    {"Side",              Type::Integer,  false},
    {"Stop",              Type::Double,   true},
    {"Limit",             Type::Double,   true},
    {"StopOrderID",       Type::String,   true},
    {"LimitOrderID",      Type::String,   true},
    {"TypeStop",          Type::Integer,  true},
    {"TypeLimit",         Type::Integer,  true},
    {"StopTrailStep",     Type::Integer,  true},
    {"StopTrailRate",     Type::Double,   true},
};

// 31 columns, 12 of them computed: UsedMargin at cell 16 and everything from PL at cell 20 on. A
// response layout keeps ValueDate, Parties and Dividends at cells 17 to 19, so it has 19 columns
// and cell count 20.
const ColumnInfo kTradeColumns[] = {
    {"TradeID",             Type::String,   false},
    {"AccountID",           Type::String,   false},
    {"AccountName",         Type::String,   false},
    {"AccountKind",         Type::String,   false},
    {"OfferID",             Type::String,   false},
    {"Amount",              Type::Integer,  false},
    {"BuySell",             Type::String,   false},
    {"OpenRate",            Type::Double,   false},
    {"OpenTime",            Type::Date,     false},
    {"OpenQuoteID",         Type::String,   false},
    {"OpenOrderID",         Type::String,   false},
    {"OpenOrderReqID",      Type::String,   false},
    {"OpenOrderRequestTXT", Type::String,   false},
    {"Commission",          Type::Double,   false},
    {"RolloverInterest",    Type::Double,   false},
    {"TradeIDOrigin",       Type::String,   false},
    {"UsedMargin",          Type::Double,   true},
    {"ValueDate",           Type::String,   false},
    {"Parties",             Type::String,   false},
    {"Dividends",           Type::Double,   false},
    {"PL",                  Type::Double,   true},
    {"GrossPL",             Type::Double,   true},
    {"Close",               Type::Double,   true},
    {"Stop",                Type::Double,   true},
    {"Limit",               Type::Double,   true},
    {"StopOrderID",         Type::String,   true},
    {"LimitOrderID",        Type::String,   true},
    {"Instrument",          Type::String,   true},
    {"TrailRate",           Type::Double,   true},
    {"TrailStep",           Type::Integer,  true},
    {"CloseCommission",     Type::Double,   true},
};

// 31 columns with only PL, Instrument and NetPL computed, at cells 28 to 30. Unlike the open
// trade, GrossPL here is the row's own value, so a response row carries it. A response layout has
// 28 columns and cell count 28.
const ColumnInfo kClosedTradeColumns[] = {
    {"TradeID",              Type::String,   false},
    {"AccountID",            Type::String,   false},
    {"AccountName",          Type::String,   false},
    {"AccountKind",          Type::String,   false},
    {"OfferID",              Type::String,   false},
    {"Amount",               Type::Integer,  false},
    {"BuySell",              Type::String,   false},
    {"GrossPL",              Type::Double,   false},
    {"Commission",           Type::Double,   false},
    {"RolloverInterest",     Type::Double,   false},
    {"OpenRate",             Type::Double,   false},
    {"OpenQuoteID",          Type::String,   false},
    {"OpenTime",             Type::Date,     false},
    {"OpenOrderID",          Type::String,   false},
    {"OpenOrderReqID",       Type::String,   false},
    {"OpenOrderRequestTXT",  Type::String,   false},
    {"OpenOrderParties",     Type::String,   false},
    {"CloseRate",            Type::Double,   false},
    {"CloseQuoteID",         Type::String,   false},
    {"CloseTime",            Type::Date,     false},
    {"CloseOrderID",         Type::String,   false},
    {"CloseOrderReqID",      Type::String,   false},
    {"CloseOrderRequestTXT", Type::String,   false},
    {"CloseOrderParties",    Type::String,   false},
    {"TradeIDOrigin",        Type::String,   false},
    {"TradeIDRemain",        Type::String,   false},
    {"ValueDate",            Type::String,   false},
    {"Dividends",            Type::Double,   false},
    {"PL",                   Type::Double,   true},
    {"Instrument",           Type::String,   true},
    {"NetPL",                Type::Double,   true},
};

// Eight columns, none computed, so the response and live-table layouts of messages show the same
// columns. As in every array here, ids must be distinct, since Layout::find returns the first
// column with a given id.
const ColumnInfo kMessageColumns[] = {
    {"MsgID",            Type::String,   false},
    {"Time",             Type::Date,     false},
    {"From",             Type::String,   false},
    {"Type",             Type::String,   false},
    {"Feature",          Type::String,   false},
    {"Text",             Type::String,   false},
    {"Subject",          Type::String,   false},
    {"HTMLFragmentFlag", Type::Boolean,  false},
};

// 23 columns, none computed, so both layouts match. The amount, rate and profit columns are all
// Double, and DefaultSortOrder is the one Integer, so integer amounts copied in from a trade are
// stored as doubles.
const ColumnInfo kSummaryColumns[] = {
    {"OfferID",             Type::String,   false},
    {"DefaultSortOrder",    Type::Integer,  false},
    {"Instrument",          Type::String,   false},
    {"SellNetPL",           Type::Double,   false},
    {"SellNetPLPip",        Type::Double,   false},
    {"SellAmount",          Type::Double,   false},
    {"SellAvgOpen",         Type::Double,   false},
    {"BuyClose",            Type::Double,   false},
    {"SellClose",           Type::Double,   false},
    {"BuyAvgOpen",          Type::Double,   false},
    {"BuyAmount",           Type::Double,   false},
    {"BuyNetPL",            Type::Double,   false},
    {"BuyNetPLPip",         Type::Double,   false},
    {"Amount",              Type::Double,   false},
    {"GrossPL",             Type::Double,   false},
    {"NetPL",               Type::Double,   false},
    {"RolloverInterestSum", Type::Double,   false},
    {"UsedMargin",          Type::Double,   false},
    {"UsedMarginBuy",       Type::Double,   false},
    {"UsedMarginSell",      Type::Double,   false},
    {"Commission",          Type::Double,   false},
    {"CloseCommission",     Type::Double,   false},
    {"Dividends",           Type::Double,   false},
};

// N is deduced from the array itself, so a table's column count always matches its array, and
// adding or removing a column needs no count to be updated.
template <int N>
TableInfo describe(K4VTable table, const ColumnInfo (&columns)[N])
{
    return TableInfo{table, columns, N};
}

} // namespace

// The result points into a function-local static array built on the first call and kept until
// exit, so callers may hold it. tableLayout dereferences the result for every value from 0 through
// Summary without a null check, so each of those values needs an entry here.
const TableInfo *findTableInfo(K4VTable table)
{
    // Entries are matched by their table field, not their position, so their order here affects
    // only search time.
    static const TableInfo kTables[] = {
        describe(K4VTable::Offers, kOfferColumns),
        describe(K4VTable::Accounts, kAccountColumns),
        describe(K4VTable::Orders, kOrderColumns),
        describe(K4VTable::Trades, kTradeColumns),
        describe(K4VTable::ClosedTrades, kClosedTradeColumns),
        describe(K4VTable::Messages, kMessageColumns),
        describe(K4VTable::Summary, kSummaryColumns),
    };
    // Linear search over the seven entries; the first match wins, and Unknown or any other value
    // finds none.
    for (const TableInfo &s : kTables)
        if (s.table == table)
            return &s;
    return nullptr;
}

} // namespace rows
} // namespace standin

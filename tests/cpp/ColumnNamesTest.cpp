// Column-name maps of the trading tables and the two lookups over them.

#include "PythonTest.h"

#include "K4V/ColumnNames/ColumnNames.h"
#include "registration.h"

#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace tavrix2::python;

namespace {

// The naming rule the stored Python names follow: an underscore before every
// capital that is not the first character and follows a lower-case letter or a
// digit, or follows a capital and is itself followed by a lower-case letter; then
// everything in lower case. "M2MEquity" is the one exception.
std::string pythonNameOf(const std::string &id)
{
    // The general rule would turn this id into m2_m_equity: the second M follows a digit, and the
    // E follows a capital and precedes a lower-case letter. The stored name differs, so it is
    // special-cased here.
    if (id == "M2MEquity")
        return "m2_mequity";
    auto isUpper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
    auto isLower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::string name;
    for (size_t i = 0; i < id.size(); ++i)
    {
        char c = id[i];
        // The first character never gets an underscore, whatever its case.
        if (i > 0 && isUpper(c))
        {
            char before = id[i - 1];
            bool nextIsLower = i + 1 < id.size() && isLower(id[i + 1]);
            // Worked example, HTMLFragmentFlag. T, M and L each follow a capital but are followed
            // by a capital, so they get no underscore. F follows L and is followed by r, so it
            // gets one. The second F follows t, so it gets one too. The result is
            // html_fragment_flag.
            if (isLower(before) || isDigit(before) || (isUpper(before) && nextIsLower))
                name += '_';
        }
        // tolower only changes capitals, so digits and lower-case letters pass through as they
        // are.
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// count is stated apart from ids, so a missing or extra id in the hand-written list is caught by a
// size assertion before the map comparisons run.
struct TableColumns
{
    K4VTable table;
    const char *label;
    size_t count;
    std::vector<std::string> ids;
};

void PrintTo(const TableColumns &columns, std::ostream *out)
{
    *out << columns.label;
}

// Every column id of every table, in the order of the table's full list.
const std::vector<TableColumns> kTables = {
    {K4VTable::Offers, "Offers", 34,
     {
        "OfferID", "Instrument", "QuoteID", "Bid", "Ask", "Low", "High", "Volume", "Time",
        "BidTradable", "AskTradable", "SellInterest", "BuyInterest", "ContractCurrency",
        "Digits", "PointSize", "SubscriptionStatus", "InstrumentType",
        "ContractMultiplier", "TradingStatus", "ValueDate", "BidID", "AskID",
        "BidExpireDate", "AskExpireDate", "DividendSell", "DividendBuy", "PipCost",
        "BidChangeDirection", "AskChangeDirection", "HiChangeDirection",
        "LowChangeDirection", "DefaultSortOrder", "FractionalPipSize",
     }},
    {K4VTable::Accounts, "Accounts", 25,
     {
        "AccountID", "AccountName", "AccountKind", "Balance", "NonTradeEquity",
        "M2MEquity", "UsedMargin", "UsedMargin3", "MarginCallFlag", "LastMarginCallDate",
        "MaintenanceType", "AmountLimit", "BaseUnitSize", "MaintenanceFlag",
        "ManagerAccountID", "LeverageProfileID", "HedgeMarginPCT", "ATPID", "ARPID",
        "Equity", "DayPL", "UsableMargin", "GrossPL", "UsableMarginInPercentage",
        "UsableMaintMarginInPercentage",
     }},
    {K4VTable::Orders, "Orders", 46,
     {
        "OrderID", "RequestID", "Rate", "ExecutionRate", "RateMin", "RateMax", "TradeID",
        "AccountID", "AccountName", "OfferID", "NetQuantity", "BuySell", "Stage", "Type",
        "Status", "StatusTime", "Amount", "Lifetime", "AtMarket", "TrailStep", "TrailRate",
        "TimeInForce", "AccountKind", "RequestTXT", "ContingentOrderID", "ContingencyType",
        "PrimaryID", "OriginAmount", "FilledAmount", "WorkingIndicator", "PegType",
        "PegOffset", "PegOffsetMin", "PegOffsetMax", "ExpireDate", "ValueDate", "Parties",
        "Side", "Stop", "Limit", "StopOrderID", "LimitOrderID", "TypeStop", "TypeLimit",
        "StopTrailStep", "StopTrailRate",
     }},
    {K4VTable::Trades, "Trades", 31,
     {
        "TradeID", "AccountID", "AccountName", "AccountKind", "OfferID", "Amount",
        "BuySell", "OpenRate", "OpenTime", "OpenQuoteID", "OpenOrderID", "OpenOrderReqID",
        "OpenOrderRequestTXT", "Commission", "RolloverInterest", "TradeIDOrigin",
        "UsedMargin", "ValueDate", "Parties", "Dividends", "PL", "GrossPL", "Close",
        "Stop", "Limit", "StopOrderID", "LimitOrderID", "Instrument", "TrailRate",
        "TrailStep", "CloseCommission",
     }},
    {K4VTable::ClosedTrades, "ClosedTrades", 31,
     {
        "TradeID", "AccountID", "AccountName", "AccountKind", "OfferID", "Amount",
        "BuySell", "GrossPL", "Commission", "RolloverInterest", "OpenRate", "OpenQuoteID",
        "OpenTime", "OpenOrderID", "OpenOrderReqID", "OpenOrderRequestTXT",
        "OpenOrderParties", "CloseRate", "CloseQuoteID", "CloseTime", "CloseOrderID",
        "CloseOrderReqID", "CloseOrderRequestTXT", "CloseOrderParties", "TradeIDOrigin",
        "TradeIDRemain", "ValueDate", "Dividends", "PL", "Instrument", "NetPL",
     }},
    {K4VTable::Messages, "Messages", 8,
     {
        "MsgID", "Time", "From", "Type", "Feature", "Text", "Subject", "HTMLFragmentFlag",
     }},
    {K4VTable::Summary, "Summary", 23,
     {
        "OfferID", "DefaultSortOrder", "Instrument", "SellNetPL", "SellNetPLPip",
        "SellAmount", "SellAvgOpen", "BuyClose", "SellClose", "BuyAvgOpen", "BuyAmount",
        "BuyNetPL", "BuyNetPLPip", "Amount", "GrossPL", "NetPL", "RolloverInterestSum",
        "UsedMargin", "UsedMarginBuy", "UsedMarginSell", "Commission", "CloseCommission",
        "Dividends",
     }},
};

// This includes Unknown, the any-table kind, so the miss checks cover the cross-table lookup as
// well as each named table.
const std::vector<K4VTable> kEveryTableKind = {
    K4VTable::Unknown, K4VTable::Offers,       K4VTable::Accounts, K4VTable::Orders,
    K4VTable::Trades,  K4VTable::ClosedTrades, K4VTable::Messages, K4VTable::Summary,
};

std::set<K4VTable> keysOf(const std::map<K4VTable, ColumnsNamesMap> &names)
{
    std::set<K4VTable> keys;
    for (const auto &entry : names)
        keys.insert(entry.first);
    return keys;
}

// An absent table yields a shared empty map instead of an end iterator. The size checks then
// report the missing table as a mismatch rather than crashing.
const ColumnsNamesMap &tableOf(const std::map<K4VTable, ColumnsNamesMap> &names, K4VTable table)
{
    static const ColumnsNamesMap none;
    auto found = names.find(table);
    return found == names.end() ? none : found->second;
}

// Keeps a copy of both maps and puts it back at scope exit, for the tests that
// change them.
class SavedMaps
{
public:
    // Both global maps are copied by value here. Tests that plant or clear entries rely on the
    // destructor restoring them, so the tests that run later see the real content.
    SavedMaps() : mCamelCase(gCamelCaseColumnsNames), mSnakeCase(gSnakeCaseColumnsNames) {}
    ~SavedMaps()
    {
        gCamelCaseColumnsNames = mCamelCase;
        gSnakeCaseColumnsNames = mSnakeCase;
    }
    SavedMaps(const SavedMaps &) = delete;
    SavedMaps &operator=(const SavedMaps &) = delete;

private:
    std::map<K4VTable, ColumnsNamesMap> mCamelCase;
    std::map<K4VTable, ColumnsNamesMap> mSnakeCase;
};

// The import of the module is what fills the maps.
void importModule()
{
    GILSafety gil;
    try
    {
        // Python imports a module only once per process and later calls return it from
        // sys.modules, so repeating this in every SetUp costs little.
        boost::python::import("roviveve");
    }
    catch (const boost::python::error_already_set &)
    {
        // FAIL returns only from importModule. The ASSERT_NO_FATAL_FAILURE wrappers in SetUp then
        // stop the test before its body runs.
        FAIL() << "import roviveve failed: " << roviveve_test::takePythonError();
    }
}

class ColumnNamesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(importModule()); }
};

class ColumnNamesOfTableTest : public ::testing::TestWithParam<TableColumns>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(importModule()); }
};

TEST_F(ColumnNamesTest, ImportFillsExactlyTheSevenTables)
{
    const std::set<K4VTable> seven = {K4VTable::Offers,       K4VTable::Accounts,
                                      K4VTable::Orders,       K4VTable::Trades,
                                      K4VTable::ClosedTrades, K4VTable::Messages,
                                      K4VTable::Summary};
    // Unknown is not among the keys of either map, only the seven named tables are.
    EXPECT_EQ(keysOf(gCamelCaseColumnsNames), seven);
    EXPECT_EQ(keysOf(gSnakeCaseColumnsNames), seven);
    size_t camelCase = 0, snakeCase = 0;
    for (const auto &entry : gCamelCaseColumnsNames)
        camelCase += entry.second.size();
    for (const auto &entry : gSnakeCaseColumnsNames)
        snakeCase += entry.second.size();
    // 198 is the sum of the per-table counts in kTables: 34 + 25 + 46 + 31 + 31 + 8 + 23.
    EXPECT_EQ(camelCase, 198u);
    EXPECT_EQ(snakeCase, 198u);
}

TEST_P(ColumnNamesOfTableTest, EveryColumnTranslatesBothWays)
{
    const TableColumns &columns = GetParam();
    // This guards kTables itself. If the stated count and the list disagree, the checks below
    // would compare the maps with a wrong expectation.
    ASSERT_EQ(columns.ids.size(), columns.count);

    const ColumnsNamesMap &camelCase = tableOf(gCamelCaseColumnsNames, columns.table);
    const ColumnsNamesMap &snakeCase = tableOf(gSnakeCaseColumnsNames, columns.table);
    EXPECT_EQ(camelCase.size(), columns.count);
    EXPECT_EQ(snakeCase.size(), columns.count);

    std::set<std::string> stored;
    for (const auto &entry : camelCase)
        stored.insert(entry.first);
    // Comparing sets ignores the order of the map. It still fails on a missing, extra or misspelt
    // id.
    EXPECT_EQ(stored, std::set<std::string>(columns.ids.begin(), columns.ids.end()));

    for (const std::string &id : columns.ids)
    {
        const std::string name = pythonNameOf(id);
        // The stored name must match what pythonNameOf derives by rule, so a map entry that breaks
        // the naming rule fails here.
        EXPECT_EQ(convertToSnakeCaseColumnName(columns.table, id), name) << id;
        EXPECT_EQ(convertToCamelCaseColumnName(columns.table, name), id) << name;
        // Any table: an id has the same Python name wherever it is listed.
        EXPECT_EQ(convertToSnakeCaseColumnName(K4VTable::Unknown, id), name) << id;
        EXPECT_EQ(convertToCamelCaseColumnName(K4VTable::Unknown, name), id) << name;
        // The wrong form is a miss.
        if (name != id)
        {
            // Giving the Python name to the snake-case lookup, or the id to the camel-case lookup,
            // must miss. Each map is keyed by one form only.
            EXPECT_EQ(convertToSnakeCaseColumnName(columns.table, name), "") << name;
            EXPECT_EQ(convertToCamelCaseColumnName(columns.table, id), "") << id;
        }
    }
}

TEST_P(ColumnNamesOfTableTest, TheMapsAreInversesOfEachOther)
{
    const TableColumns &columns = GetParam();
    const ColumnsNamesMap &camelCase = tableOf(gCamelCaseColumnsNames, columns.table);
    const ColumnsNamesMap &snakeCase = tableOf(gSnakeCaseColumnsNames, columns.table);
    // Equal sizes, plus a matching reverse entry for every forward entry, make each map the exact
    // inverse of the other.
    ASSERT_EQ(camelCase.size(), snakeCase.size());
    for (const auto &entry : camelCase)
    {
        auto back = snakeCase.find(entry.second);
        ASSERT_NE(back, snakeCase.end()) << entry.second;
        EXPECT_EQ(back->second, entry.first);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, ColumnNamesOfTableTest, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableColumns> &info) {
                             return std::string(info.param.label);
                         });

TEST_F(ColumnNamesTest, OneNamePerIdAcrossTables)
{
    std::map<std::string, std::string> nameOfId;
    std::map<std::string, std::string> idOfName;
    for (const auto &table : gCamelCaseColumnsNames)
        for (const auto &entry : table.second)
        {
            // emplace keeps the first value seen for a key. An id listed under a different name in
            // a later table therefore shows up as a mismatch with the stored value.
            auto id = nameOfId.emplace(entry.first, entry.second);
            EXPECT_EQ(id.first->second, entry.second) << entry.first;
            auto name = idOfName.emplace(entry.second, entry.first);
            EXPECT_EQ(name.first->second, entry.first) << entry.second;
        }
    // The 198 entries collapse to 142 distinct ids because columns such as AccountID, UsedMargin
    // or Time appear in several tables.
    EXPECT_EQ(nameOfId.size(), 142u);
    EXPECT_EQ(idOfName.size(), 142u);
}

struct NamingCase
{
    const char *id;
    const char *name;
};

void PrintTo(const NamingCase &c, std::ostream *out)
{
    *out << c.id << " -> " << c.name;
}

class ColumnNamingTest : public ColumnNamesTest, public ::testing::WithParamInterface<NamingCase>
{
};

TEST_P(ColumnNamingTest, StoredNameOfId)
{
    // The hand-written examples tie the rule to known results. For instance, ATPID is all capitals
    // with no lower-case letter after any of them, so it gets no underscore and becomes atpid.
    EXPECT_EQ(pythonNameOf(GetParam().id), GetParam().name);
    EXPECT_EQ(convertToSnakeCaseColumnName(K4VTable::Unknown, GetParam().id), GetParam().name);
    EXPECT_EQ(convertToCamelCaseColumnName(K4VTable::Unknown, GetParam().name), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ColumnNamingTest,
    ::testing::Values(NamingCase{"OfferID", "offer_id"},
                      NamingCase{"OpenOrderRequestTXT", "open_order_request_txt"},
                      NamingCase{"HTMLFragmentFlag", "html_fragment_flag"},
                      NamingCase{"SellNetPLPip", "sell_net_pl_pip"},
                      NamingCase{"TradeIDOrigin", "trade_id_origin"},
                      NamingCase{"HedgeMarginPCT", "hedge_margin_pct"},
                      NamingCase{"ATPID", "atpid"}, NamingCase{"PL", "pl"},
                      NamingCase{"UsedMargin3", "used_margin3"},
                      NamingCase{"M2MEquity", "m2_mequity"}, NamingCase{"From", "from"},
                      NamingCase{"UsableMaintMarginInPercentage",
                                 "usable_maint_margin_in_percentage"}));

struct LookupCase
{
    K4VTable table;
    bool toSnakeCase; // convertToSnakeCaseColumnName, else convertToCamelCaseColumnName
    const char *input;
    const char *expected;
};

void PrintTo(const LookupCase &c, std::ostream *out)
{
    *out << (c.toSnakeCase ? "snake_case of '" : "CamelCase of '") << c.input << "' in table "
         << static_cast<int>(c.table);
}

class ColumnLookupTest : public ColumnNamesTest, public ::testing::WithParamInterface<LookupCase>
{
};

TEST_P(ColumnLookupTest, Gives)
{
    const LookupCase &c = GetParam();
    std::string result = c.toSnakeCase ? convertToSnakeCaseColumnName(c.table, c.input)
                                       : convertToCamelCaseColumnName(c.table, c.input);
    EXPECT_EQ(result, c.expected) << "table " << static_cast<int>(c.table) << ", '" << c.input
                                  << "'";
    // A lookup never adds a table.
    EXPECT_EQ(gCamelCaseColumnsNames.size(), 7u);
    EXPECT_EQ(gSnakeCaseColumnsNames.size(), 7u);
}

// An empty expected string means the lookup must miss. The table values 7 and -2 lie outside the
// kinds listed in kEveryTableKind.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnLookupTest,
    ::testing::Values(
        // Found under the table's own kind, or under any table.
        LookupCase{K4VTable::Accounts, false, "m2_mequity", "M2MEquity"},
        LookupCase{K4VTable::Unknown, false, "account_name", "AccountName"},
        LookupCase{K4VTable::Unknown, true, "UsedMargin", "used_margin"},
        LookupCase{K4VTable::Trades, true, "UsedMargin", "used_margin"},
        LookupCase{K4VTable::Summary, true, "UsedMargin", "used_margin"},
        LookupCase{K4VTable::Messages, true, "Time", "time"},
        LookupCase{K4VTable::Offers, true, "Time", "time"},
        LookupCase{K4VTable::Orders, false, "type", "Type"},
        LookupCase{K4VTable::Offers, true, "PipCost", "pip_cost"},
        LookupCase{K4VTable::ClosedTrades, false, "net_pl", "NetPL"},
        // A column of another table.
        LookupCase{K4VTable::Offers, false, "account_name", ""},
        LookupCase{K4VTable::Offers, true, "UsedMargin", ""},
        LookupCase{K4VTable::Messages, true, "OfferID", ""},
        LookupCase{K4VTable::Summary, false, "order_id", ""},
        // A name close to a stored one.
        LookupCase{K4VTable::Accounts, false, "m2_m_equity", ""},
        LookupCase{K4VTable::Unknown, false, "m2_m_equity", ""},
        LookupCase{K4VTable::Unknown, true, "NoSuchColumn", ""},
        // Table values that name no table.
        LookupCase{static_cast<K4VTable>(7), true, "OfferID", ""},
        LookupCase{static_cast<K4VTable>(7), false, "offer_id", ""},
        LookupCase{static_cast<K4VTable>(-2), true, "OfferID", ""},
        LookupCase{static_cast<K4VTable>(-2), false, "offer_id", ""}));

TEST_F(ColumnNamesTest, OtherCaseBlanksAndEmptyMissInEveryTable)
{
    // Lookups are exact and case-sensitive. Other letter case, a leading or trailing blank, or the
    // empty string must all miss.
    const std::vector<std::string> ids = {"OFFERID", "offerid", " OfferID", "OfferID ", ""};
    const std::vector<std::string> names = {"OFFER_ID", "Offer_Id", " offer_id", "offer_id ",
                                            ""};
    // The same misses are checked under every kind, including Unknown.
    for (K4VTable table : kEveryTableKind)
    {
        for (const std::string &id : ids)
            EXPECT_EQ(convertToSnakeCaseColumnName(table, id), "")
                << static_cast<int>(table) << " '" << id << "'";
        for (const std::string &name : names)
            EXPECT_EQ(convertToCamelCaseColumnName(table, name), "")
                << static_cast<int>(table) << " '" << name << "'";
    }
}

TEST_F(ColumnNamesTest, AnyTableTakesTheFirstTableThatListsTheName)
{
    SavedMaps saved;
    // The real lists give every id one name, so plant names that differ per table.
    gCamelCaseColumnsNames[K4VTable::Summary]["Probe"] = "probe_summary";
    gCamelCaseColumnsNames[K4VTable::Trades]["Probe"] = "probe_trades";
    gSnakeCaseColumnsNames[K4VTable::Messages]["probe"] = "ProbeMessages";
    gSnakeCaseColumnsNames[K4VTable::Accounts]["probe"] = "ProbeAccounts";
    // The any-table lookup is expected to take the table that comes first in the map's key order,
    // here Trades before Summary and Accounts before Messages.
    EXPECT_EQ(convertToSnakeCaseColumnName(K4VTable::Unknown, "Probe"), "probe_trades");
    EXPECT_EQ(convertToCamelCaseColumnName(K4VTable::Unknown, "probe"), "ProbeAccounts");
    // A lookup under a named table still reads only that table, even when an earlier table lists
    // the same id.
    EXPECT_EQ(convertToSnakeCaseColumnName(K4VTable::Summary, "Probe"), "probe_summary");

    gCamelCaseColumnsNames[K4VTable::Offers]["Probe"] = "probe_offers";
    // Offers comes before Trades in key order, so planting the probe in Offers changes the
    // any-table result.
    EXPECT_EQ(convertToSnakeCaseColumnName(K4VTable::Unknown, "Probe"), "probe_offers");
}

TEST_F(ColumnNamesTest, EveryLookupMissesBeforeTheMapsAreFilled)
{
    SavedMaps saved;
    gCamelCaseColumnsNames.clear();
    gSnakeCaseColumnsNames.clear();
    for (const TableColumns &columns : kTables)
        for (const std::string &id : columns.ids)
            for (K4VTable table : {columns.table, K4VTable::Unknown})
            {
                // Lookups over empty maps must neither find nor insert anything, as the emptiness
                // checks after the loops confirm.
                EXPECT_EQ(convertToSnakeCaseColumnName(table, id), "") << id;
                EXPECT_EQ(convertToCamelCaseColumnName(table, pythonNameOf(id)), "") << id;
            }
    EXPECT_TRUE(gCamelCaseColumnsNames.empty());
    EXPECT_TRUE(gSnakeCaseColumnsNames.empty());
}

TEST_F(ColumnNamesTest, RunningTheFillAgainKeepsTheSameContent)
{
    SavedMaps saved;
    const auto camelCase = gCamelCaseColumnsNames;
    const auto snakeCase = gSnakeCaseColumnsNames;
    // These stale entries must be gone after the refill, which shows initColumnsNames rebuilds the
    // maps instead of merging into them.
    gCamelCaseColumnsNames[K4VTable::Offers]["Stale"] = "stale";
    gSnakeCaseColumnsNames[K4VTable::Offers]["stale"] = "Stale";
    initColumnsNames();
    EXPECT_EQ(gCamelCaseColumnsNames, camelCase);
    EXPECT_EQ(gSnakeCaseColumnsNames, snakeCase);
}

} // namespace

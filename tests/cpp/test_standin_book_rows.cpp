// The rows the simulated server's book keeps to compare the next row of each
// key with: they stay as many as the rows of the tables that keep them however
// many trades open and close, and a closed trade's update still reports only
// the cells that changed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vantrel/IK4VTableColumn.h>
#include <vantrel/K4V2Constants.h>

#include "../../standin/vantrel/requests/Request.h"
#include "../../standin/vantrel/server/Settings.h"
#include "../../standin/vantrel/time/Clock.h"
#include "../../standin/vantrel/trading/Market.h"
#include "Utils/AutoRelease.h"

namespace {

using standin::requests::ParamValue;
using standin::requests::Request;
using standin::trading::Changes;
using P = K4VRequestParamsEnum;

const char kAccount[] = "01100001";

ParamValue text(const std::string &value)
{
    ParamValue v;
    v.type = ParamValue::Type::String;
    v.text = value;
    return v;
}

ParamValue number(double value)
{
    ParamValue v;
    v.type = ParamValue::Type::Double;
    v.number = value;
    return v;
}

class StandinBookRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mBook = std::make_shared<standin::Book>();
        standin::UserInfo user;
        user.name = "book_rows";
        user.accounts = {kAccount};
        // The tests' settings' clock (a Wednesday afternoon: EUR/USD trades).
        standin::clock::follow(standin::Settings::fromEnvironment());
        standin::trading::seedBook(*mBook, user, standin::Settings::fromEnvironment());
        mEurUsd = mBook->offers.at(0);
        ASSERT_EQ("EUR/USD", mEurUsd.instrument);
        // A session's load: every table's live rows.
        for (K4VTable table : kTables)
            standin::trading::tableRows(*mBook, table, true);
    }

    /// Sends CreateOrder of `type`; the error it was refused with, or empty.
    std::string order(const char *type, const char *side, int amount, const std::string &tradeId = "",
                      double rate = 0.0, Changes *changes = nullptr)
    {
        AutoRelease<Request> r(new Request(Request::Kind::Order));
        r->command = K4V2::Commands::CreateOrder;
        r->orderType = type;
        r->params[P::Command] = text(K4V2::Commands::CreateOrder);
        r->params[P::OrderType] = text(type);
        r->params[P::OfferID] = text(mEurUsd.offerId);
        r->params[P::AccountID] = text(kAccount);
        r->params[P::BuySell] = text(side);
        r->params[P::Amount] = number(amount);
        if (!tradeId.empty())
            r->params[P::TradeID] = text(tradeId);
        if (rate > 0.0)
            r->params[P::Rate] = number(rate);
        standin::trading::OrderResult result = standin::trading::executeOrder(*mBook, *r);
        if (changes)
            *changes = result.changes;
        return result.error;
    }

    /// The id of the trade the last change of `changes` inserted.
    static std::string insertedTrade(const Changes &changes)
    {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            if (it->table == K4VTable::Trades && it->type == K4VTableUpdateType::Insert)
                return cellText(it->row.get(), "TradeID");
        return std::string();
    }

    static std::string cellText(IK4VRow *row, const char *id)
    {
        AutoRelease<IK4VTableColumnCollection> columns(row->getColumns());
        for (int i = 0; i < columns->size(); ++i)
        {
            AutoRelease<IK4VTableColumn> column(columns->get(i));
            if (std::strcmp(column->getId(), id) == 0)
                return static_cast<const char *>(row->getCell(i));
        }
        return std::string();
    }

    /// The kept rows by table (its K4VTable value).
    std::map<int, size_t> keptByTable() const
    {
        std::map<int, size_t> kept;
        for (const auto &entry : mBook->lastRows)
            ++kept[std::stoi(entry.first.substr(0, entry.first.find('/')))];
        return kept;
    }

    static constexpr K4VTable kTables[] = {K4VTable::Offers,       K4VTable::Accounts, K4VTable::Orders,
                                           K4VTable::Trades,       K4VTable::ClosedTrades,
                                           K4VTable::Messages,     K4VTable::Summary};
    std::shared_ptr<standin::Book> mBook;
    standin::Offer mEurUsd;
};

constexpr K4VTable StandinBookRows::kTables[];

/// One round: a trade opened, closed in two parts (the rest a new trade), and
/// an entry order that cannot be margined when the price reaches it (deleted,
/// with a message).
TEST_F(StandinBookRows, KeepsNoMoreRowsThanItsTablesHoldThroughManyClosedTrades)
{
    std::map<int, size_t> first;
    const size_t closedBefore = mBook->closedTrades.size();
    const size_t messagesBefore = mBook->messages.size();
    const int kRounds = 40;
    for (int round = 0; round < kRounds; ++round)
    {
        Changes changes;
        ASSERT_EQ("", order(K4V2::Orders::TrueMarketOpen, K4V2::Buy, 2000, "", 0.0, &changes));
        const std::string opened = insertedTrade(changes);
        ASSERT_FALSE(opened.empty());
        ASSERT_EQ("", order(K4V2::Orders::TrueMarketClose, K4V2::Sell, 1000, opened, 0.0, &changes));
        const std::string rest = insertedTrade(changes);
        ASSERT_FALSE(rest.empty());
        ASSERT_NE(opened, rest);
        ASSERT_EQ("", order(K4V2::Orders::TrueMarketClose, K4V2::Sell, 1000, rest));

        // 4,000 lots at 33 USD: more margin than the 50,000 of the account.
        const double ask = mBook->offers.at(0).ask;
        const double rate = std::round((ask - 0.0010) * 1e5) / 1e5;
        ASSERT_EQ("", order(K4V2::Orders::LimitEntry, K4V2::Buy, 4000000, "", rate));
        standin::trading::setPrice(*mBook, "EUR/USD", rate - 0.0002, rate);
        standin::trading::setPrice(*mBook, "EUR/USD", ask - 0.0002, ask);

        if (round == 0)
            first = keptByTable();
        else
            ASSERT_EQ(first, keptByTable()) << "after round " << round;
    }
    ASSERT_EQ(closedBefore + 2 * kRounds, mBook->closedTrades.size());
    ASSERT_EQ(messagesBefore + kRounds, mBook->messages.size());
    // A load reads every row again, and keeps no more.
    for (K4VTable table : kTables)
        standin::trading::tableRows(*mBook, table, true);
    EXPECT_EQ(first, keptByTable());

    // Kept: one row for each row of the tables a batch compares, and of the orders.
    std::map<int, size_t> held;
    for (K4VTable table : kTables)
    {
        const size_t rows = standin::trading::tableRows(*mBook, table, true).size();
        if (table != K4VTable::ClosedTrades && table != K4VTable::Messages && rows > 0)
            held[static_cast<int>(table)] = rows;
    }
    EXPECT_EQ(held, keptByTable());
}

/// The book keeps no closed trade's row; a renamed account's closed trades'
/// updates report the name's cell changed, and no other.
TEST_F(StandinBookRows, AClosedTradesUpdateReportsOnlyTheCellsThatChanged)
{
    Changes changes;
    ASSERT_EQ("", order(K4V2::Orders::TrueMarketOpen, K4V2::Buy, 1000, "", 0.0, &changes));
    ASSERT_EQ("", order(K4V2::Orders::TrueMarketClose, K4V2::Sell, 1000, insertedTrade(changes)));
    changes = standin::trading::renameAccount(*mBook, kAccount, "Renamed");
    int closed = 0;
    for (const standin::trading::Change &change : changes)
    {
        if (change.table != K4VTable::ClosedTrades)
            continue;
        ++closed;
        EXPECT_EQ(K4VTableUpdateType::Update, change.type);
        AutoRelease<IK4VTableColumnCollection> columns(change.row->getColumns());
        std::vector<std::string> changed;
        for (int i = 0; i < columns->size(); ++i)
            if (change.row->isCellChanged(i))
            {
                AutoRelease<IK4VTableColumn> column(columns->get(i));
                changed.push_back(column->getId());
            }
        EXPECT_EQ(std::vector<std::string>{"AccountName"}, changed);
        EXPECT_EQ("Renamed", cellText(change.row.get(), "AccountName"));
    }
    EXPECT_EQ(static_cast<int>(mBook->closedTrades.size()), closed);
    EXPECT_GE(closed, 2);
}

} // namespace

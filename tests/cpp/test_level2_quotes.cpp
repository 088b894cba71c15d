// The quote objects of the depth-of-market reader over a library reader of the
// test's own: the first flagged rate per side, quotes without prices, and
// per-price reads outside a quote's prices that never reach the library.

#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <vantrel/IK4VLevel2MarketDataUpdatesReader.h>

#include "K4V/Readers/K4VLevel2MarketDataUpdatesReader.h"
#include "PythonTest.h"
#include "Utils/PythonPointer.h"

namespace bp = boost::python;

namespace {

// One price of the fake quote: its flag picks which of isBid, isAsk, isLow and isHigh answers
// true.
struct Price
{
    char flag; ///< 'b'id, 'a'sk, 'l'ow or 'h'igh
    double rate;
};

/// One quote of the given prices; counts its references (never deletes itself)
/// and the per-price calls that reach it.
class FakeDepth : public IK4VLevel2MarketDataUpdatesReader
{
public:
    explicit FakeDepth(std::vector<Price> prices) : mPrices(std::move(prices)) {}

    // Returns the new count and never deletes, so the test can check that every reference taken
    // was given back.
    long addRef() override { return ++refs; }
    long release() override { return --refs; }
    int getPriceQuotesCount() override { return 1; }
    double getDateTime(int) override { return 45000.5; }
    int getSymbolId(int) override { return 1; }
    int getVolume(int) override { return 7; }
    int getPricesCount(int) override { return static_cast<int>(mPrices.size()); }
    bool isBid(int, int p) override { return flag(p) == 'b'; }
    bool isAsk(int, int p) override { return flag(p) == 'a'; }
    bool isLow(int, int p) override { return flag(p) == 'l'; }
    bool isHigh(int, int p) override { return flag(p) == 'h'; }
    // Out-of-range indexes answer -1 and are counted, so any such call reaching the fake shows up
    // in strayCalls and as a wrong value in Python.
    double getRate(int, int p) override { return valid(p) ? mPrices[p].rate : -1.0; }
    double getAmount(int, int p) override { return valid(p) ? 1000.0 : -1.0; }
    const char *getCondition(int, int p) override { return valid(p) ? "A" : "out of range"; }
    const char *getOriginator(int, int p) override { return valid(p) ? "LP1" : "out of range"; }

    std::atomic<long> refs{1};
    /// Per-price calls with an index outside the prices.
    int strayCalls = 0;

private:
    // Every per-price accessor goes through here, so each call with an out-of-range index is
    // counted once.
    bool valid(int p)
    {
        const bool inside = p >= 0 && p < static_cast<int>(mPrices.size());
        if (!inside)
            ++strayCalls;
        return inside;
    }
    // 'x' matches no side, so a price read out of range counts as none of the four.
    char flag(int p) { return valid(p) ? mPrices[p].flag : 'x'; }

    std::vector<Price> mPrices;
};

struct QuoteCase
{
    const char *name;
    std::vector<Price> prices;
    // The expected first bid, ask, low and high rates, with 0.0 for a side that has no price.
    double bid, ask, low, high;
};

class Level2Quotes : public roviveve_test::PythonTest, public ::testing::WithParamInterface<QuoteCase>
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        // Imports the module before each case, so the script below runs with it loaded.
        run("import roviveve\n");
    }
};

TEST_P(Level2Quotes, FirstFlaggedRateAndNothingOutsideThePrices)
{
    const QuoteCase &c = GetParam();
    FakeDepth depth(c.prices);
    {
        using tavrix2::python::K4VLevel2MarketDataUpdatesReader;
        bp::dict ns;
        // The fresh dictionary gets the built-ins, so the script can use range and the like.
        ns["__builtins__"] = bp::import("builtins");
        // The reader wraps the fake by pointer and is deleted through DefaultCustomDeleter once
        // Python drops it.
        ns["reader"] = tavrix2::python::makePythonObject(
            new K4VLevel2MarketDataUpdatesReader(&depth),
            &tavrix2::python::DefaultCustomDeleter<K4VLevel2MarketDataUpdatesReader>);
        ns["expected"] = bp::make_tuple(c.bid, c.ask, c.low, c.high);
        ns["count"] = c.prices.size();
        // The script reads it only when count is nonzero, since get_price(0) is skipped when there
        // are no prices.
        ns["first_rate"] = c.prices.empty() ? 0.0 : c.prices.front().rate;
        try
        {
            // Checks the per-side rates, then indexes below zero, equal to the count and beyond
            // the range of int, expecting False, 0.0 and None without the fake ever seeing them;
            // the first price is read after the reader and quote are deleted, so it must not
            // depend on them.
            bp::exec("quote = reader.get_prices(0)\n"
                     "assert (quote.get_bid(), quote.get_ask(), quote.get_low(), quote.get_high()) == expected\n"
                     "assert quote.prices_count == count\n"
                     "for p in (-1, count, 2**32, -2**40):\n"
                     "    assert (quote.is_bid(p), quote.is_ask(p), quote.is_low(p), quote.is_high(p)) == (False,) * 4\n"
                     "    assert (quote.get_rate(p), quote.get_amount(p)) == (0.0, 0.0)\n"
                     "    assert (quote.get_condition(p), quote.get_originator(p)) == (None, None)\n"
                     "assert quote.get_price(count) is None and quote.get_price(2**32) is None\n"
                     "price = quote.get_price(0) if count else None\n"
                     "del reader, quote\n"
                     "if price is not None:\n"
                     "    assert (price.rate, price.condition, price.originator) == (first_rate, 'A', 'LP1')\n",
                     ns, ns);
        }
        catch (const bp::error_already_set &)
        {
            // Reports the Python error text as a test failure instead of letting the exception
            // escape.
            ADD_FAILURE() << roviveve_test::takePythonError();
        }
        // Dropping every name releases the reader and any price before the fake's counts are
        // checked.
        ns.clear();
    }
    EXPECT_EQ(0, depth.strayCalls);
    // Back to the fake's own single reference: every addRef the wrapper made was matched by a
    // release.
    EXPECT_EQ(1, depth.refs.load());
}

// In AskThenTwoBids the bid is 1.1, the first bid, not the later 1.0; in RisingBidsLowAndHigh the
// first of each flag wins (bid 1.0, low 0.9, high 1.3), and ask has no price, so it reads 0.0.
INSTANTIATE_TEST_SUITE_P(
    Quotes, Level2Quotes,
    ::testing::Values(QuoteCase{"AskThenTwoBids", {{'a', 1.2}, {'b', 1.1}, {'b', 1.0}}, 1.1, 1.2, 0.0, 0.0},
                      QuoteCase{"RisingBidsLowAndHigh",
                                {{'b', 1.0}, {'h', 1.3}, {'b', 1.1}, {'l', 0.9}, {'l', 0.8}, {'h', 1.4}},
                                1.0,
                                0.0,
                                0.9,
                                1.3},
                      QuoteCase{"NoPrices", {}, 0.0, 0.0, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<QuoteCase> &info) { return std::string(info.param.name); });

} // namespace

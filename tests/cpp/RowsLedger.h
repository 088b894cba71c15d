#pragma once

// The stand-in's count of live rows, columns and column collections, for tests
// that check every one they made was given back.

#include <gtest/gtest.h>

#include <array>

#include "../../standin/vantrel/rows/Rows.h"

namespace roviveve_test {

/// The counts when made; expectUnchanged() fails the test for each kind whose
/// count differs now.
class RowsLedgerMark
{
public:
    RowsLedgerMark()
    {
        for (int k = 0; k < kKinds; ++k)
            mStart[k] = standin::rows::liveCount(static_cast<standin::rows::LiveKind>(k));
    }

    void expectUnchanged() const
    {
        static const char *const kNames[kKinds] = {"rows", "columns", "column collections"};
        for (int k = 0; k < kKinds; ++k)
            EXPECT_EQ(mStart[k], standin::rows::liveCount(static_cast<standin::rows::LiveKind>(k)))
                << kNames[k] << " left alive";
    }

private:
    static constexpr int kKinds = static_cast<int>(standin::rows::LiveKind::Count);
    std::array<long long, kKinds> mStart{};
};

} // namespace roviveve_test

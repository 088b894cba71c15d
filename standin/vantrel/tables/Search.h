#pragma once

// Row searches of the live tables: a column's cell compared with values given
// as the column's type says (an int, a double, a one-byte bool, characters; a
// date is an OLE date in a double), by the column's own type; dates to the
// second, as they travel between the library and its callers.

#include <atomic>

#include <vantrel/IK4VRow.h>
#include <vantrel/K4V2Enums.h>

namespace standin {
namespace tables {

/// Whether the row's cell of the column `columnId` satisfies `op` with `value`;
/// Between takes the closed range from `value` to `upper` (false without an
/// upper bound). False for a column the row does not have or a null value.
bool cellSatisfies(IK4VRow *row, const char *columnId, K4VRelationalOperators op, const void *value,
                   const void *upper = nullptr);

/// Searches made on every table since the start (for the tests).
std::atomic<long long> &searchCount();

} // namespace tables
} // namespace standin

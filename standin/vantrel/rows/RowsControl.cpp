// Test control of the row side: how many rows, columns and column collections
// are alive.

#include <cstring>

#include "Rows.h"

/// Live objects of "row", "column" or "column_collection"; -1 for another kind.
extern "C" __attribute__((visibility("default"))) long long standin_rows_live(const char *kind)
{
    using standin::rows::LiveKind;
    if (!kind)
        return -1;
    if (std::strcmp(kind, "row") == 0)
        return standin::rows::liveCount(LiveKind::Row);
    if (std::strcmp(kind, "column") == 0)
        return standin::rows::liveCount(LiveKind::Column);
    if (std::strcmp(kind, "column_collection") == 0)
        return standin::rows::liveCount(LiveKind::ColumnCollection);
    return -1;
}

#include "Search.h"

#include <cmath>
#include <cstring>

#include <vantrel/IK4VTableColumn.h>

#include "../rows/Row.h"

namespace standin {
namespace tables {

namespace {

using Type = IK4VTableColumn::K4VTableColumnType;

template <class T>
int order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

/// The cell compared with the value, both read as `type`.
int compare(Type type, const void *cell, const void *value)
{
    switch (type)
    {
    case Type::Integer: return order(*static_cast<const int *>(cell), *static_cast<const int *>(value));
    case Type::Double: return order(*static_cast<const double *>(cell), *static_cast<const double *>(value));
    case Type::Date:
        // Dates count to the second, as they travel between the library and
        // its callers.
        return order(std::llround(*static_cast<const double *>(cell) * 86400.0),
                     std::llround(*static_cast<const double *>(value) * 86400.0));
    case Type::Boolean: return order(*static_cast<const bool *>(cell), *static_cast<const bool *>(value));
    case Type::String:
    {
        // An absent text compares as the empty one.
        const char *text = cell ? static_cast<const char *>(cell) : "";
        const int result = std::strcmp(text, static_cast<const char *>(value));
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    }
    return 0;
}

} // namespace

bool cellSatisfies(IK4VRow *row, const char *columnId, K4VRelationalOperators op, const void *value,
                   const void *upper)
{
    const rows::RowCore *core = rows::RowCore::of(row);
    if (!core || !columnId || !value)
        return false;
    const int index = core->layout()->find(columnId);
    if (index < 0)
        return false;
    const int typeValue = core->layout()->column(index).type;
    if (typeValue < 0 || typeValue > static_cast<int>(Type::Boolean))
        return false;
    const Type type = static_cast<Type>(typeValue);
    const void *cell = row->getCell(index);
    if (!cell && type != Type::String)
        return false;
    // A NaN (of a number or a date) is unordered: it equals nothing, is
    // neither below nor above anything, and differs from everything.
    auto unordered = [&](const void *v) {
        return (type == Type::Double || type == Type::Date) && v && std::isnan(*static_cast<const double *>(v));
    };
    if (unordered(cell) || unordered(value) || (op == K4VRelationalOperators::Between && unordered(upper)))
        return op == K4VRelationalOperators::NotEqualTo;
    const int c = compare(type, cell, value);
    switch (op)
    {
    case K4VRelationalOperators::EqualTo: return c == 0;
    case K4VRelationalOperators::NotEqualTo: return c != 0;
    case K4VRelationalOperators::GreaterThan: return c > 0;
    case K4VRelationalOperators::LessThan: return c < 0;
    case K4VRelationalOperators::GreaterThanOrEqualTo: return c >= 0;
    case K4VRelationalOperators::LessThanOrEqualTo: return c <= 0;
    case K4VRelationalOperators::Between: return upper && c >= 0 && compare(type, cell, upper) <= 0;
    }
    return false;
}

std::atomic<long long> &searchCount()
{
    static std::atomic<long long> count{0};
    return count;
}

} // namespace tables
} // namespace standin

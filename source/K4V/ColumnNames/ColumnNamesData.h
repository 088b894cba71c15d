#pragma once

// What the per-table column files share: the form of their lists and the store
// routine. Only the column-name files include this.

#include <vantrel/K4V2Enums.h>

#include <cstddef>

namespace tavrix2 {
namespace python {

/// One column of a table's full list.
struct ColumnNameEntry
{
    const char *id;   ///< Vantrel column id ("OfferID")
    const char *name; ///< Python name ("offer_id")
    bool base;        ///< also in the table's base list
};

/// Replaces the table's entries in both maps with the columns of its base list,
/// then of its full list (a column listed twice is stored once).
void storeColumnsNames(K4VTable table, const ColumnNameEntry *entries, std::size_t count);

template <std::size_t N>
void storeColumnsNames(K4VTable table, const ColumnNameEntry (&entries)[N])
{
    storeColumnsNames(table, entries, N);
}

} // namespace python
} // namespace tavrix2

// The fillers, one per table, each in its own file; initColumnsNames runs them.
void initAccountColumnsNames();
void initOfferColumnsNames();
void initOrderColumnsNames();
void initTradeColumnsNames();
void initClosedTradeColumnsNames();
void initSummariesColumnsNames();
void initMessageColumnsNames();

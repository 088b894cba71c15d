#pragma once

// The stand-in server's way to make rows and columns of the trading tables.
//
//   RowValues offer(K4VTable::Offers);
//   offer.set("OfferID", "1").set("Instrument", "EUR/USD").set("Bid", 1.0842)
//        .setDate("Time", ole);
//   IK4VOfferTableRow *live = offer.build<IK4VOfferTableRow>(); // one reference
//   IK4VRow *inResponse = offer.buildRow();                     // an IK4VOfferRow
//
// A RowValues holds a value for every column of its table, the columns that the
// live table computes included; a row of a response shows the table's own
// columns, a row of the live table all of them. Every build makes a new,
// immutable row. To change a row, copy its values, change them and build the
// replacement: the new row reports as changed the cells whose values differ from
// the copied row's.
//
//   RowValues next = RowValues::of(live);
//   next.set("Bid", 1.0843);
//   IK4VOfferTableRow *replacement = next.build<IK4VOfferTableRow>();
//   // replacement->isCellChanged(<index of Bid>) is true
//
// Column ids are those of the column-name tables ("OfferID", "M2MEquity"); a
// setter given an id the table lacks, or a value of the wrong kind for the
// column, throws std::invalid_argument.

#include <vantrel/IK4VRow.h>
#include <vantrel/IK4VTableColumn.h>
#include <vantrel/K4V2Enums.h>

#include <memory>
#include <string>
#include <vector>

#include "Live.h"

namespace standin {
namespace rows {

struct Cell;

class RowValues
{
public:
    /// Every column at its empty value: "", 0, false, the OLE date 0.0; all valid.
    /// Throws std::invalid_argument for a value that is not a trading table.
    explicit RowValues(K4VTable table);
    /// The values of a row that the stand-in made for a trading table (any of the
    /// fourteen kinds; the columns a response row does not show keep the values
    /// it was built with). Throws std::invalid_argument for any other row.
    static RowValues of(IK4VRow *row);

    RowValues(const RowValues &other);
    RowValues &operator=(const RowValues &other);
    ~RowValues();

    K4VTable table() const { return mTable; }

    /// An INTEGER column, or a DOUBLE column (widened).
    RowValues &set(const char *id, int value);
    /// A DOUBLE or DATE column.
    RowValues &set(const char *id, double value);
    /// A STRING column; null makes the cell an absent text.
    RowValues &set(const char *id, const char *value);
    RowValues &set(const char *id, const std::string &value);
    /// A BOOLEAN column.
    RowValues &set(const char *id, bool value);
    /// A DATE column (an OLE automation date).
    RowValues &setDate(const char *id, double ole);
    /// Whether the library holds a value for the field (the offers' validity
    /// flags, the readers' cell validity).
    RowValues &setValid(const char *id, bool valid);

    int integer(const char *id) const;
    /// A DOUBLE or DATE column.
    double real(const char *id) const;
    /// A STRING column: the text, or null for an absent text.
    const char *text(const char *id) const;
    bool boolean(const char *id) const;
    bool valid(const char *id) const;

    /// Whether some value differs from the row these were copied from (of());
    /// true when they were not copied.
    bool changed() const;

    /// The row as a response or an update carries it: an object offering the
    /// table's row interface (IK4VOfferRow ...), one reference for the caller.
    IK4VRow *buildRow() const;
    /// The row as the live table holds it: an object offering the table's
    /// table-row interface (IK4VOfferTableRow ...), one reference for the caller.
    IK4VRow *buildTableRow() const;
    /// As buildRow or buildTableRow, typed: I is one of the fourteen row
    /// interfaces, of this table (else std::invalid_argument).
    template <class I>
    I *build() const;

private:
    Cell &cellFor(const char *id, unsigned types);
    const Cell &cellFor(const char *id, unsigned types) const;
    std::vector<Cell> cellsForBuild() const;

    K4VTable mTable;
    std::unique_ptr<std::vector<Cell>> mCells;
    /// The values copied by of(), which a build compares with; null otherwise.
    std::shared_ptr<const std::vector<Cell>> mOriginal;
};

/// Plausible values for every column of a row of `table`; `variant` (from 0)
/// picks one of several different rows (a different instrument, account,
/// order ...), each with its own key.
RowValues sampleValues(K4VTable table, int variant = 0);

/// The columns of `table` as its rows show them (see RowValues::buildRow and
/// buildTableRow), one reference for the caller. Throws std::invalid_argument
/// for a value that is not a trading table.
IK4VTableColumnCollection *createColumns(K4VTable table, bool tableRow);

/// A row with columns of one's own choice, offering IK4VRow only and reporting
/// the table type given (any value): for rows the trading tables do not have,
/// such as a column of a type outside the enumeration.
class CustomRowBuilder
{
public:
    explicit CustomRowBuilder(K4VTable reported);
    ~CustomRowBuilder();

    CustomRowBuilder &integer(const char *id, int value);
    CustomRowBuilder &real(const char *id, double value);
    /// Null makes the cell an absent text.
    CustomRowBuilder &text(const char *id, const char *value);
    CustomRowBuilder &date(const char *id, double ole);
    CustomRowBuilder &boolean(const char *id, bool value);
    /// A column of any type value, its cell at the empty values.
    CustomRowBuilder &column(const char *id, int type);
    /// Makes the column added last the key column.
    CustomRowBuilder &key();
    /// Reports the cell of the column added last as changed.
    CustomRowBuilder &changed();

    /// One reference for the caller each.
    IK4VRow *build() const;
    IK4VTableColumnCollection *buildColumns() const;

private:
    CustomRowBuilder &add(const char *id, int type, const Cell &cell);

    struct Data;
    std::unique_ptr<Data> mData;
};

/// How many rows, columns and column collections are alive.
long long liveCount(LiveKind kind);

} // namespace rows
} // namespace standin

#pragma once

// Column names of the seven trading tables: the library names a column by a
// CamelCase id ("OfferID"), Python by a snake_case name ("offer_id").
//
// Both maps are filled once at import (initColumnsNames) and only read
// afterwards, from any thread, without a lock. Read them through the two lookups.

#include <vantrel/K4V2Enums.h>

#include <map>
#include <string>

namespace tavrix2 {
namespace python {

/// One table's names: from one form of a column's name to the other.
typedef std::map<std::string, std::string> ColumnsNamesMap;

/// Per table: Vantrel column id -> Python name.
extern std::map<K4VTable, ColumnsNamesMap> gCamelCaseColumnsNames;
/// Per table: Python name -> Vantrel column id.
extern std::map<K4VTable, ColumnsNamesMap> gSnakeCaseColumnsNames;

/// The Python name of the Vantrel column id `name` in `table`, or "" when the table
/// lists no such column. K4VTable::Unknown searches every table in ascending order
/// and the first one that lists it wins. Matching is exact.
std::string convertToSnakeCaseColumnName(K4VTable table, std::string name);

/// The Vantrel column id of the Python name `name` in `table`, or ""; as above.
std::string convertToCamelCaseColumnName(K4VTable table, std::string name);

} // namespace python
} // namespace tavrix2

/*
 * Supplies the messages table's eight column-name pairs, all marked base, which
 * initMessageColumnsNames stores in both lookup maps under K4VTable::Messages.
 */
#include "K4V/ColumnNames/ColumnNamesData.h"

namespace {

using tavrix2::python::ColumnNameEntry;

// The columns of the messages table (every column is a base one).
const ColumnNameEntry kMessageColumns[] = {
    {"MsgID",            "msg_id",             true},
    {"Time",             "time",               true},
    {"From",             "from",               true},
    {"Type",             "type",               true},
    {"Feature",          "feature",            true},
    {"Text",             "text",               true},
    {"Subject",          "subject",            true},
    {"HTMLFragmentFlag", "html_fragment_flag", true},
};

} // namespace

void initMessageColumnsNames()
{
    // The template overload passes the array length, 8, as the count, and storing replaces
    // anything the maps held for Messages.
    tavrix2::python::storeColumnsNames(K4VTable::Messages, kMessageColumns);
}

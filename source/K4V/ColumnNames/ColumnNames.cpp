/*
 * Keeps two string maps for each trading table, built from the column lists: one from library
 * column identifier to snake-case name and one back. storeColumnsNames replaces a table's pair,
 * and the two converters read them. When asked with K4VTable::Unknown, the converters search every
 * table in ascending table order.
 */
#include "K4V/ColumnNames/ColumnNames.h"

#include "K4V/ColumnNames/ColumnNamesData.h"
#include "registration.h"

namespace tavrix2 {
namespace python {

// Constructed empty at load, in this order; filled by initColumnsNames.
std::map<K4VTable, ColumnsNamesMap> gCamelCaseColumnsNames;
// Keyed by snake-case name, giving the identifier; gCamelCaseColumnsNames is the reverse.
std::map<K4VTable, ColumnsNamesMap> gSnakeCaseColumnsNames;

namespace {

std::string lookUp(const std::map<K4VTable, ColumnsNamesMap> &names, K4VTable table,
                   const std::string &name)
{
    if (table == K4VTable::Unknown)
    {
        // std::map orders by table value, so Accounts (1) is tried before ClosedTrades (4), and
        // the first table holding the name wins.
        for (const auto &tableNames : names) // ascending table value
        {
            auto found = tableNames.second.find(name);
            if (found != tableNames.second.end())
                return found->second;
        }
        return std::string();
    }
    auto tableNames = names.find(table); // never adds an entry
    if (tableNames == names.end())
        return std::string();
    auto found = tableNames->second.find(name);
    return found != tableNames->second.end() ? found->second : std::string();
}

} // namespace

std::string convertToSnakeCaseColumnName(K4VTable table, std::string name)
{
    return lookUp(gCamelCaseColumnsNames, table, name);
}

std::string convertToCamelCaseColumnName(K4VTable table, std::string name)
{
    return lookUp(gSnakeCaseColumnsNames, table, name);
}

void storeColumnsNames(K4VTable table, const ColumnNameEntry *entries, std::size_t count)
{
    ColumnsNamesMap camelCase;
    ColumnsNamesMap snakeCase;
    auto store = [&](const ColumnNameEntry &entry) {
        camelCase[entry.id] = entry.name;
        snakeCase[entry.name] = entry.id;
    };
    // operator[] overwrites, so when two entries share a key, the later one in the full list
    // decides the stored value.
    for (std::size_t i = 0; i < count; ++i)
        if (entries[i].base)
            store(entries[i]);
    for (std::size_t i = 0; i < count; ++i)
        store(entries[i]);
    // Assignment drops whatever the table held before, so running an init function twice leaves no
    // stale names.
    gCamelCaseColumnsNames[table] = std::move(camelCase);
    gSnakeCaseColumnsNames[table] = std::move(snakeCase);
}

void initColumnsNames()
{
    initAccountColumnsNames();
    initOfferColumnsNames();
    initOrderColumnsNames();
    initTradeColumnsNames();
    initClosedTradeColumnsNames();
    initSummariesColumnsNames();
    initMessageColumnsNames();
}

} // namespace python
} // namespace tavrix2

// Test controls of the live tables (see Control.h for how sessions are named).

#include <chrono>
#include <thread>

#include "Control.h"
#include "../server/Server.h"
#include "../session/Session.h"
#include "../tables/Search.h"
#include "../tables/Tables.h"

namespace {

// Looks the session up by its number on the server instance; the pointer is null when no session
// has that number.
std::shared_ptr<standin::SessionCore> sessionOf(long long session)
{
    return standin::Server::instance().findSession(session);
}

} // namespace

STANDIN_API int standin_fail_table_load(long long session, int table)
{
    std::shared_ptr<standin::SessionCore> core = sessionOf(session);
    // Only table numbers 0 to 6 are accepted; anything else, or an unknown session, returns 0 and
    // changes nothing.
    if (!core || table < 0 || table > 6)
        return 0;
    core->tables().failNextLoad(static_cast<K4VTable>(table));
    return 1;
}

// Returns the subscriber count of one table for one update type, or -1 when the session, its
// manager or the table is missing.
STANDIN_API int standin_table_subscribers(long long session, int table, int update_type)
{
    std::shared_ptr<standin::SessionCore> core = sessionOf(session);
    if (!core)
        return -1;
    IK4VTableManager *manager = core->tables().manager();
    if (!manager)
        return -1;
    auto *tables = static_cast<standin::tables::TableManager *>(manager);
    standin::tables::Table *found = tables->table(static_cast<K4VTable>(table));
    const int count = found ? found->subscribers(static_cast<K4VTableUpdateType>(update_type)) : -1;
    // Released only after the count is read, on the path where manager() returned one.
    manager->release();
    return count;
}

STANDIN_API int standin_wait_table_subscribers(long long session, int table, int update_type, int count,
                                               int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;)
    {
        // Checked before the deadline, so a timeout of 0 still takes one look; a wanted count of
        // -1 matches a missing table.
        if (standin_table_subscribers(session, table, update_type) == count)
            return 1;
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

STANDIN_API long long standin_table_searches(void) { return standin::tables::searchCount().load(); }

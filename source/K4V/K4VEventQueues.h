#pragma once

// The event queues of the live tables (K4VAllEventQueue, K4VUpdateEventQueue,
// K4VAllEventQueueItem): each held by Python until its last reference goes, then
// handed back to the table or table manager it came from.

#include <boost/shared_ptr.hpp>

#include <vantrel/IK4VEventQueues.h>
#include <vantrel/IK4VTableManager.h>

#include "K4V/K4VTable.h"

namespace tavrix2 {
namespace python {

/// get_update_event_queue: the queue (None when the library has none), holding
/// a count on the table until it is handed back.
boost::shared_ptr<IK4VUpdateEventQueue> table_getUpdateEventQueue(CK4VTable &table, K4VTableUpdateType type,
                                                                  bool serverOnly = false);
/// all_event_queue.
boost::shared_ptr<IK4VAllEventQueue> table_getAllEventQueue(CK4VTable &table);
/// tables_update_event_queue of K4VTableManager, holding a reference on the
/// manager until it is handed back.
boost::shared_ptr<IK4VAllEventQueue> tableManager_getTablesUpdateEventQueue(IK4VTableManager &manager);

/// The shared-pointer converters of the two queues and the item, in that order.
void registerK4VEventQueuePointers();
/// K4VAllEventQueue, K4VAllEventQueueItem and K4VUpdateEventQueue, in that order.
void registerK4VEventQueues();

} // namespace python
} // namespace tavrix2

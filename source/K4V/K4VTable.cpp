#include "K4V/K4VRow.h"
#include "K4V/K4VTableColumn.h"
#include "K4V/Readers/K4VGenericTableResponseReader.h"
#include "K4V/Rows/K4VRows.h"
#include "registration.h"

namespace tavrix2 {
namespace python {

void initK4VTable()
{
    initK4VTableColumn();
    initK4VRow();
    initK4VOfferRow();
    initK4VAccountRow();
    initK4VOrderRow();
    // The table-manager listener registers here, between the order rows and the
    // closed-trade rows.
    initK4VClosedTradeRow();
    initK4VTradeRow();
    initK4VMessageRow();
    initK4VSummaryRow();
    // The update-event-queue, updates-process-status and all-event-queue
    // listeners register here.

    // Shared-pointer converters: the reader, then those of the tables, the table
    // manager, the queues and the search iterator, then the reader's container.
    registerK4VGenericTableResponseReaderPointer();
    registerK4VGenericTableResponseReaderContainerPointer();

    initK4VGenericTableResponseReader();
    // The table-event listeners, the search iterator, the tables, the table
    // manager and the queues register here.
}

} // namespace python
} // namespace tavrix2

#include "K4V/K4VRow.h"
#include "K4V/K4VTableColumn.h"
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
}

} // namespace python
} // namespace tavrix2

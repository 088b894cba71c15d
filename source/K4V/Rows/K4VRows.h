#pragma once

// Registration of the typed row classes: for each trading table a row class
// (K4VOfferRow ...) and a table-row class (K4VOfferTableRow ...) over the table's
// two row interfaces. K4VRow must be registered first.

namespace tavrix2 {
namespace python {

void initK4VOfferRow();
void initK4VAccountRow();
void initK4VOrderRow();
void initK4VClosedTradeRow();
void initK4VTradeRow();
void initK4VMessageRow();
void initK4VSummaryRow();

} // namespace python
} // namespace tavrix2

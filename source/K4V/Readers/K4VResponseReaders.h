#pragma once

// Registration of the typed response readers; initK4VResponse calls them in
// this order: snapshot, tables updates, last order update, order response,
// market data, level 2, system properties.

namespace tavrix2 {
namespace python {

void initK4VMarketDataSnapshotResponseReader();
void initK4VLastOrderUpdateResponseReader();
void initK4VOrderResponseReader();
void initK4VMarketDataResponseReader();
void initK4VLevel2MarketDataUpdatesReader();
void initK4VSystemPropertiesReader();

} // namespace python
} // namespace tavrix2

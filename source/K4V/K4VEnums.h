#pragma once

// Registration of the trading API's enumerations and string constants.

namespace tavrix2 {
namespace python {

// The empty types behind Constants and its nested classes: their instances
// carry nothing, the constants are class attributes.
struct EmptyConstants {};
struct EmptyCommands {};
struct EmptyOrders {};
struct EmptyKeyType {};
struct EmptyTIF {};
struct EmptyPeg {};
struct EmptySubscriptionStatuses {};
struct EmptySystemProperties {};
struct EmptyMessageType {};
struct EmptyMessageFeature {};

/// Registers the trading enums (values are attributes of their enum type only)
/// and the class Constants with its nine nested classes in the current scope.
void initK4VEnums();

} // namespace python
} // namespace tavrix2

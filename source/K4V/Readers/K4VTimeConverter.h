#pragma once

namespace tavrix2 {
namespace python {

/// Registers K4VTimeConverter with its TimeZone enum; called by initK4VSession.
void initK4VTimeConverter();

} // namespace python
} // namespace tavrix2

#pragma once

// The registration functions that the module body runs, in the order of init().
// Each takes no arguments, returns nothing and catches nothing.

namespace tavrix2 {
namespace python {

void initK4VEnums();

} // namespace python
} // namespace tavrix2

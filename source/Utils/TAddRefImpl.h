#pragma once

// Thread-safe reference counting of the module's own reference-counted objects
// (tables, row-search criteria, level-2 readers), which implement nothing of the
// trading API beyond IAddRef.

#include <type_traits>

#include <vantrel/IAddRef.h>

#include "Utils/TK4VThreadSafeAddRefImpl.h"

/// Implements addRef/release of the counting base T (the trading API's IAddRef)
/// with an atomic count that starts at 1: the counting of the library-facing
/// helpers, TK4V2ThreadSafeAddRefImpl. The release that brings the count to 0
/// deletes the whole object through the virtual destructor, on its own thread,
/// also when T is not the object's first base.
template <class T>
using TThreadSafeAddRefImpl =
    tavrix2::python::TK4V2ThreadSafeAddRefImpl<std::enable_if_t<std::is_base_of<IAddRef, T>::value, T>>;

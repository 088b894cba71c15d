#pragma once

// Small pieces the bindings share: the index error and the library texts.
// Raising any other Python error: raiseError of Utils/ErrUtils.h.

#include <Python.h>
#include <boost/python/object.hpp>
#include <boost/python/str.hpp>

#include <string>

#include "Utils/ErrUtils.h"
#include "Utils/Util.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

/// IndexError "Index out of bounds".
[[noreturn]] inline void raiseIndexOutOfBounds()
{
    raiseError(PyExc_IndexError, Strings::getErrorIndexOutOfBounds());
}

/// A library getter of a text, bound as a Python member through optionalText
/// (Utils/Util.h):
/// `.add_property("id", &text_getter<&IK4VTimeframe::getId>::get)`.
template <auto Getter>
struct text_getter;

template <class C, const char *(C::*Getter)()>
struct text_getter<Getter>
{
    static boost::python::object get(C &self) { return optionalText((self.*Getter)()); }
};

template <class C, const char *(C::*Getter)() const>
struct text_getter<Getter>
{
    static boost::python::object get(const C &self) { return optionalText((self.*Getter)()); }
};

} // namespace python
} // namespace tavrix2

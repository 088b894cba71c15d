#pragma once

// Handing library objects and the module's own objects to Python.
//
// Ownership rule: a pointer handed to makePythonPointer/makePythonObject carries
// exactly one reference (or, for a plain helper object of the module, the whole
// object) that the caller owns; the templates take it over without adding one.
// A borrowed pointer (a callback argument) gets its own reference with addRef
// first. Null becomes None and no deleter is ever called for it.
//
// Calling form:
//   return makePythonPointer(row, &DefaultCustomDeleter<IK4VRow>);
//   boost::python::object o = makePythonObject(row, &DefaultCustomDeleter<IK4VRow>);
// The Python class of T must have its shared-pointer converter registered
// (register_ptr_to_python<boost::shared_ptr<T>>); otherwise the conversion raises
// TypeError and the object is given back once.

#include <boost/python/object.hpp>
#include <boost/shared_ptr.hpp>

#include <functional>

namespace tavrix2 {
namespace python {

namespace detail {
// Keeps the deleter's parameter out of template argument deduction, so that a
// plain function address converts to the std::function.
template <class T>
struct NonDeduced
{
    typedef T type;
};
} // namespace detail

/// Gives back an object that has a `release` operation: drops one reference and
/// returns the count that `release` returns. Must not be called with null.
template <class T>
auto PythonCustomDeleter(T *object) -> decltype(object->release())
{
    return object->release();
}

/// Gives back a plain helper object of the module (a type without `release`):
/// destroys it and frees its memory. The pack is always empty; it only makes
/// the releasing form above the better match wherever both apply.
template <class T, class... Unused>
void PythonCustomDeleter(T *object, Unused &...)
{
    delete object;
}

/// The deleter the bindings put into the shared pointers: forwards to the form
/// of PythonCustomDeleter that the type calls for and discards its result.
template <class T>
void DefaultCustomDeleter(T *object)
{
    (void)PythonCustomDeleter<T>(object);
}

/// Returns a shared pointer that owns `object` through a copy of `deleter`, or an
/// empty one (None in Python) for null, in which case the deleter is neither
/// stored nor called. Touches no Python state.
template <class T>
boost::shared_ptr<T> makePythonPointer(T *object,
                                       typename detail::NonDeduced<std::function<void(T *)>>::type deleter)
{
    if (!object)
        return boost::shared_ptr<T>();
    std::function<void(T *)> copy(deleter);
    return boost::shared_ptr<T>(object, copy);
}

/// As makePythonPointer, converted at once into the Python object of the class
/// registered for T (None for null); the returned object is then the only owner.
/// If the conversion fails, the object is given back once and the Python error
/// leaves as boost::python::error_already_set. Needs the interpreter lock.
template <class T>
boost::python::object makePythonObject(T *object,
                                       typename detail::NonDeduced<std::function<void(T *)>>::type deleter)
{
    if (!object)
        return boost::python::object();
    std::function<void(T *)> copy(deleter);
    boost::shared_ptr<T> pointer(object, copy);
    return boost::python::object(pointer);
}

} // namespace python
} // namespace tavrix2

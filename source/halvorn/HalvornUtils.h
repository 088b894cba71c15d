#pragma once

// Handing objects of the price-history and quotes libraries to Python.

#include <boost/shared_ptr.hpp>

#include <halvorn/IError.h>

#include "Utils/AutoRelease.h"
#include "Utils/PythonPointer.h"
#include "Utils/Util.h"

namespace tavrix2 {
namespace python {

/// A borrowed library object (a callback argument) in a shared pointer with a
/// reference of its own; None for null.
template <class T>
boost::shared_ptr<T> ownBorrowed(T *object)
{
    if (object)
        object->addRef();
    return makePythonPointer<T>(object, &DefaultCustomDeleter<T>);
}

/// What a library call with an error slot handed over: owned at once; a set
/// slot is raised (as processError does, the object then released); otherwise
/// the object in a shared pointer, None for null.
template <class T>
boost::shared_ptr<T> ownChecked(T *object, halvorn::IError *error)
{
    AutoRelease<T> owned(object);
    processError(error, true);
    return makePythonPointer<T>(owned.release(), &DefaultCustomDeleter<T>);
}

} // namespace python
} // namespace tavrix2

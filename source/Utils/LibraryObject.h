#pragma once

// A library object (one with addRef and release) as the Python object of the
// class registered for its interface X, made straight from that class:
//
//   boost::python::object wrapped = wrapLibraryObject<IK4VAllEventQueueItem>(item);
//
// The object brings one reference, which the Python object gives back when it
// goes. Boost.Python's own conversion of a boost::shared_ptr<X> would look the
// object's dynamic type up among the registered classes first (the library's
// classes never are), and allocate the shared pointer's count.

#include <Python.h>
#include <boost/python/instance_holder.hpp>
#include <boost/python/object.hpp>
#include <boost/python/object/inheritance.hpp>
#include <boost/python/object/make_instance.hpp>

#include "Utils/PythonPointer.h"

namespace tavrix2 {
namespace python {

namespace detail {

/// What such an object holds: one reference on its library object, given back
/// when the Python object goes. Answers Boost.Python's conversions to the
/// interfaces as the holder of a boost::shared_ptr<X> would, without the shared
/// pointer's own allocation.
template <class X>
class LibraryObjectHolder : public boost::python::instance_holder
{
public:
    explicit LibraryObjectHolder(X *object) : mObject(object) {}
    ~LibraryObjectHolder() override { DefaultCustomDeleter<X>(mObject); }
    LibraryObjectHolder(const LibraryObjectHolder &) = delete;
    LibraryObjectHolder &operator=(const LibraryObjectHolder &) = delete;

private:
    void *holds(boost::python::type_info wanted, bool) override
    {
        const boost::python::type_info own = boost::python::type_id<X>();
        return wanted == own ? static_cast<void *>(mObject)
                             : boost::python::objects::find_dynamic_type(mObject, own, wanted);
    }

    X *const mObject;
};

/// Makes the Python object of the class registered for the interface X straight
/// from that class, without Boost.Python's look-up of the object's dynamic type
/// (the library's own classes are never registered). The holder takes the
/// object over: `object` is null once it has.
template <class X>
struct LibraryObjectInstance
    : boost::python::objects::make_instance_impl<X, LibraryObjectHolder<X>, LibraryObjectInstance<X>>
{
    static PyTypeObject *get_class_object(X *&)
    {
        return boost::python::converter::registered<X>::converters.get_class_object();
    }
    static LibraryObjectHolder<X> *construct(void *storage, PyObject *, X *&object)
    {
        LibraryObjectHolder<X> *holder = new (storage) LibraryObjectHolder<X>(object);
        object = nullptr;
        return holder;
    }
};

} // namespace detail

/// The Python object of the class registered for X over the non-null `object`, which brings one
/// reference; the reference is given back when the object goes (or at once, when
/// making it fails). Needs the interpreter lock.
template <class X>
boost::python::object wrapLibraryObject(X *object)
{
    X *pending = object;
    PyObject *made = detail::LibraryObjectInstance<X>::execute(pending);
    if (pending)
        DefaultCustomDeleter<X>(pending); // no object took it
    if (!made)
        boost::python::throw_error_already_set();
    return boost::python::object(boost::python::handle<>(made));
}

} // namespace python
} // namespace tavrix2

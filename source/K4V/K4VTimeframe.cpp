/*
 * Exposes the library's timeframes, the timeframe unit enum and timeframe collections to Python.
 * K4VTimeframeCollectionHelper adds lookups by identifier and by index on top of the shared
 * container; each lookup returns a timeframe pointer, which is passed to makePythonObject together
 * with DefaultCustomDeleter. `__getitem__` and `get` both go through one function that chooses the
 * lookup by the key's Python type. initK4VTimeframe registers the shared-pointer converters first,
 * then the enum and the classes, with the collection base registered before the class derived from
 * it.
 */
#include "K4V/K4VTimeframe.h"

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include "K4V/BindingUtils.h"
#include "Utils/ErrUtils.h"
#include "Utils/PythonPointer.h"
#include "Utils/Texts.h"
#include "Utils/Util.h"
#include "registration.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

K4VTimeframeCollectionHelper::K4VTimeframeCollectionHelper(IK4VTimeframeCollection *collection)
    : K4VTimeframeContainer(collection)
{
}

IK4VTimeframe *K4VTimeframeCollectionHelper::getName(const char *id) const
{
    // A helper built over a null collection answers null instead of calling through it; the index
    // lookup below does the same.
    return mCollection ? mCollection->get(id) : nullptr;
}

IK4VTimeframe *K4VTimeframeCollectionHelper::getIndex(int index) const
{
    return mCollection ? mCollection->get(index) : nullptr;
}

namespace {

boost::python::object timeframeCollection_get_name(K4VTimeframeCollectionHelper &helper, const char *id)
{
    return makePythonObject(helper.getName(id), &DefaultCustomDeleter<IK4VTimeframe>);
}

/// By identifier for a str, by index for an int (bool included).
boost::python::object timeframeCollection_get(K4VTimeframeCollectionHelper &helper,
                                              const boost::python::object &key)
{
    PyObject *raw = key.ptr();
    // A str is tested first, so "5" is looked up as an identifier and never as index 5.
    if (PyUnicode_Check(raw))
        return timeframeCollection_get_name(helper, textOf(raw));
    // bool is a subclass of int in Python, so True passes this check and reads index 1.
    if (PyLong_Check(raw))
    {
        // An int outside the C int range fails in this extraction with a Python error. A negative
        // value, such as -1, is passed to the collection as it is.
        const int index = boost::python::extract<int>(key);
        return makePythonObject(helper.getIndex(index), &DefaultCustomDeleter<IK4VTimeframe>);
    }
    // Any other key type, such as a float or None, ends in a ValueError.
    raiseError(PyExc_ValueError, Strings::getErrorNotValidTypeSI());
}

} // namespace

void initK4VTimeframe()
{
    using namespace boost::python;

    // These converters let functions elsewhere that return boost::shared_ptr of these types hand
    // their results to Python.
    register_ptr_to_python<boost::shared_ptr<IK4VTimeframe>>();
    register_ptr_to_python<boost::shared_ptr<K4VTimeframeContainer>>();
    register_ptr_to_python<boost::shared_ptr<K4VTimeframeCollectionHelper>>();

    enum_<K4VTimeframeUnit>("K4VTimeFrameUnit",
                            "The enum specifies a set of values representing the unit of measurement of the "
                            "historical prices timeframe.")
        .value("TICK", K4VTimeframeUnit::Tick)
        .value("MIN", K4VTimeframeUnit::Min)
        .value("HOUR", K4VTimeframeUnit::Hour)
        .value("DAY", K4VTimeframeUnit::Day)
        .value("WEEK", K4VTimeframeUnit::Week)
        .value("MONTH", K4VTimeframeUnit::Month)
        .value("YEAR", K4VTimeframeUnit::Year);

    // `size` and `__len__` both call getSize, so len(tf) equals tf.size.
    class_<IK4VTimeframe, boost::noncopyable>("K4VTimeFrame", "A timeframe description.", no_init)
        .add_property("id", &text_getter<&IK4VTimeframe::getId>::get, "Gets the unique identifier of the timeframe.")
        .add_property("unit", &IK4VTimeframe::getUnit, "Gets the time measurement unit of the timeframe.")
        .add_property("query_depth", &IK4VTimeframe::getQueryDepth, "Gets the query depth of the timeframe.")
        .add_property("size", &IK4VTimeframe::getSize,
                      "Gets the number of time measurement units in the timeframe.")
        .def("__len__", &IK4VTimeframe::getSize, "Reserved for future use.");

    // boost.python needs a base's wrapper to exist before a class that names it in bases<>, so
    // this registration has to come before the next one.
    class_<K4VTimeframeContainer, boost::noncopyable>("_K4VTimeFrameCollection", no_init);

    // `get` and `__getitem__` share one function, so `get` also accepts an identifier string
    // despite its docstring.
    class_<K4VTimeframeCollectionHelper, bases<K4VTimeframeContainer>, boost::noncopyable>(
        "K4VTimeFrameCollection", "A collection of the timeframes available for the session.", no_init)
        .def("get_by_id", &timeframeCollection_get_name, "Gets a timeframe by ID.")
        .def("__getitem__", &timeframeCollection_get)
        .add_property("size", &K4VTimeframeContainer::size,
                      "Gets the number of timeframe elements in the collection.")
        .def("__len__", &K4VTimeframeContainer::size, "Reserved for future use.")
        .def("get", &timeframeCollection_get, "Gets a timeframe by its index.")
        .def("__iter__", &K4VTimeframeContainer::iter);
}

} // namespace python
} // namespace tavrix2

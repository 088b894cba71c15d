/*
 * Exposes the trading server's system properties to Python, looked up by name, by index, by
 * attribute access and through iteration. The helper wraps the library reader through the iterator
 * container and guards each direct call against a null reader. Every index lookup copies one name
 * and value into a new SystemProperty that Python owns. Name lookups return None from
 * find_property but raise ValueError from indexing and attribute access. Index lookups raise
 * IndexError outside the range, except get_by_name, which returns None.
 */
#include "K4V/Readers/K4VSystemPropertiesReader.h"

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

#include "K4V/BindingUtils.h"
#include "K4V/Readers/ReaderIndex.h"
#include "Utils/PythonPointer.h"
#include "Utils/Util.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

namespace {

// Returns a new SystemProperty that the caller owns, or null when index is outside 0 to size() -
// 1. For a size of 4, index 4 gives null.
SystemProperty *systemPropertiesReader_getProperty(K4VSystemPropertiesReaderHelper &helper, int index)
{
    IK4VSystemPropertiesReader *reader = helper.getContainerNoRef();
    if (index < 0 || index >= helper.size())
        return nullptr;
    const char *value = nullptr;
    // The library returns the name and writes the value through the out parameter. SystemProperty
    // stores a null in either one as an empty string.
    const char *name = reader->getProperty(index, &value);
    return new SystemProperty(name, value);
}

boost::python::object systemPropertiesReader_findProperty(K4VSystemPropertiesReaderHelper &helper,
                                                          const std::string &name)
{
    return optionalText(helper.findProperty(name.c_str()));
}

boost::python::object lookUp(K4VSystemPropertiesReaderHelper &helper, const std::string &name)
{
    // Unlike find_property, a missing name here raises ValueError instead of returning a value.
    const char *value = helper.findProperty(name.c_str());
    if (!value)
        raiseError(PyExc_ValueError, Strings::getErrorSystemPropertyNotFound(name.c_str()));
    return optionalText(value);
}

boost::python::object systemPropertiesReaderGetterIndex(K4VSystemPropertiesReaderHelper &helper,
                                                        const boost::python::object &key)
{
    using namespace boost::python;
    PyObject *raw = key.ptr();
    // Integer keys select by index and string keys by name; any other type raises ValueError.
    // PyLong_Check also accepts bool, so reader[True] is treated as index 1.
    if (PyLong_Check(raw))
    {
        int index = 0;
        // An integer that intIndex rejects raises IndexError before the getter is reached.
        if (!intIndex(raw, index))
            raiseIndexOutOfBounds();
        return systemPropertiesReaderGetter(helper.getContainerNoRef(),
                                            static_cast<unsigned long>(static_cast<long long>(index)));
    }
    extract<std::string> text(key);
    if (text.check())
        return lookUp(helper, text());
    raiseError(PyExc_ValueError, Strings::getErrorNotValidTypeSI());
}

/// `get`: a whole non-negative index; one beyond every count (also beyond 64 bits)
/// raises IndexError, a negative one or another type is refused as the argument
/// conversion refuses it.
boost::python::object systemPropertiesReader_get(K4VSystemPropertiesReaderHelper &helper,
                                                 const boost::python::object &index)
{
    PyObject *raw = index.ptr();
    // PyLong_AsLongLongAndOverflow sets overflow to 1 for values above the long long range. For
    // example, 2**70 raises IndexError here instead of failing in the unsigned long extraction.
    // Bools, negatives and non-integers skip this check and are left to extract<unsigned long>.
    if (PyLong_Check(raw) && !PyBool_Check(raw) && !isNegative(index))
    {
        int overflow = 0;
        PyLong_AsLongLongAndOverflow(raw, &overflow);
        if (overflow > 0)
            raiseIndexOutOfBounds();
    }
    const unsigned long value = boost::python::extract<unsigned long>(index)();
    // A value that fits but is past the end, such as 10 with 3 properties, raises IndexError
    // inside the getter.
    return systemPropertiesReaderGetter(helper.getContainerNoRef(), value);
}

/// `get_by_name`: None for an index outside the properties, however large.
SystemProperty *systemPropertiesReader_getByIndex(K4VSystemPropertiesReaderHelper &helper,
                                                  const boost::python::object &index)
{
    PyObject *raw = index.ptr();
    int value = 0;
    // An integer that intIndex rejects returns None at once. Other non-integer types are left to
    // extract<int> to refuse. In-range misses also come back null, which manage_new_object turns
    // into None.
    if (PyLong_Check(raw) && !intIndex(raw, value))
        return nullptr;
    return helper.getProperty(boost::python::extract<int>(index)());
}

boost::python::object systemPropertiesReader_getattr(K4VSystemPropertiesReaderHelper &helper,
                                                     const std::string &name)
{
    // Python only calls __getattr__ after normal attribute lookup fails. So reader.SomeName
    // resolves to the property's value, or raises ValueError if no such property exists.
    return lookUp(helper, name);
}

// SystemProperty never holds a null text, so name and value always come back as strings, possibly
// empty.
boost::python::object property_getName(SystemProperty &property) { return optionalText(property.getName().c_str()); }
boost::python::object property_getValue(SystemProperty &property) { return optionalText(property.getValue().c_str()); }

} // namespace

const char *K4VSystemPropertiesReaderHelper::findProperty(const char *name)
{
    // A null reader is treated as having no properties: findProperty gives null, size gives 0 and
    // getProperty gives null.
    return mCollection ? mCollection->findProperty(name) : nullptr;
}

int K4VSystemPropertiesReaderHelper::size()
{
    return mCollection ? mCollection->size() : 0;
}

SystemProperty *K4VSystemPropertiesReaderHelper::getProperty(int index)
{
    return mCollection ? systemPropertiesReader_getProperty(*this, index) : nullptr;
}

boost::python::object systemPropertiesReaderGetter(IK4VSystemPropertiesReader *reader, unsigned long index)
{
    const int count = reader ? reader->size() : 0;
    // A null reader or an empty set of properties raises for every index. With 3 properties, index
    // 3 raises IndexError.
    if (!reader || count <= 0 || index >= static_cast<unsigned long>(count))
        raiseIndexOutOfBounds();
    const char *value = nullptr;
    const char *name = reader->getProperty(static_cast<int>(index), &value);
    // The new property is owned by the returned Python object, which frees it through
    // DefaultCustomDeleter.
    return makePythonObject(new SystemProperty(name, value), &DefaultCustomDeleter<SystemProperty>);
}

Element systemPropertiesReaderElement(IK4VSystemPropertiesReader *reader, unsigned long index)
{
    // Adapts the getter to the container's Element return type. Out-of-range indexes raise rather
    // than returning no element.
    return systemPropertiesReaderGetter(reader, index);
}

void initK4VSystemPropertiesReader()
{
    using namespace boost::python;
    typedef K4VSystemPropertiesReaderHelper H;
    typedef K4VSystemPropertiesReaderContainer C;

    register_ptr_to_python<boost::shared_ptr<C>>();
    register_ptr_to_python<boost::shared_ptr<SystemProperty>>();
    register_ptr_to_python<boost::shared_ptr<H>>();

    // Properties are only created by the reader, never from Python.
    class_<SystemProperty, boost::noncopyable>("K4VSystemProperty", "The class represents a system property.",
                                               no_init)
        .add_property("name", &property_getName, "Gets the name of a system property.")
        .add_property("value", &property_getValue, "Gets the value of a system property.");

    class_<C, boost::noncopyable>("_K4VSystemPropertiesReader", no_init);

    // __iter__ comes from the container, which walks the elements through
    // systemPropertiesReaderElement.
    class_<H, bases<C>, boost::noncopyable>("K4VSystemPropertiesReader", "A reader of the system properties.",
                                            no_init)
        .def("find_property", &systemPropertiesReader_findProperty, "Finds a property by name.")
        .def("get_by_name", &systemPropertiesReader_getByIndex, return_value_policy<manage_new_object>(),
             "Reserved for future use.")
        .add_property("size", &H::size, "Gets the number of properties in the system.")
        .def("__len__", &H::size, "Reserved for future use.")
        .def("get", &systemPropertiesReader_get, "Gets a property by index.")
        .def("__iter__", &C::iter)
        .def("__getitem__", &systemPropertiesReaderGetterIndex)
        .def("__getattr__", &systemPropertiesReader_getattr);
}

} // namespace python
} // namespace tavrix2

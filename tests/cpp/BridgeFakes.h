#pragma once

// Fakes with counters for the tests of the object bridge, and a test-only Python
// module ("bridge_test") with the classes and functions those tests need.

#include <Python.h>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/python.hpp>
#include <gtest/gtest.h>
#include <vantrel/IAddRef.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PythonTest.h"
#include "Utils/K4VObjectIteratorContainer.h"
#include "Utils/PythonPointer.h"

namespace roviveve_test {

/// A reference-counted library object that counts its addRef and release calls.
/// It never destroys itself: the test owns it and checks the count it ends with.
class FakeObject : public ::IAddRef
{
public:
    explicit FakeObject(int value = 0) : mValue(value) {}
    long addRef() override
    {
        ++addRefs;
        return ++refs;
    }
    long release() override
    {
        ++releases;
        return --refs;
    }
    int value() const { return mValue; }

    std::atomic<long> refs{1};
    std::atomic<long> addRefs{0};
    std::atomic<long> releases{0};

private:
    int mValue;
};

/// The same, with no Python converter registered for it.
class UnregisteredObject : public FakeObject
{
};

/// A plain helper object of the module's kind (no release): counts destructions.
class FakeHelper
{
public:
    explicit FakeHelper(int value = 0) : mValue(value) {}
    ~FakeHelper() { ++destroyed; }
    int value() const { return mValue; }
    static inline std::atomic<int> destroyed{0};

private:
    int mValue;
};

/// An indexed collection of FakeObject elements (null elements allowed) that
/// counts its calls. `onGet` runs after each get (to change the size mid-way),
/// `beforeGet` before get looks its element up (to take the element away between
/// the size test and the read); `raiseAt` makes the raising getter below fail
/// once at that index.
class FakeCollection : public FakeObject
{
public:
    int size()
    {
        ++sizeCalls;
        return static_cast<int>(elements.size());
    }
    FakeObject *get(int index)
    {
        ++getCalls;
        if (beforeGet)
            beforeGet(index);
        FakeObject *element = nullptr;
        if (index >= 0 && index < static_cast<int>(elements.size()))
            element = elements[static_cast<size_t>(index)];
        if (element)
            element->addRef();
        if (onGet)
            onGet(index);
        return element;
    }

    std::vector<FakeObject *> elements;
    std::function<void(int)> onGet;
    std::function<void(int)> beforeGet;
    long raiseAt = -1;
    std::atomic<int> sizeCalls{0};
    std::atomic<int> getCalls{0};
};

/// defaultGetter, but raising RuntimeError "getter failed" once at `raiseAt`.
inline tavrix2::python::Element raisingGetter(FakeCollection *collection, unsigned long index)
{
    if (collection && collection->raiseAt >= 0 &&
        index == static_cast<unsigned long>(collection->raiseAt))
    {
        collection->raiseAt = -1;
        PyErr_SetString(PyExc_RuntimeError, "getter failed");
        boost::python::throw_error_already_set();
    }
    return tavrix2::python::defaultGetter<FakeCollection>(collection, index);
}

typedef tavrix2::python::K4VObjectIteratorContainer<
    FakeCollection, tavrix2::python::defaultGetter<FakeCollection>,
    tavrix2::python::defaultSize<FakeCollection>>
    FakeContainer;

/// The getter of a collection that holds no null elements, as a table's rows:
/// a null from get is an element the collection lost while read, so no element.
inline tavrix2::python::Element rowsGetter(FakeCollection *collection, unsigned long index)
{
    if (!collection || index >= tavrix2::python::defaultSize(collection))
        return std::nullopt;
    FakeObject *element = collection->get(static_cast<int>(index));
    if (!element)
        return std::nullopt;
    return tavrix2::python::makePythonObject<FakeObject>(element, &tavrix2::python::DefaultCustomDeleter<FakeObject>);
}

typedef tavrix2::python::K4VObjectIteratorContainer<FakeCollection, rowsGetter,
                                                    tavrix2::python::defaultSize<FakeCollection>>
    FakeRowsContainer;

/// A container whose getter can be made to raise; like the module's own reader
/// classes it derives from the container, whose Python class is its base.
class RaisingContainer
    : public tavrix2::python::K4VObjectIteratorContainer<
          FakeCollection, raisingGetter, tavrix2::python::defaultSize<FakeCollection>>
{
public:
    typedef K4VObjectIteratorContainer Base;
    using K4VObjectIteratorContainer::K4VObjectIteratorContainer;
};

namespace detail {

template <class Container>
void registerContainer(const char *name)
{
    namespace bp = boost::python;
    bp::class_<Container, boost::noncopyable>(name, bp::no_init)
        .def("size", &Container::size)
        .def("__len__", &Container::size)
        .def("get", &Container::get)
        .def("__iter__", &Container::iter)
        .def("by_range", bp::range(&Container::begin, &Container::end));
    bp::register_ptr_to_python<boost::shared_ptr<Container>>();
}

inline boost::posix_time::ptime echoPtime(boost::posix_time::ptime t) { return t; }
inline boost::posix_time::time_duration echoDuration(boost::posix_time::time_duration d)
{
    return d;
}
inline std::int64_t durationTicks(boost::posix_time::time_duration d) { return d.ticks(); }
inline boost::posix_time::time_duration makeDuration(std::int64_t micros)
{
    return boost::posix_time::microseconds(micros);
}
inline boost::posix_time::ptime notADateTime() { return boost::posix_time::ptime(); }
inline boost::posix_time::time_duration infiniteDuration()
{
    return boost::posix_time::time_duration(boost::date_time::pos_infin);
}

} // namespace detail

/// The test-only module, registered once per process (the roviveve module is
/// imported first, so that its converters are in place). Needs the lock.
inline boost::python::object bridgeTestModule()
{
    namespace bp = boost::python;
    static bp::object *sModule = nullptr; // kept until the process ends
    if (sModule)
        return *sModule;

    bp::import("roviveve");
    bp::object module(bp::handle<>(bp::borrowed(PyImport_AddModule("bridge_test"))));
    bp::scope inModule(module);

    bp::class_<FakeObject, boost::noncopyable>("FakeObject", bp::no_init)
        .add_property("value", &FakeObject::value);
    bp::register_ptr_to_python<boost::shared_ptr<FakeObject>>();
    bp::class_<FakeHelper, boost::noncopyable>("FakeHelper", bp::no_init)
        .add_property("value", &FakeHelper::value);
    bp::register_ptr_to_python<boost::shared_ptr<FakeHelper>>();
    detail::registerContainer<FakeContainer>("FakeContainer");
    detail::registerContainer<FakeRowsContainer>("FakeRowsContainer");
    // The members belong to the container base, so the base has its Python class.
    detail::registerContainer<RaisingContainer::Base>("_RaisingContainer");
    bp::class_<RaisingContainer, bp::bases<RaisingContainer::Base>, boost::noncopyable>(
        "RaisingContainer", bp::no_init);
    bp::register_ptr_to_python<boost::shared_ptr<RaisingContainer>>();

    bp::def("echo_ptime", &detail::echoPtime);
    bp::def("echo_duration", &detail::echoDuration);
    bp::def("duration_ticks", &detail::durationTicks);
    bp::def("make_duration", &detail::makeDuration);
    bp::def("not_a_date_time", &detail::notADateTime);
    bp::def("infinite_duration", &detail::infiniteDuration);

    sModule = new bp::object(module);
    return *sModule;
}

/// A test holding the interpreter lock, with a namespace that has the
/// test-only module as `bt`, `datetime` imported and `gc` for collections.
class BridgeTest : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        mNs.emplace();
        ns()["__builtins__"] = boost::python::import("builtins");
        ns()["bt"] = bridgeTestModule();
        exec("import datetime\n");
    }
    void TearDown() override
    {
        mNs.reset();
        PythonTest::TearDown();
    }

    /// Runs Python source in `ns`; a Python error fails the test with its text.
    void exec(const std::string &code)
    {
        try
        {
            boost::python::exec(code.c_str(), ns(), ns());
        }
        catch (const boost::python::error_already_set &)
        {
            ADD_FAILURE() << "Python error: " << takePythonError() << "\nin:\n" << code;
        }
    }

    /// Evaluates a Python expression in `ns`; a Python error fails the test.
    boost::python::object eval(const std::string &expression)
    {
        try
        {
            return boost::python::eval(expression.c_str(), ns(), ns());
        }
        catch (const boost::python::error_already_set &)
        {
            ADD_FAILURE() << "Python error: " << takePythonError() << "\nin: " << expression;
            return boost::python::object();
        }
    }

    std::string evalString(const std::string &expression)
    {
        return boost::python::extract<std::string>(eval(expression));
    }

    /// The namespace of the test's Python code (made once the lock is held).
    boost::python::dict &ns() { return *mNs; }

private:
    std::optional<boost::python::dict> mNs;
};

} // namespace roviveve_test

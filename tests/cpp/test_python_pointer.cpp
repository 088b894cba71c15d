// Handing objects to Python: makePythonPointer, makePythonObject, the deleters
// and the AutoRelease guard.

#include <dorlinth/IError.h>
#include <halvorn/IError.h>

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "BridgeFakes.h"
#include "Utils/AutoRelease.h"
#include "Utils/PythonPointer.h"

using namespace roviveve_test;
using tavrix2::python::DefaultCustomDeleter;
using tavrix2::python::makePythonObject;
using tavrix2::python::makePythonPointer;
using tavrix2::python::PythonCustomDeleter;
namespace bp = boost::python;

// The form of PythonCustomDeleter is chosen by the type: releasing for every type
// with a release operation, deleting for the plain helpers.
static_assert(std::is_same<decltype(PythonCustomDeleter<FakeObject>(nullptr)), long>::value,
              "a counted object is released");
// Only the declared return type is checked, since decltype does not evaluate the call: long marks
// the releasing form and void marks the deleting form.
static_assert(std::is_same<decltype(PythonCustomDeleter<halvorn::IError>(nullptr)), long>::value,
              "price-history objects are released");
static_assert(std::is_same<decltype(PythonCustomDeleter<dorlinth::IError>(nullptr)), long>::value,
              "quotes objects are released");
static_assert(std::is_same<decltype(PythonCustomDeleter<FakeHelper>(nullptr)), void>::value,
              "a plain helper is deleted");
static_assert(std::is_same<decltype(PythonCustomDeleter<FakeContainer>(nullptr)), void>::value,
              "a collection container is deleted");

namespace {

// Counts deleter calls without touching the object, so a test can see whether the templates call
// the deleter at all; the lambda captures this, so the counter must outlive every holder of the
// function.
struct CountingDeleter
{
    int calls = 0;
    std::function<void(FakeObject *)> function()
    {
        return [this](FakeObject *) { ++calls; };
    }
};

// How a test hands the object over.
enum class Road
{
    Object,  // makePythonObject
    Pointer, // makePythonPointer, then converted as a binding's result would be
};

// Google Test finds this through argument-dependent lookup and uses it to print the parameter in
// failure messages.
inline void PrintTo(Road road, std::ostream *os)
{
    *os << (road == Road::Object ? "makePythonObject" : "makePythonPointer");
}

// Both roads take over the caller's reference; the Pointer road converts the boost::shared_ptr
// into a Python object the way a binding's return value would.
bp::object wrap(Road road, FakeObject *object)
{
    if (road == Road::Object)
        return makePythonObject(object, &DefaultCustomDeleter<FakeObject>);
    return bp::object(makePythonPointer(object, &DefaultCustomDeleter<FakeObject>));
}

class HandOverTest : public BridgeTest, public ::testing::WithParamInterface<Road>
{
};

} // namespace

TEST_P(HandOverTest, NullGivesNoneAndNoDeleterCall)
{
    CountingDeleter deleter;
    bp::object result = GetParam() == Road::Object
                            ? makePythonObject<FakeObject>(nullptr, deleter.function())
                            : bp::object(makePythonPointer<FakeObject>(nullptr, deleter.function()));
    EXPECT_TRUE(result.is_none());
    // The result is dropped before counting, so a deleter kept by the None result would already
    // have run.
    result = bp::object();
    EXPECT_EQ(deleter.calls, 0);
}

TEST_P(HandOverTest, AdoptsTheReferenceAndReleasesItOnceWhenTheWrapperDies)
{
    FakeObject object(7);
    // FakeObject starts with one reference for its stack owner, and this brings refs to 2; the
    // wrapper has to take over exactly this one.
    object.addRef(); // the reference a get operation hands over
    ns()["a"] = wrap(GetParam(), &object);
    EXPECT_EQ(object.addRefs, 1) << "no reference added by the templates";
    EXPECT_EQ(evalString("type(a).__name__"), "FakeObject");
    EXPECT_EQ(bp::extract<int>(eval("a.value"))(), 7);

    // Both names share one wrapper, so the deleter waits for the last Python reference.
    exec("b = a\ndel a\n");
    EXPECT_EQ(object.releases, 0) << "a second Python reference delays the release";
    exec("del b\n");
    EXPECT_EQ(object.releases, 1);
    // refs is back to 1, the stack owner's own reference.
    EXPECT_EQ(object.refs, 1);
}

TEST_P(HandOverTest, TwoHandOversOfOneObjectGiveTwoWrappersEachReleasingOnce)
{
    FakeObject object(3);
    object.addRef();
    // Each hand-over adopts its own reference, so refs is 1 + 2 = 3, and the two wrappers are
    // separate Python objects.
    ns()["a"] = wrap(GetParam(), &object);
    object.addRef();
    ns()["b"] = wrap(GetParam(), &object);
    EXPECT_FALSE(bp::extract<bool>(eval("a is b"))());
    EXPECT_EQ(object.refs, 3);
    exec("del a\n");
    EXPECT_EQ(object.releases, 1);
    exec("del b\n");
    EXPECT_EQ(object.releases, 2);
    EXPECT_EQ(object.refs, 1);
}

TEST_P(HandOverTest, APythonHolderOfABorrowedArgumentKeepsItAlive)
{
    // A callback argument is borrowed: the binding adds a reference before wrapping.
    FakeObject object(5);
    // The listener keeps its argument, as a Python callback might.
    exec("kept = []\ndef listener(row):\n    kept.append(row)\n");
    object.addRef();
    ns()["listener"](wrap(GetParam(), &object));
    EXPECT_EQ(object.refs, 2) << "the stored argument keeps its reference";
    exec("kept.clear()\n");
    // Clearing kept drops the last Python reference, so the adopted reference is released once and
    // refs goes from 2 back to 1.
    EXPECT_EQ(object.refs, 1);
    EXPECT_EQ(object.releases, 1);
}

// UnregisteredObject has no Python class, so conversion raises TypeError, yet the adopted
// reference must still be released exactly once.
TEST_P(HandOverTest, FailedConversionReleasesOnceAndRaises)
{
    UnregisteredObject object;
    object.addRef();
    bool raised = false;
    try
    {
        if (GetParam() == Road::Object)
            makePythonObject<UnregisteredObject>(&object, &DefaultCustomDeleter<UnregisteredObject>);
        else
            bp::object(makePythonPointer<UnregisteredObject>(
                &object, &DefaultCustomDeleter<UnregisteredObject>));
    }
    catch (const bp::error_already_set &)
    {
        raised = true;
        EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
        // The Python error stays set after error_already_set is caught, and would disturb later
        // interpreter calls if it were not cleared.
        PyErr_Clear();
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(object.releases, 1);
    EXPECT_EQ(object.refs, 1);
}

// The name generator gives each instance a readable suffix in the test output instead of an index.
INSTANTIATE_TEST_SUITE_P(Roads, HandOverTest, ::testing::Values(Road::Object, Road::Pointer),
                         [](const ::testing::TestParamInfo<Road> &info) {
                             return info.param == Road::Object ? "makePythonObject"
                                                               : "makePythonPointer";
                         });

// A C++ copy of the shared_ptr shares ownership with the Python object, so deleting the Python
// name leaves the release to pointer.reset.
TEST_F(BridgeTest, ASharedPointerCopyHeldByTheModuleDelaysTheRelease)
{
    FakeObject object;
    object.addRef();
    boost::shared_ptr<FakeObject> pointer = makePythonPointer(&object, &DefaultCustomDeleter<FakeObject>);
    ns()["a"] = bp::object(pointer);
    exec("del a\n");
    EXPECT_EQ(object.releases, 0);
    pointer.reset();
    EXPECT_EQ(object.releases, 1);
    EXPECT_EQ(object.refs, 1);
}

TEST_F(BridgeTest, APlainHelperIsDestroyedOnceWhenItsLastOwnerDies)
{
    // The destroyed count is static and shared by all tests, so only the change from this starting
    // value is checked.
    const int before = FakeHelper::destroyed;
    ns()["h"] = makePythonObject(new FakeHelper(9), &DefaultCustomDeleter<FakeHelper>);
    EXPECT_EQ(bp::extract<int>(eval("h.value"))(), 9);
    exec("g = h\ndel h\n");
    EXPECT_EQ(FakeHelper::destroyed, before);
    exec("del g\n");
    EXPECT_EQ(FakeHelper::destroyed, before + 1);

    // The deleting form does nothing for null.
    PythonCustomDeleter<FakeHelper>(nullptr);
    EXPECT_EQ(FakeHelper::destroyed, before + 1);
}

TEST_F(BridgeTest, AHelperWhoseConversionFailsIsDestroyedOnce)
{
    // Shares FakeHelper's counter so its destruction can be seen, and has no registered Python
    // class, so makePythonObject throws.
    struct Unregistered
    {
        ~Unregistered() { ++FakeHelper::destroyed; }
    };
    const int before = FakeHelper::destroyed;
    EXPECT_THROW(makePythonObject(new Unregistered(), &DefaultCustomDeleter<Unregistered>),
                 bp::error_already_set);
    PyErr_Clear();
    // Exactly one destruction means the failed conversion deleted the helper itself, and did so
    // only once.
    EXPECT_EQ(FakeHelper::destroyed, before + 1);
}

// --- AutoRelease -------------------------------------------------------------

namespace {

// One row of the AutoRelease table; name also becomes the test's name.
struct GuardCase
{
    const char *name;
    bool holds;     // the guard holds an object (else null)
    bool reset;     // the guard is reset before the scope ends
    bool exception; // the scope is left by an exception
};

inline void PrintTo(const GuardCase &c, std::ostream *os) { *os << c.name; }

class AutoReleaseTest : public ::testing::TestWithParam<GuardCase>
{
};

} // namespace

TEST_P(AutoReleaseTest, ReleasesExactlyOnceWhenItHoldsAnObject)
{
    const GuardCase &c = GetParam();
    FakeObject object;
    object.addRef();
    // -1 marks that reset never ran.
    long releasesAtReset = -1;
    try
    {
        // The guard lives inside the try, so the exception cases leave through stack unwinding
        // rather than the normal end of scope.
        AutoRelease<FakeObject> guard(c.holds ? &object : nullptr);
        if (c.reset)
        {
            guard.reset();
            releasesAtReset = object.releases;
        }
        if (c.exception)
            throw std::runtime_error("leaving");
    }
    catch (const std::runtime_error &)
    {
    }
    // refs starts at 1 and addRef makes it 2; a guard holding the object releases once, leaving 1,
    // while a null guard leaves 2 and no releases.
    const long expected = c.holds ? 1 : 0;
    EXPECT_EQ(object.releases, expected);
    EXPECT_EQ(object.refs, 2 - expected);
    if (c.reset)
    {
        EXPECT_EQ(releasesAtReset, expected) << "the reset itself releases";
    }
}

// reset only appears together with a held object, and each of the three guard states is tried with
// and without an exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoReleaseTest,
    ::testing::Values(GuardCase{"null", false, false, false},
                      GuardCase{"nullByException", false, false, true},
                      GuardCase{"holds", true, false, false},
                      GuardCase{"holdsByException", true, false, true},
                      GuardCase{"reset", true, true, false},
                      GuardCase{"resetThenException", true, true, true}),
    [](const ::testing::TestParamInfo<GuardCase> &info) { return info.param.name; });

// The functor releases once whatever count release returns, taking refs from 2 to 1.
TEST(AutoReleaseCallerTest, CallsReleaseOnceAndIgnoresTheCount)
{
    FakeObject object;
    object.addRef();
    AutoReleaseCaller<FakeObject> caller;
    caller(&object);
    EXPECT_EQ(object.releases, 1);
    EXPECT_EQ(object.refs, 1);
}

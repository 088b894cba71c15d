// K4VTimeFrameCollection and K4VTimeFrame over the server's timeframe collection.
// No session member hands the collection out yet, so the tests make one with the
// stand-in's control surface and hand it to Python the way the module does.

#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <vantrel/IK4VTimeframe.h>

#include "K4V/K4VTimeframe.h"
#include "PythonTest.h"
#include "Utils/PythonPointer.h"

// Returns a new collection as an untyped pointer that carries one reference for the caller;
// collection() casts it and gives that reference back once the helper holds its own.
extern "C" void *standin_create_timeframe_collection(void);
// Gives the current count of live objects of the named kind; SetUp records the counts for
// collections and timeframes and TearDown requires them unchanged, so a test that leaks or
// over-releases either kind fails there.
extern "C" long long standin_live(const char *kind);

namespace {

namespace bp = boost::python;
using tavrix2::python::DefaultCustomDeleter;
using tavrix2::python::K4VTimeframeCollectionHelper;
using tavrix2::python::makePythonObject;

class TimeframeCollectionTest : public roviveve_test::PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        mCollections = standin_live("timeframe_collection");
        mTimeframes = standin_live("timeframe");
        // Imports the module before any test runs, so its Python classes exist when collection()
        // wraps a helper.
        bp::import("roviveve");
    }

    void TearDown() override
    {
        EXPECT_EQ(standin_live("timeframe_collection"), mCollections);
        EXPECT_EQ(standin_live("timeframe"), mTimeframes);
        PythonTest::TearDown();
    }

    /// A K4VTimeFrameCollection over a new server collection: the helper takes its
    /// own reference and the test gives back the one it was handed.
    bp::object collection(bool shared)
    {
        auto *library = static_cast<IK4VTimeframeCollection *>(standin_create_timeframe_collection());
        auto *helper = new K4VTimeframeCollectionHelper(library);
        library->release();
        // With shared set, makePythonObject wraps the helper with DefaultCustomDeleter; otherwise
        // manage_new_object gives Python sole ownership of the raw pointer, and
        // NewObjectOwnershipGivesTheSameCollection passes false to show both paths expose the same
        // collection.
        if (shared)
            return makePythonObject(helper, &DefaultCustomDeleter<K4VTimeframeCollectionHelper>);
        return bp::object(bp::handle<>(bp::manage_new_object::apply<K4VTimeframeCollectionHelper *>::type()(helper)));
    }

    /// Runs `code` with `frames` bound to a collection; reports a Python failure.
    void check(const std::string &code, bool shared = true)
    {
        bp::dict ns;
        // exec runs in this bare dict, so builtins such as len, type and isinstance must be bound
        // by hand.
        ns["__builtins__"] = bp::import("builtins");
        ns["roviveve"] = bp::import("roviveve");
        ns["frames"] = collection(shared);
        try
        {
            bp::exec(code.c_str(), ns, ns);
        }
        catch (const bp::error_already_set &)
        {
            // Turns a raised Python exception into a test failure carrying its text instead of
            // letting error_already_set escape the test.
            ADD_FAILURE() << roviveve_test::takePythonError();
        }
        // Clearing the dict drops frames and every object the code left bound, so the live counts
        // are back to their SetUp values when TearDown compares them.
        ns.clear();
    }

    long long mCollections = 0;
    long long mTimeframes = 0;
};

TEST_F(TimeframeCollectionTest, HoldsTheUsualTimeframesInOrder)
{
    check(R"(
U = roviveve.K4VTimeFrameUnit
expected = [("t1", U.TICK, 1, 300), ("m1", U.MIN, 1, 1440), ("m5", U.MIN, 5, 1440),
            ("m15", U.MIN, 15, 960), ("m30", U.MIN, 30, 960), ("H1", U.HOUR, 1, 720),
            ("H4", U.HOUR, 4, 540), ("D1", U.DAY, 1, 365), ("W1", U.WEEK, 1, 260),
            ("M1", U.MONTH, 1, 120)]
assert type(frames).__name__ == "K4VTimeFrameCollection"
assert isinstance(frames, roviveve._K4VTimeFrameCollection)
assert len(frames) == frames.size == 10
seen = [(f.id, f.unit, f.size, f.query_depth) for f in frames]
assert seen == expected, seen
assert all(len(f) == f.size for f in frames)
assert all(type(f).__name__ == "K4VTimeFrame" for f in frames)
)");
}

// Keys are a str id or an int index, and bools act as 1 and 0 because bool is an int subclass; an
// unknown id or an index outside 0 to 9 gives None, and any other key type raises ValueError with
// the module's exact message.
TEST_F(TimeframeCollectionTest, LooksUpByIdentifierOrIndex)
{
    check(R"(
assert frames["m1"].unit == roviveve.K4VTimeFrameUnit.MIN
assert frames["M1"].unit == roviveve.K4VTimeFrameUnit.MONTH, "identifiers are case-sensitive"
assert frames.get("H4").size == 4 and frames.get_by_id("H4").size == 4
assert frames[0].id == "t1" and frames.get(9).id == "M1"
assert frames[True].id == "m1" and frames.get(False).id == "t1"
for missing in ("m2", "", 10, -1, 2**31 - 1):
    assert frames[missing] is None and frames.get(missing) is None, missing
assert frames.get_by_id(None) is None
for key in (1.0, None, b"m1", ["m1"]):
    for lookup in (frames.__getitem__, frames.get):
        try:
            lookup(key)
        except ValueError as error:
            assert str(error) == "Strings and integer only support as value"
        else:
            raise AssertionError("no error for %r" % (key,))
)");
}

// A frame keeps its values after the collection is deleted and collected, and each lookup returns
// a distinct Python object.
TEST_F(TimeframeCollectionTest, TimeframesOutliveTheirCollection)
{
    check(R"(
one = frames["D1"]
first, second = frames["D1"], frames["D1"]
assert first is not second, "every lookup makes a new object"
del frames
import gc; gc.collect()
assert (one.id, one.unit, one.size) == ("D1", roviveve.K4VTimeFrameUnit.DAY, 1)
)");
}

TEST_F(TimeframeCollectionTest, NewObjectOwnershipGivesTheSameCollection)
{
    check(R"(
assert [f.id for f in frames] == ["t1", "m1", "m5", "m15", "m30", "H1", "H4", "D1", "W1", "M1"]
it = iter(frames)
assert next(it).id == "t1"
)",
          false);
}

TEST(TimeframeClasses, CannotBeMadeFromPython)
{
    // This test runs without the fixture, so it holds its own GILSafety object for its scope and
    // makes no live-count check.
    tavrix2::python::GILSafety gil;
    bp::dict ns;
    ns["__builtins__"] = bp::import("builtins");
    ns["roviveve"] = bp::import("roviveve");
    try
    {
        bp::exec(R"(
for cls in (roviveve.K4VTimeFrame, roviveve.K4VTimeFrameCollection, roviveve._K4VTimeFrameCollection):
    try:
        cls()
    except RuntimeError as error:
        assert "cannot be instantiated" in str(error), error
    else:
        raise AssertionError(cls)
assert roviveve.K4VTimeFrameUnit.YEAR == 6 and not hasattr(roviveve, "YEAR")
)",
                 ns, ns);
    }
    catch (const bp::error_already_set &)
    {
        ADD_FAILURE() << roviveve_test::takePythonError();
    }
}

} // namespace

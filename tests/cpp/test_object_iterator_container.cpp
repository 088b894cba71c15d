// Collections as Python sequences: K4VObjectIteratorContainer with defaultGetter
// and defaultSize over a counting fake collection.

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "BridgeFakes.h"

using namespace roviveve_test;
using tavrix2::python::DefaultCustomDeleter;
using tavrix2::python::makePythonObject;
namespace bp = boost::python;

namespace {

// The two ways to iterate a container: "iter", the iterator __iter__ gives (the
// module's classes have no other); "range", boost::python::range over begin()
// and end().
const char *const kWays[] = {"iter", "range"};

// Collects what an iteration yields: element values, None, or the text of an
// error raised by next() (after which the iteration goes on). It also checks
// that an exhausted iterator keeps raising StopIteration.
const char *const kIterate = R"(
def iterate(container, way):
    out = []
    it = iter(container) if way == 'iter' else container.by_range()
    while True:
        try:
            e = next(it)
        except StopIteration:
            break
        except RuntimeError as error:
            out.append('raised: ' + str(error))
            continue
        out.append(None if e is None else e.value)
    for _ in range(2):
        try:
            next(it)
            out.append('not exhausted')
        except StopIteration:
            pass
    return repr(out)
)";

/// A collection with owned elements; -1 in `values` stands for a null element.
class Elements
{
public:
    explicit Elements(const std::vector<int> &values) { set(values); }
    void set(const std::vector<int> &values)
    {
        collection.elements.clear();
        for (int value : values)
        {
            if (value < 0)
            {
                collection.elements.push_back(nullptr);
                continue;
            }
            mOwned.push_back(std::make_unique<FakeObject>(value));
            collection.elements.push_back(mOwned.back().get());
        }
    }
    /// Every element that Python was given has been given back.
    void expectAllReleased() const
    {
        for (const auto &element : mOwned)
        {
            EXPECT_EQ(element->refs, 1) << "element " << element->value();
            EXPECT_EQ(element->releases, element->addRefs) << "element " << element->value();
        }
    }

    FakeCollection collection;

private:
    std::vector<std::unique_ptr<FakeObject>> mOwned;
};

struct IterationCase
{
    const char *name;
    std::vector<int> values; // -1: a null element
    bool nullCollection;
    int mutateAt;               // after get(mutateAt) the collection becomes...
    std::vector<int> mutatedTo; // ...these values
    long raiseAt;               // the getter raises once at this index
    const char *expected;       // repr of what the iteration yields
    bool beforeRead = false;    // the change comes inside get(mutateAt), before its read
};

inline void PrintTo(const IterationCase &c, std::ostream *os) { *os << c.name; }

class IterationTest : public BridgeTest,
                      public ::testing::WithParamInterface<std::tuple<IterationCase, const char *>>
{
};

template <class Container>
bp::object makeContainer(FakeCollection *collection)
{
    return makePythonObject(new Container(collection), &DefaultCustomDeleter<Container>);
}

} // namespace

TEST_P(IterationTest, YieldsTheGetterAnswersWhileTheIndexIsBelowTheSize)
{
    const IterationCase &c = std::get<0>(GetParam());
    Elements elements(c.values);
    FakeCollection &collection = elements.collection;
    collection.raiseAt = c.raiseAt;
    if (c.mutateAt >= 0)
    {
        (c.beforeRead ? collection.beforeGet : collection.onGet) = [&elements, &c, done = false](int index) mutable {
            if (!done && index == c.mutateAt)
            {
                done = true;
                elements.set(c.mutatedTo);
            }
        };
    }
    FakeCollection *pointer = c.nullCollection ? nullptr : &collection;

    exec(kIterate);
    ns()["c"] = c.raiseAt >= 0 ? makeContainer<RaisingContainer>(pointer)
                             : makeContainer<FakeContainer>(pointer);
    EXPECT_EQ(collection.refs, c.nullCollection ? 1 : 2) << "the container's own reference";

    EXPECT_EQ(evalString(std::string("iterate(c, '") + std::get<1>(GetParam()) + "')"), c.expected);

    exec("del c\n");
    EXPECT_EQ(collection.refs, 1) << "every reference of the container and iterators is back";
    EXPECT_EQ(collection.releases, collection.addRefs);
    if (c.nullCollection)
    {
        EXPECT_EQ(collection.addRefs, 0);
        EXPECT_EQ(collection.sizeCalls, 0);
        EXPECT_EQ(collection.getCalls, 0);
    }
    elements.expectAllReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IterationTest,
    ::testing::Combine(::testing::Values(
        IterationCase{"empty", {}, false, -1, {}, -1, "[]"},
        IterationCase{"nullCollection", {10, 11}, true, -1, {}, -1, "[]"},
        IterationCase{"inIndexOrder", {10, 11, 12}, false, -1, {}, -1, "[10, 11, 12]"},
        IterationCase{"nullElementsAreNone", {-1, 11, -1}, false, -1, {}, -1, "[None, 11, None]"},
        IterationCase{"shrinksWhileIterated", {10, 11, 12, 13}, false, 1, {20, 21}, -1, "[10, 11]"},
        IterationCase{"shrinksToNothing", {10, 11, 12}, false, 0, {}, -1, "[10]"},
        IterationCase{"growsWhileIterated", {10, 11}, false, 1, {20, 21, 22, 23}, -1,
                      "[10, 11, 22, 23]"},
        IterationCase{"getterRaisesThenRetriesTheSameIndex", {10, 11, 12}, false, -1, {}, 1,
                      "[10, 'raised: getter failed', 11, 12]"},
        IterationCase{"getterRaisesAtTheFirstIndex", {10}, false, -1, {}, 0,
                      "['raised: getter failed', 10]"},
        // An element taken away between the end test and the read ends the
        // iteration; a null element that stays in place is None.
        IterationCase{"lastElementGoesBeforeItsRead", {10, 11, 12}, false, 2, {10, 11}, -1, "[10, 11]", true},
        IterationCase{"allGoBeforeTheFirstRead", {10, 11}, false, 0, {}, -1, "[]", true},
        IterationCase{"shiftsBeforeTheRead", {10, 11, 12}, false, 1, {10, 12}, -1, "[10, 12]", true},
        IterationCase{"nullElementStaysBeforeItsRead", {10, -1, 12}, false, 1, {10, -1, 12}, -1,
                      "[10, None, 12]", true}),
                       ::testing::ValuesIn(kWays)),
    [](const ::testing::TestParamInfo<IterationTest::ParamType> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

namespace {

/// A row taken away and another appended while the getter reads it, as a partial
/// close on the session's thread does to a live table: the trade's row goes and
/// the rest's row comes at the end, in one batch. The collection holds no null
/// elements (the tables' getter), so a null from get is a row gone.
struct ReplacedCase
{
    const char *name;
    std::vector<int> values;
    int at;                  // inside get(at)...
    std::vector<int> shrunk; // ...before its read the collection holds these
    std::vector<int> grown;  // ...and right after it these
    const char *expected;    // repr of what the iteration yields
};

inline void PrintTo(const ReplacedCase &c, std::ostream *os) { *os << c.name; }

class ReplacedWhileReadTest : public BridgeTest,
                              public ::testing::WithParamInterface<std::tuple<ReplacedCase, const char *>>
{
};

} // namespace

// The getter's answer alone decides: a row gone when it was read ends the
// iteration, though the collection has grown back to the size by the time the
// step returns, and nothing comes out as None.
TEST_P(ReplacedWhileReadTest, ARowGoneWhileReadEndsTheIteration)
{
    const ReplacedCase &c = std::get<0>(GetParam());
    Elements elements(c.values);
    FakeCollection &collection = elements.collection;
    collection.beforeGet = [&elements, &c, done = false](int index) mutable {
        if (!done && index == c.at)
            elements.set(c.shrunk);
    };
    collection.onGet = [&elements, &c, done = false](int index) mutable {
        if (!done && index == c.at)
        {
            done = true;
            elements.set(c.grown);
        }
    };
    exec(kIterate);
    ns()["c"] = makeContainer<FakeRowsContainer>(&collection);
    EXPECT_EQ(evalString(std::string("iterate(c, '") + std::get<1>(GetParam()) + "')"), c.expected);
    EXPECT_EQ(collection.size(), static_cast<int>(c.grown.size())) << "the collection did grow back";
    collection.beforeGet = nullptr;
    collection.onGet = nullptr;
    exec("del c\n");
    EXPECT_EQ(collection.refs, 1);
    elements.expectAllReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedWhileReadTest,
    ::testing::Combine(
        ::testing::Values(ReplacedCase{"lastRowReplaced", {10, 11, 12}, 2, {10, 11}, {10, 11, 13}, "[10, 11]"},
                          ReplacedCase{"onlyRowReplaced", {10}, 0, {}, {20}, "[]"},
                          ReplacedCase{"lastRowReplacedByTwo", {10, 11}, 1, {10}, {10, 12, 13}, "[10]"},
                          // The row read shifts into the index: it comes out, and so do the rest.
                          ReplacedCase{"middleRowReplaced", {10, 11, 12}, 1, {10, 12}, {10, 12, 13}, "[10, 12, 13]"}),
        ::testing::ValuesIn(kWays)),
    [](const ::testing::TestParamInfo<ReplacedWhileReadTest::ParamType> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

TEST_F(BridgeTest, IterationReadsLazilyWithOneGetterCallPerElement)
{
    Elements elements({10, 11, 12});
    FakeCollection &collection = elements.collection;
    ns()["c"] = makeContainer<FakeContainer>(&collection);
    exec("it = iter(c)\n");
    EXPECT_EQ(collection.sizeCalls, 0) << "making an iterator reads nothing";
    EXPECT_EQ(collection.refs, 3) << "container and the iterator hold references";
    exec("values = [e.value for e in it]\n");
    EXPECT_EQ(evalString("repr(values)"), "[10, 11, 12]");
    EXPECT_EQ(collection.getCalls, 3);
    // n + 1 size reads by the comparisons, one more inside each defaultGetter call.
    EXPECT_EQ(collection.sizeCalls, 7);
    exec("del it, c\n");
    EXPECT_EQ(collection.refs, 1);
    elements.expectAllReleased();
}

TEST_F(BridgeTest, AnEmptyCollectionIsDoneAfterOneSizeRead)
{
    Elements elements({});
    ns()["c"] = makeContainer<FakeContainer>(&elements.collection);
    EXPECT_EQ(evalString("repr([e for e in c])"), "[]");
    EXPECT_EQ(elements.collection.sizeCalls, 1);
    EXPECT_EQ(elements.collection.getCalls, 0);
    EXPECT_TRUE(bp::extract<bool>(eval("c.get(0) is None"))());
    exec("del c\n");
    EXPECT_EQ(elements.collection.refs, 1);
}

TEST_F(BridgeTest, IteratorsAreIndependentAndSurviveTheirContainerName)
{
    Elements elements({10, 11, 12});
    ns()["c"] = makeContainer<FakeContainer>(&elements.collection);
    exec("a = iter(c)\nb = iter(c)\nfirst = [next(a).value, next(a).value, next(b).value]\n");
    EXPECT_EQ(evalString("repr(first)"), "[10, 11, 10]");
    exec("del c\nimport gc\ngc.collect()\nrest = [e.value for e in a]\n");
    EXPECT_EQ(evalString("repr(rest)"), "[12]");
    EXPECT_GT(elements.collection.refs, 1) << "b still iterates";
    exec("del a, b\n");
    EXPECT_EQ(elements.collection.refs, 1);
    elements.expectAllReleased();
}

namespace {

struct GetCase
{
    const char *name;
    const char *call;     // evaluated with the container as `c`
    const char *expected; // repr of the result, or "<Type>" for an error of that type
};

inline void PrintTo(const GetCase &c, std::ostream *os) { *os << c.name; }

class GetTest : public BridgeTest, public ::testing::WithParamInterface<GetCase>
{
};

} // namespace

TEST_P(GetTest, GivesTheElementOrNone)
{
    Elements elements({10, 11, -1, 13});
    ns()["c"] = makeContainer<FakeContainer>(&elements.collection);
    exec(R"(
def outcome(call):
    try:
        value = call()
    except Exception as error:
        return '<' + type(error).__name__ + '>'
    return repr(value if value is None or isinstance(value, int) else value.value)
)");
    EXPECT_EQ(evalString(std::string("outcome(lambda: ") + GetParam().call + ")"),
              GetParam().expected);
    exec("del c\n");
    EXPECT_EQ(elements.collection.refs, 1);
    elements.expectAllReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetTest,
    ::testing::Values(GetCase{"first", "c.get(0)", "10"}, GetCase{"last", "c.get(3)", "13"},
                      GetCase{"nullElement", "c.get(2)", "None"},
                      GetCase{"atSize", "c.get(4)", "None"},
                      GetCase{"wholeIndexCompared", "c.get(2**32)", "None"},
                      GetCase{"wholeIndexComparedPlusOne", "c.get(2**32 + 1)", "None"},
                      GetCase{"largestIndex", "c.get(2**64 - 1)", "None"},
                      GetCase{"negativeIndexRefused", "c.get(-1)", "<OverflowError>"},
                      GetCase{"size", "c.size()", "4"}, GetCase{"len", "len(c)", "4"}),
    [](const ::testing::TestParamInfo<GetCase> &info) { return info.param.name; });

TEST_F(BridgeTest, ANullCollectionIsEmptyAndNeverTouched)
{
    ns()["c"] = makeContainer<FakeContainer>(nullptr);
    EXPECT_EQ(evalString("repr((c.size(), len(c), c.get(0), c.get(5), list(c)))"),
              "(0, 0, None, None, [])");
}

TEST_F(BridgeTest, DefaultFunctionsOnNullAndOnTheCollection)
{
    using tavrix2::python::defaultGetter;
    using tavrix2::python::defaultSize;
    EXPECT_EQ(defaultSize<FakeCollection>(nullptr), 0u);
    EXPECT_FALSE(defaultGetter<FakeCollection>(nullptr, 0).has_value()) << "no element, not None";

    Elements elements({10, 11});
    EXPECT_EQ(defaultSize(&elements.collection), 2u);
    EXPECT_FALSE(defaultGetter(&elements.collection, 2).has_value()) << "no element at the size";
    bp::object element = *defaultGetter(&elements.collection, 1);
    EXPECT_EQ(bp::extract<int>(element.attr("value"))(), 11);
    element = bp::object();
    elements.expectAllReleased();
}

namespace {

struct EndedCase
{
    const char *name;
    std::vector<int> values;  // -1: a null element
    std::vector<int> grownTo; // what the collection holds once the iteration has ended
    const char *yielded;      // repr of what the iteration gave before its end
};

inline void PrintTo(const EndedCase &c, std::ostream *os) { *os << c.name; }

class EndedIterationTest : public BridgeTest, public ::testing::WithParamInterface<EndedCase>
{
};

} // namespace

// The iterator __iter__ hands out (through the iteration slot, next() and
// __next__ by name): once it has ended, a collection that grows gives it nothing
// more, while a new iterator sees the new elements. Its class is the module's of
// the collection's class, whichever code iterated first.
TEST_P(EndedIterationTest, AnEndedIteratorStaysEndedWhenTheCollectionGrows)
{
    const EndedCase &c = GetParam();
    Elements elements(c.values);
    ns()["c"] = makeContainer<FakeContainer>(&elements.collection);
    ns()["it"] = bp::extract<FakeContainer &>(ns()["c"])().iter();
    exec("first = [None if e is None else e.value for e in it]\n");
    EXPECT_EQ(evalString("repr(first)"), c.yielded);
    elements.set(c.grownTo);
    exec(R"(
def after_end(it):
    out = []
    for step in (lambda: next(it), it.__next__, lambda: next(it)):
        try:
            out.append(step())
        except StopIteration:
            out.append('stopped')
    return repr(out + list(it))
)");
    EXPECT_EQ(evalString("after_end(it)"), "['stopped', 'stopped', 'stopped']");
    EXPECT_EQ(evalString("str(len(list(iter(c))))"), std::to_string(c.grownTo.size()));
    EXPECT_EQ(evalString("type(it).__module__"), "bridge_test");
    exec("del it, c\n");
    EXPECT_EQ(elements.collection.refs, 1);
    elements.expectAllReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndedIterationTest,
    ::testing::Values(EndedCase{"emptyThenOne", {}, {10}, "[]"},
                      EndedCase{"twoThenThree", {10, 11}, {10, 11, 12}, "[10, 11]"},
                      EndedCase{"nullElementThenMore", {10, -1}, {10, -1, 12, 13}, "[10, None]"}),
    [](const ::testing::TestParamInfo<EndedCase> &info) { return info.param.name; });

namespace {

class ReentryTest : public BridgeTest, public ::testing::WithParamInterface<const char *>
{
};

} // namespace

// Code that runs inside a step (here the collection's get, as a collection's
// __del__ or a weak reference's callback would) and steps the same iterator
// takes the next element: each element comes out once.
TEST_P(ReentryTest, AStepInsideAStepTakesTheNextElement)
{
    Elements elements({10, 11, 12, 13});
    FakeCollection &collection = elements.collection;
    ns()["c"] = makeContainer<FakeContainer>(&collection);
    exec(std::string("it = ") + (std::string(GetParam()) == "iter" ? "iter(c)" : "c.by_range()") + "\n");
    std::vector<int> nested;
    collection.onGet = [this, &nested, done = false](int index) mutable {
        if (done || index != 1)
            return;
        done = true;
        bp::object element(bp::handle<>(bp::allow_null(PyIter_Next(bp::object(ns()["it"]).ptr()))));
        nested.push_back(element.is_none() ? -1 : bp::extract<int>(element.attr("value"))());
    };
    exec("outer = [e.value for e in it]\n");
    EXPECT_EQ(evalString("repr(outer)"), "[10, 11, 13]");
    EXPECT_EQ(nested, std::vector<int>{12});
    collection.onGet = nullptr;
    exec("del it, c\n");
    EXPECT_EQ(collection.refs, 1);
    elements.expectAllReleased();
}

INSTANTIATE_TEST_SUITE_P(Ways, ReentryTest, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// The table search position record: construction, copies, reset, comparison and
// the copy and release hooks that a search may attach with its context.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <vantrel/IK4VTableIterator.h>

namespace {

// Checks the search position record a table search keeps: its zeroed default, copies made by
// construction, reset and equality. A search attaches a context together with a copy hook and a
// release hook. The tests install members of SearchPosition as hooks, and these log the hook name
// and the record's address into gCalls, which SetUp empties before each fixture test. The cases
// show that hooks run only while a context is set: the copy hook runs on the new copy and the
// release hook runs on each record that is destroyed. Equality looks at the three positions and
// the context and ignores the hooks.
static_assert(!std::is_copy_assignable<IK4VTableIterator>::value, "copy assignment is deleted");
static_assert(!std::is_move_assignable<IK4VTableIterator>::value, "move assignment is deleted");
// A record can be copied only by construction, and both kinds of assignment are refused. So a
// record is never overwritten in place, and the hooks only ever see new copies and destroyed
// records.
static_assert(std::is_copy_constructible<IK4VTableIterator>::value, "records are copied");
static_assert(!std::is_polymorphic<IK4VTableIterator>::value, "no dispatch table");

// What the hooks were called on, in call order.
struct HookCall
{
    std::string hook;
    std::uintptr_t record; // an address; the record may be gone when it is compared
    bool operator==(const HookCall &other) const
    {
        return hook == other.hook && record == other.record;
    }
};

std::ostream &operator<<(std::ostream &os, const HookCall &c)
{
    return os << c.hook << "@" << c.record;
}

std::vector<HookCall> gCalls;

std::uintptr_t address(const void *record)
{
    return reinterpret_cast<std::uintptr_t>(record);
}

// The library installs member functions of its own as hooks; so does the test.
// The class adds no data, so the record is all there is.
struct SearchPosition : IK4VTableIterator
{
    void onCopy() { gCalls.push_back({"copy", address(this)}); }
    void onRelease() { gCalls.push_back({"release", address(this)}); }
};

// The hook type belongs to the base record, so each subclass member is converted to it with
// static_cast.
const IK4VTableIterator::Hook kCopyHook = static_cast<IK4VTableIterator::Hook>(&SearchPosition::onCopy);
const IK4VTableIterator::Hook kReleaseHook =
    static_cast<IK4VTableIterator::Hook>(&SearchPosition::onRelease);

int gContext1;
int gContext2;

// Attaches a context and the hooks, the way a search operation does.
void attach(IK4VTableIterator &record, void *context, bool hooks = true)
{
    // The three positions get distinct values, and position3 needs more than 32 bits, so a copy
    // that dropped or narrowed any of them would no longer compare equal.
    record.position1 = 3;
    record.position2 = -4;
    record.position3 = 0x123456789LL;
    record.context = context;
    // With hooks false the record has a context but no hooks, and the copy and destroy paths must
    // cope with that.
    record.copyHook = hooks ? kCopyHook : nullptr;
    record.releaseHook = hooks ? kReleaseHook : nullptr;
}

class TableIterator : public ::testing::Test
{
protected:
    void SetUp() override { gCalls.clear(); }
};

TEST_F(TableIterator, DefaultRecordStartsAtTheFirstRowWithoutContext)
{
    IK4VTableIterator record;
    EXPECT_EQ(record.position1, 0);
    EXPECT_EQ(record.position2, 0);
    EXPECT_EQ(record.position3, 0);
    EXPECT_EQ(record.context, nullptr);
    EXPECT_EQ(record.copyHook, nullptr);
    EXPECT_EQ(record.releaseHook, nullptr);
}

TEST_F(TableIterator, WithoutContextNoHookRuns)
{
    {
        SearchPosition record;
        // The hooks are set but the context stays null, so neither the copy nor the two
        // destructions at the end of the inner scope may log anything.
        record.copyHook = kCopyHook;
        record.releaseHook = kReleaseHook;
        record.position1 = 7;
        SearchPosition copy(record);
        EXPECT_EQ(copy.position1, 7);
        EXPECT_TRUE(copy == record);
    }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(TableIterator, CopyCallsTheCopyHookOnTheCopyOnly)
{
    // Heap records let the test destroy the source first and keep both addresses known.
    auto source = std::make_unique<SearchPosition>();
    attach(*source, &gContext1);
    auto copy = std::make_unique<SearchPosition>(*source);
    const std::uintptr_t sourceAddress = address(source.get());
    const std::uintptr_t copyAddress = address(copy.get());

    // Only the new record gets the copy hook; the source is not notified.
    EXPECT_EQ(gCalls, (std::vector<HookCall>{{"copy", copyAddress}}));
    EXPECT_TRUE(*copy == *source);
    EXPECT_EQ(copy->copyHook, kCopyHook);
    EXPECT_EQ(copy->releaseHook, kReleaseHook);

    // Each destruction runs the release hook on the record being destroyed, in the order the
    // records go.
    source.reset();
    copy.reset();
    EXPECT_EQ(gCalls, (std::vector<HookCall>{
                          {"copy", copyAddress}, {"release", sourceAddress}, {"release", copyAddress}}));
}

TEST_F(TableIterator, CopyOfACopyCallsTheHookOncePerCopy)
{
    {
        SearchPosition first;
        attach(first, &gContext1);
        SearchPosition second(first);
        SearchPosition third(std::move(second)); // no move constructor: a copy
        EXPECT_EQ(gCalls.size(), 2u);
        EXPECT_EQ(gCalls[0], (HookCall{"copy", address(&second)}));
        EXPECT_EQ(gCalls[1], (HookCall{"copy", address(&third)}));
    }
    // Leaving the scope adds one release for each of the three records: 2 copies + 3 releases = 5.
    EXPECT_EQ(gCalls.size(), 5u);
}

TEST_F(TableIterator, ContextWithoutHooksIsCopiedAndDestroyedSafely)
{
    {
        IK4VTableIterator record;
        attach(record, &gContext1, false);
        // A plain record with a context but null hooks is copied and destroyed without calling
        // through a null hook.
        IK4VTableIterator copy(record);
        EXPECT_TRUE(copy == record);
    }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(TableIterator, CopyContinuesIndependently)
{
    IK4VTableIterator record;
    record.position1 = 5;
    IK4VTableIterator copy(record);
    // Changing the copy must leave the source at 5, because the positions are held by value.
    copy.position1 = 6;
    EXPECT_EQ(record.position1, 5);
    EXPECT_FALSE(copy == record);
}

// Comparison: positions and context count, the hooks do not.
struct EqualityCase
{
    const char *name;
    void (*change)(IK4VTableIterator &);
    bool equalToDefault;
};

std::ostream &operator<<(std::ostream &os, const EqualityCase &c)
{
    return os << c.name;
}

// Each case changes a default record and states whether it must still equal an untouched one.
const EqualityCase kEqualityCases[] = {
    {"Untouched", [](IK4VTableIterator &) {}, true},
    {"OnlyHooksDiffer",
     [](IK4VTableIterator &r) {
         r.copyHook = kCopyHook;
         r.releaseHook = kReleaseHook;
     },
     true},
    {"Position1Differs", [](IK4VTableIterator &r) { r.position1 = 1; }, false},
    {"Position2Differs", [](IK4VTableIterator &r) { r.position2 = -1; }, false},
    {"Position3Differs", [](IK4VTableIterator &r) { r.position3 = 1LL << 40; }, false},
    {"ContextDiffers", [](IK4VTableIterator &r) { r.context = &gContext2; }, false},
    {"ResetWithoutContext",
     [](IK4VTableIterator &r) {
         r.position1 = 9;
         r.position2 = 9;
         r.position3 = 9;
         // reset zeroes all three positions; with no context, the record is back to its default.
         r.reset();
     },
     true},
    {"ResetKeepsContext",
     [](IK4VTableIterator &r) {
         // reset leaves the context in place, so this record still differs from the default.
         attach(r, &gContext1, false);
         r.reset();
     },
     false},
};

class TableIteratorEquality : public ::testing::TestWithParam<EqualityCase>
{
};

TEST_P(TableIteratorEquality, ComparesPositionsAndContext)
{
    IK4VTableIterator reference;
    IK4VTableIterator record;
    GetParam().change(record);
    EXPECT_EQ(record == reference, GetParam().equalToDefault);
    // Checking both orders makes sure the comparison is symmetric.
    EXPECT_EQ(reference == record, GetParam().equalToDefault);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableIteratorEquality, ::testing::ValuesIn(kEqualityCases),
                         [](const ::testing::TestParamInfo<EqualityCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(TableIterator, ResetKeepsContextAndHooks)
{
    {
        SearchPosition record;
        attach(record, &gContext1);
        // reset keeps the context and both hooks, and it calls neither hook.
        record.reset();
        EXPECT_EQ(record.position1, 0);
        EXPECT_EQ(record.position2, 0);
        EXPECT_EQ(record.position3, 0);
        EXPECT_EQ(record.context, &gContext1);
        EXPECT_EQ(record.copyHook, kCopyHook);
        EXPECT_EQ(record.releaseHook, kReleaseHook);
    }
    EXPECT_EQ(gCalls.size(), 1u); // its release at the end
}

TEST_F(TableIterator, SameContextSamePositionsAreEqual)
{
    IK4VTableIterator a;
    IK4VTableIterator b;
    attach(a, &gContext1, false);
    attach(b, &gContext1, false);
    EXPECT_TRUE(a == b);
    // Equal positions with a different context are enough to make the records unequal.
    b.context = &gContext2;
    EXPECT_FALSE(a == b);
}

} // namespace

// The reference call policies of subscribe/unsubscribe bindings, and the release
// of the interpreter lock around blocking calls.

#include "ThreadTestUtil.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "Utils/CallPolicies.h"

using namespace tavrix2::python;
using namespace roviveve_test;
namespace bp = boost::python;

namespace {

/// Counts the calls of its bindings; the listener argument is any Python object.
struct RefSource
{
    // Every bound call increments this, including calls the library then refuses. The Python cases
    // use it to tell whether the C++ function actually ran.
    int calls = 0;
};

void accept(RefSource &source, bp::object) { ++source.calls; }
void acceptUpdate(RefSource &source, int, bp::object) { ++source.calls; }
// Counting before the throw shows that the function was reached. The failure cases then check that
// no reference stays booked when the call raises.
void refuse(RefSource &source, bp::object)
{
    ++source.calls;
    throw std::runtime_error("library refused");
}

// These incomplete types only serve as tags. Each one names its own subscribe/unsubscribe pair, so
// an unsubscribe through one pair never drops references booked under another.
struct PairA;
struct PairB;
struct UpdatePair;
/// A pair whose references are booked per source object.
struct OwnedPair
{
    // Because this pair declares an Owner type, its references are booked per RefSource instance.
    // They go away with that source, and an unsubscribe through a different source drops nothing.
    typedef RefSource Owner;
};

/// Another Python wrapper of the same source object.
RefSource &alias(RefSource &source) { return source; }

/// Where the source object lives (it lives inside its Python object).
std::uintptr_t address(RefSource &source) { return reinterpret_cast<std::uintptr_t>(&source); }

/// Blocking library calls bound through without_gil.
class Blocking
{
public:
    int twice(int value)
    {
        // Records whether the lock was held while the call ran. When the method is bound through
        // without_gil, the Python side expects False.
        heldLockInside = PyGILState_Check() == 1;
        return 2 * value;
    }

    void fail() { throw std::runtime_error("blocking call failed"); }

    // Blocks until release(slot) is called.
    void block(int slot)
    {
        // Entry is signalled first, so a thread waiting in entered(slot) knows the other thread is
        // inside the call before it releases that slot.
        mEntered[slot].set();
        mRelease[slot].wait();
    }

    bool entered(int slot) { return mEntered[slot].wait(); }
    // This is bound directly rather than through without_gil. It only sets an event and never
    // blocks, so the calling thread keeps the lock.
    void release(int slot) { mRelease[slot].set(); }

    // This starts as true, so a call made with the lock released visibly changes it.
    bool heldLockInside = true;

private:
    // There is one pair of events per slot, so exactly two threads, on slots 0 and 1, can block
    // independently.
    Event mEntered[2];
    Event mRelease[2];
};

void registerPolicyTestModule()
{
    // Classes can only be registered once per process, but SetUp runs before every test. This
    // static flag makes every later call return at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // PyImport_AddModule creates the module if needed and returns a borrowed reference, hence
    // bp::borrowed. Later imports of policy_test find the module in sys.modules.
    bp::object module{bp::handle<>(bp::borrowed(PyImport_AddModule("policy_test")))};
    bp::scope within(module);
    bp::class_<RefSource>("RefSource")
        .def_readonly("calls", &RefSource::calls)
        .def("subscribe", &accept, incref_arg_value_policy<1, PairA>())
        .def("unsubscribe", &accept, decref_arg_value_policy<1, PairA>())
        .def("subscribe_failing", &refuse, incref_arg_value_policy<1, PairA>())
        .def("unsubscribe_failing", &refuse, decref_arg_value_policy<1, PairA>())
        .def("subscribe_other", &accept, incref_arg_value_policy<1, PairB>())
        .def("unsubscribe_other", &accept, decref_arg_value_policy<1, PairB>())
        .def("subscribe_update", &acceptUpdate, incref_arg_value_policy<2, UpdatePair>())
        .def("unsubscribe_update", &acceptUpdate, decref_arg_value_policy<2, UpdatePair>())
        .def("subscribe_owned", &accept, incref_arg_value_policy<1, OwnedPair>())
        .def("unsubscribe_owned", &accept, decref_arg_value_policy<1, OwnedPair>())
        .def("alias", &alias, bp::return_internal_reference<>())
        .def("address", &address);
    bp::class_<Blocking, boost::noncopyable>("Blocking")
        .def_readonly("held_lock_inside", &Blocking::heldLockInside)
        .def("twice", &without_gil<&Blocking::twice>::call)
        .def("fail", &without_gil<&Blocking::fail>::call)
        .def("block", &without_gil<&Blocking::block>::call)
        .def("entered", &without_gil<&Blocking::entered>::call)
        .def("release", &Blocking::release);
}

class PolicyTest : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        registerPolicyTestModule();
    }

    /// Runs Python source that asserts what it expects; a Python error fails.
    bool check(const std::string &code)
    {
        // Each check gets a fresh namespace, so names such as src or o from one case never leak
        // into the next.
        bp::dict ns;
        ns["__builtins__"] = bp::import("builtins");
        return runPython(ns.ptr(), code);
    }
};

struct PolicyCase
{
    const char *name;
    const char *code; // asserts what it expects
};

void PrintTo(const PolicyCase &value, std::ostream *out) { *out << value.name; }

class ReferencePolicyTest : public PolicyTest, public testing::WithParamInterface<PolicyCase>
{
};

// base is taken after o is bound to one name, so refs() counts only the references held by the
// subscribe policies. raises returns the message of the expected exception, or fails the case if
// the call does not raise at all.
const char *const kPolicyPrelude = R"(
import sys, policy_test
src = policy_test.RefSource()
class Listener:
    pass
o = Listener()
base = sys.getrefcount(o)
def refs():
    return sys.getrefcount(o) - base
def raises(kind, call, *args):
    try:
        call(*args)
    except kind as error:
        return str(error)
    raise AssertionError("no " + kind.__name__)
)";

TEST_P(ReferencePolicyTest, CountsOnlyWhatSubscribesAdded)
{
    EXPECT_TRUE(check(std::string(kPolicyPrelude) + GetParam().code));
}

// The lambda makes each case's name the suffix of its test name, so a failure report names the
// case, for example Matched or NoneListener.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferencePolicyTest,
    testing::Values(
        PolicyCase{"Matched", R"(
src.subscribe(o); src.subscribe(o)
assert refs() == 2
src.unsubscribe(o)
assert refs() == 1
src.unsubscribe(o)
assert refs() == 0 and src.calls == 4
)"},
        PolicyCase{"NeverSubscribed", R"(
src.unsubscribe(o)
assert refs() == 0 and src.calls == 1
)"},
        PolicyCase{"OneUnsubscribeTooMany", R"(
src.subscribe(o); src.unsubscribe(o); src.unsubscribe(o)
assert refs() == 0 and src.calls == 3
)"},
        PolicyCase{"OtherPairDropsNothing", R"(
src.subscribe(o); src.unsubscribe_other(o)
assert refs() == 1
src.subscribe_other(o); src.unsubscribe(o)
assert refs() == 1
src.unsubscribe_other(o)
assert refs() == 0
)"},
        PolicyCase{"OtherListenerDropsNothing", R"(
p = Listener()
src.subscribe(o); src.unsubscribe(p)
assert refs() == 1
src.unsubscribe(o)
assert refs() == 0
)"},
        PolicyCase{"SecondPosition", R"(
src.subscribe_update(1, o)
assert refs() == 1
src.unsubscribe(o)
assert refs() == 1
src.unsubscribe_update(2, o)
assert refs() == 0
)"},
        PolicyCase{"OwnedByTheObjectSubscribedTo", R"(
other = policy_test.RefSource()
src.subscribe_owned(o)
other.unsubscribe_owned(o)
assert refs() == 1, "an unsubscribe from another source drops nothing"
other.subscribe_owned(o); src.subscribe_owned(o)
assert refs() == 3
a = src.alias()
assert a is not src
a.unsubscribe_owned(o)
assert refs() == 2, "any wrapper of the source ends its subscription"
src.unsubscribe_owned(o); src.unsubscribe_owned(o)
assert refs() == 1
other.unsubscribe_owned(o)
assert refs() == 0
)"},
        PolicyCase{"GoWithTheOwner", R"(
src.subscribe_owned(o); src.subscribe_owned(o); src.subscribe(o)
assert refs() == 3
del src
assert refs() == 1, "the owner's references go with it, the pair without owner keeps its own"
policy_test.RefSource().unsubscribe(o)
assert refs() == 0
)"},
        PolicyCase{"StayWhileAnObjectTheyWereMadeThroughLives", R"(
a = src.alias()
a.subscribe_owned(o); src.subscribe_owned(o)
del a
assert refs() == 2
src.unsubscribe_owned(o)
del src
assert refs() == 0
)"},
        PolicyCase{"ReleaseThatSubscribesAgain", R"(
other = policy_test.RefSource()
class Resubscribing:
    def __del__(self):
        other.subscribe_owned(o)
        src2.subscribe_owned(o)
src2 = policy_test.RefSource()
src.subscribe_owned(Resubscribing())
del src
assert refs() == 2
del src2
assert refs() == 1
other.unsubscribe_owned(o)
assert refs() == 0
)"},
        PolicyCase{"ReusedOwnerAddressStartsEmpty", R"(
src.subscribe_owned(o)
address = src.address()
del src
assert refs() == 0
kept = []
while len(kept) < 10000:
    fresh = policy_test.RefSource()
    if fresh.address() == address:
        break
    kept.append(fresh)
assert fresh.address() == address, "no object was made at the freed address"
fresh.unsubscribe_owned(o)
assert refs() == 0, "an unsubscribe from the new object drops nothing"
fresh.subscribe_owned(o)
assert refs() == 1
fresh.unsubscribe_owned(o); fresh.unsubscribe_owned(o)
assert refs() == 0
)"},
        PolicyCase{"FailedSubscribe", R"(
assert "library refused" in raises(RuntimeError, src.subscribe_failing, o)
assert refs() == 0 and src.calls == 1
src.unsubscribe(o)
assert refs() == 0
)"},
        PolicyCase{"FailedUnsubscribe", R"(
src.subscribe(o)
raises(RuntimeError, src.unsubscribe_failing, o)
assert refs() == 1
src.unsubscribe(o)
assert refs() == 0
)"},
        PolicyCase{"NoneListener", R"(
for call in (src.subscribe, src.unsubscribe, src.subscribe_other, src.unsubscribe_other):
    raises(TypeError, call, None)
raises(TypeError, src.subscribe_update, 1, None)
raises(TypeError, src.unsubscribe_update, 1, None)
assert src.calls == 0
)"}),
    [](const testing::TestParamInfo<PolicyCase> &info) { return std::string(info.param.name); });

TEST_F(PolicyTest, CallWithoutGILReleasesTheLockOnlyAroundTheCall)
{
    // The lambda runs with the lock released, so it sees 0. Once callWithoutGIL returns, this
    // thread holds the lock again.
    EXPECT_EQ(callWithoutGIL([] { return PyGILState_Check(); }), 0);
    EXPECT_EQ(PyGILState_Check(), 1);

    // An exception thrown by the callable still passes out, and the lock is taken back before the
    // exception reaches EXPECT_THROW.
    EXPECT_THROW(callWithoutGIL([] { throw std::runtime_error("failed"); }), std::runtime_error);
    EXPECT_EQ(PyGILState_Check(), 1);

    // Without the lock it just calls.
    {
        // This drops the lock for the scope. After the scope ends the lock is held again, as the
        // check following the block shows.
        WGILSafety unlocked;
        EXPECT_EQ(callWithoutGIL([] { return PyGILState_Check(); }), 0);
        EXPECT_EQ(PyGILState_Check(), 0);
    }
    EXPECT_EQ(PyGILState_Check(), 1);
}

TEST_F(PolicyTest, BoundWithoutGILConvertsAndRaisesWithTheLock)
{
    // b.fail must surface as RuntimeError carrying the C++ message. Building that Python exception
    // needs the lock, so the binding must retake it before converting.
    EXPECT_TRUE(check(R"(
import policy_test
b = policy_test.Blocking()
assert b.twice(21) == 42
assert b.held_lock_inside is False
try:
    b.fail()
except RuntimeError as error:
    assert str(error) == "blocking call failed"
else:
    raise AssertionError("no error")
)"));
    EXPECT_EQ(PyGILState_Check(), 1);
}

// Each thread sits in a without_gil call while the other thread runs Python code. The 20-second
// joins keep a stuck thread from hanging the test, and done == [1, 0] proves the second call
// finished first.
TEST_F(PolicyTest, InterleavedBlockingCallsOnTwoThreadsEachGetTheirLockBack)
{
    // The first call to start finishes last.
    EXPECT_TRUE(check(R"(
import threading, policy_test
b = policy_test.Blocking()
done = []
first = threading.Thread(target=lambda: (b.block(0), done.append(0)))
second = threading.Thread(target=lambda: (b.block(1), done.append(1)))
first.start()
assert b.entered(0)
second.start()
assert b.entered(1)
b.release(1)
second.join(20)
b.release(0)
first.join(20)
assert done == [1, 0], done
)"));
}

} // namespace

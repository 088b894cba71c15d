// Thread-safe reference counting of the module's own objects and of its
// implementations of library interfaces, in the three slot orders.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <dorlinth/IAddRef.h>
#include <halvorn/IAddRef.h>
#include <vantrel/IAddRef.h>
#include <vantrel/IK4VRolloverProviderListener.h>
#include <vantrel/IK4VSystemPropertiesReader.h>

#include "Utils/TAddRefImpl.h"
#include "Utils/TK4VThreadSafeAddRefImpl.h"

namespace {

using tavrix2::python::TK4V2ThreadSafeAddRefImpl;

// Interfaces shaped like the libraries' listeners, one per counting base.
class ITradingListener : public IAddRef
{
public:
    // The test of interface slots expects onEvent at slot 4, right after the four slots the
    // IAddRef base takes.
    virtual void onEvent(int) = 0;
};

class IHalvornListener : public halvorn::IAddRef
{
public:
    virtual void onRequestCompleted(int) = 0;
};

class IDorlinthCallback : public dorlinth::IAddRef
{
public:
    virtual void onTaskCompleted(int) = 0;
};

// Each case: the counted class, the pointer type through which holders count it,
// and where its operations sit in the dispatch table.
struct OwnObject
{
    // Counts through TThreadSafeAddRefImpl directly over IAddRef, the base this suite uses for the
    // module's own objects.
    class Object : public TThreadSafeAddRefImpl<IAddRef>
    {
    public:
        explicit Object(std::atomic<int> &destroyed) : mDestroyed(destroyed) {}
        // Bumps the fixture's counter, so a test can tell whether release destroyed the object and
        // how often; the counter lives in the fixture and outlives the object.
        ~Object() override { ++mDestroyed; }
        // A virtual member added by the derived class; only its slot number is checked, by
        // SlotOrderOfTheCountingBase.
        virtual int added() { return 0; }

    private:
        std::atomic<int> &mDestroyed;
    };
    using Holder = IAddRef;
    // Expected slots: addRef at 2 and release at 3, with two slots ahead of them, and the first
    // added virtual at 4, right after release.
    static constexpr long kAddRef = 2, kRelease = 3, kFirstAdded = 4;
};

struct TradingListener
{
    class Object : public TK4V2ThreadSafeAddRefImpl<ITradingListener>
    {
    public:
        explicit Object(std::atomic<int> &destroyed) : mDestroyed(destroyed) {}
        ~Object() override { ++mDestroyed; }
        void onEvent(int) override {}
        virtual int added() { return 0; }

    private:
        std::atomic<int> &mDestroyed;
    };
    using Holder = IAddRef;
    // Same counting slots as OwnObject, but onEvent takes slot 4, which pushes the first added
    // virtual to 5.
    static constexpr long kAddRef = 2, kRelease = 3, kFirstAdded = 5;
};

struct HalvornListener
{
    class Object : public TK4V2ThreadSafeAddRefImpl<IHalvornListener>
    {
    public:
        explicit Object(std::atomic<int> &destroyed) : mDestroyed(destroyed) {}
        ~Object() override { ++mDestroyed; }
        void onRequestCompleted(int) override {}
        virtual int added() { return 0; }

    private:
        std::atomic<int> &mDestroyed;
    };
    using Holder = halvorn::IAddRef;
    // The halvorn counting base puts addRef and release at 0 and 1; with the interface operation
    // at 4, the added virtual lands at 5.
    static constexpr long kAddRef = 0, kRelease = 1, kFirstAdded = 5;
};

struct DorlinthCallback
{
    class Object : public TK4V2ThreadSafeAddRefImpl<IDorlinthCallback>
    {
    public:
        explicit Object(std::atomic<int> &destroyed) : mDestroyed(destroyed) {}
        ~Object() override { ++mDestroyed; }
        void onTaskCompleted(int) override {}
        virtual int added() { return 0; }

    private:
        std::atomic<int> &mDestroyed;
    };
    using Holder = dorlinth::IAddRef;
    // Same layout as HalvornListener: addRef 0, release 1, onTaskCompleted 4, added 5.
    static constexpr long kAddRef = 0, kRelease = 1, kFirstAdded = 5;
};

struct RolloverListener
{
    class Object : public TK4V2ThreadSafeAddRefImpl<IK4VRolloverProviderListener>
    {
    public:
        explicit Object(std::atomic<int> &destroyed) : mDestroyed(destroyed) {}
        ~Object() override { ++mDestroyed; }
        void onStatusChanged(K4VRolloverStatus) override {}
        virtual int added() { return 0; }

    private:
        std::atomic<int> &mDestroyed;
    };
    // No counting base: only the module counts it, through the helper itself.
    using Holder = TK4V2ThreadSafeAddRefImpl<IK4VRolloverProviderListener>;
    // -1 means the test expects addRef and release not to be virtual members here; onStatusChanged
    // takes slot 0 and added lands at 3.
    static constexpr long kAddRef = -1, kRelease = -1, kFirstAdded = 3;
};

template <class Case>
class AddRefTest : public ::testing::Test
{
protected:
    using Object = typename Case::Object;
    using Holder = typename Case::Holder;

    // Hands the object out through the case's Holder type, so every test counts through the
    // pointer a holder of that case would use; the new object starts with one reference, which
    // each test gives back through release.
    Holder *make() { return new Object(mDestroyed); }

    // Counts destructor runs; each typed test gets a fresh fixture, so it starts at 0.
    std::atomic<int> mDestroyed{0};
};

using Cases = ::testing::Types<OwnObject, TradingListener, HalvornListener, DorlinthCallback,
                               RolloverListener>;

class CaseNames
{
public:
    // Name generator for the typed suite: the int index is ignored and the case type alone picks
    // the name; any type not matched above falls through to RolloverListener.
    template <class T>
    static std::string GetName(int)
    {
        if (std::is_same<T, OwnObject>::value)
            return "OwnObject";
        if (std::is_same<T, TradingListener>::value)
            return "TradingListener";
        if (std::is_same<T, HalvornListener>::value)
            return "HalvornListener";
        if (std::is_same<T, DorlinthCallback>::value)
            return "DorlinthCallback";
        return "RolloverListener";
    }
};

TYPED_TEST_SUITE(AddRefTest, Cases, CaseNames);

// Opens once; the threads of a test wait on it so that they start together.
class Gate
{
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate covers both a thread that starts waiting after open and a spurious wakeup;
        // without it a late thread could block forever.
        mCondition.wait(lock, [this] { return mOpen; });
    }
    void open()
    {
        {
            // mOpen is written under the mutex, so a waiter cannot test it and then miss the
            // notification.
            std::lock_guard<std::mutex> lock(mMutex);
            mOpen = true;
        }
        // Notifies after the lock is dropped, so woken threads need not block again on the mutex.
        mCondition.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mOpen = false;
};

TYPED_TEST(AddRefTest, CountsFromOneAndDestroysOnceAtZero)
{
    auto *object = this->make();
    // A fresh object has count 1, so the first addRef returns 2; each call returns the new count.
    EXPECT_EQ(object->addRef(), 2);
    EXPECT_EQ(object->release(), 1);
    // A count of 1 must leave the object alive.
    EXPECT_EQ(this->mDestroyed.load(), 0);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(this->mDestroyed.load(), 1);
}

TYPED_TEST(AddRefTest, ConcurrentLastReleasesDestroyExactlyOnce)
{
    const int kThreads = 16;
    const int kRounds = 200;
    // 200 rounds give the race many chances to show a double destroy or a lost decrement.
    for (int round = 0; round < kRounds; ++round)
    {
        this->mDestroyed = 0;
        auto *object = this->make();
        // Brings the count from 1 to kThreads: addRef returns 2 for i = 1 up to 16 for i = 15, so
        // each of the 16 threads owns one reference.
        for (int i = 1; i < kThreads; ++i)
            ASSERT_EQ(object->addRef(), i + 1);

        Gate gate;
        std::vector<long> results(kThreads, -1);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                // All threads block here until open, so their releases overlap as much as the
                // scheduler allows.
                gate.wait();
                results[i] = object->release();
            });
        gate.open();
        for (auto &thread : threads)
            thread.join();

        // Every release saw its own count; exactly one saw 0 and destroyed.
        std::sort(results.begin(), results.end());
        // With 16 references the releases must return 15 down to 0 in some order; sorted they
        // match 0 to 15 only if no two threads saw the same count.
        for (int i = 0; i < kThreads; ++i)
            ASSERT_EQ(results[i], i) << "round " << round;
        ASSERT_EQ(this->mDestroyed.load(), 1) << "round " << round;
    }
}

TYPED_TEST(AddRefTest, ConcurrentPairsKeepAnOutstandingReference)
{
    const int kThreads = 8;
    const int kPairs = 20000;
    auto *object = this->make();
    Gate gate;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            gate.wait();
            for (int n = 0; n < kPairs; ++n)
            {
                object->addRef();
                object->release();
            }
        });
    gate.open();
    for (auto &thread : threads)
        thread.join();

    EXPECT_EQ(this->mDestroyed.load(), 0);
    // The count is back at 1.
    EXPECT_EQ(object->addRef(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(this->mDestroyed.load(), 1);
}

// Where a virtual member sits in the dispatch table (Itanium C++ ABI: the
// pointer to a virtual member holds 1 + its byte offset in the table); -1 for a
// member that is not virtual.
template <class Member>
long slotOf(Member member)
{
    // An Itanium member function pointer is two words: a function address or encoded table offset,
    // then a this adjustment.
    static_assert(sizeof(Member) == 2 * sizeof(void *), "Itanium member function pointer");
    struct
    {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    // Copied byte by byte, because a pointer to member cannot be cast to the struct.
    std::memcpy(&representation, &member, sizeof(representation));
    // An even first word is a plain function address, so the member is not virtual; an odd one
    // encodes a slot.
    if ((representation.pointer & 1) == 0)
        return -1;
    // Example on 64-bit: slot 3 sits at byte offset 24, stored as 25, and (25 - 1) / 8 gives 3.
    return static_cast<long>((representation.pointer - 1) / sizeof(void *));
}

TYPED_TEST(AddRefTest, SlotOrderOfTheCountingBase)
{
#if defined(__GXX_ABI_VERSION) && (defined(__x86_64__) || defined(__i386__))
    using Object = typename TestFixture::Object;
    // Compared with the numbers each case declares; a mismatch means the object's layout differs
    // from the one the case expects.
    EXPECT_EQ(slotOf(&Object::addRef), TypeParam::kAddRef);
    EXPECT_EQ(slotOf(&Object::release), TypeParam::kRelease);
    // The first operation a derived class adds comes after the interface's own
    // operations and the destructor pair.
    EXPECT_EQ(slotOf(&Object::added), TypeParam::kFirstAdded);
#else
    // Elsewhere the encoding slotOf reads does not apply, so the test is skipped rather than
    // failed.
    GTEST_SKIP() << "dispatch-table layout is only checked for the Itanium ABI on x86";
#endif
}

TEST(AddRefSlots, InterfaceOperationsFollowTheirBase)
{
#if defined(__GXX_ABI_VERSION) && (defined(__x86_64__) || defined(__i386__))
    EXPECT_EQ(slotOf(&ITradingListener::onEvent), 4);
    EXPECT_EQ(slotOf(&IHalvornListener::onRequestCompleted), 4);
    EXPECT_EQ(slotOf(&IDorlinthCallback::onTaskCompleted), 4);
    // The rollover listener has no counting base, so its own operation takes slot 0.
    EXPECT_EQ(slotOf(&IK4VRolloverProviderListener::onStatusChanged), 0);
    // A reader of system properties begins with its size, like the collections.
    EXPECT_EQ(slotOf(&IK4VSystemPropertiesReader::size), 4);
    // findProperty only has to come after size, whatever its exact slot.
    EXPECT_GT(slotOf(&IK4VSystemPropertiesReader::findProperty), 4);
#else
    GTEST_SKIP() << "dispatch-table layout is only checked for the Itanium ABI on x86";
#endif
}

// An own object whose counting base comes second, after a container base.
class ContainerBase
{
public:
    explicit ContainerBase(std::atomic<int> &destroyed) : mDestroyed(destroyed) {}
    virtual ~ContainerBase() { ++mDestroyed; }
    virtual int size() const { return 0; }

private:
    std::atomic<int> &mDestroyed;
};

// The counting base is the second base, so an IAddRef pointer to this object does not point at its
// start.
class TableLike : public ContainerBase, public TThreadSafeAddRefImpl<IAddRef>
{
public:
    TableLike(std::atomic<int> &base, std::atomic<int> &whole) : ContainerBase(base), mWhole(whole) {}
    ~TableLike() override { ++mWhole; }

private:
    std::atomic<int> &mWhole;
};

TEST(AddRefSecondBase, ReleaseThroughTheCountingBaseDestroysTheWholeObject)
{
    std::atomic<int> baseDestroyed{0};
    std::atomic<int> wholeDestroyed{0};
    // Converting to IAddRef moves the pointer to the second base subobject; release must still
    // destroy the complete TableLike.
    IAddRef *counted = new TableLike(baseDestroyed, wholeDestroyed);
    EXPECT_EQ(counted->addRef(), 2);
    EXPECT_EQ(counted->release(), 1);
    EXPECT_EQ(counted->release(), 0);
    // Both destructors ran once: the whole object was destroyed, not just its counting part.
    EXPECT_EQ(wholeDestroyed.load(), 1);
    EXPECT_EQ(baseDestroyed.load(), 1);
}

} // namespace

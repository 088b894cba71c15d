// The Python classes of the commissions and rollover providers and of their
// listeners, over the stand-in's providers without a session.

#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <vantrel/IK4VCommissionsProvider.h>
#include <vantrel/IK4VRolloverProvider.h>

#include "PythonTest.h"
#include "RequestsTestServer.h"
#include "Utils/PythonPointer.h"
#include "../../standin/vantrel/providers/CommissionsProvider.h"
#include "../../standin/vantrel/requests/RequestsCommon.h"
#include "../../standin/vantrel/providers/RolloverProvider.h"

namespace bp = boost::python;
using namespace standin::requests;
using tavrix2::python::DefaultCustomDeleter;
using tavrix2::python::makePythonPointer;

namespace {

const char *const kListeners =
    "import roviveve as r, threading\n"
    "class Seen:\n"
    "    def __init__(self):\n"
    "        self.events = []\n"
    "        self.cv = threading.Condition()\n"
    "    def add(self, *event):\n"
    "        with self.cv:\n"
    "            self.events.append(event)\n"
    "            self.cv.notify_all()\n"
    "class Commissions(r.AK4VCommissionProviderListener):\n"
    "    def __init__(self):\n"
    "        super().__init__()\n"
    "        self.seen = Seen()\n"
    "    def on_change_commission_provider_status(self, status):\n"
    "        self.seen.add('status', status)\n"
    "    def on_need_update_commissions(self):\n"
    "        self.seen.add('update')\n"
    "class Rollovers(r.AK4VRolloverProviderListener):\n"
    "    def __init__(self, provider=None):\n"
    "        super().__init__()\n"
    "        self.seen = Seen()\n"
    "        self.provider = provider\n"
    "    def on_status_changed(self, status):\n"
    "        self.seen.add('status', status)\n"
    "        if self.provider is not None:\n"
    "            self.provider.unsubscribe(self)\n";

class ProviderBindings : public roviveve_test::PythonNamespaceTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        // The ledger mark is taken before any server or provider exists, so expectUnchanged in
        // TearDown compares the end of the test against this point.
        mLedger = roviveve_test::RequestsLedgerMark();
        server = std::make_shared<roviveve_test::TestServer>();
        // The listener classes must exist in the namespace before any test body runs, since every
        // test builds its listeners from them.
        makeNamespace(kListeners);
        commissions = new CommissionsProvider(server);
        rollovers = new RolloverProvider(server);
        // This extra reference is the one each Python wrapper below adopts and gives back through
        // DefaultCustomDeleter when collected; the fixture's own pointer is released in TearDown.
        commissions->addRef();
        rollovers->addRef();
        ns()["commissions"] = bp::object(makePythonPointer<IK4VCommissionsProvider>(
            commissions, &DefaultCustomDeleter<IK4VCommissionsProvider>));
        ns()["rollovers"] = bp::object(
            makePythonPointer<IK4VRolloverProvider>(rollovers, &DefaultCustomDeleter<IK4VRolloverProvider>));
    }
    void TearDown() override
    {
        // Queued callbacks into the Python listeners must finish before the namespace holding
        // those listeners is dropped.
        waitIdle();
        dropNamespace(true);
        // The collection pass frees wrappers caught in reference cycles, so their deleters run
        // before the fixture drops its own references.
        bp::exec("import gc\ngc.collect()\n", bp::dict(), bp::dict());
        commissions->release();
        rollovers->release();
        {
            // The server is destroyed with the interpreter lock dropped, because a dispatcher
            // callback still waiting for that lock would otherwise never finish.
            tavrix2::python::WGILSafety unlocked;
            server.reset();
        }
        // This check comes after the server is gone, so anything the test left alive shows up as a
        // change.
        mLedger.expectUnchanged();
        PythonTest::TearDown();
    }

    /// Lets the dispatcher deliver (its callbacks take the interpreter lock).
    void waitIdle()
    {
        tavrix2::python::WGILSafety unlocked;
        ASSERT_TRUE(server->waitIdle());
    }

    std::shared_ptr<roviveve_test::TestServer> server;
    CommissionsProvider *commissions = nullptr;
    RolloverProvider *rollovers = nullptr;

private:
    roviveve_test::RequestsLedgerMark mLedger;
};

} // namespace

// Subscribes a Python listener, then checks that a load reports LOADING and READY, that
// commissionsChanged reports one update, that nothing arrives after unsubscribing, and that None
// is refused with TypeError.
TEST_F(ProviderBindings, CommissionStatusesAndUpdatesReachThePythonListener)
{
    py("listener = Commissions()\n"
       "commissions.subscribe(listener)\n"
       "assert commissions.status == r.K4VCommissionStatus.COMMISSION_STATUS_DISABLED\n");
    // Both calls are made from C++, and their notifications come through the dispatcher, so the
    // event list is read only after waitIdle.
    commissions->load();
    commissions->commissionsChanged();
    waitIdle();
    py("S = r.K4VCommissionStatus\n"
       "assert listener.seen.events == [('status', S.COMMISSION_STATUS_LOADING),\n"
       "                                ('status', S.COMMISSION_STATUS_READY), ('update',)], listener.seen.events\n"
       "assert commissions.status == S.COMMISSION_STATUS_READY\n"
       "commissions.unsubscribe(listener)\n");
    commissions->commissionsChanged();
    waitIdle();
    // Three events means the two statuses and the one update from before unsubscribing; the second
    // commissionsChanged added nothing.
    py("assert len(listener.seen.events) == 3\n"
       "try:\n"
       "    commissions.subscribe(None)\n"
       "    raise AssertionError('None was accepted')\n"
       "except TypeError:\n"
       "    pass\n");
}

// Reads commission descriptions after a load, using each of the collection's access forms: size,
// len, get, which gives None past the end, and iteration.
TEST_F(ProviderBindings, CommissionDescriptionsAsASequence)
{
    commissions->load();
    waitIdle();
    // Offer '999' gives None while '11' gives an empty collection, so the two kinds of absence
    // stay distinct; calc_open_commission with no offer or account gives 0.0.
    py("d = commissions.get_commission_descriptions('1', '01234567')\n"
       "assert isinstance(d, r.K4VCommissionDescriptionsCollection)\n"
       "assert d.size == len(d) == 2 and d.get(2) is None\n"
       "items = list(d)\n"
       "assert [x.stage for x in items] == [r.K4VCommissionStage.OPEN_COMMISSION,\n"
       "                                    r.K4VCommissionStage.CLOSE_COMMISSION]\n"
       "assert all(x.unit_type == r.K4VCommissionUnitType.COMMISSION_PER_LOT for x in items)\n"
       "assert items[0].commission_value == 0.04 and items[0].min_commission == 0.0\n"
       "assert commissions.get_commission_descriptions('999', '01234567') is None\n"
       "assert len(commissions.get_commission_descriptions('11', '01234567')) == 0\n"
       "eur = commissions.get_commission_descriptions('1', '01234568').get(0)\n"
       "assert eur.unit_type == r.K4VCommissionUnitType.COMMISSION_PER_BASIS_POINTS\n"
       "assert eur.stage == r.K4VCommissionStage.ANY_DEAL_COMMISSION and eur.min_commission == 2.0\n"
       "assert commissions.calc_open_commission(None, None, 1000, 'B', 1.0) == 0.0\n");
}

TEST_F(ProviderBindings, RolloverStatusThroughThePythonListener)
{
    server->hold(true); // the dispatcher would otherwise finish the load at once
    py("R = r.K4VRolloverStatus\n"
       "assert rollovers.status == R.ROLLOVER_NOT_LOADED\n"
       "listener = Rollovers()\n"
       "rollovers.subscribe(listener)\n"
       "rollovers.refresh_rollover_profiles()\n"
       "assert rollovers.status == R.ROLLOVER_LOADING\n"
       "assert listener.seen.events == []\n");
    // The status was already LOADING while held, but the notification only arrives now, followed
    // by READY.
    server->hold(false);
    waitIdle();
    py("assert listener.seen.events == [('status', R.ROLLOVER_LOADING), ('status', R.ROLLOVER_READY)]\n"
       "assert rollovers.status == R.ROLLOVER_READY\n"
       "rollovers.unsubscribe(listener)\n"
       "rollovers.refresh_rollover_profiles()\n");
    waitIdle();
    // The count stays at 2, so the refresh made after unsubscribing reached no listener;
    // get_rollover_buy with no offer or account gives 0.0.
    py("assert len(listener.seen.events) == 2\n"
       "assert rollovers.get_rollover_buy(None, None) == 0.0\n");
}

// The listener calls unsubscribe from inside its own on_status_changed, and only the first status
// it sees is recorded.
TEST_F(ProviderBindings, RolloverListenerUnsubscribesItselfWhileNotified)
{
    py("listener = Rollovers(rollovers)\n"
       "rollovers.subscribe(listener)\n"
       "rollovers.refresh_rollover_profiles()\n");
    waitIdle();
    // One event means the unsubscribe made during LOADING kept READY from reaching the listener;
    // clearing provider drops the listener's hold on the provider wrapper.
    py("assert len(listener.seen.events) == 1, listener.seen.events\n"
       "listener.provider = None\n");
}

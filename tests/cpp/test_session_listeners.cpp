// What the session-side listeners hand to Python when the library passes null
// strings or a null response: None in the place of each, never a crash.

#include <boost/python.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "K4V/K4VChartSessionStatus.h"
#include "K4V/K4VResponseListener.h"
#include "K4V/K4VSessionStatus.h"
#include "K4V/K4VSystemPropertiesListener.h"
#include "PythonTest.h"

namespace {

namespace bp = boost::python;
using namespace tavrix2::python;

// Python subclasses that record the arguments of each callback they get.
const char *const kListeners = R"(
import roviveve

def recorder(base):
    class Recording(base):
        def __init__(self):
            base.__init__(self)
            self.calls = []

    def record(self, *args):
        self.calls.append(args)

    for name in dir(base):
        if name.startswith("on_"):
            setattr(Recording, name, record)
    return Recording

L = {
    "status": recorder(roviveve.AK4VSessionStatus)(),
    "chart": recorder(roviveve.AK4VChartSessionStatus)(),
    "properties": recorder(roviveve.AK4VSystemPropertiesListener)(),
    "response": recorder(roviveve.AK4VResponseListener)(),
}
)";

// One row of the table below: the key of the listener in the Python dictionary `L`, a lambda that
// calls that listener's C++ helper with null arguments, and the text the recorded calls must print
// as.
struct NullCase
{
    // Becomes the suffix of the test's name through the generator at the end of the instantiation,
    // so it must stay unique and use only letters, digits and underscores.
    const char *name;
    const char *listener; // key in L
    std::function<void(bp::object &)> deliver;
    // Each callback appends its argument tuple to `calls`, so a single callback with one null
    // argument prints as "[(None,)]".
    const char *expected; // repr of the recorded calls
};

// gtest prints a failing parameter with this; only the name is printed, because the std::function
// member has nothing readable to show.
void PrintTo(const NullCase &value, std::ostream *out) { *out << value.name; }

// Gets the C++ object held inside the Python instance. If the instance holds no `Impl`, the
// conversion raises a Python error that the test's catch block reports.
template <class Impl>
Impl &implOf(bp::object &listener)
{
    return bp::extract<Impl &>(listener);
}

class NullArgumentsTest : public roviveve_test::PythonTest, public testing::WithParamInterface<NullCase>
{
};

TEST_P(NullArgumentsTest, ReachPythonAsNone)
{
    const NullCase &call = GetParam();
    bp::dict ns;
    try
    {
        // Runs the script again for each case, so each case gets new listener instances with an
        // empty `calls` list.
        ns = run(kListeners);
        bp::object listener = ns["L"][call.listener];
        call.deliver(listener);
        // `str` of a list of tuples is its repr: a call with a null name and the value "v" prints
        // as "[(None, 'v')]".
        const std::string seen = bp::extract<std::string>(bp::str(listener.attr("calls")));
        EXPECT_EQ(seen, call.expected);
    }
    catch (const bp::error_already_set &)
    {
        // A Python exception from any step becomes a test failure that shows the Python error,
        // instead of escaping the test body.
        ADD_FAILURE() << roviveve_test::takePythonError();
    }
    // Drops the dictionary's references to the listeners and their classes at the end of the test
    // body.
    ns.clear();
}

INSTANTIATE_TEST_SUITE_P(
    Families, NullArgumentsTest,
    testing::Values(
        NullCase{"LoginFailed", "status",
                 [](bp::object &l) { implOf<K4VSessionStatusImpl>(l).getHelper()->onLoginFailed(nullptr); },
                 "[(None,)]"},
        NullCase{"ChartLoginFailed", "chart",
                 [](bp::object &l) {
                     implOf<K4VChartSessionStatusImpl>(l).getHelper()->onChartSessionLoginFailed(nullptr);
                 },
                 "[(None,)]"},
        NullCase{"PropertyName", "properties",
                 [](bp::object &l) {
                     // The property name and its value are null one at a time in this case and the
                     // next one, so each argument must turn into None on its own.
                     implOf<K4VSystemPropertiesListenerImpl>(l).getHelper()->onChangeProperty(nullptr, "v");
                 },
                 "[(None, 'v')]"},
        NullCase{"PropertyValue", "properties",
                 [](bp::object &l) {
                     implOf<K4VSystemPropertiesListenerImpl>(l).getHelper()->onChangeProperty("n", nullptr);
                 },
                 "[('n', None)]"},
        NullCase{"RequestFailed", "response",
                 [](bp::object &l) {
                     // Both arguments are null here and in the next case; each must arrive as a
                     // separate None.
                     implOf<K4VResponseListenerImpl>(l).getHelper()->onRequestFailed(nullptr, nullptr);
                 },
                 "[(None, None)]"},
        NullCase{"RequestCompleted", "response",
                 [](bp::object &l) {
                     implOf<K4VResponseListenerImpl>(l).getHelper()->onRequestCompleted(nullptr, nullptr);
                 },
                 "[(None, None)]"},
        NullCase{"TablesUpdates", "response",
                 [](bp::object &l) { implOf<K4VResponseListenerImpl>(l).getHelper()->onTablesUpdates(nullptr); },
                 "[(None,)]"}),
    [](const testing::TestParamInfo<NullCase> &info) { return std::string(info.param.name); });

} // namespace

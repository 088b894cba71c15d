// Printing of pending Python errors, the missing-override error, and the module
// body's handling of an error raised while the module registers its contents.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "PythonTest.h"
#include "StderrCapture.h"
#include "Utils/ErrUtils.h"
#include "Utils/Util.h"

// The module body, declared here so the tests can run it directly inside a scope they choose.
void init_module_roviveve();

namespace {

using roviveve_test::PythonTest;
using roviveve_test::StderrCapture;
using tavrix2::python::processError;
using tavrix2::python::raisePureVirtualMethodCalledError;
namespace bp = boost::python;

// The tail that processError writes after the formatted exception, for the function, file and line
// these tests pass to it.
const char *const kSuffix = " in function 'onAdded' in file '/src/listener.cpp' line 123\n";

// PyObject_Str returns a new reference, and the handle takes ownership of it.
std::string str(PyObject *object)
{
    bp::object text(bp::handle<>(PyObject_Str(object)));
    return bp::extract<std::string>(text);
}

// Leaves a Python error pending, the way a failing callback does.
struct PendingErrorCase
{
    const char *name;
    std::function<void(PythonTest &)> raise;
    PyObject *type;
    std::string message;     // str() of the pending exception
    std::string formatted;   // what the traceback module makes of it, joined
    bool hasTraceback;
};

std::ostream &operator<<(std::ostream &os, const PendingErrorCase &c)
{
    return os << c.name;
}

// A fixture whose cases can raise either from Python code or from C API calls.
class ProcessErrorTest : public PythonTest, public ::testing::WithParamInterface<PendingErrorCase>
{
public:
    // Runs Python code whose last call raises; leaves the error pending.
    void raiseFromPython(const std::string &code)
    {
        try
        {
            // Python code that raises makes run throw error_already_set, and the error stays
            // pending for processError.
            run(code);
        }
        catch (const bp::error_already_set &)
        {
            return;
        }
        FAIL() << "the code did not raise";
    }
};

// A message of 9000 characters, which checks that a long report is written out in full.
const std::string kLong(9000, 'x');

// The %d and %s in the messages check that the text is printed as it is and never used as a format
// string.
const PendingErrorCase kPendingErrors[] = {
    {"ValueErrorWithTraceback",
     [](PythonTest &t) {
         // The cast holds because the parameterised test passes its own ProcessErrorTest fixture.
         static_cast<ProcessErrorTest &>(t).raiseFromPython("def inner():\n"
                                                            "    raise ValueError('boom 100%d')\n"
                                                            "def outer():\n"
                                                            "    inner()\n"
                                                            "outer()\n");
     },
     PyExc_ValueError, "boom 100%d",
     "Traceback (most recent call last):\n"
     "\n"
     "  File \"<string>\", line 5, in <module>\n"
     "\n"
     "  File \"<string>\", line 4, in outer\n"
     "\n"
     "  File \"<string>\", line 2, in inner\n"
     "\n"
     "ValueError: boom 100%d\n",
     true},
    {"KeyErrorSetWithoutTraceback", [](PythonTest &) { PyErr_SetString(PyExc_KeyError, "col%sumn"); },
     PyExc_KeyError, "'col%sumn'", "KeyError: 'col%sumn'\n", false},
    {"MissingOverride",
     [](PythonTest &) {
         try
         {
             // The call throws once it has set the error; the catch leaves that error pending.
             raisePureVirtualMethodCalledError("AK4VTableListener::on_added");
         }
         catch (const bp::error_already_set &)
         {
         }
     },
     PyExc_Exception, "Pure virtual method called: 'AK4VTableListener::on_added'",
     "Exception: Pure virtual method called: 'AK4VTableListener::on_added'\n", false},
    {"ReportLongerThanAMessageBuffer",
     [](PythonTest &) { PyErr_SetString(PyExc_RuntimeError, kLong.c_str()); }, PyExc_RuntimeError,
     kLong, "RuntimeError: " + kLong + "\n", false},
};

TEST_P(ProcessErrorTest, PrintsTheReportAndLeavesTheErrorPending)
{
    const PendingErrorCase &c = GetParam();
    c.raise(*this);
    // processError only reports when an error is pending, so the case itself has to leave one.
    ASSERT_NE(PyErr_Occurred(), nullptr);

    StderrCapture capture;
    // Fixed function, file and line arguments, so every report ends with kSuffix.
    processError("onAdded", "/src/listener.cpp", 123);
    const std::string report = capture.finish();

    EXPECT_EQ(report, "Exception " + c.formatted + kSuffix);

    // The same error, now normalised, is pending again.
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    ASSERT_EQ(type, c.type);
    ASSERT_NE(value, nullptr);
    // The pending value is an instance of the error type, even when PyErr_SetString set only a
    // string.
    EXPECT_TRUE(PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject *>(c.type)));
    EXPECT_EQ(str(value), c.message);
    EXPECT_EQ(traceback != nullptr, c.hasTraceback);
    // PyErr_Fetch gave these references to the caller and cleared the error, so they are released
    // here.
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessErrorTest, ::testing::ValuesIn(kPendingErrors),
                         [](const ::testing::TestParamInfo<PendingErrorCase> &info) {
                             return std::string(info.param.name);
                         });

class ProcessError : public PythonTest
{
};

TEST_F(ProcessError, KeepsTheVeryErrorObjectPending)
{
    PyErr_SetString(PyExc_ValueError, "identity");
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // The value is normalised first, so that processError's own normalising cannot produce a new
    // object.
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject *before = value;
    Py_INCREF(before);
    PyErr_Restore(type, value, traceback);

    StderrCapture capture;
    processError("onAdded", "/src/listener.cpp", 123);
    capture.finish();

    PyErr_Fetch(&type, &value, &traceback);
    // The very same exception object is pending again, not a copy.
    EXPECT_EQ(value, before);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    Py_DECREF(before);
}

TEST_F(ProcessError, ReportThatCannotBeFormattedStillReturnsWithTheOriginalError)
{
    // With the traceback module unimportable the report cannot be built.
    bp::object saved = bp::import("traceback");
    bp::object modules = bp::import("sys").attr("modules");
    // With None in sys.modules, `import traceback` raises ImportError, so the report cannot be
    // formatted.
    modules["traceback"] = bp::object();

    PyErr_SetString(PyExc_ValueError, "original");
    StderrCapture capture;
    processError("onAdded", "/src/listener.cpp", 123);
    const std::string report = capture.finish();
    const std::string pending = roviveve_test::takePythonError();
    // The real module goes back at once, before anything else needs it.
    modules["traceback"] = saved;

    // The pending error is still the original ValueError, not the import failure.
    EXPECT_EQ(pending, "ValueError: original");
    EXPECT_EQ(report.rfind("Exception ", 0), 0u) << report;
    EXPECT_NE(report.find(kSuffix), std::string::npos) << report;
}

TEST_F(ProcessError, WithoutPendingErrorPrintsNothing)
{
    ASSERT_EQ(PyErr_Occurred(), nullptr);
    StderrCapture capture;
    processError("onAdded", "/src/listener.cpp", 123);
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST_F(ProcessError, MissingOverrideRaisesExceptionWithoutTraceback)
{
    // The error is raised from C++ with no Python frame running, so it gets no traceback.
    EXPECT_THROW(raisePureVirtualMethodCalledError("AK4VSessionStatus::on_session_status_changed"),
                 bp::error_already_set);
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    EXPECT_EQ(type, PyExc_Exception);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(str(value), "Pure virtual method called: 'AK4VSessionStatus::on_session_status_changed'");
    EXPECT_EQ(traceback, nullptr);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

// --- The module body ---------------------------------------------------------

// A registration scope that refuses every new attribute, so the first
// registration of the module body fails.
const char *const kRefusingScope = "class Refusing:\n"
                                   "    def __setattr__(self, name, value):\n"
                                   "        raise RuntimeError('registration refused: ' + name)\n"
                                   "refusing = Refusing()\n";

// The body has no parameters, so the scope reaches it through this pointer, which is valid only
// between SetUp and TearDown.
bp::object *gRefusingScope = nullptr;

void bodyInRefusingScope()
{
    // Inside this scope every registration sets an attribute on the refusing object, so the first
    // one raises.
    bp::scope inside(*gRefusingScope);
    init_module_roviveve();
}

// A plain function registered after the body, to show which docstring options are in force.
int probe(int value)
{
    return value;
}

class ModuleBody : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        // The fixture keeps the refusing object alive for the whole test.
        mRefusing = run(kRefusingScope)["refusing"];
        gRefusingScope = &mRefusing;
    }
    void TearDown() override
    {
        gRefusingScope = nullptr;
        mRefusing = bp::object();
        PythonTest::TearDown();
    }

    bp::object mRefusing;
};

TEST_F(ModuleBody, RegistrationErrorIsPrintedAndRaisedAgain)
{
    std::string report;
    std::string pending;
    std::string doc;
    {
        // Switch settings that differ from the body's in every position.
        bp::docstring_options outside(false, true, true);
        StderrCapture capture;
        // The body prints the error and then throws, leaving the error pending.
        EXPECT_THROW(bodyInRefusingScope(), bp::error_already_set);
        report = capture.finish();
        pending = roviveve_test::takePythonError();

        // The body put the switches back: a function registered now shows
        // signatures but no user docstring.
        bp::object probeModule(bp::handle<>(PyModule_New("probe")));
        {
            bp::scope inside(probeModule);
            bp::def("probe", &probe, "user text");
        }
        doc = bp::extract<std::string>(probeModule.attr("probe").attr("__doc__"));
    }
    EXPECT_EQ(doc.find("user text"), std::string::npos) << doc;
    EXPECT_NE(doc.find("probe( (int)"), std::string::npos) << doc;
    EXPECT_NE(doc.find("C++ signature"), std::string::npos) << doc;

    // The original error was still pending, not a replacement.
    EXPECT_EQ(pending.rfind("RuntimeError: registration refused: ", 0), 0u) << pending;

    // It was printed with its traceback, naming the body and its line.
    EXPECT_EQ(report.rfind("Exception Traceback (most recent call last):\n", 0), 0u) << report;
    // The printed report ends its traceback with the same text as the pending error, followed by
    // the location.
    EXPECT_NE(report.find(pending + "\n in function 'init_module_roviveve' in file '"), std::string::npos)
        << report;
    // Named as in the source tree, not as on the machine that built the module.
    const std::string tail = " in file 'source/main.cpp' line 81\n";
    // Checked first so that size minus tail size cannot wrap around before substr.
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
}

// The module entry's initialisation, given a body that fails like the module's
// body in a refusing scope, and one that succeeds.
PyObject *gModuleWeakRef = nullptr;

void noteTheModule()
{
    // A weak reference to the current scope, which inside initModule is the module being built; it
    // shows afterwards whether that module still exists.
    gModuleWeakRef = PyWeakref_NewRef(bp::scope().ptr(), nullptr);
}

void failingModuleBody()
{
    noteTheModule();
    bodyInRefusingScope();
}

void emptyModuleBody()
{
    noteTheModule();
    // An attribute that proves the module returned is the one this body filled.
    bp::scope().attr("registered") = 1;
}

struct EntryCase
{
    const char *name;
    void (*body)();
    bool fails;
};

std::ostream &operator<<(std::ostream &os, const EntryCase &c)
{
    return os << c.name;
}

// Built on ModuleBody, so the refusing scope is set up for the failing body.
class ModuleEntry : public ModuleBody, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P(ModuleEntry, FailsWithTheBodysOwnError)
{
    // Static because the module keeps a pointer to its definition for as long as it lives.
    static PyModuleDef definition = {PyModuleDef_HEAD_INIT, "roviveve_probe", nullptr, -1,
                                     nullptr, nullptr, nullptr, nullptr, nullptr};
    StderrCapture capture;
    PyObject *module = tavrix2::python::initModule(definition, GetParam().body);
    const std::string report = capture.finish();
    const std::string pending = roviveve_test::takePythonError();
    ASSERT_NE(gModuleWeakRef, nullptr);
    // The weak reference was new, and the handle takes ownership of it.
    bp::object weak{bp::handle<>(gModuleWeakRef)};
    gModuleWeakRef = nullptr;

    if (GetParam().fails)
    {
        EXPECT_EQ(module, nullptr);
        // Not SystemError: the import raises the error of the registration.
        EXPECT_EQ(pending.rfind("RuntimeError: registration refused: ", 0), 0u) << pending;
        EXPECT_NE(report.find("in function 'init_module_roviveve'"), std::string::npos) << report;
        // The half-built module is gone.
        EXPECT_EQ(PyWeakref_GetObject(weak.ptr()), Py_None);
    }
    else
    {
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(pending, "");
        EXPECT_EQ(report, "");
        EXPECT_EQ(PyWeakref_GetObject(weak.ptr()), module);
        // initModule returned a new reference, and `owned` gives it back at the end of the test.
        bp::object owned{bp::handle<>(module)};
        EXPECT_EQ(bp::extract<int>(owned.attr("registered"))(), 1);
    }
}

const EntryCase kEntryCases[] = {
    {"BodyFails", &failingModuleBody, true},
    {"BodySucceeds", &emptyModuleBody, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModuleEntry, ::testing::ValuesIn(kEntryCases),
                         [](const ::testing::TestParamInfo<EntryCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

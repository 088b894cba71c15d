// The floor the benchmark measures the module against: the least that Boost.Python
// itself costs on this machine, built with the module's own flags.
//
//   Floor().value              a bare read-only property returning a double
//   Floor().anything           a bare __getattr__ returning a double
//   len(Floor())               a bare __len__
//   Floor()[i]                 a bare __getitem__ handing out a new C++ object
//   make()                     a bare function handing out a new C++ object
//   Pump(listener).run(n, m)   a C++ thread calling listener.<m>("NAME", "VALUE")
//                              n times, keeping one Python thread state throughout

#include <Python.h>
#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <thread>

namespace {

struct Floor
{
    double value() const { return 1.25; }
};

double floorGetattr(const Floor &, const std::string &) { return 1.25; }

struct Item
{
    double value = 1.25;
};

boost::shared_ptr<Item> make() { return boost::shared_ptr<Item>(new Item()); }

unsigned long floorLen(const Floor &) { return 14; }

boost::shared_ptr<Item> floorGetitem(const Floor &, unsigned long) { return make(); }

/// Delivers calls from a thread of its own, as a library thread would, with one
/// thread state made at its first call and kept until it ends.
class Pump
{
public:
    explicit Pump(boost::python::object listener) : mListener(listener) {}

    void run(int count, const std::string &method)
    {
        PyInterpreterState *interpreter = PyThreadState_Get()->interp;
        PyObject *listener = mListener.ptr();
        PyThreadState *saved = PyEval_SaveThread();
        std::thread thread([&] {
            PyThreadState *state = PyThreadState_New(interpreter);
            for (int i = 0; i < count; ++i)
            {
                PyEval_RestoreThread(state);
                PyObject *result = PyObject_CallMethod(listener, method.c_str(), "ss", "NAME", "VALUE");
                if (result)
                    Py_DECREF(result);
                else
                    PyErr_Print();
                PyEval_SaveThread();
            }
            PyEval_RestoreThread(state);
            PyThreadState_Clear(state);
            PyThreadState_DeleteCurrent();
        });
        thread.join();
        PyEval_RestoreThread(saved);
    }

private:
    boost::python::object mListener;
};

} // namespace

BOOST_PYTHON_MODULE(roviveve_floor)
{
    using namespace boost::python;
    class_<Floor>("Floor").add_property("value", &Floor::value).def("__getattr__", &floorGetattr)
        .def("__len__", &floorLen)
        .def("__getitem__", &floorGetitem);
    class_<Item, boost::shared_ptr<Item>>("Item", no_init);
    def("make", &make);
    class_<Pump>("Pump", init<object>()).def("run", &Pump::run);
}

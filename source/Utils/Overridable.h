#pragma once

// The methods of the listener classes that Python code overrides.

#include <boost/python/def_visitor.hpp>
#include <boost/python/object.hpp>
#include <boost/python/pure_virtual.hpp>

namespace tavrix2 {
namespace python {

/// A def visitor that registers a method as boost::python::pure_virtual does (the
/// virtual function's dispatcher, and ahead of it a default that raises when
/// called while no override is there), with its docstring once: Boost.Python
/// copies the docstring of a method to an overload added after it, so the
/// default would carry the text a second time and help() would show it twice.
/// The default keeps no text of its own; the method's text is the dispatcher's.
///
///   .def("on_added", overridable(&K4VTableListenerImpl::onAdded), "Processes ...")
template <class F>
class Overridable : public boost::python::def_visitor<Overridable<F>>
{
public:
    explicit Overridable(F function) : mFunction(function) {}

private:
    friend class boost::python::def_visitor_access;

    template <class C, class Options>
    void visit(C &cls, const char *name, const Options &options) const
    {
        cls.def(name, boost::python::pure_virtual(mFunction), options.doc());
        boost::python::object(cls.attr(name)).attr("__doc__") = boost::python::object();
    }

    F mFunction;
};

template <class F>
Overridable<F> overridable(F function)
{
    return Overridable<F>(function);
}

} // namespace python
} // namespace tavrix2

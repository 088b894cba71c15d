#include "Utils/Texts.h"

#include <boost/python.hpp>

#include <string>

#include "registration.h"

namespace tavrix2 {
namespace python {

namespace {

namespace converter = boost::python::converter;

const char *const kEmbeddedNul = "embedded null character";

/// Boost.Python's own conversion of a str to `const char *`.
converter::convertible_function gPlainText = nullptr;

/// A str to `const char *`: Boost.Python's conversion, except for a str holding a
/// NUL, which is refused with the ValueError set (Boost.Python raises the error a
/// conversion left set, as it does for a str that cannot be encoded).
void *guardedText(PyObject *source)
{
    if (PyUnicode_Check(source) && hasNul(source))
    {
        PyErr_SetString(PyExc_ValueError, kEmbeddedNul);
        return nullptr;
    }
    return gPlainText ? gPlainText(source) : nullptr;
}

/// A str holding a NUL, taken ahead of Boost.Python's conversion to std::string
/// only to be refused when the argument is made.
void *nulString(PyObject *source)
{
    return PyUnicode_Check(source) && hasNul(source) ? source : nullptr;
}

void refuseNulString(PyObject *, converter::rvalue_from_python_stage1_data *)
{
    PyErr_SetString(PyExc_ValueError, kEmbeddedNul);
    boost::python::throw_error_already_set();
}

} // namespace

bool hasNul(PyObject *text)
{
    return PyUnicode_FindChar(text, 0, 0, PyUnicode_GET_LENGTH(text), 1) >= 0;
}

const char *textOf(PyObject *text)
{
    if (hasNul(text))
    {
        PyErr_SetString(PyExc_ValueError, kEmbeddedNul);
        boost::python::throw_error_already_set();
    }
    const char *utf8 = PyUnicode_AsUTF8(text);
    if (!utf8)
        boost::python::throw_error_already_set();
    return utf8;
}

void guardTexts()
{
    // `const char *` arguments are lvalue conversions of char; Boost.Python has
    // one, which the guard wraps (a converter put before it could not keep it from
    // converting what the guard refuses).
    converter::registration const &chars = converter::registry::lookup(boost::python::type_id<char>());
    if (chars.lvalue_chain && chars.lvalue_chain->convert != &guardedText)
    {
        gPlainText = chars.lvalue_chain->convert;
        chars.lvalue_chain->convert = &guardedText;
    }
    // std::string arguments are rvalue conversions: the refusal goes first.
    converter::registry::insert(&nulString, &refuseNulString, boost::python::type_id<std::string>(),
                                &converter::wrap_pytype<&PyUnicode_Type>::get_pytype);
}

} // namespace python
} // namespace tavrix2

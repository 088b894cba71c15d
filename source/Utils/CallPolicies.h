#pragma once

// The interpreter lock around blocking library calls, and the call policies that
// keep a Python listener alive while a library holds its helper object.

#include <Python.h>
#include <boost/python/converter/from_python.hpp>
#include <boost/python/converter/registered.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/object/make_ptr_instance.hpp>
#include <boost/python/object/pointer_holder.hpp>
#include <boost/python/to_python_converter.hpp>
#include <boost/shared_ptr.hpp>

#include <functional>
#include <type_traits>
#include <utility>

#include "Utils/Util.h"

namespace tavrix2 {
namespace python {

/// Releases the interpreter lock when asked to, if the calling thread holds it, and
/// takes it back when the scope ends (on every way out; a thread that the
/// interpreter's exit bars from the lock never returns, see takeLockBack). Declare it before any
/// mutex guard of the same scope, so the mutex is unlocked before the interpreter
/// lock is waited for.
class GILReleaseIfHeld
{
public:
    GILReleaseIfHeld() = default;
    GILReleaseIfHeld(const GILReleaseIfHeld &) = delete;
    GILReleaseIfHeld &operator=(const GILReleaseIfHeld &) = delete;
    ~GILReleaseIfHeld()
    {
        if (mState)
            takeLockBack(mState);
    }

    void release()
    {
        if (!mState && Py_IsInitialized() && PyGILState_Check())
            mState = PyEval_SaveThread();
    }

    /// Takes the lock back now, if release() gave it up (else at the scope's end).
    void takeBack()
    {
        if (mState)
            takeLockBack(mState);
        mState = nullptr;
    }

private:
    PyThreadState *mState = nullptr;
};

/// Calls f(args...) with the interpreter lock released and holds it again on
/// every way out (return or exception). Wrap only the blocking library call:
/// f must create, convert or release no Python object and raise no Python error;
/// the caller converts the result, and raises its errors, with the lock held.
/// Called without the lock, it just calls f.
template <class F, class... Args>
decltype(auto) callWithoutGIL(F &&f, Args &&...args)
{
    GILReleaseIfHeld unlocked;
    unlocked.release();
    return std::invoke(std::forward<F>(f), std::forward<Args>(args)...);
}

/// The same as a function to bind when the bound function itself is the blocking
/// library call: `.def("delete_all_events", &without_gil<&Queue::deleteAllEvents>::call)`.
/// Boost.Python converts the result, and raises errors, after the lock is back.
/// Used by the event-queue bindings delete_all_events, wait_get,
/// breakable_wait_get (its polling step) and timed_wait_get of both queue classes
/// and try_get of K4VAllEventQueue.
template <auto F>
struct without_gil;

template <class R, class C, class... A, R (C::*F)(A...)>
struct without_gil<F>
{
    static R call(C &self, A... args) { return callWithoutGIL(F, self, std::forward<A>(args)...); }
};

template <class R, class C, class... A, R (C::*F)(A...) const>
struct without_gil<F>
{
    static R call(const C &self, A... args) { return callWithoutGIL(F, self, std::forward<A>(args)...); }
};

template <class R, class... A, R (*F)(A...)>
struct without_gil<F>
{
    static R call(A... args) { return callWithoutGIL(F, std::forward<A>(args)...); }
};

namespace detail {

/// The object a subscription is made to, as the reference book keys it: the
/// registration of its C++ type and its address (both null for a binding pair
/// that names no owner).
typedef std::pair<const void *, const void *> OwnerKey;

/// Adds (true) or gives back (false) one library reference on an owner.
typedef void (*OwnerReference)(const void *object, bool add);

template <class T>
void ownerReference(const void *object, bool add)
{
    T *owner = static_cast<T *>(const_cast<void *>(object));
    if (add)
        owner->addRef();
    else
        owner->release();
}

/// The key of the T behind a Python object of it (null address for another object).
template <class T>
OwnerKey ownerKey(PyObject *object)
{
    const boost::python::converter::registration &type = boost::python::converter::registered<T>::converters;
    return OwnerKey(&type, boost::python::converter::get_lvalue_from_python(object, type));
}

/// ownerReference<T> for a T that counts references, else null (an object the
/// library does not count lives as long as its Python objects, which the book
/// follows anyway).
template <class T, class = void>
struct OwnerReferenceOf
{
    static constexpr OwnerReference value = nullptr;
};

template <class T>
struct OwnerReferenceOf<T, std::void_t<decltype(std::declval<T &>().addRef())>>
{
    static constexpr OwnerReference value = &ownerReference<T>;
};

/// The owner behind argument 0 when the pair names its type as `Owner` (a Python
/// wrapper of it, whichever of several wrappers of one object is used), else none.
template <class Pair, class = void>
struct SubscriptionOwner
{
    static OwnerKey of(PyObject *) { return OwnerKey(nullptr, nullptr); }
    static constexpr OwnerReference reference = nullptr;
};

template <class Pair>
struct SubscriptionOwner<Pair, std::void_t<typename Pair::Owner>>
{
    static OwnerKey of(PyObject *self) { return ownerKey<typename Pair::Owner>(self); }
    static constexpr OwnerReference reference = OwnerReferenceOf<typename Pair::Owner>::value;
};

/// The Python references that the subscribe bindings have added to listener
/// objects and the unsubscribe bindings have not dropped yet, per owner, binding
/// pair and listener. An unsubscribe drops only a reference that a subscribe of
/// the same pair to the same owner added: a listener stays alive while an owner
/// may still hold its helper (a helper that the library does not count, the
/// rollover listener's, would otherwise be freed under the owner that still
/// calls it).
///
/// The references follow their owner (the library object): they stay while any
/// Python object of it lives, however it was obtained (every Python object of an
/// owner type is counted as it is made, see registerSubscriptionOwner), or any
/// Python object of the session it belongs to (belongTo), and are dropped once
/// none does (a notification that still arrives finds its listener gone, or
/// still held by someone else, as after an unsubscribe). While it has references
/// the book holds a library reference on the owner, so no other object can be
/// made at its address before they are dropped: an object made there later starts
/// with none. Pairs that name no owner keep their references until unsubscribed.
/// Used only with the interpreter lock held.
class SubscriptionBook
{
public:
    /// Adds one reference to `listener` under (pair, owner); `self` is the Python
    /// object of the owner the subscribe was called on; `reference` adds and gives
    /// back the book's library reference on the owner.
    static void add(const void *pair, PyObject *self, OwnerKey owner, OwnerReference reference,
                    PyObject *listener);

    /// Drops one reference to `listener` if a subscribe of the same pair to the
    /// same owner added one that is still held; this may destroy the listener.
    static void drop(const void *pair, OwnerKey owner, PyObject *listener);

    /// The references held on `listener` under `pair`, over all owners (for
    /// diagnostics and tests).
    static Py_ssize_t held(const void *pair, PyObject *listener);

    /// Counts `object`, a live Python object of `owner`, until it is destroyed.
    static void watch(OwnerKey owner, PyObject *object);

    /// Makes `child` (an object of the session `parent`) keep its references
    /// while a Python object of `parent` lives; both objects are counted.
    static void belongTo(OwnerKey child, PyObject *childObject, OwnerKey parent, PyObject *parentObject);
};

/// The to-Python conversion of boost::shared_ptr<T> (in place of
/// register_ptr_to_python) for a type that subscriptions are made to: each Python
/// object made is counted by the book.
template <class T>
struct OwnerToPython
{
    typedef boost::python::objects::make_ptr_instance<
        T, boost::python::objects::pointer_holder<boost::shared_ptr<T>, T>>
        MakeInstance;

    static PyObject *convert(boost::shared_ptr<T> pointer)
    {
        T *const object = pointer.get();
        PyObject *made = MakeInstance::execute(pointer);
        if (made && object)
            SubscriptionBook::watch(OwnerKey(&boost::python::converter::registered<T>::converters, object), made);
        return made;
    }
    static const PyTypeObject *get_pytype() { return MakeInstance::get_pytype(); }
};

/// Identifies a binding pair in the book by an address of its own (a variable,
/// so that no two pairs' can be merged as equal constants).
template <class Pair>
struct PairId
{
    static char id;
};
template <class Pair>
char PairId<Pair>::id = 0;

/// The book entries of one binding pair.
template <class Pair>
struct SubscriptionReferences
{
    static void add(PyObject *self, PyObject *listener)
    {
        SubscriptionBook::add(&PairId<Pair>::id, self, SubscriptionOwner<Pair>::of(self),
                              SubscriptionOwner<Pair>::reference, listener);
    }

    static void drop(PyObject *self, PyObject *listener)
    {
        SubscriptionBook::drop(&PairId<Pair>::id, SubscriptionOwner<Pair>::of(self), listener);
    }

    static Py_ssize_t held(PyObject *listener) { return SubscriptionBook::held(&PairId<Pair>::id, listener); }
};

/// Checks that argument position of the call exists and is not None; raises
/// TypeError (IndexError for a binding declared with a wrong position) otherwise.
bool checkListenerArgument(PyObject *args, int position);

/// The listener-reference call policies below differ only in what their postcall
/// does with argument N: Book is SubscriptionReferences<Pair>::add or ::drop.
template <int N, void (*Book)(PyObject *, PyObject *), class Base>
struct listener_arg_policy : Base
{
    template <class ArgumentPackage>
    static bool precall(const ArgumentPackage &args)
    {
        return checkListenerArgument(args, N) && Base::precall(args);
    }

    template <class ArgumentPackage>
    static PyObject *postcall(const ArgumentPackage &args, PyObject *result)
    {
        result = Base::postcall(args, result);
        if (result)
            Book(PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, N));
        return result;
    }
};

} // namespace detail

/// Registers the to-Python conversion of boost::shared_ptr<T> for a type that
/// subscriptions are made to (in place of register_ptr_to_python).
template <class T>
void registerSubscriptionOwner()
{
    boost::python::to_python_converter<boost::shared_ptr<T>, detail::OwnerToPython<T>, true>();
}

/// Makes the subscriptions made through `child`, a T of the session `parent`,
/// belong to the session too: a provider or table manager handed out anew by
/// each read of a session's property is an object of its session, and a listener
/// subscribed through a passing Python object of it must live while the session's
/// Python object lives, not only as long as that passing object (see
/// detail::SubscriptionBook). `child` does not keep the session alive. A None
/// child or parent is left alone.
template <class T, class Session>
void subscriptionsBelongTo(const boost::python::object &child, const boost::python::object &parent)
{
    if (child.is_none() || parent.is_none())
        return;
    detail::SubscriptionBook::belongTo(detail::ownerKey<T>(child.ptr()), child.ptr(),
                                       detail::ownerKey<Session>(parent.ptr()), parent.ptr());
}

/// Call policy of a subscribe binding: after the bound function returned normally
/// it adds one Python reference to argument N (0 is self) and books it under the
/// binding pair Pair (any type naming the pair; its unsubscribe twin uses the same)
/// and, when Pair declares `typedef T Owner;` (the C++ type behind self), under
/// the object subscribed to, which drops it when its Python object is destroyed
/// (SubscriptionBook).
/// A None listener raises TypeError before the bound function runs.
template <int N, class Pair, class Base = boost::python::default_call_policies>
struct incref_arg_value_policy
    : detail::listener_arg_policy<N, &detail::SubscriptionReferences<Pair>::add, Base>
{
};

/// Call policy of an unsubscribe binding: after the bound function returned
/// normally it drops one Python reference to argument N, if a subscribe binding of
/// the same pair (to the same owner) added one that is still held; otherwise it
/// drops nothing. A None listener raises TypeError before the bound function runs.
template <int N, class Pair, class Base = boost::python::default_call_policies>
struct decref_arg_value_policy
    : detail::listener_arg_policy<N, &detail::SubscriptionReferences<Pair>::drop, Base>
{
};

} // namespace python
} // namespace tavrix2

#include "Utils/CallPolicies.h"

#include <algorithm>
#include <map>
#include <vector>

#include "strings.h"

namespace tavrix2 {
namespace python {
namespace detail {

bool checkListenerArgument(PyObject *args, int position)
{
    if (position < 0 || PyTuple_GET_SIZE(args) <= position)
    {
        PyErr_SetString(PyExc_IndexError, Strings::getErrorIndexOutOfBounds().c_str());
        return false;
    }
    if (PyTuple_GET_ITEM(args, position) == Py_None)
    {
        PyErr_SetString(PyExc_TypeError, "listener must not be None");
        return false;
    }
    return true;
}

namespace {

typedef std::pair<const void *, PyObject *> PairListener;

/// What the book holds for one owner.
struct OwnerEntries
{
    /// (pair, listener) -> references added and not dropped yet.
    std::map<PairListener, Py_ssize_t> references;
    /// New references to weak references of the owner's Python objects through
    /// which the references were added; the entries go when the last one dies.
    std::vector<PyObject *> watchers;
};

std::map<OwnerKey, OwnerEntries> &owners()
{
    static std::map<OwnerKey, OwnerEntries> book;
    return book;
}

/// Weak reference (of OwnerEntries::watchers) -> its owner.
std::map<PyObject *, OwnerKey> &watched()
{
    static std::map<PyObject *, OwnerKey> book;
    return book;
}

/// Drops the given references; the book must be settled first, as a listener's
/// destruction may subscribe or unsubscribe again.
void dropAll(const std::map<PairListener, Py_ssize_t> &references)
{
    for (const auto &entry : references)
        for (Py_ssize_t i = 0; i < entry.second; ++i)
            Py_DECREF(entry.first.second);
}

/// Takes an owner's entries out of the book and gives up its weak references.
std::map<PairListener, Py_ssize_t> forget(std::map<OwnerKey, OwnerEntries>::iterator found)
{
    std::map<PairListener, Py_ssize_t> references;
    references.swap(found->second.references);
    std::vector<PyObject *> watchers;
    watchers.swap(found->second.watchers);
    owners().erase(found);
    for (PyObject *watcher : watchers)
    {
        watched().erase(watcher);
        Py_DECREF(watcher); // its referent lives, so its callback is never called
    }
    return references;
}

/// The callback of a watcher: a Python object of an owner is being destroyed.
PyObject *ownerObjectDestroyed(PyObject *, PyObject *watcher)
{
    const auto owner = watched().find(watcher);
    if (owner != watched().end())
    {
        const auto found = owners().find(owner->second);
        watched().erase(owner);
        std::map<PairListener, Py_ssize_t> references;
        if (found != owners().end())
        {
            std::vector<PyObject *> &watchers = found->second.watchers;
            watchers.erase(std::remove(watchers.begin(), watchers.end(), watcher), watchers.end());
            if (watchers.empty())
                references = forget(found);
        }
        // Nothing uses the weak reference once this returns.
        Py_DECREF(watcher);
        dropAll(references);
    }
    Py_RETURN_NONE;
}

PyMethodDef ownerObjectDestroyedMethod = {"_subscription_owner_destroyed", &ownerObjectDestroyed, METH_O,
                                          nullptr};

/// Makes sure a weak reference watches `self` for the owner's entries. An object
/// that takes no weak reference leaves the entries to unsubscribes alone.
void watch(const OwnerKey &owner, OwnerEntries &entries, PyObject *self)
{
    for (PyObject *watcher : entries.watchers)
        if (PyWeakref_GET_OBJECT(watcher) == self)
            return;
    static PyObject *const callback = PyCFunction_New(&ownerObjectDestroyedMethod, nullptr);
    PyObject *watcher = callback ? PyWeakref_NewRef(self, callback) : nullptr;
    if (!watcher)
    {
        PyErr_Clear();
        return;
    }
    entries.watchers.push_back(watcher);
    watched()[watcher] = owner;
}

} // namespace

/// The attribute of a child object that names the Python object its
/// subscriptions belong to (subscriptionsBelongTo).
const char *const kSubscriptionParent = "_subscription_parent";


void SubscriptionBook::add(const void *pair, PyObject *self, OwnerKey owner, PyObject *listener)
{
    OwnerEntries &entries = owners()[owner];
    if (owner.second)
    {
        // The object whose lifetime the entries follow: the parent that `self`
        // belongs to while it lives, else `self`.
        PyObject *link = PyObject_GetAttrString(self, kSubscriptionParent);
        if (!link)
            PyErr_Clear();
        // Borrowed: alive while the lock is held.
        PyObject *parent = link && PyWeakref_CheckRef(link) ? PyWeakref_GET_OBJECT(link) : Py_None;
        watch(owner, entries, parent != Py_None ? parent : self);
        Py_XDECREF(link);
    }
    Py_INCREF(listener);
    ++entries.references[PairListener(pair, listener)];
}

void SubscriptionBook::drop(const void *pair, OwnerKey owner, PyObject *listener)
{
    const auto found = owners().find(owner);
    if (found == owners().end())
        return;
    const auto entry = found->second.references.find(PairListener(pair, listener));
    if (entry == found->second.references.end())
        return;
    if (--entry->second == 0)
    {
        found->second.references.erase(entry);
        if (found->second.references.empty())
            forget(found);
    }
    Py_DECREF(listener);
}

Py_ssize_t SubscriptionBook::held(const void *pair, PyObject *listener)
{
    Py_ssize_t total = 0;
    for (const auto &owner : owners())
    {
        const auto entry = owner.second.references.find(PairListener(pair, listener));
        if (entry != owner.second.references.end())
            total += entry->second;
    }
    return total;
}

} // namespace detail

void subscriptionsBelongTo(boost::python::object child, const boost::python::object &parent)
{
    if (child.is_none())
        return;
    PyObject *link = PyWeakref_NewRef(parent.ptr(), nullptr);
    if (!link)
        boost::python::throw_error_already_set();
    child.attr(detail::kSubscriptionParent) = boost::python::object(boost::python::handle<>(link));
}

} // namespace python
} // namespace tavrix2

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

/// What the book knows of one owner.
struct Record
{
    /// (pair, listener) -> references added and not dropped yet.
    std::map<PairListener, Py_ssize_t> references;
    /// Gives back the book's library reference on the owner, held while there are
    /// references; null when none is held.
    OwnerReference reference = nullptr;
    /// New references to weak references of the owner's live Python objects.
    std::vector<PyObject *> watchers;
    /// The session the owner belongs to (null when none), and the owners that
    /// belong to this one.
    OwnerKey parent{nullptr, nullptr};
    std::vector<OwnerKey> children;
};

std::map<OwnerKey, Record> &records()
{
    static auto *const book = new std::map<OwnerKey, Record>();
    return *book;
}

/// Weak reference (of Record::watchers) -> its owner.
std::map<PyObject *, OwnerKey> &watched()
{
    static auto *const book = new std::map<PyObject *, OwnerKey>();
    return *book;
}

/// What a settled book still has to give back: listener references and library
/// references on owners. Given back once the book is settled, as a listener's
/// destruction may subscribe or unsubscribe again.
struct Release
{
    std::vector<std::pair<PyObject *, Py_ssize_t>> listeners;
    std::vector<std::pair<OwnerReference, const void *>> owners;

    ~Release()
    {
        for (const auto &owner : owners)
            owner.first(owner.second, false);
        for (const auto &listener : listeners)
            for (Py_ssize_t i = 0; i < listener.second; ++i)
                Py_DECREF(listener.first);
    }
};

bool hasLiveObject(const OwnerKey &key)
{
    const auto found = records().find(key);
    return found != records().end() && !found->second.watchers.empty();
}

void unlinkChild(const OwnerKey &parent, const OwnerKey &child)
{
    const auto found = records().find(parent);
    if (found == records().end())
        return;
    std::vector<OwnerKey> &children = found->second.children;
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

/// Forgets the owner, and what only it kept, once no Python object can reach it
/// any more: none of its own and none of its session's.
void settle(const OwnerKey &key, Release &release)
{
    const auto found = records().find(key);
    if (found == records().end())
        return;
    Record &record = found->second;
    if (!record.watchers.empty() || (record.parent.second && hasLiveObject(record.parent)))
        return;
    for (const auto &entry : record.references)
        release.listeners.emplace_back(entry.first.second, entry.second);
    if (record.reference)
        release.owners.emplace_back(record.reference, key.second);
    if (record.parent.second)
        unlinkChild(record.parent, key);
    std::vector<OwnerKey> children;
    children.swap(record.children);
    records().erase(found);
    for (const OwnerKey &child : children)
    {
        const auto kept = records().find(child);
        if (kept == records().end())
            continue;
        kept->second.parent = OwnerKey(nullptr, nullptr);
        settle(child, release);
    }
}

/// The callback of a watcher: a Python object of an owner is being destroyed.
PyObject *ownerObjectDestroyed(PyObject *, PyObject *watcher)
{
    Release release;
    const auto owner = watched().find(watcher);
    if (owner != watched().end())
    {
        const OwnerKey key = owner->second;
        watched().erase(owner);
        const auto found = records().find(key);
        if (found != records().end())
        {
            std::vector<PyObject *> &watchers = found->second.watchers;
            watchers.erase(std::remove(watchers.begin(), watchers.end(), watcher), watchers.end());
            settle(key, release);
        }
        // Nothing uses the weak reference once this returns.
        Py_DECREF(watcher);
    }
    Py_RETURN_NONE;
}

PyMethodDef ownerObjectDestroyedMethod = {"_subscription_owner_destroyed", &ownerObjectDestroyed, METH_O,
                                          nullptr};

/// Makes sure a weak reference watches `object` for the owner's record. An
/// object that takes no weak reference is not counted.
void watchObject(const OwnerKey &owner, Record &record, PyObject *object)
{
    for (PyObject *watcher : record.watchers)
        if (PyWeakref_GET_OBJECT(watcher) == object)
            return;
    static PyObject *const callback = PyCFunction_New(&ownerObjectDestroyedMethod, nullptr);
    PyObject *watcher = callback ? PyWeakref_NewRef(object, callback) : nullptr;
    if (!watcher)
    {
        PyErr_Clear();
        return;
    }
    record.watchers.push_back(watcher);
    watched()[watcher] = owner;
}

} // namespace

void SubscriptionBook::watch(OwnerKey owner, PyObject *object)
{
    if (owner.second)
        watchObject(owner, records()[owner], object);
}

void SubscriptionBook::belongTo(OwnerKey child, PyObject *childObject, OwnerKey parent, PyObject *parentObject)
{
    if (!child.second || !parent.second || child == parent)
        return;
    watch(parent, parentObject);
    Record &record = records()[child];
    watchObject(child, record, childObject);
    if (record.parent == parent)
        return;
    if (record.parent.second)
        unlinkChild(record.parent, child);
    record.parent = parent;
    records()[parent].children.push_back(child);
}

void SubscriptionBook::add(const void *pair, PyObject *self, OwnerKey owner, OwnerReference reference,
                           PyObject *listener)
{
    Record &record = records()[owner];
    if (owner.second)
    {
        watchObject(owner, record, self);
        if (!record.reference && reference)
        {
            reference(owner.second, true);
            record.reference = reference;
        }
    }
    Py_INCREF(listener);
    ++record.references[PairListener(pair, listener)];
}

void SubscriptionBook::drop(const void *pair, OwnerKey owner, PyObject *listener)
{
    const auto found = records().find(owner);
    if (found == records().end())
        return;
    Record &record = found->second;
    const auto entry = record.references.find(PairListener(pair, listener));
    if (entry == record.references.end())
        return;
    Release release;
    if (--entry->second == 0)
    {
        record.references.erase(entry);
        if (record.references.empty() && record.reference)
        {
            release.owners.emplace_back(record.reference, owner.second);
            record.reference = nullptr;
        }
    }
    release.listeners.emplace_back(listener, 1);
}

Py_ssize_t SubscriptionBook::held(const void *pair, PyObject *listener)
{
    Py_ssize_t total = 0;
    for (const auto &owner : records())
    {
        const auto entry = owner.second.references.find(PairListener(pair, listener));
        if (entry != owner.second.references.end())
            total += entry->second;
    }
    return total;
}

} // namespace detail

} // namespace python
} // namespace tavrix2

#include "Utils/CallPolicies.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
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

struct OwnerKeyHash
{
    std::size_t operator()(const OwnerKey &key) const
    {
        const std::hash<const void *> hash;
        return hash(key.first) * 31 + hash(key.second);
    }
};

/// What the book knows of one owner.
struct Record
{
    /// (pair, listener) -> references added and not dropped yet.
    std::map<PairListener, Py_ssize_t> references;
    /// Gives back the book's library reference on the owner, held while there are
    /// references; null when none is held.
    OwnerReference reference = nullptr;
    /// The owner's live Python objects -> new references to the weak references
    /// that watch them.
    std::unordered_map<PyObject *, PyObject *> watchers;
    /// Watches being made: a weak reference is being created for a live Python
    /// object of the owner, which counts as live meanwhile.
    int pending = 0;
    /// A settle found the owner's watches pending: settled again once they end
    /// without a watcher.
    bool settleLater = false;
    /// The session the owner belongs to (null when none), and the owners that
    /// belong to this one.
    OwnerKey parent{nullptr, nullptr};
    std::vector<OwnerKey> children;
};

std::unordered_map<OwnerKey, Record, OwnerKeyHash> &records()
{
    static auto *const book = new std::unordered_map<OwnerKey, Record, OwnerKeyHash>();
    return *book;
}

/// What a weak reference of Record::watchers watches.
struct Watch
{
    OwnerKey owner;
    PyObject *object;
};

/// Weak reference (of Record::watchers) -> its owner and object.
std::unordered_map<PyObject *, Watch> &watched()
{
    static auto *const book = new std::unordered_map<PyObject *, Watch>();
    return *book;
}

/// What the book gives back once it is consistent again and holds no reference,
/// pointer or iterator into its maps: listener references, library references on
/// owners and weak references it no longer uses. Dropping a reference may run
/// Python code (a destructor, a collection) that comes back into the book.
struct Release
{
    std::vector<std::pair<PyObject *, Py_ssize_t>> listeners;
    std::vector<std::pair<OwnerReference, const void *>> owners;
    std::vector<PyObject *> watchers;

    Release() = default;
    Release(const Release &) = delete;
    Release &operator=(const Release &) = delete;
    ~Release()
    {
        for (const auto &owner : owners)
            owner.first(owner.second, false);
        for (const auto &listener : listeners)
            for (Py_ssize_t i = 0; i < listener.second; ++i)
                Py_DECREF(listener.first);
        for (PyObject *watcher : watchers)
            Py_DECREF(watcher);
    }
};

bool live(const Record &record) { return !record.watchers.empty() || record.pending > 0; }

void unlinkChild(const OwnerKey &parent, const OwnerKey &child)
{
    const auto found = records().find(parent);
    if (found == records().end())
        return;
    std::vector<OwnerKey> &children = found->second.children;
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

/// Forgets the owner, and what only it kept, once no Python object can reach it
/// any more: none of its own and none of its session's. An owner (or session)
/// whose object is being watched counts as reachable; it is settled when that
/// watch ends without a watcher.
void settle(const OwnerKey &key, Release &release)
{
    const auto found = records().find(key);
    if (found == records().end())
        return;
    Record &record = found->second;
    if (!record.watchers.empty())
        return;
    if (record.pending > 0)
    {
        record.settleLater = true;
        return;
    }
    if (record.parent.second)
    {
        const auto parent = records().find(record.parent);
        if (parent != records().end() && live(parent->second))
        {
            if (parent->second.watchers.empty())
                parent->second.settleLater = true; // settles this child with it
            return;
        }
    }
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
    const auto found = watched().find(watcher);
    if (found != watched().end())
    {
        const Watch watch = found->second;
        watched().erase(found);
        const auto record = records().find(watch.owner);
        if (record != records().end())
        {
            std::unordered_map<PyObject *, PyObject *> &watchers = record->second.watchers;
            const auto entry = watchers.find(watch.object);
            if (entry != watchers.end() && entry->second == watcher)
                watchers.erase(entry);
            settle(watch.owner, release);
        }
        // Nothing uses the weak reference once this returns.
        release.watchers.push_back(watcher);
    }
    Py_RETURN_NONE;
}

PyMethodDef ownerObjectDestroyedMethod = {"_subscription_owner_destroyed", &ownerObjectDestroyed, METH_O,
                                          nullptr};

/// The watchers' callback, made once. Making it may run Python code that comes
/// back here, so it is not a guarded static.
PyObject *watcherCallback()
{
    static PyObject *callback = nullptr;
    if (!callback)
    {
        PyObject *made = PyCFunction_New(&ownerObjectDestroyedMethod, nullptr);
        if (!callback)
            callback = made;
        else
            Py_XDECREF(made);
    }
    return callback;
}

/// Makes sure a weak reference watches `object`, a live Python object of
/// `owner`. An object that takes no weak reference is not counted. Making the
/// weak reference may run Python code (a collection, destructors), which may
/// destroy other objects of the owner and come back into the book: the record is
/// found again after it, and the watch in progress keeps it meanwhile.
void watchObject(const OwnerKey &owner, PyObject *object)
{
    {
        Record &record = records()[owner];
        if (record.watchers.count(object))
            return;
        ++record.pending;
    }
    PyObject *const callback = watcherCallback();
    PyObject *watcher = callback ? PyWeakref_NewRef(object, callback) : nullptr;
    if (!watcher)
        PyErr_Clear();
    Release release;
    Record &record = records()[owner]; // kept by the pending watch
    --record.pending;
    if (watcher)
    {
        if (record.watchers.emplace(object, watcher).second)
            watched()[watcher] = Watch{owner, object};
        else
            release.watchers.push_back(watcher); // watched meanwhile by a call that came back
    }
    if (record.pending == 0 && record.settleLater)
    {
        record.settleLater = false;
        if (record.watchers.empty())
            settle(owner, release);
    }
}

} // namespace

void SubscriptionBook::watch(OwnerKey owner, PyObject *object)
{
    if (owner.second)
        watchObject(owner, object);
}

void SubscriptionBook::belongTo(OwnerKey child, PyObject *childObject, OwnerKey parent, PyObject *parentObject)
{
    if (!child.second || !parent.second || child == parent)
        return;
    // Both watches first: they may run Python code. No reference into the book
    // is held across them.
    watchObject(parent, parentObject);
    watchObject(child, childObject);
    Record &record = records()[child];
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
    // The watch first: it may run Python code.
    if (owner.second)
        watchObject(owner, self);
    Record &record = records()[owner];
    if (owner.second && !record.reference && reference)
    {
        reference(owner.second, true);
        record.reference = reference;
    }
    Py_INCREF(listener);
    ++record.references[PairListener(pair, listener)];
}

void SubscriptionBook::drop(const void *pair, OwnerKey owner, PyObject *listener)
{
    Release release;
    const auto found = records().find(owner);
    if (found == records().end())
        return;
    Record &record = found->second;
    const auto entry = record.references.find(PairListener(pair, listener));
    if (entry == record.references.end())
        return;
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

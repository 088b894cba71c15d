/*
 * Stores request parameters by enum key, plus a list of child maps, both behind the map's mutex.
 * Each child is held by one reference, which the map releases on clear or on destruction. Setters
 * log the call, then overwrite any earlier value of the same parameter. clone copies the whole
 * tree, and appendChild refuses any append that would close a cycle.
 */
#include "ValueMap.h"

#include "../server/Support.h"

namespace standin {
namespace requests {

const char *ParamValue::typeName() const
{
    switch (type)
    {
    case Type::String:
    // A null string still reports itself as a string; its text stays empty.
    case Type::NullString: return "string";
    case Type::Double: return "double";
    case Type::Int: return "int";
    case Type::Boolean: return "boolean";
    }
    return "";
}

ValueMap::~ValueMap()
{
    for (ValueMap *child : mChildren)
        child->release();
}

ValueMap *ValueMap::from(IK4VValueMap *map)
{
    return dynamic_cast<ValueMap *>(map);
}

void ValueMap::set(K4VRequestParamsEnum param, const ParamValue &value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mValues[param] = value;
}

void ValueMap::setString(K4VRequestParamsEnum param, const char *value)
{
    calllog::record("IK4VValueMap::setString", {calllog::num(static_cast<int>(param)), calllog::str(value)});
    ParamValue v;
    // A null pointer is kept apart as NullString rather than stored as an empty text.
    v.type = value ? ParamValue::Type::String : ParamValue::Type::NullString;
    if (value)
        v.text = value;
    set(param, v);
}

void ValueMap::setDouble(K4VRequestParamsEnum param, double value)
{
    calllog::record("IK4VValueMap::setDouble", {calllog::num(static_cast<int>(param)), calllog::real(value)});
    ParamValue v;
    v.type = ParamValue::Type::Double;
    v.number = value;
    set(param, v);
}

void ValueMap::setInt(K4VRequestParamsEnum param, int value)
{
    calllog::record("IK4VValueMap::setInt", {calllog::num(static_cast<int>(param)), calllog::num(value)});
    ParamValue v;
    v.type = ParamValue::Type::Int;
    v.integer = value;
    set(param, v);
}

void ValueMap::setBoolean(K4VRequestParamsEnum param, bool value)
{
    calllog::record("IK4VValueMap::setBoolean",
                    {calllog::num(static_cast<int>(param)), value ? "true" : "false"});
    ParamValue v;
    v.type = ParamValue::Type::Boolean;
    v.flag = value;
    set(param, v);
}

IK4VValueMap *ValueMap::clone()
{
    // When faults::hit reports this point, clone returns null and copies nothing.
    if (faults::hit("IK4VValueMap::clone"))
        return nullptr;
    ValueMap *copy = new ValueMap();
    std::vector<ValueMap *> kids;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        copy->mValues = mValues;
        kids = mChildren;
        // Each child gets a reference under the lock and is cloned after the lock is released. The
        // recursive clones therefore never run while this map's mutex is held, and a child removed
        // in the meantime stays alive until it is released below.
        for (ValueMap *child : kids)
            child->addRef();
    }
    for (ValueMap *child : kids)
    {
        copy->mChildren.push_back(static_cast<ValueMap *>(child->clone()));
        child->release();
    }
    return copy;
}

void ValueMap::clear()
{
    std::vector<ValueMap *> kids;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues.clear();
        // Children are swapped out under the lock and released after it, since a last release
        // deletes the child together with its own subtree.
        kids.swap(mChildren);
    }
    for (ValueMap *child : kids)
        child->release();
}

int ValueMap::getChildrenCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mChildren.size());
}

IK4VValueMap *ValueMap::getChild(int index)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (index < 0 || static_cast<size_t>(index) >= mChildren.size())
        return nullptr;
    // Hands the caller a reference of its own.
    mChildren[index]->addRef();
    return mChildren[index];
}

bool ValueMap::contains(ValueMap *other)
{
    if (other == this)
        return true;
    // Searches depth-first. children() gives one reference per child, and each is released once
    // that child's subtree has been searched.
    for (ValueMap *child : children())
    {
        bool found = child->contains(other);
        child->release();
        if (found)
            return true;
    }
    return false;
}

void ValueMap::appendChild(IK4VValueMap *child)
{
    ValueMap *map = from(child);
    // A map of ours only; appending this map into itself (directly or through a
    // descendant) would make a cycle that is never freed.
    if (!map || map->contains(this))
        return;
    // There is no duplicate check: a map appended twice is held twice, and each entry is released
    // once.
    map->addRef();
    std::lock_guard<std::mutex> lock(mMutex);
    mChildren.push_back(map);
}

std::map<K4VRequestParamsEnum, ParamValue> ValueMap::values()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mValues;
}

std::vector<ValueMap *> ValueMap::children()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (ValueMap *child : mChildren)
        child->addRef();
    return mChildren;
}

} // namespace requests
} // namespace standin

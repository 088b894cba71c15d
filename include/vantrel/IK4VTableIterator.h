#pragma once

#include <cstdint>

/// Position of a row search in a table. The table's search operations take it by
/// reference and advance it to the next matching row; they may attach a context
/// together with a copy hook and a release hook. The members are inline, so they
/// are compiled into every user of the record.
///
/// The record has no base and no dispatch table. A copy gets the copy hook called
/// on it (when it carries a context), and every record that carries a context at
/// its end gets the release hook called on it once. Assignment is not offered: it
/// would overwrite a context without calling either hook.
class IK4VTableIterator
{
public:
    /// A hook: a member function of the record called with no arguments.
    typedef void (IK4VTableIterator::*Hook)();

    IK4VTableIterator() : context(nullptr), copyHook(nullptr), releaseHook(nullptr)
    {
        reset();
    }

    IK4VTableIterator(const IK4VTableIterator &other)
        : position1(other.position1),
          position2(other.position2),
          position3(other.position3),
          context(other.context),
          copyHook(other.copyHook),
          releaseHook(other.releaseHook)
    {
        if (context && copyHook)
            (this->*copyHook)();
    }

    IK4VTableIterator &operator=(const IK4VTableIterator &) = delete;
    IK4VTableIterator &operator=(IK4VTableIterator &&) = delete;

    ~IK4VTableIterator()
    {
        if (context && releaseHook)
            (this->*releaseHook)();
    }

    /// Back to the first row; the context and the hooks stay.
    void reset()
    {
        position1 = 0;
        position2 = 0;
        position3 = 0;
    }

    /// Same positions and same context; the hooks are not compared.
    bool operator==(const IK4VTableIterator &other) const
    {
        return position1 == other.position1 && position2 == other.position2 &&
               position3 == other.position3 && context == other.context;
    }

    std::int32_t position1;
    std::int32_t position2;
    std::int64_t position3;
    void *context;
    Hook copyHook;
    Hook releaseHook;
};

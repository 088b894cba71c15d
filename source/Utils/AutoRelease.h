#pragma once

#include <memory>

/// Deleter that gives back one reference: calls `release` once on the object and
/// ignores the count it returns. Works for the objects of the three libraries and
/// for the module's own reference-counted objects. Never called with null (the
/// owning guard below tests for it).
template <class T>
class AutoReleaseCaller
{
public:
    void operator()(T *object) { object->release(); }
};

/// Owning guard of one reference: releases it once when the guard ends or is
/// reset while holding an object, also when the scope is left by an exception;
/// holds null or exactly one reference, and is never copied.
template <class T>
using AutoRelease = std::unique_ptr<T, AutoReleaseCaller<T>>;

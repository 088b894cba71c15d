#pragma once

#include <atomic>

namespace roviveve_test {

/// A library object of interface I that counts its references and never
/// deletes itself (the test owns it and checks the count it ends with).
template <class I>
class Counted : public I
{
public:
    long addRef() override { return ++refs; }
    long release() override { return --refs; }
    std::atomic<long> refs{1};
};

} // namespace roviveve_test

#pragma once

namespace dorlinth {

/// Reference-counting base of the quotes library's interfaces.
class IAddRef
{
public:
    virtual long addRef() = 0;
    virtual long release() = 0;
    virtual ~IAddRef() {}
};

} // namespace dorlinth

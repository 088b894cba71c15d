#pragma once

namespace halvorn {

/// Reference-counting base of the price-history library's interfaces.
class IAddRef
{
public:
    virtual long addRef() = 0;
    virtual long release() = 0;
    virtual ~IAddRef() {}
};

} // namespace halvorn

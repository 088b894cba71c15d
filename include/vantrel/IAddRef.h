#pragma once

/// Reference-counting base of the trading API's interfaces. An object starts with
/// one reference owned by its creator; release() destroys it at zero. The counts
/// returned are informative only.
class IAddRef
{
public:
    virtual ~IAddRef() {}
    virtual long addRef() = 0;
    virtual long release() = 0;
};

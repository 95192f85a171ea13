// Reference counting base of the store's interfaces.
#pragma once

#include "store/StoreTypes.h"

/// Base of every store interface. Objects are created with one reference held by the caller
/// that received them; Release() drops one and destroys the object at zero.
class IStoreUnknown
{
public:
    /// Adds a reference; returns the new count (for diagnostics only).
    virtual ULONG AddRef() = 0;
    /// Drops a reference and destroys the object when none is left; returns the new count.
    virtual ULONG Release() = 0;

protected:
    virtual ~IStoreUnknown() = default;
};

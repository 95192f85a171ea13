// Reference counting shared by the store's implementation classes.
#pragma once

#include "store/StoreTypes.h"

/// Implements AddRef/Release of interface I; objects start with one reference and delete
/// themselves when the last one is released.
template <class I> class CStoreObject : public I
{
public:
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG nRefs = --m_nRefs;
        if (nRefs == 0)
            delete this;
        return nRefs;
    }

protected:
    ULONG m_nRefs = 1;
};

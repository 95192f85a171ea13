// The state of one enumeration a store hands out as an HENUMSTORE.
#pragma once

/// Base of every store's enumeration state: the bases keep them by this type and destroy them
/// through it, so a store's own state (a listing, open directories) is freed with the handle.
class CStoreEnum
{
public:
    virtual ~CStoreEnum() = default;
};

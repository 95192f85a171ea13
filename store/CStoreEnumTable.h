// The enumerations an object handed out, by their HENUMSTORE.
#pragma once

#include "store/CStoreEnum.h"
#include "store/StoreTypes.h"

#include <memory>
#include <vector>

/// Owns a store object's open enumerations; a handle is the address of its CStoreEnum, so a
/// handle of another object or one closed already is found in no table.
class CStoreEnumTable
{
public:
    /// Keeps pEnum until it is closed; returns its handle.
    HENUMSTORE Add(std::unique_ptr<CStoreEnum> pEnum);
    /// The open enumeration hEnum, or null.
    CStoreEnum* Find(HENUMSTORE hEnum) const;
    /// Closes hEnum: S_OK (also for a null handle), E_HANDLE when it is not open here.
    HRESULT Close(HENUMSTORE hEnum);
    void Clear() { m_vecEnums.clear(); }

private:
    std::vector<std::unique_ptr<CStoreEnum>> m_vecEnums;
};

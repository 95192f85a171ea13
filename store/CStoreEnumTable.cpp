/*
 * Owns enumeration states in a vector and uses each state's address as its handle. Finding or
 * closing a handle is a linear search by pointer.
 */
#include "store/CStoreEnumTable.h"

#include <algorithm>

HENUMSTORE CStoreEnumTable::Add(std::unique_ptr<CStoreEnum> pEnum)
{
    HENUMSTORE hEnum = pEnum.get();
    m_vecEnums.push_back(std::move(pEnum));
    return hEnum;
}

CStoreEnum* CStoreEnumTable::Find(HENUMSTORE hEnum) const
{
    auto it = std::find_if(m_vecEnums.begin(), m_vecEnums.end(),
                           [hEnum](const auto& p) { return p.get() == hEnum; });
    return it != m_vecEnums.end() ? it->get() : nullptr;
}

// A null handle closes nothing and succeeds. Erasing the unique_ptr destroys the state through
// CStoreEnum's virtual destructor.
HRESULT CStoreEnumTable::Close(HENUMSTORE hEnum)
{
    if (!hEnum)
        return S_OK;
    auto it = std::find_if(m_vecEnums.begin(), m_vecEnums.end(),
                           [hEnum](const auto& p) { return p.get() == hEnum; });
    if (it == m_vecEnums.end())
        return E_HANDLE;
    m_vecEnums.erase(it);
    return S_OK;
}

/*
 * Implements the listing calls once for all folders. GetFirstMessage and GetNextMessage check
 * arguments, call the store's FirstMessage or NextMessage hook and pass the result through
 * FailListing. Enumeration states stay in m_enums until GetMessageClose.
 */
#include "store/CStoreFolderBase.h"

#include "store/MessageTexts.h"

bool CStoreFolderBase::IsPropsSizeValid(const MESSAGEPROPS* pProps)
{
    // Accepts both the native record size and the size a 32-bit caller uses.
    return pProps->cbSize == sizeof(MESSAGEPROPS) || pProps->cbSize == MESSAGEPROPS_32BIT_SIZE;
}

HRESULT CStoreFolderBase::CheckIdList(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                                      const void* pProgress)
{
    if (!pMsgIdList)
        return E_POINTER;
    // A list with no messages may have a null array. Any reserved value or progress pointer is
    // rejected.
    if (dwReserved != 0 || pProgress ||
        (pMsgIdList->cbSize != sizeof(MESSAGEIDLIST) &&
         pMsgIdList->cbSize != MESSAGEIDLIST_32BIT_SIZE) ||
        (pMsgIdList->cMsgs > 0 && !pMsgIdList->prgdwMsgId))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CStoreFolderBase::GetFirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst,
                                          MESSAGEPROPS* pProps, HENUMSTORE* phEnum)
{
    BeginListing();
    return FailListing(ListFirst(dwFlags, dwMsgFlags, dwMsgIdFirst, pProps, phEnum));
}

HRESULT CStoreFolderBase::ListFirst(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst,
                                    MESSAGEPROPS* pProps, HENUMSTORE* phEnum)
{
    if (!pProps || !phEnum)
        return E_POINTER;
    *phEnum = nullptr;
    // When ChecksListArgs is false, the flags and record size go unchecked, so a wrapper can pass
    // them on to its store.
    if (ChecksListArgs() && (dwFlags != 0 || dwMsgFlags != 0 || !IsPropsSizeValid(pProps)))
        return E_INVALIDARG;
    std::unique_ptr<CStoreEnum> pEnum;
    const HRESULT hr = FirstMessage(dwFlags, dwMsgFlags, dwMsgIdFirst, pProps, &pEnum);
    // The enumeration is kept only for S_OK. On S_FALSE or a failure, any state returned is
    // destroyed with pEnum and *phEnum stays null.
    if (hr == S_OK && pEnum)
        *phEnum = m_enums.Add(std::move(pEnum));
    return hr;
}

HRESULT CStoreFolderBase::GetNextMessage(HENUMSTORE hEnum, DWORD dwFlags, MESSAGEPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    // The handle is looked up before the flags are checked, so an unknown handle gives E_HANDLE
    // even with bad flags. These argument rejections return before BeginListing and FailListing
    // are called.
    CStoreEnum* pEnum = m_enums.Find(hEnum);
    if (!pEnum)
        return E_HANDLE;
    if (dwFlags != 0 || (ChecksListArgs() && !IsPropsSizeValid(pProps)))
        return E_INVALIDARG;
    BeginListing();
    return FailListing(NextMessage(*pEnum, pProps));
}

HRESULT CStoreFolderBase::GetMessageClose(HENUMSTORE hEnum)
{
    return m_enums.Close(hEnum);
}

HRESULT CStoreFolderBase::FreeMessageProps(MESSAGEPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    // The texts are plain allocations of the store library, freed alike by every folder.
    FreeMessageTexts(pProps);
    return S_OK;
}

/*
 * Implements the sub-folder listing that every store namespace shares, plus a helper that copies
 * folder names into fixed-size buffers. GetFirstSubFolder brackets ListFirst with the BeginListing
 * and FailListing hooks, so a store can record failures, argument failures included. ListFirst
 * checks the arguments and asks the store's FirstSubFolder for the first folder and an
 * enumeration. It then files that enumeration in m_enums and returns its handle. GetNextSubFolder
 * and GetSubFolderClose look the handle up in that same table, so handles are only meaningful to
 * the namespace that issued them.
 */
#include "store/CStoreNamespaceBase.h"

#include <algorithm>
#include <cstring>

void CStoreNamespaceBase::CopyFolderName(const std::string& strName,
                                         char (&szName)[CCHMAX_FOLDER_NAME])
{
    // When the name is cut, the cut is moved back past UTF-8 continuation bytes (10xxxxxx) so it
    // falls before a lead byte. With 3 bytes of room, "abé" (61 62 C3 A9) gives nLen 3, but byte 3
    // is A9, so nLen becomes 2 and only "ab" is copied.
    size_t nLen = std::min(strName.size(), sizeof(szName) - 1);
    while (nLen > 0 && nLen < strName.size() &&
           (static_cast<unsigned char>(strName[nLen]) & 0xC0) == 0x80)
        --nLen;
    std::memcpy(szName, strName.data(), nLen);
    szName[nLen] = '\0';
}

HRESULT CStoreNamespaceBase::GetFirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                                               HENUMSTORE* phEnum)
{
    // The hook runs before any check, so FailListing below sees E_POINTER and E_INVALIDARG too.
    BeginListing();
    return FailListing(ListFirst(dwFolderId, pProps, phEnum), dwFolderId);
}

HRESULT CStoreNamespaceBase::ListFirst(DWORD dwFolderId, FOLDERPROPS* pProps, HENUMSTORE* phEnum)
{
    if (!pProps || !phEnum)
        return E_POINTER;
    *phEnum = nullptr;
    if (pProps->cbSize != sizeof(FOLDERPROPS))
        return E_INVALIDARG;
    std::unique_ptr<CStoreEnum> pEnum;
    const HRESULT hr = FirstSubFolder(dwFolderId, pProps, &pEnum);
    // Only S_OK with a real enumeration gets a handle; on S_FALSE the handle stays null and
    // nothing is kept.
    if (hr == S_OK && pEnum)
        *phEnum = m_enums.Add(std::move(pEnum));
    return hr;
}

HRESULT CStoreNamespaceBase::GetNextSubFolder(HENUMSTORE hEnum, FOLDERPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    // An unknown handle is reported before a bad cbSize, so E_HANDLE takes precedence over
    // E_INVALIDARG.
    CStoreEnum* pEnum = m_enums.Find(hEnum);
    if (!pEnum)
        return E_HANDLE;
    if (pProps->cbSize != sizeof(FOLDERPROPS))
        return E_INVALIDARG;
    return NextSubFolder(*pEnum, pProps);
}

HRESULT CStoreNamespaceBase::GetSubFolderClose(HENUMSTORE hEnum)
{
    return m_enums.Close(hEnum);
}

#pragma once
// Reading a store through its interfaces the way the tests look at it.

#include "store/Store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt::test
{

/// One delivered message as the tests look at it.
struct CListedMessage
{
    DWORD m_dwId = 0;
    DWORD m_cbSize = 0;
    uint64_t m_nReceived = 0;
    std::string m_strSubject, m_strFrom, m_strTo;
    std::string m_strFlags; ///< the state's Maildir letters ("FS")
    std::string m_strKeywords;
    std::string m_strKey;
    LONG m_nAttachments = -1;
    bool m_bHasSubject = false;
    DWORD m_dwState = 0;
};

/// One sub-folder as the tests look at it.
struct CListedFolder
{
    std::string m_strName;
    LONG m_nType;
    DWORD m_dwId;
};

/// Opens folder dwId of the namespace; null on failure, which the current test records.
CStorePtr<IStoreFolder> OpenFolder(IStoreNamespace* pNamespace, DWORD dwId);
/// Enumerates a whole folder in store order; *phr gets the final result (S_FALSE after a
/// complete run).
std::vector<CListedMessage> ListFolder(IStoreFolder* pFolder, HRESULT* phr = nullptr);
/// The ids of a folder's messages in store order.
std::vector<DWORD> ListIds(IStoreFolder* pFolder);
/// Reads a whole message through its stream in chunks of 65535 bytes.
HRESULT ReadMessage(IStoreFolder* pFolder, DWORD dwId, std::string* pstrText);
/// The texts of a folder's messages in store order (what could be read of each).
std::vector<std::string> ListTexts(IStoreFolder* pFolder);
/// The sub-folders of dwParent; *phr gets the final result.
std::vector<CListedFolder> ListSubFolders(IStoreNamespace* pNamespace, DWORD dwParent,
                                          HRESULT* phr = nullptr);

} // namespace vt::test

/*
 * Holds the memory store's folder tree in a vector indexed by folder id and its live messages in a
 * map keyed by message id, and answers the lookups the namespace and folders make. Most lookups
 * treat the root id as the Inbox. Children and messages are put in store order by sorting on every
 * call. Messages are normalized on insert so that their state and keywords match what a Maildir
 * file can carry, and each failure overwrites the single last-error record.
 */
#include "tests/support/CMemoryStoreData.h"

#include "store/KeywordList.h"

#include "store/maildir/CMaildirStore.h"

#include <algorithm>
#include <cstdio>

namespace vt::test
{

namespace
{
// KeptState drops any bit outside this set.
constexpr DWORD kKnownStates = MSG_STATE_SEEN | MSG_STATE_ANSWERED | MSG_STATE_FLAGGED |
                               MSG_STATE_DRAFT | MSG_STATE_TRASHED | MSG_STATE_PASSED |
                               MSG_STATE_NEW;
} // namespace

// Pushed in id order, because a folder's index in the vector is its id.
CMemoryStoreData::CMemoryStoreData()
{
    CMemoryFolderEntry root;
    root.m_dwId = FOLDERID_ROOT;
    m_vecFolders.push_back(root);
    CMemoryFolderEntry inbox;
    inbox.m_dwId = FOLDERID_INBOX;
    inbox.m_strName = "Inbox";
    inbox.m_nType = FOLDER_INBOX;
    m_vecFolders.push_back(inbox);
}

const CMemoryFolderEntry* CMemoryStoreData::FindFolder(DWORD dwId) const
{
    if (dwId == FOLDERID_ROOT)
        dwId = FOLDERID_INBOX;
    // Folders are never removed, so any id below the size is valid.
    return dwId < m_vecFolders.size() ? &m_vecFolders[dwId] : nullptr;
}

std::vector<const CMemoryFolderEntry*> CMemoryStoreData::Children(DWORD dwParent) const
{
    std::vector<const CMemoryFolderEntry*> vec;
    // Starts past the Inbox: the root's parent field is the root itself and would list it as its
    // own child, and the Inbox is put in below only for the root.
    for (size_t i = FOLDERID_INBOX + 1; i < m_vecFolders.size(); ++i)
        if (m_vecFolders[i].m_dwParent == dwParent)
            vec.push_back(&m_vecFolders[i]);
    // Byte-wise comparison, so "Zeta" sorts before "archive".
    std::sort(vec.begin(), vec.end(),
              [](const CMemoryFolderEntry* a, const CMemoryFolderEntry* b)
              { return a->m_strName < b->m_strName; });
    if (dwParent == FOLDERID_ROOT)
        vec.insert(vec.begin(), &m_vecFolders[FOLDERID_INBOX]);
    return vec;
}

DWORD CMemoryStoreData::AddFolder(DWORD dwParent, const std::string& strName)
{
    if (dwParent == FOLDERID_INBOX || dwParent >= m_vecFolders.size() || strName.empty() ||
        strName.find('/') != std::string::npos)
        return 0;
    // An existing name returns its id, so calling again with the same name makes nothing new. The
    // Inbox listed under the root is skipped.
    for (const CMemoryFolderEntry* pChild : Children(dwParent))
        if (pChild->m_dwId != FOLDERID_INBOX && pChild->m_strName == strName)
            return pChild->m_dwId;
    CMemoryFolderEntry entry;
    // Taking the size as the id keeps index equal to id and gives each child a higher id than its
    // parent.
    entry.m_dwId = static_cast<DWORD>(m_vecFolders.size());
    entry.m_dwParent = dwParent;
    entry.m_strName = strName;
    // Special types by name at the top level only, with the Maildir store's list of names.
    entry.m_nType = dwParent == FOLDERID_ROOT ? SpecialTypeOfName(strName) : FOLDER_NOTSPECIAL;
    m_vecFolders.push_back(entry);
    return entry.m_dwId;
}

std::string CMemoryStoreData::FolderPath(DWORD dwId) const
{
    if (dwId == FOLDERID_ROOT)
        dwId = FOLDERID_INBOX;
    std::string strPath;
    // Parents have lower ids than their children, so the walk ends.
    while (dwId != FOLDERID_ROOT && dwId < m_vecFolders.size())
    {
        const CMemoryFolderEntry& entry = m_vecFolders[dwId];
        strPath = strPath.empty() ? entry.m_strName : entry.m_strName + "/" + strPath;
        dwId = entry.m_dwParent;
    }
    return strPath;
}

const CMemoryFolderEntry* CMemoryStoreData::FirstSpecial(LONG nType) const
{
    // The first in store order, so when two top-level folders share a type, the one whose name
    // sorts first wins.
    for (const CMemoryFolderEntry* pEntry : Children(FOLDERID_ROOT))
        if (pEntry->m_nType == nType)
            return pEntry;
    return nullptr;
}

DWORD CMemoryStoreData::GetOrCreateDeleted()
{
    if (const CMemoryFolderEntry* pEntry = FirstSpecial(FOLDER_DELETED))
        return pEntry->m_dwId;
    // Made at the top level, so it gets its special type from its name.
    return AddFolder(FOLDERID_ROOT, "Trash");
}

CMemoryMessageEntry* CMemoryStoreData::FindMessage(DWORD dwId)
{
    auto it = m_mapMessages.find(dwId);
    return it == m_mapMessages.end() ? nullptr : &it->second;
}

CMemoryMessageEntry* CMemoryStoreData::FindByKey(DWORD dwFolderId, std::string_view strKey)
{
    if (dwFolderId == FOLDERID_ROOT)
        dwFolderId = FOLDERID_INBOX;
    // Linear scan over every message, since keys are unique only within one folder.
    for (auto& [dwId, entry] : m_mapMessages)
        if (entry.m_dwFolderId == dwFolderId && entry.m_strKey == strKey)
            return &entry;
    return nullptr;
}

std::vector<const CMemoryMessageEntry*> CMemoryStoreData::FolderMessages(DWORD dwFolderId) const
{
    if (dwFolderId == FOLDERID_ROOT)
        dwFolderId = FOLDERID_INBOX;
    std::vector<const CMemoryMessageEntry*> vec;
    for (const auto& [dwId, entry] : m_mapMessages)
        if (entry.m_dwFolderId == dwFolderId)
            vec.push_back(&entry);
    // Ties on received time fall back to the key. The keys are zero-padded, so "mem-0000000002"
    // sorts before "mem-0000000010", while "mem-10" would sort before "mem-2".
    std::sort(vec.begin(), vec.end(),
              [](const CMemoryMessageEntry* a, const CMemoryMessageEntry* b)
              {
                  const uint64_t nA = FileTimeToU64(a->m_ftReceived);
                  const uint64_t nB = FileTimeToU64(b->m_ftReceived);
                  return nA != nB ? nA < nB : a->m_strKey < b->m_strKey;
              });
    return vec;
}

std::string CMemoryStoreData::NewKey(DWORD dwFolderId)
{
    for (;;)
    {
        // Fixed width, so that keys made later sort later.
        char szKey[32];
        // The counter is shared by the whole store and only grows; the loop skips keys a test gave
        // explicitly.
        std::snprintf(szKey, sizeof(szKey), "mem-%010llu", m_nNextKey++);
        if (!FindByKey(dwFolderId, szKey))
            return szKey;
    }
}

DWORD CMemoryStoreData::Insert(CMemoryMessageEntry entry)
{
    // Normalized here so that every stored entry keeps the state and keyword rules whatever the
    // caller passed.
    entry.m_strKeywords = KeptKeywords(entry.m_strKeywords, entry.m_dwState);
    entry.m_dwState = KeptState(entry.m_dwState);
    const DWORD dwId = entry.m_dwId;
    // operator[] would overwrite an entry with the same id; ids from NewMessageId are never handed
    // out twice.
    m_mapMessages[dwId] = std::move(entry);
    return dwId;
}

bool CMemoryStoreData::Remove(DWORD dwId)
{
    return m_mapMessages.erase(dwId) > 0;
}

HRESULT CMemoryStoreData::Fail(HRESULT hr, EStoreOp op, DWORD dwFolderId, DWORD dwMessageId)
{
    if (SUCCEEDED(hr))
        return hr;
    // Reset first so no field of an earlier failure carries over.
    m_lastError = CStoreError{};
    m_lastError.hr = hr;
    m_lastError.op = op;
    m_lastError.strFolder = FolderPath(dwFolderId);
    // No file to name: the folder's path and the message's key say where, under a prefix that
    // no file path has.
    m_lastError.strPath = "memory:" + m_lastError.strFolder;
    // The key is added only for a message id that is still live. Example: "Archive/2024" with key
    // "mem-0000000003" gives "memory:Archive/2024/mem-0000000003".
    if (const CMemoryMessageEntry* pEntry = dwMessageId ? FindMessage(dwMessageId) : nullptr)
        m_lastError.strPath += "/" + pEntry->m_strKey;
    return hr;
}

HRESULT CMemoryStoreData::FailOutsideFolders(HRESULT hr, EStoreOp op)
{
    if (SUCCEEDED(hr))
        return hr;
    m_lastError = CStoreError{};
    m_lastError.hr = hr;
    m_lastError.op = op;
    m_lastError.strPath = "memory:";
    return hr;
}

bool CMemoryStoreData::IsValidKey(std::string_view strKey)
{
    return !strKey.empty() && strKey[0] != '.' && strKey.find('/') == std::string_view::npos &&
           strKey.find(':') == std::string_view::npos &&
           strKey.find('\0') == std::string_view::npos;
}

DWORD CMemoryStoreData::KeptState(DWORD dwState)
{
    dwState &= kKnownStates;
    // Example: SEEN|FLAGGED plus an unknown bit keeps SEEN|FLAGGED; with NEW added it keeps NEW
    // alone.
    return (dwState & MSG_STATE_NEW) ? DWORD{MSG_STATE_NEW} : dwState;
}

std::string CMemoryStoreData::KeptKeywords(std::string_view strKeywords, DWORD dwState)
{
    // Tested on the given state, so a new message keeps no keywords.
    if (dwState & MSG_STATE_NEW)
        return {};
    return SortedKeywords(strKeywords);
}

} // namespace vt::test

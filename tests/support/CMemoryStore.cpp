/*
 * Implements the memory store namespace over one CMemoryStoreData, which every folder it opens
 * shares. The public calls do their work in an Impl or props helper and pass the HRESULT through
 * the data's Fail or FailOutsideFolders, which record a failure for GetLastError and return the
 * code unchanged. Sub-folder listing copies the child ids into a CFolderEnum on the first call and
 * hands them out one at a time from NextSubFolder. The remaining public methods let a test build
 * folder paths and add, change, read and remove messages directly in the shared data.
 */
#include "tests/support/CMemoryStore.h"

#include "tests/support/CMemoryFolder.h"
#include "tests/support/CMemoryStoreData.h"

#include "mime/CMimeRegistry.h"

#include <mutex>

namespace vt::test
{

CMemoryStore::CMemoryStore() : m_pData(std::make_shared<CMemoryStoreData>()) {}

CStorePtr<CMemoryStore> CMemoryStore::Create()
{
    // The attachment count and flag need the MIME coding tables, as for the Maildir store.
    static std::once_flag s_onceCodings;
    // call_once runs the registration only on the first Create in the process, even when several
    // tests create stores at once.
    std::call_once(s_onceCodings, [] { CMimeRegistry::RegisterStandardCodings(); });
    return CStorePtr<CMemoryStore>(new CMemoryStore());
}

HRESULT CreateMemoryStore(IStoreNamespace** ppNamespace)
{
    if (!ppNamespace)
        return E_POINTER;
    *ppNamespace = CMemoryStore::Create().Detach();
    return S_OK;
}

HRESULT CMemoryStore::Initialize(HWND, DWORD)
{
    return S_OK;
}

HRESULT CMemoryStore::GetLastError(CStoreError* pError)
{
    if (!pError)
        return E_POINTER;
    *pError = m_pData->LastError();
    return S_OK;
}

void CMemoryStore::FillProps(DWORD dwFolderId, FOLDERPROPS* pProps) const
{
    // Precondition: dwFolderId names an existing folder, because pEntry is used unchecked; callers
    // check first, or take ids from Children. Root maps to the Inbox here, so the props of id 0
    // report the Inbox's id.
    const CMemoryFolderEntry* pEntry = m_pData->FindFolder(dwFolderId);
    pProps->dwFolderId = pEntry->m_dwId;
    pProps->cSubFolders = static_cast<LONG>(m_pData->Children(pEntry->m_dwId).size());
    pProps->sfType = pEntry->m_nType;
    // Counts start at zero; only FolderProps fills them in, so folders listed by NextSubFolder
    // always report zero.
    pProps->cUnread = 0;
    pProps->cMessage = 0;
    CopyFolderName(pEntry->m_strName, pProps->szName);
}

HRESULT CMemoryStore::FailListing(HRESULT hr, DWORD dwFolderId)
{
    return m_pData->Fail(hr, EStoreOp::ListFolders, dwFolderId);
}

HRESULT CMemoryStore::FirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                                     std::unique_ptr<CStoreEnum>* ppEnum)
{
    if (dwFolderId != FOLDERID_ROOT && !m_pData->FindFolder(dwFolderId))
        return STG_E_FILENOTFOUND;
    // Ids are taken up front, so folders added while a listing runs do not show up in it.
    auto pEnum = std::make_unique<CFolderEnum>();
    for (const CMemoryFolderEntry* pEntry : m_pData->Children(dwFolderId))
        pEnum->m_vecIds.push_back(pEntry->m_dwId);
    // The first entry is filled at once; a folder with no children returns S_FALSE but still hands
    // over its enum.
    const HRESULT hr = NextSubFolder(*pEnum, pProps);
    *ppEnum = std::move(pEnum);
    return hr;
}

HRESULT CMemoryStore::NextSubFolder(CStoreEnum& storeEnum, FOLDERPROPS* pProps)
{
    auto& folderEnum = static_cast<CFolderEnum&>(storeEnum);
    // Folders are never removed, so every listed one is still there.
    if (folderEnum.m_nNext >= folderEnum.m_vecIds.size())
        return S_FALSE;
    FillProps(folderEnum.m_vecIds[folderEnum.m_nNext++], pProps);
    return S_OK;
}

HRESULT CMemoryStore::OpenFolder(DWORD dwFolderId, DWORD, IStoreFolder** ppFolder)
{
    // An unknown id has no path, so the recorded path is just the prefix.
    return m_pData->Fail(OpenFolderImpl(dwFolderId, ppFolder), EStoreOp::OpenFolder, dwFolderId);
}

HRESULT CMemoryStore::OpenFolderImpl(DWORD dwFolderId, IStoreFolder** ppFolder)
{
    if (!ppFolder)
        return E_POINTER;
    *ppFolder = nullptr;
    if (!m_pData->FindFolder(dwFolderId))
        return STG_E_FILENOTFOUND;
    *ppFolder = new CMemoryFolder(m_pData, dwFolderId);
    return S_OK;
}

HRESULT CMemoryStore::GetFolderProps(DWORD dwFolderId, DWORD, FOLDERPROPS* pProps)
{
    // Property failures are recorded under EStoreOp::OpenFolder, like opening the folder.
    return m_pData->Fail(FolderProps(dwFolderId, pProps), EStoreOp::OpenFolder, dwFolderId);
}

HRESULT CMemoryStore::FolderProps(DWORD dwFolderId, FOLDERPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    // cbSize must equal the struct size exactly; the caller sets it before the call.
    if (pProps->cbSize != sizeof(FOLDERPROPS))
        return E_INVALIDARG;
    if (!m_pData->FindFolder(dwFolderId))
        return STG_E_FILENOTFOUND;
    // Example: messages with the states NEW, SEEN and 0 give cMessage 3 and cUnread 2, since 0
    // lacks the seen mark.
    FillProps(dwFolderId, pProps);
    // Unread: new, or without the seen mark (a Maildir file in new/, or without "S").
    for (const CMemoryMessageEntry* pEntry : m_pData->FolderMessages(dwFolderId))
    {
        ++pProps->cMessage;
        if ((pEntry->m_dwState & MSG_STATE_NEW) || !(pEntry->m_dwState & MSG_STATE_SEEN))
            ++pProps->cUnread;
    }
    return S_OK;
}

HRESULT CMemoryStore::OpenSpecialFolder(LONG sfType, DWORD, IStoreFolder** ppFolder)
{
    // No folder is named, so the recorded path is the bare prefix.
    return m_pData->FailOutsideFolders(OpenSpecialFolderImpl(sfType, ppFolder),
                                       EStoreOp::OpenFolder);
}

HRESULT CMemoryStore::OpenSpecialFolderImpl(LONG sfType, IStoreFolder** ppFolder)
{
    if (!ppFolder)
        return E_POINTER;
    *ppFolder = nullptr;
    // Types outside FOLDER_INBOX..FOLDER_DRAFT are refused before any lookup.
    if (sfType < FOLDER_INBOX || sfType > FOLDER_DRAFT)
        return E_INVALIDARG;
    if (sfType == FOLDER_INBOX)
        return OpenFolderImpl(FOLDERID_INBOX, ppFolder);
    // Special folders are only found, never made; Deleted Items gives STG_E_FILENOTFOUND until a
    // delete or MakeFolder has made it.
    const CMemoryFolderEntry* pEntry = m_pData->FirstSpecial(sfType);
    if (!pEntry)
        return STG_E_FILENOTFOUND;
    *ppFolder = new CMemoryFolder(m_pData, pEntry->m_dwId);
    return S_OK;
}

// Example: "Archive/2024" adds or finds "Archive" under the root, then "2024" under it. "Inbox/x"
// gives the Inbox, then AddFolder refuses "x" below it. "a//b" and "a/" reach an empty level.
DWORD CMemoryStore::MakeFolder(const std::string& strPath)
{
    if (strPath.empty() || strPath == "Inbox")
        return FOLDERID_INBOX;
    DWORD dwId = FOLDERID_ROOT;
    size_t nPos = 0;
    for (;;)
    {
        const size_t nSlash = strPath.find('/', nPos);
        const std::string strLevel =
            strPath.substr(nPos, nSlash == std::string::npos ? std::string::npos : nSlash - nPos);
        // "Inbox" first names the Inbox, so that "Inbox/x" is refused below.
        dwId = dwId == FOLDERID_ROOT && strLevel == "Inbox" ? FOLDERID_INBOX
                                                            : m_pData->AddFolder(dwId, strLevel);
        // On 0 the levels already made stay in place.
        if (dwId == 0 || nSlash == std::string::npos)
            return dwId;
        nPos = nSlash + 1;
    }
}

DWORD CMemoryStore::AddMessage(DWORD dwFolderId, const CMemoryMessage& message)
{
    const CMemoryFolderEntry* pFolder = m_pData->FindFolder(dwFolderId);
    if (!pFolder)
        return 0;
    // The entry's own id is used, so a message added with 0 records the Inbox's id.
    const DWORD dwFolder = pFolder->m_dwId;
    std::string strKey = message.m_strKey;
    // Keys need only be unique within a folder; an empty key is generated, and a given key must be
    // valid and not yet used there.
    if (strKey.empty())
        strKey = m_pData->NewKey(dwFolder);
    else if (!CMemoryStoreData::IsValidKey(strKey) || m_pData->FindByKey(dwFolder, strKey))
        return 0;
    CMemoryMessageEntry entry;
    entry.m_dwId = m_pData->NewMessageId();
    entry.m_dwFolderId = dwFolder;
    entry.m_strKey = std::move(strKey);
    entry.m_strText = message.m_strText;
    entry.m_ftReceived = message.m_ftReceived;
    entry.m_dwState = message.m_dwState;
    entry.m_strKeywords = message.m_strKeywords;
    // Insert normalizes the state and keywords before storing.
    return m_pData->Insert(std::move(entry));
}

DWORD CMemoryStore::AddMessage(DWORD dwFolderId, std::string strText, int64_t nUnixTime,
                               DWORD dwState, std::string strKeywords)
{
    CMemoryMessage message;
    message.m_strText = std::move(strText);
    message.m_ftReceived = FileTimeFromUnix(nUnixTime, 0);
    message.m_dwState = dwState;
    message.m_strKeywords = std::move(strKeywords);
    return AddMessage(dwFolderId, message);
}

bool CMemoryStore::SetMessageState(DWORD dwMessageId, DWORD dwState, const std::string& strKeywords)
{
    CMemoryMessageEntry* pEntry = m_pData->FindMessage(dwMessageId);
    if (!pEntry)
        return false;
    // Both are worked out from the given dwState, so a state holding MSG_STATE_NEW also clears the
    // keywords and every other bit.
    pEntry->m_strKeywords = CMemoryStoreData::KeptKeywords(strKeywords, dwState);
    pEntry->m_dwState = CMemoryStoreData::KeptState(dwState);
    return true;
}

bool CMemoryStore::RemoveMessage(DWORD dwMessageId)
{
    return m_pData->Remove(dwMessageId);
}

std::optional<std::string> CMemoryStore::StoredText(DWORD dwMessageId) const
{
    const CMemoryMessageEntry* pEntry = m_pData->FindMessage(dwMessageId);
    if (!pEntry)
        return std::nullopt;
    // The raw stored text, line ends as given.
    return pEntry->m_strText;
}

std::vector<DWORD> CMemoryStore::MessageIds(DWORD dwFolderId) const
{
    std::vector<DWORD> vec;
    for (const CMemoryMessageEntry* pEntry : m_pData->FolderMessages(dwFolderId))
        vec.push_back(pEntry->m_dwId);
    return vec;
}

DWORD CMemoryStore::DeletedFolderId() const
{
    const CMemoryFolderEntry* pEntry = m_pData->FirstSpecial(FOLDER_DELETED);
    // 0 until some top-level folder has the deleted type, such as the "Trash" made by the first
    // delete.
    return pEntry ? pEntry->m_dwId : 0;
}

} // namespace vt::test

#include "store/imap/CImapFolder.h"

#include "store/CLineEnds.h"
#include "store/CParsedMessage.h"
#include "store/CReplaceMarker.h"
#include "store/CTextReadStream.h"
#include "store/CTextWriteStream.h"
#include "store/MessageTexts.h"
#include "store/XdgFolders.h"
#include "store/imap/CImapListing.h"

#include "store/CFileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <strings.h>

namespace
{
// "UIDVALIDITY:UID" -> the two numbers; false when it is not such a key.
bool ParseKey(std::string_view strKey, uint32_t* pnValidity, uint32_t* pnUid)
{
    const size_t nColon = strKey.find(':');
    if (nColon == std::string_view::npos || nColon == 0 || nColon + 1 >= strKey.size())
        return false;
    const char* pEnd = strKey.data() + strKey.size();
    auto [p1, e1] = std::from_chars(strKey.data(), strKey.data() + nColon, *pnValidity);
    auto [p2, e2] = std::from_chars(strKey.data() + nColon + 1, pEnd, *pnUid);
    return e1 == std::errc() && e2 == std::errc() && p1 == strKey.data() + nColon && p2 == pEnd &&
           *pnUid != 0;
}
// Where originals wait while a full account makes room: $XDG_DATA_HOME (else ~/.local/share)
// /Brannick/parclip/imap-originals, created with mode 0700.
std::string OriginalsDir()
{
    const std::string strBase = XdgDataHome();
    if (strBase.empty())
        return {};
    std::error_code ec;
    std::filesystem::create_directories(strBase, ec);
    std::string strDir = strBase;
    for (const char* pszPart : {"/Brannick", "/parclip", "/imap-originals"})
    {
        strDir += pszPart;
        if (mkdir(strDir.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    return strDir;
}

// Writes strText to strPath and flushes file and folder to the disk; false on any failure.
bool WriteDurably(const std::string& strPath, const std::string& strText)
{
    CFileHandle fd(open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.IsValid())
        return false;
    size_t nDone = 0;
    while (nDone < strText.size())
    {
        const ssize_t n = write(fd.Get(), strText.data() + nDone, strText.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            unlink(strPath.c_str());
            return false;
        }
        nDone += static_cast<size_t>(n);
    }
    if (fsync(fd.Get()) != 0)
    {
        unlink(strPath.c_str());
        return false;
    }
    const std::string strDir = strPath.substr(0, strPath.rfind('/'));
    CFileHandle fdDir(open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fdDir.IsValid() && fsync(fdDir.Get()) == 0;
}
} // namespace

CImapFolder::CImapFolder(std::shared_ptr<CImapAccount> pAccount, const CImapFolderEntry& folder)
    : m_pAccount(std::move(pAccount)), m_dwFolderId(folder.m_dwId),
      m_strMailbox(folder.m_strMailbox), m_nType(folder.m_nType)
{
}

HRESULT CImapFolder::FailSession(HRESULT hr)
{
    return m_pAccount->FailSession(hr, m_dwFolderId);
}

HRESULT CImapFolder::Open()
{
    HRESULT hr = m_pAccount->EnsureConnected();
    if (FAILED(hr))
        return hr;
    CImapSelectInfo info;
    hr = m_pAccount->Session().Select(m_strMailbox, &info, true);
    if (FAILED(hr))
        return FailSession(hr);
    m_nUidValidity = info.m_nUidValidity;
    // A replace stopped between marking the original \Deleted and expunging it left the
    // original hidden but taking room.
    FinishMarkedOriginals();
    return S_OK;
}

HRESULT CImapFolder::EnsureSelected(CImapSelectInfo* pInfo)
{
    CStoreErrors::Begin();
    // After a reconnection the mailbox is selected anew and its UIDVALIDITY checked below.
    HRESULT hr = m_pAccount->EnsureConnected();
    if (FAILED(hr))
        return hr;
    CImapSelectInfo local;
    CImapSelectInfo& info = pInfo ? *pInfo : local;
    hr = m_pAccount->Session().Select(m_strMailbox, &info);
    if (FAILED(hr))
        return FailSession(hr);
    if (info.m_nUidValidity != m_nUidValidity)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::OpenFolder, m_dwFolderId,
                                "the server renumbered the folder (UIDVALIDITY " +
                                    std::to_string(m_nUidValidity) + " is now " +
                                    std::to_string(info.m_nUidValidity) + "): open it again");
    return S_OK;
}

uint32_t CImapFolder::UidOf(DWORD dwMessageId) const
{
    auto it = m_mapStreamIds.find(dwMessageId);
    return it != m_mapStreamIds.end() ? it->second : dwMessageId;
}

std::string CImapFolder::KeyOf(uint32_t nUid) const
{
    return std::to_string(m_nUidValidity) + ":" + std::to_string(nUid);
}

HRESULT CImapFolder::GetLastError(CStoreError* pError)
{
    if (!pError)
        return E_POINTER;
    *pError = m_pAccount->LastError();
    return S_OK;
}

HRESULT CImapFolder::FetchOne(uint32_t nUid, CImapMessageInfo* pInfo)
{
    if (nUid == 0 || m_setReplaced.count(nUid))
        return STG_E_FILENOTFOUND;
    HRESULT hr = EnsureSelected();
    if (FAILED(hr))
        return hr;
    std::vector<CImapMessageInfo> vecInfo;
    hr = m_pAccount->Session().FetchInfo(nUid, nUid, &vecInfo);
    if (FAILED(hr))
        return FailSession(hr);
    if (vecInfo.empty() || vecInfo.front().m_bDeleted)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::ReadMessage, m_dwFolderId,
                                "no message with UID " + std::to_string(nUid));
    *pInfo = std::move(vecInfo.front());
    return S_OK;
}

HRESULT CImapFolder::FillProps(const CImapMessageInfo& info, MESSAGEPROPS* pProps)
{
    const DWORD cbSize = pProps->cbSize;
    *pProps = MESSAGEPROPS{};
    pProps->cbSize = cbSize;
    pProps->dwMessageId = info.m_nUid;
    pProps->cbMessage = info.m_nSize;
    pProps->ftReceived = FileTimeFromUnix(info.m_nReceived, 0);
    pProps->ftSent = pProps->ftReceived;
    pProps->dwState = info.m_dwState & ~MSG_STATE_TRASHED;
    const HRESULT hr = FillMessageTexts(info.m_strHead, KeyOf(info.m_nUid), info.m_strKeywords,
                                        m_displayText, pProps);
    // The server's structure knows more than the header fields do.
    if (SUCCEEDED(hr) && info.m_nAttachments >= 0)
        pProps->nAttachments = info.m_nAttachments;
    pProps->cbLargestPart = info.m_cbLargestPart;
    return hr;
}

HRESULT CImapFolder::FirstMessage(DWORD, DWORD, DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                                  std::unique_ptr<CStoreEnum>* ppEnum)
{
    const HRESULT hr = ReadListing(dwMsgIdFirst, pProps, ppEnum);
    return FAILED(hr) && m_pAccount->LastError().hr != hr
               ? m_pAccount->Fail(hr, EStoreOp::ListMessages, m_dwFolderId)
               : hr;
}

HRESULT CImapFolder::ReadListing(DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                                 std::unique_ptr<CStoreEnum>* ppEnum)
{
    CImapSelectInfo selected;
    HRESULT hr = EnsureSelected(&selected);
    if (FAILED(hr))
        return hr;
    auto pEnum = std::make_unique<CMessageEnum>();
    // Flags, date, size, the shown fields and the structure, never a body: in one FETCH, or
    // from the cache with only what changed fetched.
    hr = CImapListing::Read(m_pAccount->Session(), m_pAccount->Cache(), m_pAccount->CacheAccount(),
                            m_strMailbox, selected, &pEnum->m_vecInfo);
    if (FAILED(hr))
        return FailSession(hr);
    std::erase_if(pEnum->m_vecInfo, [this](const CImapMessageInfo& info)
                  { return info.m_bDeleted || m_setReplaced.count(info.m_nUid); });
    m_mapListed.clear();
    for (const CImapMessageInfo& info : pEnum->m_vecInfo)
        m_mapListed.emplace(info.m_nUid, info);
    m_nListedSelect = m_pAccount->Session().SelectCount();
    m_tListed = std::chrono::steady_clock::now();
    std::stable_sort(pEnum->m_vecInfo.begin(), pEnum->m_vecInfo.end(),
                     [](const CImapMessageInfo& a, const CImapMessageInfo& b) {
                         return a.m_nReceived != b.m_nReceived ? a.m_nReceived < b.m_nReceived
                                                               : a.m_nUid < b.m_nUid;
                     });
    if (dwMsgIdFirst != MESSAGEID_FIRST)
    {
        const uint32_t nUid = UidOf(dwMsgIdFirst);
        auto it =
            std::find_if(pEnum->m_vecInfo.begin(), pEnum->m_vecInfo.end(),
                         [nUid](const CImapMessageInfo& info) { return info.m_nUid == nUid; });
        if (it == pEnum->m_vecInfo.end())
            return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::ListMessages, m_dwFolderId);
        pEnum->m_nNext = static_cast<size_t>(it - pEnum->m_vecInfo.begin());
    }
    if (pEnum->m_nNext >= pEnum->m_vecInfo.size())
        return S_FALSE;
    hr = FillProps(pEnum->m_vecInfo[pEnum->m_nNext++], pProps);
    *ppEnum = std::move(pEnum);
    return hr;
}

HRESULT CImapFolder::NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps)
{
    auto& messageEnum = static_cast<CMessageEnum&>(storeEnum);
    while (messageEnum.m_nNext < messageEnum.m_vecInfo.size())
    {
        const CImapMessageInfo& info = messageEnum.m_vecInfo[messageEnum.m_nNext++];
        // Replaced since the listing: not a message of the folder any more.
        if (m_setReplaced.count(info.m_nUid))
            continue;
        return m_pAccount->Fail(FillProps(info, pProps), EStoreOp::ListMessages, m_dwFolderId);
    }
    return S_FALSE;
}

HRESULT CImapFolder::GetMessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    if (!IsPropsSizeValid(pProps))
        return E_INVALIDARG;
    const uint32_t nUid = UidOf(dwMessageId);
    // Asked right after the commit that stored and checked it: that record is fresh.
    if (nUid != 0 && nUid == m_lastAdded.m_nUid && EnsureSelected() == S_OK)
    {
        const CImapMessageInfo added = std::exchange(m_lastAdded, CImapMessageInfo{});
        return m_pAccount->Fail(FillProps(added, pProps), EStoreOp::ReadMessage, m_dwFolderId);
    }
    // Just listed, under the same SELECT: the listing's record serves (what a replace needs
    // as it is now, the state, the commit reads again).
    constexpr auto kListingAge = std::chrono::seconds(120);
    if (const auto it = m_mapListed.find(nUid);
        it != m_mapListed.end() && !m_setReplaced.count(nUid) && EnsureSelected() == S_OK &&
        m_nListedSelect == m_pAccount->Session().SelectCount() &&
        std::chrono::steady_clock::now() - m_tListed < kListingAge)
        return m_pAccount->Fail(FillProps(it->second, pProps), EStoreOp::ReadMessage, m_dwFolderId);
    CImapMessageInfo info;
    const HRESULT hr = FetchOne(nUid, &info);
    if (FAILED(hr))
        return m_pAccount->LastError().hr == hr
                   ? hr
                   : m_pAccount->Fail(hr, EStoreOp::ReadMessage, m_dwFolderId);
    return m_pAccount->Fail(FillProps(info, pProps), EStoreOp::ReadMessage, m_dwFolderId);
}

HRESULT CImapFolder::GetMessageIdByKey(const char* pszKey, DWORD* pdwMessageId)
{
    if (!pszKey || !pdwMessageId)
        return E_POINTER;
    *pdwMessageId = 0;
    uint32_t nValidity = 0;
    uint32_t nUid = 0;
    CStoreErrors::Begin();
    // A key from before a renumbering names no message of the folder now.
    if (!ParseKey(pszKey, &nValidity, &nUid) || nValidity != m_nUidValidity)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::ListMessages, m_dwFolderId);
    CImapMessageInfo info;
    const HRESULT hr = FetchOne(nUid, &info);
    if (FAILED(hr))
        return m_pAccount->LastError().hr == hr
                   ? hr
                   : m_pAccount->Fail(hr, EStoreOp::ListMessages, m_dwFolderId);
    *pdwMessageId = nUid;
    return S_OK;
}

HRESULT CImapFolder::FindReplacement(const char* pszKey, DWORD cbMessage, DWORD* pdwMessageId)
{
    if (!pszKey || !pdwMessageId)
        return E_POINTER;
    *pdwMessageId = 0;
    const HRESULT hr = EnsureSelected();
    if (FAILED(hr))
        return hr;
    uint32_t nUid = 0;
    const HRESULT hrFound = FindMarked(pszKey, cbMessage, &nUid);
    *pdwMessageId = nUid;
    return hrFound;
}

HRESULT CImapFolder::LoadMarkers()
{
    CImapSession& session = m_pAccount->Session();
    // Another program's run may store pairs too; what it stored a while ago is seen again.
    constexpr auto kMostAge = std::chrono::seconds(30);
    if (m_bMarkersKnown && m_nMarkersSelect == session.SelectCount() &&
        std::chrono::steady_clock::now() - m_tMarkers < kMostAge)
        return S_OK;
    m_mapMarkers.clear();
    m_bMarkersKnown = false;
    // An empty value matches every message that has the field at all.
    std::vector<uint32_t> vecUids;
    HRESULT hr = session.SearchHeader(CReplaceMarker::FIELD_NAME, std::string(), &vecUids);
    if (FAILED(hr))
        return FailSession(hr);
    constexpr size_t kMostMarked = 200000; // a hostile or odd server's long answer is cut
    if (vecUids.size() > kMostMarked)
        vecUids.resize(kMostMarked);
    std::vector<CImapMessageInfo> vecInfo;
    if (!vecUids.empty() && FAILED(hr = session.FetchInfo(vecUids, &vecInfo)))
        return FailSession(hr);
    for (const CImapMessageInfo& info : vecInfo)
    {
        std::string strKey;
        DWORD cbMessage = 0;
        if (!info.m_bDeleted && CReplaceMarker::ReadFromHead(info.m_strHead, &strKey, &cbMessage))
            m_mapMarkers.emplace(CReplaceMarker::Format(strKey, cbMessage), info.m_nUid);
    }
    m_nMarkersSelect = session.SelectCount();
    m_tMarkers = std::chrono::steady_clock::now();
    m_bMarkersKnown = true;
    return S_OK;
}

void CImapFolder::NoteMarker(const std::string& strText, uint32_t nUid)
{
    std::string strKey;
    DWORD cbMessage = 0;
    const size_t nEnd = strText.find("\r\n\r\n");
    if (m_bMarkersKnown && CReplaceMarker::ReadFromHead(std::string_view(strText).substr(0, nEnd),
                                                        &strKey, &cbMessage))
        m_mapMarkers[CReplaceMarker::Format(strKey, cbMessage)] = nUid;
}

HRESULT CImapFolder::FindMarked(const std::string& strKey, DWORD cbMessage, uint32_t* pnUid)
{
    *pnUid = 0;
    // One search of the folder's markers serves every message of a run; only a message that
    // seems to have been replaced already is looked at on the server.
    HRESULT hr = LoadMarkers();
    if (FAILED(hr))
        return hr;
    const auto it = m_mapMarkers.find(CReplaceMarker::Format(strKey, cbMessage));
    if (it == m_mapMarkers.end())
        return S_FALSE;
    const uint32_t nUid = it->second;
    CImapMessageInfo info;
    hr = FetchOne(nUid, &info);
    if (hr == STG_E_FILENOTFOUND)
    {
        m_mapMarkers.erase(it);
        return S_FALSE;
    }
    if (FAILED(hr))
        return hr;
    if (!CReplaceMarker::NamesMessage(info.m_strHead, strKey, cbMessage))
        return S_FALSE;
    *pnUid = nUid;
    return S_OK;
}

void CImapFolder::FinishMarkedOriginals()
{
    CImapSession& session = m_pAccount->Session();
    if (!session.HasCapability("UIDPLUS"))
        return; // no expunge of one message alone: nothing can be finished safely
    std::vector<uint32_t> vecDeleted;
    if (FAILED(session.SearchDeleted(&vecDeleted)))
        return;
    constexpr size_t kMostPerOpen = 64; // the rest waits for the next opening
    if (vecDeleted.size() > kMostPerOpen)
        vecDeleted.resize(kMostPerOpen);
    for (uint32_t nUid : vecDeleted)
    {
        std::vector<CImapMessageInfo> vecInfo;
        if (FAILED(session.FetchInfo(nUid, nUid, &vecInfo)) || vecInfo.empty() ||
            !vecInfo.front().m_bDeleted)
            continue;
        uint32_t nNewUid = 0;
        if (FindMarked(KeyOf(nUid), vecInfo.front().m_nSize, &nNewUid) == S_OK &&
            SUCCEEDED(session.ExpungeUid(nUid)))
            ForgetCached(nUid);
    }
}

HRESULT CImapFolder::FetchText(DWORD dwMessageId, std::string* pstrText)
{
    const uint32_t nUid = UidOf(dwMessageId);
    if (nUid == 0 || m_setReplaced.count(nUid))
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::ReadMessage, m_dwFolderId);
    HRESULT hr = EnsureSelected();
    if (FAILED(hr))
        return hr;
    hr = m_pAccount->Session().FetchText(nUid, pstrText);
    if (FAILED(hr))
        return FailSession(hr);
    if (hr == S_FALSE)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::ReadMessage, m_dwFolderId,
                                "no message with UID " + std::to_string(nUid));
    return S_OK;
}

HRESULT CImapFolder::OpenMessage(DWORD dwMessageId, IStream** ppStream)
{
    if (!ppStream)
        return E_POINTER;
    *ppStream = nullptr;
    std::string strText;
    const HRESULT hr = FetchText(dwMessageId, &strText);
    if (FAILED(hr))
        return hr;
    *ppStream = new CTextReadStream(CLineEnds::ToCrlf(strText));
    return S_OK;
}

HRESULT CImapFolder::OpenMessage(DWORD dwMessageId, IMimeMessage** ppMessage)
{
    if (!ppMessage)
        return E_POINTER;
    *ppMessage = nullptr;
    std::string strText;
    const HRESULT hr = FetchText(dwMessageId, &strText);
    if (FAILED(hr))
        return hr;
    return m_pAccount->Fail(CParsedMessage::Create(CLineEnds::ToCrlf(strText), ppMessage),
                            EStoreOp::ReadMessage, m_dwFolderId);
}

HRESULT CImapFolder::RemoveUid(uint32_t nUid)
{
    CImapSession& session = m_pAccount->Session();
    HRESULT hr = session.MarkDeleted(nUid);
    if (FAILED(hr))
        return FailSession(hr);
    // Never a plain EXPUNGE: it would also remove what other clients marked \Deleted.
    hr = session.ExpungeUid(nUid);
    if (FAILED(hr))
        return FailSession(hr);
    ForgetCached(nUid);
    std::erase_if(m_mapMarkers, [nUid](const auto& entry) { return entry.second == nUid; });
    if (m_lastAdded.m_nUid == nUid)
        m_lastAdded = CImapMessageInfo{};
    m_mapListed.erase(nUid);
    return S_OK;
}

void CImapFolder::ForgetCached(uint32_t nUid)
{
    if (CImapCache* pCache = m_pAccount->Cache())
        pCache->Remove(m_pAccount->CacheAccount(), m_strMailbox, m_nUidValidity, nUid);
}

HRESULT CImapFolder::DeleteMessages(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                                    void* pProgress)
{
    if (const HRESULT hrArgs = CheckIdList(pMsgIdList, dwReserved, pProgress); hrArgs != S_OK)
        return hrArgs;
    for (DWORD i = 0; i < pMsgIdList->cMsgs; ++i)
    {
        const HRESULT hr = DeleteById(pMsgIdList->prgdwMsgId[i], 0, nullptr);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CImapFolder::DeleteMessage(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult)
{
    if (pResult)
        *pResult = STOREDELETERESULT{};
    if (dwFlags & ~DELETE_PERMANENT)
        return E_INVALIDARG;
    return DeleteById(dwMessageId, dwFlags, pResult);
}

HRESULT CImapFolder::DeleteById(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult)
{
    const uint32_t nUid = UidOf(dwMessageId);
    // The commit that replaced it removed it already, leaving no copy anywhere.
    if (m_setReplaced.count(nUid))
        return S_OK;
    CImapMessageInfo info;
    HRESULT hr = FetchOne(nUid, &info);
    if (FAILED(hr))
        return m_pAccount->LastError().hr == hr
                   ? hr
                   : m_pAccount->Fail(hr, EStoreOp::DeleteMessage, m_dwFolderId);
    m_mapListed.erase(nUid);
    const bool bRemove = m_nType == FOLDER_DELETED || (dwFlags & DELETE_PERMANENT);
    if (bRemove)
        return IsGmail() ? PurgeOnGmail(nUid) : RemoveUid(nUid);
    DWORD dwTrashId = 0;
    std::string strTrash;
    uint32_t nCopyUid = 0;
    hr = MoveToTrash(nUid, &dwTrashId, &strTrash, &nCopyUid, nullptr);
    if (FAILED(hr))
        return hr;
    if (pResult && nCopyUid != 0)
    {
        pResult->dwCopyFolderId = dwTrashId;
        pResult->dwCopyId = nCopyUid;
    }
    return S_OK;
}

HRESULT CImapFolder::MoveToTrash(uint32_t nUid, DWORD* pdwTrashId, std::string* pstrTrash,
                                 uint32_t* pnTrashUid, uint32_t* pnValidity)
{
    m_mapListed.erase(nUid);
    if (m_lastAdded.m_nUid == nUid)
        m_lastAdded = CImapMessageInfo{};
    const CImapFolderEntry* pTrash = nullptr;
    HRESULT hr = m_pAccount->GetTrash(&pTrash);
    if (FAILED(hr))
        return FailSession(hr);
    *pstrTrash = pTrash->m_strMailbox;
    *pdwTrashId = pTrash->m_dwId;
    CImapSession& session = m_pAccount->Session();
    // GetTrash may have created a folder: make sure the commands below act on this one.
    hr = EnsureSelected();
    if (FAILED(hr))
        return hr;
    const bool bMove = session.HasCapability("MOVE");
    hr = session.MoveUid(nUid, *pstrTrash, !bMove, pnTrashUid, pnValidity);
    if (FAILED(hr))
        return FailSession(hr);
    if (!bMove)
        return RemoveUid(nUid);
    ForgetCached(nUid);
    return S_OK;
}

bool CImapFolder::IsGmail() const
{
    return m_pAccount->Session().HasCapability("X-GM-EXT-1");
}

HRESULT CImapFolder::ReadGmailLabels(uint32_t nUid, std::vector<std::string>* pvecLabels)
{
    HRESULT hr = m_pAccount->Session().FetchLabels(nUid, pvecLabels);
    if (FAILED(hr))
        return FailSession(hr);
    if (hr == S_FALSE)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::CommitMessage, m_dwFolderId,
                                "no message with UID " + std::to_string(nUid));
    // Gmail names the Inbox, Sent Mail and Drafts by system labels, the others by their names.
    const char* pszOwn = m_nType == FOLDER_INBOX   ? "\\Inbox"
                         : m_nType == FOLDER_SENT  ? "\\Sent"
                         : m_nType == FOLDER_DRAFT ? "\\Draft"
                                                   : nullptr;
    std::erase_if(*pvecLabels,
                  [this, pszOwn](const std::string& strLabel) {
                      return strLabel == m_strMailbox ||
                             (pszOwn && strcasecmp(strLabel.c_str(), pszOwn) == 0);
                  });
    return S_OK;
}

HRESULT CImapFolder::FinishGmailReplace(uint32_t nOldUid, uint32_t nNewUid,
                                        const std::vector<std::string>& vecLabels)
{
    // Gmail may answer an APPEND of a message it holds already with that message's UID:
    // removing "the old one" then would remove the only one.
    if (nNewUid == nOldUid)
        return m_pAccount->Fail(STG_E_WRITEFAULT, EStoreOp::CommitMessage, m_dwFolderId,
                                "the server gave the rebuilt message the old one's UID " +
                                    std::to_string(nOldUid) + "; the old message is kept");
    if (!vecLabels.empty())
    {
        const HRESULT hr = m_pAccount->Session().AddLabels(nNewUid, vecLabels);
        if (FAILED(hr))
            return FailSession(hr); // both stay: the old one untouched, the new one beside it
    }
    bool bGone = false;
    const HRESULT hr = PurgeOnGmail(nOldUid, &bGone);
    if (bGone)
        m_setReplaced.insert(nOldUid);
    return hr;
}

HRESULT CImapFolder::PurgeOnGmail(uint32_t nUid, bool* pbGone)
{
    if (pbGone)
        *pbGone = false;
    // Expunging in the Trash deletes for good.
    if (m_nType == FOLDER_DELETED)
    {
        const HRESULT hr = RemoveUid(nUid);
        if (pbGone)
            *pbGone = SUCCEEDED(hr);
        return hr;
    }
    DWORD dwTrashId = 0;
    std::string strTrash;
    uint32_t nTrashUid = 0;
    uint32_t nValidity = 0;
    HRESULT hr = MoveToTrash(nUid, &dwTrashId, &strTrash, &nTrashUid, &nValidity);
    if (FAILED(hr))
        return hr;
    if (pbGone)
        *pbGone = true;
    // Without a UID from the server the copy cannot be named: it stays in the Trash, which
    // Gmail empties by itself after 30 days.
    if (nTrashUid == 0)
        return S_OK;
    CImapSession& session = m_pAccount->Session();
    EStoreOp op = EStoreOp::DeleteMessage;
    std::string strWhy;
    CImapSelectInfo info;
    hr = session.Select(strTrash, &info);
    if (SUCCEEDED(hr) && info.m_nUidValidity != nValidity)
    {
        // Renumbered since the move: the UID may name another message now.
        hr = STG_E_FILENOTFOUND;
        strWhy = "the Trash was renumbered (UIDVALIDITY " + std::to_string(nValidity) + " is now " +
                 std::to_string(info.m_nUidValidity) + ")";
    }
    // Exactly that UID: other messages in the Trash are the user's to keep or to empty.
    if (SUCCEEDED(hr))
        hr = session.MarkDeleted(nTrashUid);
    if (SUCCEEDED(hr))
        hr = session.ExpungeUid(nTrashUid);
    if (FAILED(hr) && strWhy.empty())
    {
        op = session.LastOp();
        strWhy = session.LastReason();
    }
    // Back to this folder for the calls that follow, whatever happened in the Trash.
    const HRESULT hrBack = EnsureSelected();
    if (SUCCEEDED(hr))
        return hrBack;
    // Recorded after the selection, which may have recorded a failure of its own.
    return m_pAccount->Fail(hr, op, dwTrashId,
                            "the old message is in the Trash (UID " + std::to_string(nTrashUid) +
                                ") but could not be deleted there: " + strWhy);
}

HRESULT CImapFolder::CreateStream(HBATCHLOCK, DWORD dwReserved, IStream** ppStream,
                                  DWORD* pdwMessageId)
{
    if (!ppStream || !pdwMessageId)
        return E_POINTER;
    *ppStream = nullptr;
    *pdwMessageId = 0;
    if (dwReserved != 0)
        return E_INVALIDARG;
    // The server hands out the UID only at the APPEND; until then the id is one of ours.
    const DWORD dwId = m_dwNextStreamId--;
    m_mapStreamIds[dwId] = 0;
    *ppStream = new CTextWriteStream(this, m_dwFolderId, dwId);
    *pdwMessageId = dwId;
    return S_OK;
}

HRESULT CImapFolder::CommitStream(HBATCHLOCK, DWORD, DWORD, IStream* pStream, DWORD dwMessageId,
                                  IMimeMessage* pMessage, const STORECOMMITPROPS* pCommit)
{
    if (!pStream)
        return E_POINTER;
    auto* pWrite = dynamic_cast<CTextWriteStream*>(pStream);
    if (!pWrite || pMessage || !pWrite->Belongs(this, m_dwFolderId, dwMessageId))
        return E_INVALIDARG;
    if (pCommit && pCommit->cbSize != sizeof(STORECOMMITPROPS))
        return E_INVALIDARG;
    if (pWrite->IsDone())
        return m_pAccount->Fail(STG_E_REVERTED, EStoreOp::CommitMessage, m_dwFolderId);
    uint32_t nUid = 0;
    const HRESULT hr = Commit(pWrite->GetText(), pCommit, &nUid);
    if (FAILED(hr))
        return m_pAccount->LastError().hr == hr
                   ? hr
                   : m_pAccount->Fail(hr, EStoreOp::CommitMessage, m_dwFolderId);
    pWrite->SetDone();
    m_mapStreamIds[dwMessageId] = nUid;
    return hr;
}

HRESULT CImapFolder::Commit(const std::string& strText, const STORECOMMITPROPS* pCommit,
                            uint32_t* pnUid)
{
    HRESULT hr = EnsureSelected();
    if (FAILED(hr))
        return hr;
    CImapSession& session = m_pAccount->Session();
    const std::string strCrlf = CLineEnds::ToCrlf(strText);
    DWORD dwState = 0;
    std::string strKeywords;
    bool bHasDate = false;
    int64_t nReceived = 0;
    uint32_t nOldUid = 0;
    // Gmail: the old message's labels, for its replacement; asked once, as a connection lost
    // later on would hide the capability.
    const bool bGmail = IsGmail();
    std::vector<std::string> vecLabels;
    if (pCommit && pCommit->dwReplacesId != 0)
    {
        // The old message's state as it is now, not as it was when it was read.
        nOldUid = UidOf(pCommit->dwReplacesId);
        CImapMessageInfo old;
        hr = FetchOne(nOldUid, &old);
        if (FAILED(hr))
            return hr;
        dwState = old.m_dwState & ~(MSG_STATE_NEW | MSG_STATE_TRASHED);
        strKeywords = old.m_strKeywords;
        bHasDate = old.m_bHasDate;
        nReceived = old.m_nReceived;
        if (bGmail)
        {
            hr = ReadGmailLabels(nOldUid, &vecLabels);
            if (FAILED(hr))
                return hr;
        }
    }
    else if (pCommit)
    {
        dwState = pCommit->dwState & ~MSG_STATE_NEW;
        strKeywords = pCommit->strKeywords;
        int64_t nNs = 0;
        bHasDate = pCommit->bHasReceived && UnixFromFileTime(pCommit->ftReceived, &nReceived, &nNs);
    }
    uint32_t nUid = 0;
    uint32_t nValidity = 0;
    hr = session.Append(m_strMailbox, strCrlf, dwState, strKeywords, bHasDate, nReceived, &nUid,
                        &nValidity);
    // A full account is why people strip: make room with the original kept safe on the disk.
    // Not on Gmail, where only the Trash frees room and the labels would have to come back too:
    // there the commit fails and nothing changes.
    if (hr == STG_E_MEDIUMFULL && nOldUid != 0 && session.HasCapability("UIDPLUS") && !bGmail)
        return ReplaceWhenFull(strCrlf, nOldUid, dwState, strKeywords, bHasDate, nReceived, pnUid);
    // Refused (any other NO): the old message is untouched.
    if (FAILED(hr))
        return FailSession(hr);
    *pnUid = nValidity == m_nUidValidity ? nUid : 0;
    // Should the rest fail, a second try in this selection must find the pair.
    if (*pnUid != 0)
        NoteMarker(strCrlf, *pnUid);
    if (nOldUid == 0)
        return S_OK;
    if (*pnUid == 0)
    {
        // Without UIDPLUS the new message cannot be named, checked or the old one expunged
        // alone: the old one is only marked \Deleted and left for the user's client.
        hr = session.MarkDeleted(nOldUid);
        if (FAILED(hr))
            return FailSession(hr);
        m_setReplaced.insert(nOldUid);
        return STORE_S_OLDMARKEDONLY;
    }
    // The new message must be there in full before the old one goes.
    CImapMessageInfo added;
    hr = CheckAppended(*pnUid, strCrlf.size(), &added);
    if (FAILED(hr))
        return hr;
    if (bGmail)
        return FinishGmailReplace(nOldUid, *pnUid, vecLabels);
    hr = RemoveUid(nOldUid);
    if (FAILED(hr))
        return hr;
    m_setReplaced.insert(nOldUid);
    // The record is at hand: the next listing need not fetch it, nor the properties asked for
    // right after the commit.
    if (CImapCache* pCache = m_pAccount->Cache())
        pCache->Put(m_pAccount->CacheAccount(), m_strMailbox, m_nUidValidity, added);
    m_lastAdded = added;
    return S_OK;
}

HRESULT CImapFolder::CheckAppended(uint32_t nUid, size_t cbText, CImapMessageInfo* pInfo)
{
    CImapMessageInfo local;
    CImapMessageInfo& added = pInfo ? *pInfo : local;
    const HRESULT hr = FetchOne(nUid, &added);
    if (FAILED(hr))
        return hr;
    if (added.m_nSize != cbText)
        return m_pAccount->Fail(STG_E_WRITEFAULT, EStoreOp::CommitMessage, m_dwFolderId,
                                "the server stored " + std::to_string(added.m_nSize) +
                                    " bytes of " + std::to_string(cbText) + " (UID " +
                                    std::to_string(nUid) + "); the old message is kept");
    return S_OK;
}

HRESULT CImapFolder::ReplaceWhenFull(const std::string& strNew, uint32_t nOldUid, DWORD dwState,
                                     const std::string& strKeywords, bool bHasDate,
                                     int64_t nReceived, uint32_t* pnUid)
{
    CImapSession& session = m_pAccount->Session();
    const std::string strWhy = session.LastReason();
    auto full = [&](const std::string& strWhat)
    { return m_pAccount->Fail(STG_E_MEDIUMFULL, EStoreOp::CommitMessage, m_dwFolderId, strWhat); };
    // 1. The original, written and flushed to the local disk before anything is removed.
    std::string strOriginal;
    HRESULT hr = session.FetchText(nOldUid, &strOriginal);
    if (FAILED(hr))
        return FailSession(hr);
    if (hr == S_FALSE)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::CommitMessage, m_dwFolderId);
    const std::string strDir = OriginalsDir();
    std::string strLocal;
    for (char c : session.Where() + "-" + m_strMailbox + "-" + KeyOf(nOldUid))
        strLocal += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    strLocal = strDir + "/" + strLocal + ".eml";
    if (strDir.empty() || !WriteDurably(strLocal, strOriginal))
        return full(strWhy + "; the original could not be kept on the local disk first, so "
                             "nothing was changed");
    // 2. Room: the original goes from the server.
    hr = RemoveUid(nOldUid);
    if (FAILED(hr))
    {
        unlink(strLocal.c_str()); // still on the server (at worst marked \Deleted)
        return hr;
    }
    m_setReplaced.insert(nOldUid);
    // 3. The rebuilt message, checked; only then the local copy goes.
    uint32_t nValidity = 0;
    hr = session.Append(m_strMailbox, strNew, dwState, strKeywords, bHasDate, nReceived, pnUid,
                        &nValidity);
    if (SUCCEEDED(hr) && nValidity == m_nUidValidity && *pnUid != 0 &&
        SUCCEEDED(CheckAppended(*pnUid, strNew.size())))
    {
        unlink(strLocal.c_str());
        return S_OK;
    }
    const std::string strNewWhy = session.LastReason();
    if (SUCCEEDED(hr) && *pnUid != 0)
        RemoveUid(*pnUid); // stored but not as written: not kept beside the original
    *pnUid = 0;
    // 4. The rebuilt message does not fit even now: the original goes back as it was.
    uint32_t nBackUid = 0;
    hr = session.Append(m_strMailbox, strOriginal, dwState, strKeywords, bHasDate, nReceived,
                        &nBackUid, &nValidity);
    if (FAILED(hr))
        return full("the account is full (" + strNewWhy +
                    ") and the original could not be put back (" + session.LastReason() +
                    "): it is kept in " + strLocal);
    // An OK alone is not the original back: the local copy goes only once it is found whole.
    if (nValidity != m_nUidValidity || nBackUid == 0 ||
        FAILED(CheckAppended(nBackUid, strOriginal.size())))
        return full("the account is full (" + strNewWhy +
                    ") and the original put back cannot be found on the server: it is kept in " +
                    strLocal);
    unlink(strLocal.c_str());
    return full(strWhy +
                "; even with the original removed the rebuilt message did not fit, so "
                "the original was put back" +
                (nBackUid ? " (now UID " + std::to_string(nBackUid) + ")" : std::string()));
}

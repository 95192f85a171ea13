/*
 * Presents one IMAP mailbox through the store's folder calls. Message ids are UIDs, unless mapped
 * through m_mapStreamIds, and keys are "UIDVALIDITY:UID". Open selects the mailbox and records
 * UIDVALIDITY, and must come first, because every later EnsureSelected reconnects if needed,
 * selects again and fails when that number has changed. A listing comes through CImapListing and
 * the account's cache, and its records stay in m_mapListed to answer property requests without a
 * FETCH. A deletion moves the message to trash or marks and expunges that one UID, then drops it
 * from the cache and local records. UIDs in m_setReplaced are treated as gone by the fetch, list,
 * read and delete paths.
 */
#include "store/imap/CImapFolder.h"

#include "store/CLineEnds.h"
#include "store/CParsedMessage.h"
#include "store/CTextReadStream.h"
#include "store/KeywordList.h"
#include "store/MessageTexts.h"
#include "store/imap/CImapListing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace
{
// "UIDVALIDITY:UID" -> the two numbers; false when it is not such a key.
bool ParseKey(std::string_view strKey, uint32_t* pnValidity, uint32_t* pnUid)
{
    const size_t nColon = strKey.find(':');
    // Needs a colon with digits on both sides, so "5:7" passes while ":7" and "5:" fail here.
    if (nColon == std::string_view::npos || nColon == 0 || nColon + 1 >= strKey.size())
        return false;
    const char* pEnd = strKey.data() + strKey.size();
    auto [p1, e1] = std::from_chars(strKey.data(), strKey.data() + nColon, *pnValidity);
    auto [p2, e2] = std::from_chars(strKey.data() + nColon + 1, pEnd, *pnUid);
    // Each number must use up its whole side, so "5:7x", "5 :7" and "+5:7" fail. A value beyond
    // uint32_t fails through errc::result_out_of_range, and UID 0 is refused, so "5:0" is not a
    // key.
    return e1 == std::errc() && e2 == std::errc() && p1 == strKey.data() + nColon && p2 == pEnd &&
           *pnUid != 0;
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
    // Every later EnsureSelected compares against this value.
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
    // The failure tells the caller to open the folder again, because ids and keys taken under the
    // old UIDVALIDITY may name other messages now.
    if (info.m_nUidValidity != m_nUidValidity)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::OpenFolder, m_dwFolderId,
                                "the server renumbered the folder (UIDVALIDITY " +
                                    std::to_string(m_nUidValidity) + " is now " +
                                    std::to_string(info.m_nUidValidity) + "): open it again");
    return S_OK;
}

// An id not in m_mapStreamIds is taken as the UID itself, so id 42 means UID 42.
uint32_t CImapFolder::UidOf(DWORD dwMessageId) const
{
    auto it = m_mapStreamIds.find(dwMessageId);
    return it != m_mapStreamIds.end() ? it->second : dwMessageId;
}

std::string CImapFolder::KeyOf(uint32_t nUid) const
{
    // With UIDVALIDITY 5 and UID 7 this gives "5:7", the form ParseKey reads back.
    return std::to_string(m_nUidValidity) + ":" + std::to_string(nUid);
}

HRESULT CImapFolder::GetLastError(CStoreError* pError)
{
    if (!pError)
        return E_POINTER;
    *pError = m_pAccount->LastError();
    return S_OK;
}

HRESULT CImapFolder::FetchOne(uint32_t nUid, CImapMessageInfo* pInfo, EStoreOp op)
{
    // Returns without recording an error through Fail, so callers compare LastError().hr with the
    // result and record it themselves when they differ.
    if (nUid == 0 || m_setReplaced.count(nUid))
        return STG_E_FILENOTFOUND;
    HRESULT hr = EnsureSelected();
    if (FAILED(hr))
        return hr;
    std::vector<CImapMessageInfo> vecInfo;
    hr = m_pAccount->Session().FetchInfo(nUid, nUid, &vecInfo);
    if (FAILED(hr))
        return FailSession(hr);
    // A message marked \Deleted, by this client or any other, counts as absent.
    if (vecInfo.empty() || vecInfo.front().m_bDeleted)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, op, m_dwFolderId,
                                "no message with UID " + std::to_string(nUid));
    *pInfo = std::move(vecInfo.front());
    return S_OK;
}

HRESULT CImapFolder::FillProps(const CImapMessageInfo& info, MESSAGEPROPS* pProps)
{
    // The reset would zero cbSize, so the caller's value is kept and restored, leaving the struct
    // valid for its declared size.
    const DWORD cbSize = pProps->cbSize;
    *pProps = MESSAGEPROPS{};
    pProps->cbSize = cbSize;
    pProps->dwMessageId = info.m_nUid;
    pProps->cbMessage = info.m_nSize;
    pProps->ftReceived = FileTimeFromUnix(info.m_nReceived, 0);
    pProps->ftSent = pProps->ftReceived;
    // No \Recent as new: the server gives it to one session only, and a listing brought up to
    // date from the cache cannot have it, so the same message would be new in one listing and
    // not in the next.
    pProps->dwState = info.m_dwState & ~(MSG_STATE_TRASHED | MSG_STATE_NEW);
    const HRESULT hr = FillMessageTexts(info.m_strHead, KeyOf(info.m_nUid),
                                        SortedKeywords(info.m_strKeywords), m_displayText, pProps);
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
    // Records the failure only when ReadListing did not already record this same result, so the
    // more specific message is kept.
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
    // Messages marked \Deleted and ones already replaced are dropped before anything is cached
    // locally or shown.
    std::erase_if(pEnum->m_vecInfo, [this](const CImapMessageInfo& info)
                  { return info.m_bDeleted || m_setReplaced.count(info.m_nUid); });
    // The SELECT count and time stamp let GetMessageProps trust these records only under the same
    // selection and for a limited age.
    m_mapListed.clear();
    for (const CImapMessageInfo& info : pEnum->m_vecInfo)
        m_mapListed.emplace(info.m_nUid, info);
    m_nListedSelect = m_pAccount->Session().SelectCount();
    m_tListed = std::chrono::steady_clock::now();
    // Orders by received time and then by UID, so messages with the same date keep a fixed order.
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
    // Only reached when the listing is empty, since a found start lies inside it. *ppEnum is then
    // left unset.
    if (pEnum->m_nNext >= pEnum->m_vecInfo.size())
        return S_FALSE;
    // m_nNext moves past the first record here, so NextMessage continues with the second.
    hr = FillProps(pEnum->m_vecInfo[pEnum->m_nNext++], pProps);
    *ppEnum = std::move(pEnum);
    return hr;
}

HRESULT CImapFolder::NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps)
{
    // The enum must be one that ReadListing of this class made.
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
        // The exchange empties m_lastAdded, so a second request for the same UID falls through to
        // the other sources.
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
    const HRESULT hr = FetchOne(nUid, &info, EStoreOp::ListMessages);
    if (FAILED(hr))
        return m_pAccount->LastError().hr == hr
                   ? hr
                   : m_pAccount->Fail(hr, EStoreOp::ListMessages, m_dwFolderId);
    *pdwMessageId = nUid;
    return S_OK;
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
    // The session answers S_FALSE when the UID names no message.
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
    // The message is marked first, because the UID expunge removes only messages already marked
    // \Deleted.
    HRESULT hr = session.MarkDeleted(nUid);
    if (FAILED(hr))
        return FailSession(hr);
    // Never a plain EXPUNGE: it would also remove what other clients marked \Deleted.
    hr = session.ExpungeUid(nUid);
    if (FAILED(hr))
        return FailSession(hr);
    // Only after the server has removed it is the UID dropped from the cache, the markers, the
    // last commit's record and the listing, so a failure above leaves these records as they were.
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
    // Check every id first, so that a bad list changes nothing.
    for (DWORD i = 0; i < pMsgIdList->cMsgs; ++i)
    {
        const uint32_t nUid = UidOf(pMsgIdList->prgdwMsgId[i]);
        if (m_setReplaced.count(nUid))
            continue;
        CImapMessageInfo info;
        const HRESULT hr = FetchOne(nUid, &info, EStoreOp::DeleteMessage);
        if (FAILED(hr))
            return m_pAccount->LastError().hr == hr
                       ? hr
                       : m_pAccount->Fail(hr, EStoreOp::DeleteMessage, m_dwFolderId);
    }
    // The check pass cannot stop a failure from the server here, so ids before a failing one stay
    // deleted.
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
    // DELETE_PERMANENT is the only flag accepted.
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
    HRESULT hr = FetchOne(nUid, &info, EStoreOp::DeleteMessage);
    if (FAILED(hr))
        return m_pAccount->LastError().hr == hr
                   ? hr
                   : m_pAccount->Fail(hr, EStoreOp::DeleteMessage, m_dwFolderId);
    m_mapListed.erase(nUid);
    // Messages already in the folder of type FOLDER_DELETED, or deleted with DELETE_PERMANENT, are
    // removed outright rather than moved.
    const bool bRemove = m_nType == FOLDER_DELETED || (dwFlags & DELETE_PERMANENT);
    if (bRemove)
        return IsGmail() ? PurgeOnGmail(nUid) : RemoveUid(nUid);
    DWORD dwTrashId = 0;
    std::string strTrash;
    uint32_t nCopyUid = 0;
    hr = MoveToTrash(nUid, &dwTrashId, &strTrash, &nCopyUid, nullptr);
    if (FAILED(hr))
        return hr;
    // The copy is reported only when the server gave the UID of the message in the trash.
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
    // The local records go first, so even a failed move leaves no stale properties for this UID.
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
    // Without MOVE the original stays behind after MoveUid and is removed by RemoveUid. With MOVE
    // the server removes it, so only the cache record is dropped.
    const bool bMove = session.HasCapability("MOVE");
    hr = session.MoveUid(nUid, *pstrTrash, !bMove, pnTrashUid, pnValidity);
    if (FAILED(hr))
        return FailSession(hr);
    if (!bMove)
        return RemoveUid(nUid);
    ForgetCached(nUid);
    return S_OK;
}

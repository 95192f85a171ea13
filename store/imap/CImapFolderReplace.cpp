#include "store/imap/CImapFolder.h"

#include "store/CLineEnds.h"
#include "store/CReplaceMarker.h"
#include "store/CTextWriteStream.h"
#include "store/imap/CImapListing.h"

#include <algorithm>
#include <cstdlib>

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
        hr = FetchOne(nOldUid, &old, EStoreOp::CommitMessage);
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
        if (pCommit->bHasReceived)
        {
            // A time before 1970 is refused, never stored as the time of the commit.
            int64_t nNs = 0;
            if (!UnixFromFileTime(pCommit->ftReceived, &nReceived, &nNs))
                return E_INVALIDARG;
            bHasDate = true;
        }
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

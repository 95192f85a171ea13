/*
 * Implements a message folder over a CMemoryStoreData shared with other folders, following the
 * Maildir folder's results and order of checks. Listings snapshot the folder's ids and skip those
 * gone since; props come from the message head. Reads hand out the stored text with CRLF line
 * ends, and deletes move a copy into the Deleted folder unless permanent. Writes go into a
 * CTextWriteStream whose text becomes a message only at CommitStream. Most results pass through
 * m_pData->Fail, which records the error that GetLastError later returns.
 */
#include "tests/support/CMemoryFolder.h"

#include "store/CReplaceMarker.h"

#include "store/CHeaderScanner.h"
#include "store/CLineEnds.h"
#include "store/CParsedMessage.h"
#include "store/CTextReadStream.h"
#include "store/CTextWriteStream.h"
#include "store/MessageTexts.h"
#include "store/maildir/CMaildirFolder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vt::test
{

namespace
{
// The head the Maildir folder reads for the listing: the header with its blank line, or as
// much as it reads when the header does not end.
std::string_view HeadOf(std::string_view strText)
{
    const std::string_view strHead =
        strText.substr(0, std::min(strText.size(), CMaildirFolder::MAX_HEAD_BYTES));
    // A result of 0 means no header end within the cut; then the whole cut prefix serves as the
    // head.
    const size_t nEnd = CHeaderScanner::FindHeaderEnd(strHead);
    return nEnd > 0 ? strHead.substr(0, nEnd) : strHead;
}

FILETIME Now()
{
    // Wall-clock time, used as the receive time of a message committed without one.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}
} // namespace

// The root stands for the Inbox. pData must already hold the folder; its type is read once, and
// DeleteById uses it to decide between removing and moving.
CMemoryFolder::CMemoryFolder(std::shared_ptr<CMemoryStoreData> pData, DWORD dwFolderId)
    : m_pData(std::move(pData)),
      m_dwFolderId(dwFolderId == FOLDERID_ROOT ? FOLDERID_INBOX : dwFolderId),
      m_nType(m_pData->FindFolder(m_dwFolderId)->m_nType)
{
}

// A message of another folder counts as absent, so each call sees only this folder's messages, and
// a message moved elsewhere since a listing is skipped too.
CMemoryMessageEntry* CMemoryFolder::FindOwn(DWORD dwMessageId)
{
    CMemoryMessageEntry* pEntry = m_pData->FindMessage(dwMessageId);
    return pEntry && pEntry->m_dwFolderId == m_dwFolderId ? pEntry : nullptr;
}

HRESULT CMemoryFolder::GetLastError(CStoreError* pError)
{
    if (!pError)
        return E_POINTER;
    *pError = m_pData->LastError();
    return S_OK;
}

HRESULT CMemoryFolder::FailListing(HRESULT hr)
{
    return m_pData->Fail(hr, EStoreOp::ListMessages, m_dwFolderId);
}

// The ids are copied now, so later inserts do not show in this enumeration. A start id other than
// MESSAGEID_FIRST begins at that message itself; an unknown one fails with no enumeration. The
// enumeration is handed out even when the first step returns S_FALSE, and the flags are ignored.
HRESULT CMemoryFolder::FirstMessage(DWORD, DWORD, DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                                    std::unique_ptr<CStoreEnum>* ppEnum)
{
    auto pEnum = std::make_unique<CMessageEnum>();
    for (const CMemoryMessageEntry* pEntry : m_pData->FolderMessages(m_dwFolderId))
        pEnum->m_vecIds.push_back(pEntry->m_dwId);
    if (dwMsgIdFirst != MESSAGEID_FIRST)
    {
        auto it = std::find(pEnum->m_vecIds.begin(), pEnum->m_vecIds.end(), dwMsgIdFirst);
        if (it == pEnum->m_vecIds.end())
            return STG_E_FILENOTFOUND;
        pEnum->m_nNext = static_cast<size_t>(it - pEnum->m_vecIds.begin());
    }
    const HRESULT hr = NextMessage(*pEnum, pProps);
    *ppEnum = std::move(pEnum);
    return hr;
}

HRESULT CMemoryFolder::NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps)
{
    auto& messageEnum = static_cast<CMessageEnum&>(storeEnum);
    // m_nNext advances before the lookup, so a skipped id is not tried again; S_FALSE once the
    // snapshot is used up.
    while (messageEnum.m_nNext < messageEnum.m_vecIds.size())
    {
        // Deleted since the listing: not a message any more.
        if (const CMemoryMessageEntry* pEntry =
                FindOwn(messageEnum.m_vecIds[messageEnum.m_nNext++]))
            return FillProps(*pEntry, pProps);
    }
    return S_FALSE;
}

HRESULT CMemoryFolder::FillProps(const CMemoryMessageEntry& entry, MESSAGEPROPS* pProps)
{
    // cbSize is kept and the rest zeroed, so fields not filled below read as zero.
    const DWORD cbSize = pProps->cbSize;
    *pProps = MESSAGEPROPS{};
    pProps->cbSize = cbSize;
    pProps->dwMessageId = entry.m_dwId;
    // Size of the stored text, clamped to the DWORD range: a 5 GiB text gives 0xFFFFFFFF. It
    // counts line ends as stored, not after OpenMessage's CRLF conversion.
    pProps->cbMessage = entry.m_strText.size() > 0xFFFFFFFFull
                            ? 0xFFFFFFFFu
                            : static_cast<DWORD>(entry.m_strText.size());
    pProps->ftReceived = entry.m_ftReceived;
    // No separate sent time is kept; the receive time is reported for both.
    pProps->ftSent = entry.m_ftReceived;
    pProps->dwState = entry.m_dwState;

    return FillMessageTexts(HeadOf(entry.m_strText), entry.m_strKey, entry.m_strKeywords,
                            m_pData->DisplayText(), pProps);
}

HRESULT CMemoryFolder::GetMessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    // Argument errors are returned before the lookup and are not recorded through Fail.
    if (!IsPropsSizeValid(pProps))
        return E_INVALIDARG;
    const CMemoryMessageEntry* pEntry = FindOwn(dwMessageId);
    if (!pEntry)
        return m_pData->Fail(STG_E_FILENOTFOUND, EStoreOp::ReadMessage, m_dwFolderId, dwMessageId);
    return m_pData->Fail(FillProps(*pEntry, pProps), EStoreOp::ReadMessage, m_dwFolderId,
                         dwMessageId);
}

HRESULT CMemoryFolder::GetMessageIdByKey(const char* pszKey, DWORD* pdwMessageId)
{
    if (!pszKey || !pdwMessageId)
        return E_POINTER;
    *pdwMessageId = 0;
    // An invalid key is handled like an unknown one: STG_E_FILENOTFOUND recorded as a listing
    // error.
    const CMemoryMessageEntry* pEntry =
        CMemoryStoreData::IsValidKey(pszKey) ? m_pData->FindByKey(m_dwFolderId, pszKey) : nullptr;
    if (!pEntry)
        return m_pData->Fail(STG_E_FILENOTFOUND, EStoreOp::ListMessages, m_dwFolderId);
    *pdwMessageId = pEntry->m_dwId;
    return S_OK;
}

HRESULT CMemoryFolder::FindReplacement(const char* pszKey, DWORD cbMessage, DWORD* pdwMessageId)
{
    if (!pszKey || !pdwMessageId)
        return E_POINTER;
    *pdwMessageId = 0;
    // Returns the first match in the data's order for this folder; S_FALSE means none and is not
    // recorded as an error.
    for (const CMemoryMessageEntry* pEntry : m_pData->FolderMessages(m_dwFolderId))
    {
        if (CReplaceMarker::NamesMessage(pEntry->m_strText, pszKey, cbMessage))
        {
            *pdwMessageId = pEntry->m_dwId;
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CMemoryFolder::OpenMessage(DWORD dwMessageId, IStream** ppStream)
{
    if (!ppStream)
        return E_POINTER;
    *ppStream = nullptr;
    const CMemoryMessageEntry* pEntry = FindOwn(dwMessageId);
    if (!pEntry)
        return m_pData->Fail(STG_E_FILENOTFOUND, EStoreOp::ReadMessage, m_dwFolderId, dwMessageId);
    *ppStream = new CTextReadStream(CLineEnds::ToCrlf(pEntry->m_strText));
    return S_OK;
}

HRESULT CMemoryFolder::OpenMessage(DWORD dwMessageId, IMimeMessage** ppMessage)
{
    if (!ppMessage)
        return E_POINTER;
    *ppMessage = nullptr;
    const CMemoryMessageEntry* pEntry = FindOwn(dwMessageId);
    const HRESULT hr = pEntry
                           ? CParsedMessage::Create(CLineEnds::ToCrlf(pEntry->m_strText), ppMessage)
                           : STG_E_FILENOTFOUND;
    // Unlike the stream form, the result goes through Fail even on success.
    return m_pData->Fail(hr, EStoreOp::ReadMessage, m_dwFolderId, dwMessageId);
}

HRESULT CMemoryFolder::DeleteMessages(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                                      void* pProgress)
{
    // Any result other than S_OK from CheckIdList is returned as it is.
    if (const HRESULT hrArgs = CheckIdList(pMsgIdList, dwReserved, pProgress); hrArgs != S_OK)
        return hrArgs;
    // Check every id first, so that a bad list changes nothing.
    for (DWORD i = 0; i < pMsgIdList->cMsgs; ++i)
        if (!FindOwn(pMsgIdList->prgdwMsgId[i]))
            return m_pData->Fail(STG_E_FILENOTFOUND, EStoreOp::DeleteMessage, m_dwFolderId);
    // Deletes here are not permanent, so they move into the Deleted folder unless this is it. An
    // id listed twice passes the check above: with {7, 7} the first delete removes 7 and the
    // second fails with STG_E_FILENOTFOUND, leaving the first done.
    for (DWORD i = 0; i < pMsgIdList->cMsgs; ++i)
    {
        const HRESULT hr = DeleteById(pMsgIdList->prgdwMsgId[i], 0, nullptr);
        if (FAILED(hr))
            return m_pData->Fail(hr, EStoreOp::DeleteMessage, m_dwFolderId,
                                 pMsgIdList->prgdwMsgId[i]);
    }
    return S_OK;
}

HRESULT CMemoryFolder::DeleteMessage(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult)
{
    // Cleared first, so it stays zero when the delete fails or removes the message for good.
    if (pResult)
        *pResult = STOREDELETERESULT{};
    // DELETE_PERMANENT is the only flag taken.
    if (dwFlags & ~DELETE_PERMANENT)
        return E_INVALIDARG;
    return m_pData->Fail(DeleteById(dwMessageId, dwFlags, pResult), EStoreOp::DeleteMessage,
                         m_dwFolderId, dwMessageId);
}

HRESULT CMemoryFolder::DeleteById(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult)
{
    const CMemoryMessageEntry* pEntry = FindOwn(dwMessageId);
    if (!pEntry)
        return STG_E_FILENOTFOUND; // unknown, or listed twice
    // In the Deleted folder itself every delete removes the message.
    const bool bRemove = m_nType == FOLDER_DELETED || (dwFlags & DELETE_PERMANENT);
    if (!bRemove)
    {
        // The copy keeps text, time, state and keywords under a key of its own, as the Maildir
        // store's copy does.
        const DWORD dwTrash = m_pData->GetOrCreateDeleted();
        CMemoryMessageEntry copy = *pEntry;
        copy.m_dwId = m_pData->NewMessageId();
        copy.m_dwFolderId = dwTrash;
        copy.m_strKey = m_pData->NewKey(dwTrash);
        const DWORD dwCopyId = m_pData->Insert(std::move(copy));
        if (pResult)
        {
            pResult->dwCopyFolderId = dwTrash;
            pResult->dwCopyId = dwCopyId;
        }
    }
    // The original goes in both cases, after any copy has been inserted.
    m_pData->Remove(dwMessageId);
    return S_OK;
}

HRESULT CMemoryFolder::CreateStream(HBATCHLOCK, DWORD dwReserved, IStream** ppStream,
                                    DWORD* pdwMessageId)
{
    if (!ppStream || !pdwMessageId)
        return E_POINTER;
    *ppStream = nullptr;
    *pdwMessageId = 0;
    // The batch lock is ignored. The id is used up even if the stream is never committed.
    if (dwReserved != 0)
        return E_INVALIDARG;
    // The id is handed out now, as the Maildir folder does; the message appears at the commit.
    const DWORD dwId = m_pData->NewMessageId();
    *ppStream = new CTextWriteStream(m_pData.get(), m_dwFolderId, dwId);
    *pdwMessageId = dwId;
    return S_OK;
}

HRESULT CMemoryFolder::CommitStream(HBATCHLOCK, DWORD, DWORD, IStream* pStream, DWORD dwMessageId,
                                    IMimeMessage* pMessage, const STORECOMMITPROPS* pCommit)
{
    if (!pStream)
        return E_POINTER;
    auto* pWrite = dynamic_cast<CTextWriteStream*>(pStream);
    // The stream must be one that CreateStream made for this data, folder and dwMessageId; a
    // parsed message is not taken.
    if (!pWrite || pMessage || !pWrite->Belongs(m_pData.get(), m_dwFolderId, dwMessageId))
        return E_INVALIDARG;
    if (pCommit && pCommit->cbSize != sizeof(STORECOMMITPROPS))
        return E_INVALIDARG;
    const HRESULT hr = Commit(dwMessageId, pWrite->GetText(), pWrite->IsDone(), pCommit);
    // Marking it done after a success makes a second commit of the same stream fail with
    // STG_E_REVERTED in Commit.
    if (SUCCEEDED(hr))
        pWrite->SetDone();
    return m_pData->Fail(hr, EStoreOp::CommitMessage, m_dwFolderId);
}

HRESULT CMemoryFolder::Commit(DWORD dwMessageId, const std::string& strText, bool bCommitted,
                              const STORECOMMITPROPS* pCommit)
{
    CMemoryMessageEntry entry;
    entry.m_dwId = dwMessageId;
    entry.m_dwFolderId = m_dwFolderId;
    entry.m_strText = strText;
    // The current time, unless the replaced message or pCommit gives one.
    entry.m_ftReceived = Now();
    // The replaced message itself is left in place here; only its time, state and keywords carry
    // over, and pCommit's dwState and strKeywords are not used.
    if (pCommit && pCommit->dwReplacesId != 0)
    {
        // The replaced message's state as it is now, not as it was when it was read.
        const CMemoryMessageEntry* pOld = FindOwn(pCommit->dwReplacesId);
        // Returned before the already-committed check, so a second commit naming a message deleted
        // since gives STG_E_FILENOTFOUND rather than STG_E_REVERTED.
        if (!pOld)
            return STG_E_FILENOTFOUND;
        entry.m_ftReceived = pOld->m_ftReceived;
        entry.m_dwState = pOld->m_dwState;
        entry.m_strKeywords = pOld->m_strKeywords;
    }
    else if (pCommit)
    {
        entry.m_dwState = pCommit->dwState;
        entry.m_strKeywords = pCommit->strKeywords;
        if (pCommit->bHasReceived)
        {
            // A file time before 1970 cannot be set; the Maildir folder refuses it as well.
            int64_t nSeconds = 0, nNanoseconds = 0;
            if (!UnixFromFileTime(pCommit->ftReceived, &nSeconds, &nNanoseconds))
                return E_INVALIDARG;
            entry.m_ftReceived = pCommit->ftReceived;
        }
    }
    // Checked after the state, in the Maildir folder's order.
    if (bCommitted)
        return STG_E_REVERTED;
    // The key is made only once the commit is sure to succeed, so a refused commit uses none.
    entry.m_strKey = m_pData->NewKey(m_dwFolderId);
    m_pData->Insert(std::move(entry));
    return S_OK;
}

} // namespace vt::test

/*
 * Strips attachments from a series of messages of one folder, one message at a time, and gathers a
 * result per message and a summary for the batch. Run takes ids from a source, asks the progress
 * before each one and hands it to ProcessMessage. ProcessMessage reads the listing data through
 * the replacer, finishes a replacement a stopped run left behind, applies the size, date and rule
 * filters, then loads the message into the remover's own preview state, picks the attachments,
 * archives the original when asked, rebuilds the message and replaces it. RulesTake, IsShownInline
 * and Archive all read m_state, so they only mean something after ProcessMessage has loaded and
 * collected the current message.
 */
#include "attachments/CBatchRemover.h"

#include "store/StringFormat.h"

namespace vt
{

// The replacer works on the same folder the batch reads, so the ids it hands back (a new message,
// an earlier replacement) are ids of m_pFolder, which KeyOf then looks up.
CBatchRemover::CBatchRemover(IStoreNamespace* pNamespace, IStoreFolder* pFolder)
    : m_pFolder(pFolder), m_replacer(pNamespace, pFolder)
{
    // One message whose rebuild does not read back right is left as it is; the batch goes on.
    m_replacer.SetReportCheckFailures(false);
}

void CBatchRemover::SetReporter(CMessageReplacer::FailureSink reporter)
{
    // A copy stays here for the failures this class reports itself (archiving, loading); the
    // replacer gets the other, so both kinds reach the same sink.
    m_reporter = reporter;
    m_replacer.SetReporter(std::move(reporter));
}

void CBatchRemover::SetLogger(CMessageReplacer::TextSink logger)
{
    // As with the reporter: the copy serves Log, and the replacer's lines go to the same logger.
    m_logger = logger;
    m_replacer.SetLogger(std::move(logger));
}

void CBatchRemover::Log(const std::string& strText)
{
    if (m_logger)
        m_logger(strText);
}

std::string CBatchRemover::KeyOf(DWORD dwMessageId)
{
    MESSAGEPROPS props;
    std::string strKey;
    // Props are freed only when the call succeeded; on a failure the key stays empty, and callers
    // put that empty key into the result as it is.
    if (SUCCEEDED(m_pFolder->GetMessageProps(dwMessageId, &props)))
    {
        strKey = props.pszKey ? props.pszKey : "";
        m_pFolder->FreeMessageProps(&props);
    }
    return strKey;
}

// Builds the manifest entry for the taken attachments, stamps it with the store and folder names
// given to SetArchive, and asks the archive to keep the original. On failure the reason is logged
// and, when there is a reporter, sent as an ArchiveMessage failure together with the archive's own
// last failure. The failing code goes back, so ProcessMessage stops before the message is touched.
HRESULT CBatchRemover::Archive(const COldMessage& old, const std::vector<size_t>& vecTaken,
                               CArchiveEntry* pEntry)
{
    *pEntry = CArchive::EntryOf(m_state, old, vecTaken);
    pEntry->strStore = m_strStore;
    pEntry->strFolder = m_strFolderPath;
    std::string strWhy;
    const HRESULT hr = m_pArchive->Keep(CArchive::OriginalOf(m_state, old), pEntry, &strWhy);
    if (FAILED(hr))
    {
        Log("Archive: " + strWhy + "\n");
        if (m_reporter)
        {
            CRemovalFailure report;
            report.step = ERemovalStep::ArchiveMessage;
            report.hr = hr;
            report.dwMessageId = old.dwMessageId;
            report.strWhy = strWhy;
            report.archive = m_pArchive->LastFailure();
            m_reporter(report);
        }
    }
    return hr;
}

// Cuts the Content-Type down to its bare type: parameters after ';' and surrounding blanks go, so
// " image/png; name=a.png" gives "image/png". A missing header, or a value without '/', falls back
// to application/octet-stream, so type patterns always see something of the form x/y.
bool CBatchRemover::RulesTake(size_t nIndex)
{
    const CMimeBody* pPart = m_state.m_vecAttachmentParts[nIndex];
    std::string strType = "application/octet-stream";
    if (const CMimeHeaderField* pType = pPart->FindField("Content-Type"))
    {
        std::string_view strValue = pType->m_strValue;
        strValue = strValue.substr(0, strValue.find(';'));
        while (!strValue.empty() && (strValue.back() == ' ' || strValue.back() == '\t'))
            strValue.remove_suffix(1);
        while (!strValue.empty() && (strValue.front() == ' ' || strValue.front() == '\t'))
            strValue.remove_prefix(1);
        if (strValue.find('/') != std::string_view::npos)
            strType = strValue;
    }
    const AttachmentEntry& entry = m_state.m_attachments[nIndex];
    // Name and size come from m_attachments, read at the same index as m_vecAttachmentParts.
    return m_pRules->MatchesAttachment(strType, entry.szName, entry.cbContent,
                                       IsShownInline(nIndex));
}

bool CBatchRemover::IsShownInline(size_t nIndex)
{
    // An image that the HTML shows by its Content-ID is part of the text, not a file sent along.
    return CMessageRebuilder(m_state).ShowsInline(
        CMessageRebuilder::ContentIdOf(*m_state.m_vecAttachmentParts[nIndex]));
}

HRESULT CBatchRemover::ProcessMessage(DWORD dwMessageId, CStripResult* pResult)
{
    *pResult = CStripResult();
    // Ids, keys and sizes start as the old message's, so a skip reports the message unchanged;
    // they are overwritten only where a rewrite happened.
    pResult->dwIdBefore = dwMessageId;
    pResult->dwIdAfter = dwMessageId;

    COldMessage old;
    HRESULT hr = m_replacer.GetOldMessage(dwMessageId, &old);
    if (FAILED(hr))
        return hr;
    pResult->strKeyBefore = old.strKey;
    pResult->strKeyAfter = old.strKey;
    pResult->cbBefore = old.cbMessage;
    pResult->cbAfter = old.cbMessage;
    // A skip returns S_OK so the batch goes on. vecRemoved is cleared because a skip after the
    // attachment loop (a failed check) must not report attachments as removed.
    auto skip = [&](const std::string& strReason)
    {
        pResult->strSkipReason = strReason;
        pResult->vecRemoved.clear();
        Log(FormatString("Skipped message %u: %s\n", static_cast<unsigned>(dwMessageId),
                         strReason.c_str()));
        return S_OK;
    };
    auto skipFailedCheck = [&]
    { return skip("rebuilt message failed its check: " + m_replacer.LastCheckFailure()); };
    // A run stopped between storing the rebuilt message and removing this one left both: the
    // job is finished, not done again (whatever the rules say now).
    DWORD dwEarlierId = 0;
    DWORD cbEarlier = 0;
    // S_OK means an earlier replacement was found; any other success code means there is none and
    // the message is handled normally.
    hr = m_replacer.FindEarlierReplacement(old, &dwEarlierId, &cbEarlier);
    if (FAILED(hr))
        return hr;
    if (hr == S_OK)
    {
        const std::string strEarlierKey = KeyOf(dwEarlierId);
        // In a dry run nothing is finished: the ids and key stay the old ones, while the size and
        // the note already describe the earlier message.
        if (!m_bDryRun)
        {
            if (FAILED(hr = m_replacer.FinishEarlierRun(old, dwEarlierId)))
                return hr;
            pResult->dwIdAfter = dwEarlierId;
            pResult->strKeyAfter = strEarlierKey;
        }
        pResult->cbAfter = cbEarlier;
        pResult->bProcessed = true;
        pResult->bFinishedEarlierRun = true;
        pResult->strNote = "a stopped run had stored its rebuilt message already (" +
                           strEarlierKey + "); only the original " +
                           (m_bDryRun ? "would be" : "was") + " removed";
        return S_OK;
    }
    if (old.cbMessage < m_cbMinSize)
        return skip("smaller than the minimum size");
    if (m_pRules)
    {
        int64_t nReceived = 0;
        int64_t nNanoseconds = 0;
        // FILETIME becomes Unix seconds so it can be compared with the cutoff fixed at the start
        // of the run; a message received at or after that instant is left.
        UnixFromFileTime(old.ftReceived, &nReceived, &nNanoseconds);
        if (nReceived >= m_nCutOff)
            return skip("received after the rules' date");
        if (old.cbMessage < m_pRules->m_cbMinMessage)
            return skip("smaller than the rules' message size");
    }
    // The store knew from the listing that there is none: the message need not be read.
    if (old.nAttachments == 0)
        return skip("no attachments");
    // Nor need it be read when no part is as large as the rules want an attachment to be (on
    // IMAP the structure tells, without the text).
    if (m_pRules && old.cbLargestPart < m_pRules->m_cbMinAttachment)
        return skip("no attachment matches the rules");

    ELoadFailure failure = ELoadFailure::None;
    hr = m_state.LoadCurrentMessage(m_pFolder, dwMessageId, &failure);
    if (FAILED(hr))
    {
        if (m_reporter)
        {
            CRemovalFailure report;
            report.step = failure == ELoadFailure::Read ? ERemovalStep::ReadMessage
                                                        : ERemovalStep::OpenMessage;
            report.hr = hr;
            report.dwMessageId = dwMessageId;
            m_pFolder->GetLastError(&report.store);
            m_reporter(report);
        }
        return hr;
    }
    m_state.CollectBodiesAndAttachments();
    // The listing's count of attachments can be above zero while the parsed message yields none,
    // so emptiness is checked again here.
    if (m_state.m_attachments.empty())
        return skip("no attachments");
    std::vector<size_t> vecTaken;
    // Without rules every attachment is taken. With rules, a refused part counts as a kept inline
    // picture only when remove-inline is off and the HTML shows it. That count picks the skip
    // reason: two attachments, both shown inline and refused, give "only pictures the text shows".
    for (size_t i = 0; i < m_state.m_attachments.size(); ++i)
    {
        if (!m_pRules || RulesTake(i))
            vecTaken.push_back(i);
        else if (!m_pRules->m_bRemoveInline && IsShownInline(i))
            ++pResult->nInlineKept;
    }
    if (vecTaken.empty())
        return skip(static_cast<size_t>(pResult->nInlineKept) == m_state.m_attachments.size()
                        ? "only pictures the text shows"
                        : "no attachment matches the rules");
    CMessageRebuilder rebuilder(m_state);
    const ERewriteBlock block = rebuilder.CheckRewritable();
    if (block != ERewriteBlock::None)
        return skip(RewriteBlockReason(block));

    // The original is safe in the archive before anything of the message changes.
    CArchiveEntry archived;
    // A dry run never writes to the archive; it only reckons what archiving would add, from the
    // same original and entry a real run would keep.
    const bool bArchive = m_pArchive && !m_bDryRun;
    if (m_pArchive && m_bDryRun)
        pResult->cbArchive = CArchive::KeptBytes(CArchive::OriginalOf(m_state, old),
                                                 CArchive::EntryOf(m_state, old, vecTaken));
    // An archive failure ends the message here, before any change to it, so the original is never
    // replaced without its kept copy.
    if (bArchive && FAILED(hr = Archive(old, vecTaken, &archived)))
        return hr;
    // k indexes both vecTaken and archived.vecAttachments (the kept path of taken attachment k); i
    // indexes the message's attachment list.
    for (size_t k = 0; k < vecTaken.size(); ++k)
    {
        const size_t i = vecTaken[k];
        // A picture the HTML showed leaves its note where it stood.
        if (m_pRules)
            rebuilder.ReplaceInlineImage(
                CMessageRebuilder::ContentIdOf(*m_state.m_vecAttachmentParts[i]),
                m_state.m_attachments[i].szName);
        // With an archive the attachment is dropped by clearing bKeep, and a note naming its kept
        // path takes its place; without one, the rebuilder marks it for removal instead.
        if (bArchive)
        {
            m_state.m_attachments[i].bKeep = 0;
            rebuilder.AddRemovalNote(archived.vecAttachments[k].strPath, true, true);
        }
        else
            rebuilder.MarkForRemoval(i);
        pResult->vecRemoved.push_back(
            {m_state.m_attachments[i].szName, m_state.m_attachments[i].cbContent});
    }
    CMimeMessage rebuilt;
    rebuilder.BuildRebuiltMessage(rebuilt);
    // Rules may leave some attachments in the message.
    if (!rebuilder.AttachKeptAttachments(rebuilt))
        return E_OUTOFMEMORY;
    // The same check serves the dry run and the real replacement, so a dry run skips exactly the
    // messages whose rebuild would fail it.
    auto check = [&](std::string_view text, std::string* pstrWhy)
    { return rebuilder.CheckRebuiltText(rebuilt, text, pstrWhy); };

    // The rebuilt message is marked, serialized and checked as for a real run, but only its length
    // is kept, as cbAfter; nothing reaches the store.
    if (m_bDryRun)
    {
        CMessageReplacer::MarkAsReplacing(rebuilt, old);
        std::string strText;
        hr = m_replacer.SerializeChecked(rebuilt, check, old.form, &strText);
        if (hr == VT_E_CHECKFAILED)
            return skipFailedCheck();
        if (FAILED(hr))
            return hr;
        pResult->cbAfter = static_cast<DWORD>(strText.size());
        pResult->bProcessed = true;
        return S_OK;
    }
    CReplaceResult replaced;
    hr = m_replacer.ReplaceMessageInStore(rebuilt, old, check, &replaced, false);
    if (hr == VT_E_CHECKFAILED)
        return skipFailedCheck();
    if (FAILED(hr))
        return hr;
    // KeyOf gives "" when the new message's props cannot be read; cbAfter is the byte count the
    // replacer reports as written.
    pResult->dwIdAfter = replaced.dwNewId;
    pResult->strKeyAfter = KeyOf(replaced.dwNewId);
    pResult->cbAfter = replaced.cbWritten;
    if (replaced.bOldMarkedOnly)
        pResult->strNote = "the server cannot remove one message alone (no UIDPLUS): the "
                           "original is only marked deleted, and the mail client's next "
                           "expunge removes it";
    if (bArchive)
    {
        // The message is replaced; a manifest without this line still names the original.
        std::string strWhy;
        if (FAILED(
                m_pArchive->NoteStored(archived, pResult->strKeyAfter, pResult->cbAfter, &strWhy)))
            Log("Archive: " + strWhy + "\n");
    }
    pResult->bProcessed = true;
    return S_OK;
}

// i counts ids taken from the source, while OnMessageStart's first argument is the processed count
// plus one, so skipped messages do not raise it: after one processed and two skipped, the fourth
// id comes as number 2 with index 3. A failing message ends the batch at once, with no
// OnMessageDone and no result for it; a cancel keeps the results gathered so far.
HRESULT CBatchRemover::Run(IBatchSource* pSource, IBatchProgress* pProgress,
                           CBatchSummary* pSummary)
{
    *pSummary = CBatchSummary();
    DWORD dwMessageId = 0;
    for (size_t i = 0; pSource->Next(&dwMessageId); ++i)
    {
        if (pProgress && !pProgress->OnMessageStart(pSummary->nMessages + 1, i, pSource->Total()))
        {
            Log("Cancelled\r\n");
            pSummary->bCancelled = true;
            return S_OK;
        }
        CStripResult result;
        const HRESULT hr = ProcessMessage(dwMessageId, &result);
        if (FAILED(hr))
            return hr;
        if (result.bProcessed)
        {
            ++pSummary->nMessages;
            pSummary->nAttachments += static_cast<int>(result.vecRemoved.size());
        }
        if (pProgress)
            pProgress->OnMessageDone(result);
        pSummary->vecResults.push_back(std::move(result));
    }
    return S_OK;
}

namespace
{
// Hands out a fixed list in order. It holds a reference to the list, so the vector has to outlive
// the source, as it does inside the Run below.
class CListSource : public IBatchSource
{
public:
    explicit CListSource(const std::vector<DWORD>& vecIds) : m_vecIds(vecIds) {}
    bool Next(DWORD* pdwMessageId) override
    {
        if (m_nNext >= m_vecIds.size())
            return false;
        *pdwMessageId = m_vecIds[m_nNext++];
        return true;
    }
    size_t Total() const override { return m_vecIds.size(); }

private:
    const std::vector<DWORD>& m_vecIds;
    size_t m_nNext = 0;
};
} // namespace

HRESULT CBatchRemover::Run(const std::vector<DWORD>& vecIds, IBatchProgress* pProgress,
                           CBatchSummary* pSummary)
{
    CListSource source(vecIds);
    return Run(&source, pProgress, pSummary);
}

} // namespace vt

/*
 * Runs one cleanup in three calls that must come in order. WalkFolders records every folder's id
 * and path. Plan keeps the folders the rules' scope covers and lists the messages the listing
 * cannot rule out, storing each one's sender and received time. Execute runs one CBatchRemover per
 * planned folder, using Plan's cut-off, and folds its results into per-folder totals, a list of
 * removed attachments and skip counts by reason. Any failure records its step and folder through
 * Fail before its HRESULT is returned.
 */
#include "attachments/CCleanupRun.h"

#include "store/CFolderWalker.h"
#include "store/CMessageEnumerator.h"

#include <algorithm>

namespace vt
{

CCleanupRun::CCleanupRun(IStoreNamespace* pNamespace, const CCleanupRules& rules)
    : m_pNamespace(pNamespace), m_rules(rules)
{
}

// Records the failing step and folder for FailedStep and FailedFolderId, and hands hr back
// unchanged so callers can return it directly.
HRESULT CCleanupRun::Fail(EStep step, DWORD dwFolder, HRESULT hr)
{
    m_failedStep = step;
    m_dwFailedFolder = dwFolder;
    return hr;
}

HRESULT CCleanupRun::WalkFolders()
{
    // Cleared so a repeated walk replaces the list rather than appending duplicates.
    m_vecAll.clear();
    const HRESULT hr =
        CFolderWalker::Walk(m_pNamespace, FOLDERID_ROOT,
                            [&](const CFolderWalker::CVisit& visit)
                            {
                                m_vecAll.emplace_back(visit.props.dwFolderId, visit.strPath);
                                return true;
                            });
    // A walk failure belongs to no single folder, so the folder id is recorded as 0.
    return FAILED(hr) ? Fail(EStep::ListFolders, 0, hr) : S_OK;
}

std::string CCleanupRun::PathOf(DWORD dwId) const
{
    // Linear search in walk order; the first folder with that id wins.
    for (const auto& [dwFolder, strPath] : m_vecAll)
    {
        if (dwFolder == dwId)
            return strPath;
    }
    return {};
}

HRESULT CCleanupRun::Plan(int64_t nNow, const std::function<bool()>& fnKeepGoing)
{
    // Computed once here so that every folder's batch in Execute (SetRules) judges against the
    // same moment.
    m_nCutOff = m_rules.CutOff(nNow);
    // Everything from an earlier plan is reset, so Plan can be called again.
    m_vecPlans.clear();
    m_listed.clear();
    m_ruledOut.clear();
    m_nCandidates = 0;
    m_cbCandidates = 0;
    for (const auto& [dwId, strPath] : m_vecAll)
    {
        if (!m_rules.CoversFolder(strPath))
            continue;
        // Asked only for covered folders and before the folder is opened; S_FALSE keeps the
        // folders already planned in m_vecPlans.
        if (fnKeepGoing && !fnKeepGoing())
            return S_FALSE;
        CFolder plan;
        plan.dwId = dwId;
        plan.strPath = strPath;
        HRESULT hr = m_pNamespace->OpenFolder(dwId, 0, plan.pFolder.Put());
        if (FAILED(hr))
            return Fail(EStep::OpenFolder, dwId, hr);
        // Created even when no message of the folder qualifies, so Execute's lookup always finds a
        // map.
        std::map<DWORD, CListed>& listed = m_listed[dwId];
        CMessageEnumerator messages(plan.pFolder.Get());
        while (const MESSAGEPROPS* pProps = messages.Next())
        {
            int64_t nReceived = 0;
            int64_t nNanoseconds = 0;
            UnixFromFileTime(pProps->ftReceived, &nReceived, &nNanoseconds);
            // Messages the listing rules out are never read, but they were looked at: they
            // count as skipped, with the reason the batch would give.
            if (pProps->nAttachments == 0)
            {
                ++m_ruledOut["no attachments"];
                continue;
            }
            if (!m_rules.MatchesMessage(nReceived, pProps->cbMessage, m_nCutOff))
            {
                // The label is chosen by the date alone. With a cut-off of 1000, a message
                // received at 1200 counts as too late; any other rejection is counted under the
                // message size.
                ++m_ruledOut[nReceived >= m_nCutOff ? "received after the rules' date"
                                                    : "smaller than the rules' message size"];
                continue;
            }
            plan.vecIds.push_back(pProps->dwMessageId);
            // A null sender is stored as empty text.
            listed[pProps->dwMessageId] = {pProps->pszDisplayFrom ? pProps->pszDisplayFrom : "",
                                           pProps->ftReceived};
            // Candidate bytes are whole-message sizes from the listing, counted before anything is
            // read.
            m_cbCandidates += pProps->cbMessage;
        }
        // The enumerator's failure is checked only after Next stops returning messages.
        if (FAILED(messages.Result()))
        {
            // Kept only for this step, so FailedFolder can hand the caller the folder whose
            // listing failed.
            m_pFailedFolder = plan.pFolder;
            return Fail(EStep::ListFolder, dwId, messages.Result());
        }
        m_nCandidates += plan.vecIds.size();
        // Folders with no candidates are kept as well; Execute skips their batch but they still
        // appear in Folders().
        m_vecPlans.push_back(std::move(plan));
    }
    return S_OK;
}

HRESULT CCleanupRun::Execute(bool bDryRun, IBatchProgress* pProgress,
                             const FolderStart& fnFolderStart,
                             CMessageReplacer::FailureSink reporter,
                             CMessageReplacer::TextSink logger)
{
    m_vecRemoved.clear();
    // Starts from the plan's rule-outs so Skipped reports both kinds of skip. Together with the
    // per-folder reset below, this lets a dry run be followed by a real one without totals adding
    // up.
    m_skipped = m_ruledOut;
    m_bCancelled = false;
    size_t nBefore = 0;
    HRESULT hrRun = S_OK;
    for (CFolder& plan : m_vecPlans)
    {
        plan.nMessages = 0;
        plan.nAttachments = 0;
        plan.cbFreed = 0;
    }
    for (CFolder& plan : m_vecPlans)
    {
        // Once a batch reports cancellation, later folders are passed over without starting a
        // batch.
        if (plan.vecIds.empty() || m_bCancelled)
            continue;
        CBatchRemover remover(m_pNamespace, plan.pFolder.Get());
        remover.SetDryRun(bDryRun);
        remover.SetRules(&m_rules, m_nCutOff);
        if (m_pArchive)
            remover.SetArchive(m_pArchive, m_strStore, plan.strPath);
        if (reporter)
            remover.SetReporter(reporter);
        if (logger)
            remover.SetLogger(logger);
        // nBefore counts the planned messages of earlier folders: with folders of 5 and 3
        // messages, the second call gets (5, 8).
        if (fnFolderStart)
            fnFolderStart(nBefore, m_nCandidates);
        CBatchSummary summary;
        hrRun = remover.Run(plan.vecIds, pProgress, &summary);
        nBefore += plan.vecIds.size();
        m_bCancelled = summary.bCancelled;
        const std::map<DWORD, CListed>& listed = m_listed[plan.dwId];
        for (const CStripResult& result : summary.vecResults)
        {
            if (!result.bProcessed)
            {
                ++m_skipped[result.strSkipReason];
                continue;
            }
            ++plan.nMessages;
            plan.nAttachments += static_cast<int>(result.vecRemoved.size());
            // A signed difference, so a message that grew lowers the freed total.
            plan.cbFreed += static_cast<long long>(result.cbBefore) - result.cbAfter;
            const auto it = listed.find(result.dwIdBefore);
            const CListed none;
            // A result whose id the listing does not hold gets an empty sender and a zero received
            // time.
            const CListed& message = it != listed.end() ? it->second : none;
            for (const auto& removed : result.vecRemoved)
                m_vecRemoved.push_back({removed.strName, removed.cbSize, plan.strPath,
                                        message.ftReceived, message.strFrom});
        }
        // The failing folder's results are counted before returning.
        if (FAILED(hrRun))
            return Fail(EStep::Run, plan.dwId, hrRun);
    }
    return hrRun;
}

int CCleanupRun::Messages() const
{
    int n = 0;
    for (const CFolder& plan : m_vecPlans)
        n += plan.nMessages;
    return n;
}

int CCleanupRun::Attachments() const
{
    int n = 0;
    for (const CFolder& plan : m_vecPlans)
        n += plan.nAttachments;
    return n;
}

long long CCleanupRun::Freed() const
{
    long long cb = 0;
    for (const CFolder& plan : m_vecPlans)
        cb += plan.cbFreed;
    return cb;
}

std::vector<CCleanupRun::CAttachment> CCleanupRun::Largest(size_t nMax) const
{
    // Sorts a copy, so m_vecRemoved stays in run order for later calls.
    std::vector<CAttachment> vec = m_vecRemoved;
    std::stable_sort(vec.begin(), vec.end(),
                     [](const CAttachment& a, const CAttachment& b)
                     { return a.cbSize > b.cbSize; });
    if (vec.size() > nMax)
        vec.resize(nMax);
    return vec;
}

} // namespace vt

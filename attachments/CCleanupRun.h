#pragma once
// One cleanup over the folders its rules cover: which messages may go (from the listing alone),
// then a run over them, dry or real, with the totals per folder, the largest attachments and
// what was skipped and why. trimlet-cli and the window share it, so both count the same way.

#include "attachments/CBatchRemover.h"
#include "attachments/CCleanupRules.h"
#include "store/CStorePtr.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vt
{

/// A cleanup over one namespace. The rules are copied; the namespace is the caller's and must
/// be used on one thread only.
class CCleanupRun
{
public:
    /// One folder in the scope, with what the run did (or, dry, would do) there.
    struct CFolder
    {
        DWORD dwId = 0;
        std::string strPath;
        CStorePtr<IStoreFolder> pFolder;
        std::vector<DWORD> vecIds; ///< messages the listing does not rule out
        int nMessages = 0;
        int nAttachments = 0;
        long long cbFreed = 0;
    };

    /// One removed attachment, with the listing's word on its message.
    struct CAttachment
    {
        std::string strName;
        DWORD cbSize = 0;
        std::string strFolder;
        FILETIME ftReceived{};
        std::string strFrom; ///< the sender's display text as the store gives it
    };

    /// Which step failed, for the caller's message.
    enum class EStep
    {
        None,
        ListFolders,
        OpenFolder,
        ListFolder,
        Run,
    };

    CCleanupRun(IStoreNamespace* pNamespace, const CCleanupRules& rules);

    /// Walks the store's folders (by the paths trimlet-cli prints). S_OK or the failure.
    HRESULT WalkFolders();
    /// Every folder of the last walk, id and path, in walk order.
    const std::vector<std::pair<DWORD, std::string>>& AllFolders() const { return m_vecAll; }
    /// The path of a walked folder ("" when the walk did not meet it).
    std::string PathOf(DWORD dwId) const;
    /// Sets the folder the scope starts from (a path of the walk).
    void SetFolder(const std::string& strPath) { m_rules.m_strFolder = strPath; }
    const CCleanupRules& Rules() const { return m_rules; }

    /// Opens the folders in scope and lists the messages the rules may take, for a run that
    /// starts at nNow. fnKeepGoing (may be empty) is asked before each folder; false ends the
    /// plan with S_FALSE. S_OK, S_FALSE or the failure (see FailedStep, FailedFolder).
    HRESULT Plan(int64_t nNow, const std::function<bool()>& fnKeepGoing = {});
    /// How many messages the plan holds, and their bytes.
    size_t Candidates() const { return m_nCandidates; }
    unsigned long long CandidateBytes() const { return m_cbCandidates; }

    /// Keeps each original and its removed attachments in pArchive (the caller's; null: no
    /// archive) before a real run changes a message; strStore names the store in the manifest.
    void SetArchive(CArchive* pArchive, std::string strStore)
    {
        m_pArchive = pArchive;
        m_strStore = std::move(strStore);
    }

    /// Called before each folder's batch with the messages before it and those of the plan.
    using FolderStart = std::function<void(size_t nBefore, size_t nAll)>;
    /// The batch over every planned folder: nothing is written when bDryRun. Stops at the first
    /// failure or when the progress cancels (Cancelled()). S_OK or the failure.
    HRESULT Execute(bool bDryRun, IBatchProgress* pProgress, const FolderStart& fnFolderStart = {},
                    CMessageReplacer::FailureSink reporter = {},
                    CMessageReplacer::TextSink logger = {});

    const std::vector<CFolder>& Folders() const { return m_vecPlans; }
    int Messages() const;
    int Attachments() const;
    long long Freed() const;
    bool Cancelled() const { return m_bCancelled; }
    /// The nMax largest removed attachments, largest first (equal sizes in run order).
    std::vector<CAttachment> Largest(size_t nMax) const;
    /// Messages left untouched, by reason: those the plan's listing ruled out and those the
    /// run skipped.
    const std::map<std::string, int>& Skipped() const { return m_skipped; }

    EStep FailedStep() const { return m_failedStep; }
    DWORD FailedFolderId() const { return m_dwFailedFolder; }
    /// The folder whose listing failed (null for other failures).
    IStoreFolder* FailedFolder() const { return m_pFailedFolder.Get(); }

private:
    struct CListed
    {
        std::string strFrom;
        FILETIME ftReceived{};
    };

    HRESULT Fail(EStep step, DWORD dwFolder, HRESULT hr);

    IStoreNamespace* m_pNamespace;
    CCleanupRules m_rules;
    int64_t m_nCutOff = 0;
    CArchive* m_pArchive = nullptr;
    std::string m_strStore;
    std::vector<std::pair<DWORD, std::string>> m_vecAll;
    std::vector<CFolder> m_vecPlans;
    std::map<DWORD, std::map<DWORD, CListed>> m_listed; ///< per folder, per message
    size_t m_nCandidates = 0;
    unsigned long long m_cbCandidates = 0;
    std::vector<CAttachment> m_vecRemoved;
    std::map<std::string, int> m_skipped;
    std::map<std::string, int> m_ruledOut; ///< by the plan's listing
    bool m_bCancelled = false;
    EStep m_failedStep = EStep::None;
    DWORD m_dwFailedFolder = 0;
    CStorePtr<IStoreFolder> m_pFailedFolder;
};

} // namespace vt

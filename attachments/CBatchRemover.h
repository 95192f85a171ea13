#pragma once
// Removing every attachment of a series of messages of one folder, one message at a time.

#include "attachments/CArchive.h"
#include "attachments/CCleanupRules.h"
#include "attachments/CMessageRebuilder.h"
#include "attachments/CMessageReplacer.h"
#include "attachments/CPreviewState.h"

#include <string>
#include <vector>

namespace vt
{

/// What happened to one message of a batch.
struct CStripResult
{
    DWORD dwIdBefore = 0;
    DWORD dwIdAfter = 0;      ///< equals dwIdBefore when the message was not rewritten
    std::string strKeyBefore; ///< the stable keys of the old and the new message
    std::string strKeyAfter;
    DWORD cbBefore = 0;
    DWORD cbAfter = 0;         ///< for a dry run: the size the rewritten message would have
    bool bProcessed = false;   ///< rewritten (or, for a dry run, would be)
    std::string strSkipReason; ///< why it was left untouched ("no attachments", "signed", ...)
    /// What the user should know of a rewritten message: a stopped run finished, or an old
    /// message the server could only mark deleted; "" when nothing.
    std::string strNote;
    /// A stopped run had stored the rebuilt message: only the original was removed (for a dry
    /// run: would be). dwIdAfter is then that earlier message.
    bool bFinishedEarlierRun = false;
    struct CRemoved
    {
        std::string strName;
        DWORD cbSize = 0;
    };
    std::vector<CRemoved> vecRemoved;
    /// Pictures the HTML shows (by cid:) that stayed because the rules keep them.
    int nInlineKept = 0;
    /// With an archive: the bytes a dry run's rewrite would add to it (0 for a real run).
    uint64_t cbArchive = 0;
};

/// Progress and cancel of a batch run.
class IBatchProgress
{
public:
    virtual ~IBatchProgress() = default;
    /// Before message number nNumber (1-based among those processed so far + 1), the nIndex-th
    /// of nTotal ids. Returns false to cancel the batch before this message.
    virtual bool OnMessageStart(int nNumber, size_t nIndex, size_t nTotal) = 0;
    /// After a message was processed or skipped.
    virtual void OnMessageDone(const CStripResult& result) = 0;
};

/// Where a batch takes its messages from, one at a time: a list fixed in advance, or (the
/// window) whatever is selected after the message just done.
class IBatchSource
{
public:
    virtual ~IBatchSource() = default;
    /// The next message's id; false when there is none left.
    virtual bool Next(DWORD* pdwMessageId) = 0;
    /// How many messages the batch will have, as far as known now (for progress).
    virtual size_t Total() const = 0;
};

/// Totals of a batch run.
struct CBatchSummary
{
    int nMessages = 0;    ///< messages rewritten (processed)
    int nAttachments = 0; ///< attachments removed from them
    bool bCancelled = false;
    std::vector<CStripResult> vecResults; ///< one per message looked at, processed or skipped
};

/// The batch over one folder (namespace and folder held by the caller). Uses a preview state of
/// its own, so a screen's preview is never mixed with a message of the batch.
class CBatchRemover
{
public:
    CBatchRemover(IStoreNamespace* pNamespace, IStoreFolder* pFolder);

    void SetReporter(CMessageReplacer::FailureSink reporter);
    void SetLogger(CMessageReplacer::TextSink logger);
    /// With a dry run nothing is written; results tell what would be removed.
    void SetDryRun(bool bDryRun) { m_bDryRun = bDryRun; }
    /// Messages smaller than this many bytes are skipped ("smaller than the minimum size").
    void SetMinSize(DWORD cbMinSize) { m_cbMinSize = cbMinSize; }
    /// Keep every rewritten message's original and its removed attachments in pArchive (the
    /// caller's; null: off) before the message is replaced; the notes then name the kept
    /// files. strStore and strFolder go into the manifest.
    void SetArchive(CArchive* pArchive, std::string strStore, std::string strFolder)
    {
        m_pArchive = pArchive;
        m_strStore = std::move(strStore);
        m_strFolderPath = std::move(strFolder);
    }
    /// Only messages and attachments the rules name go (null: every attachment of every
    /// message). nCutOff is the rules' CutOff at the start of the run; the caller keeps pRules.
    void SetRules(const CCleanupRules* pRules, int64_t nCutOff)
    {
        m_pRules = pRules;
        m_nCutOff = nCutOff;
    }

    /// Loads message dwMessageId, and when it has attachments and may be rewritten, replaces it
    /// by the message without them. S_OK when it was processed or skipped (see *pResult), else
    /// the store failure (reported; the message is unchanged or, after the commit, present in
    /// its old or new form).
    HRESULT ProcessMessage(DWORD dwMessageId, CStripResult* pResult);

    /// ProcessMessage for each message of the source in turn (the source is asked for the next
    /// one before the progress hears of it) until one fails or the progress cancels. Returns
    /// S_OK (also when cancelled) or the failure that ended the batch.
    HRESULT Run(IBatchSource* pSource, IBatchProgress* pProgress, CBatchSummary* pSummary);
    /// Run over a list of ids fixed in advance.
    HRESULT Run(const std::vector<DWORD>& vecIds, IBatchProgress* pProgress,
                CBatchSummary* pSummary);

    /// The state of the message last loaded.
    const CPreviewState& State() const { return m_state; }

private:
    void Log(const std::string& strText);
    /// The stable key of a message of the folder ("" when it cannot be had).
    std::string KeyOf(DWORD dwMessageId);
    /// Whether attachment nIndex of the loaded message goes under the rules.
    bool RulesTake(size_t nIndex);
    /// Whether attachment nIndex of the loaded message is a picture its HTML shows.
    bool IsShownInline(size_t nIndex);
    /// Keeps the loaded message and the attachments vecTaken names in the archive.
    HRESULT Archive(const COldMessage& old, const std::vector<size_t>& vecTaken,
                    CArchiveEntry* pEntry);

    IStoreFolder* m_pFolder;
    CMessageReplacer m_replacer;
    CMessageReplacer::FailureSink m_reporter;
    CMessageReplacer::TextSink m_logger;
    CPreviewState m_state;
    bool m_bDryRun = false;
    DWORD m_cbMinSize = 0;
    const CCleanupRules* m_pRules = nullptr;
    CArchive* m_pArchive = nullptr;
    std::string m_strStore;
    std::string m_strFolderPath;
    int64_t m_nCutOff = 0;
};

} // namespace vt

#pragma once
// Removing every attachment of a series of messages of one folder, one message at a time.

#include "CMessageRebuilder.h"
#include "CMessageReplacer.h"
#include "CPreviewState.h"

#include <string>
#include <vector>

namespace vt
{

/// What happened to one message of a batch.
struct CStripResult
{
    DWORD dwIdBefore = 0;
    DWORD dwIdAfter = 0; ///< equals dwIdBefore when the message was not rewritten
    DWORD cbBefore = 0;
    DWORD cbAfter = 0;         ///< for a dry run: the size the rewritten message would have
    bool bProcessed = false;   ///< rewritten (or, for a dry run, would be)
    std::string strSkipReason; ///< why it was left untouched ("no attachments", "signed", ...)
    struct CRemoved
    {
        std::string strName;
        DWORD cbSize = 0;
    };
    std::vector<CRemoved> vecRemoved;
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

    void SetReporter(CMessageReplacer::TextSink reporter);
    void SetLogger(CMessageReplacer::TextSink logger);
    /// With a dry run nothing is written; results tell what would be removed.
    void SetDryRun(bool bDryRun) { m_bDryRun = bDryRun; }
    /// Messages smaller than this many bytes are skipped ("smaller than the minimum size").
    void SetMinSize(DWORD cbMinSize) { m_cbMinSize = cbMinSize; }

    /// Loads message dwMessageId, and when it has attachments and may be rewritten, replaces it
    /// by the message without them. S_OK when it was processed or skipped (see *pResult), else
    /// the store failure (reported; the message is unchanged or, after the commit, present in
    /// its old or new form).
    HRESULT ProcessMessage(DWORD dwMessageId, CStripResult* pResult);

    /// ProcessMessage for each id in order until one fails or the progress cancels. Returns
    /// S_OK (also when cancelled) or the failure that ended the batch.
    HRESULT Run(const std::vector<DWORD>& vecIds, IBatchProgress* pProgress,
                CBatchSummary* pSummary);

    /// The state of the message last loaded.
    const CPreviewState& State() const { return m_state; }

private:
    void Log(const std::string& strText);

    IStoreFolder* m_pFolder;
    CMessageReplacer m_replacer;
    CMessageReplacer::TextSink m_reporter;
    CMessageReplacer::TextSink m_logger;
    CPreviewState m_state;
    bool m_bDryRun = false;
    DWORD m_cbMinSize = 0;
};

} // namespace vt

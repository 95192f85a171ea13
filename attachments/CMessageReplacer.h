#pragma once
// Replacing a message in the store by a rebuilt one, without ever losing either.

#include "attachments/CRemovalFailure.h"

#include "mime/CMimeMessage.h"
#include "store/CLineEnds.h"
#include "store/IStoreNamespace.h"

#include <functional>
#include <string>
#include <string_view>

namespace vt
{

/// The rebuilt text does not read back as it must; nothing was written.
constexpr HRESULT VT_E_CHECKFAILED = static_cast<HRESULT>(0x80040301u);

/// The old message as the store describes it (found by its id).
struct COldMessage
{
    DWORD dwMessageId = 0;
    std::string strKey; ///< its stable key
    FILETIME ftReceived;
    DWORD cbMessage = 0;
    CLineEnds::EForm form = CLineEnds::EForm::Crlf; ///< line ends of its file
    LONG nAttachments = -1; ///< what the store's listing knows of its attachments (-1: nothing)
    DWORD cbLargestPart = 0xFFFFFFFF; ///< see MESSAGEPROPS::cbLargestPart
    DWORD dwState = 0;                ///< MSG_STATE_* bits
    std::string strKeywords;
    std::string strSubject; ///< decoded, UTF-8, as the listing shows it
};

/// Result of a successful replace.
struct CReplaceResult
{
    DWORD dwNewId = 0;
    DWORD cbWritten = 0;
    /// An earlier run had stored the rebuilt message already and was stopped before the old
    /// one went: this replace only removed the old one (dwNewId, cbWritten: the earlier one).
    bool bFinishedEarlierRun = false;
    /// The server could only mark the old message deleted (see STORE_S_OLDMARKEDONLY).
    bool bOldMarkedOnly = false;
};

/// Store work of a replace on one folder of one namespace (both held by the caller, who keeps
/// them alive). Failures go to the reporter as values (CRemovalFailure), log lines to the
/// logger. Either may be empty.
class CMessageReplacer
{
public:
    using FailureSink = std::function<void(const CRemovalFailure& failure)>;
    using TextSink = std::function<void(const std::string& strText)>;
    /// Parses the written text again and says whether it holds what it must (*pstrWhy: why not).
    using TextCheck = std::function<bool(std::string_view text, std::string* pstrWhy)>;

    CMessageReplacer(IStoreNamespace* pNamespace, IStoreFolder* pFolder)
        : m_pNamespace(pNamespace), m_pFolder(pFolder)
    {
    }

    void SetReporter(FailureSink reporter) { m_reporter = std::move(reporter); }
    void SetLogger(TextSink logger) { m_logger = std::move(logger); }
    /// Whether a failed check goes to the reporter (default) or is only returned, for a caller
    /// that skips such a message (see LastCheckFailure).
    void SetReportCheckFailures(bool bReport) { m_bReportCheckFailures = bReport; }
    /// Why the last check failed (empty when it did not).
    const std::string& LastCheckFailure() const { return m_strLastCheckFailure; }

    /// Looks message dwMessageId up in the folder (without listing it): key, received time,
    /// size and line ends. A failure is reported (step OpenMessage) and returned.
    HRESULT GetOldMessage(DWORD dwMessageId, COldMessage* pOld);

    /// Replaces the old message by `msg`: serialises it in the line ends of the old message's
    /// file, checks the text with `check` (may be empty), stores it in the old message's place
    /// with its state at that moment (flags, received time, file mode), and only then deletes
    /// the old message and purges the copy that leaves in Deleted Items (the one the delete
    /// made, found by its id). A failure before the delete leaves the store unchanged; a failed
    /// delete takes the new message out again. Returns S_OK with *pResult filled (cbWritten:
    /// the size of the stored file), or the failure (reported).
    /// The rebuilt message carries the marker that names the old one (MarkAsReplacing). When
    /// the folder holds a message an earlier, stopped run stored in its place, that one stays
    /// and only the old one is deleted (FinishEarlierRun); bLookForEarlierRun false skips that
    /// look-up for a caller that made it already.
    HRESULT ReplaceMessageInStore(CMimeMessage& msg, const COldMessage& old, const TextCheck& check,
                                  CReplaceResult* pResult, bool bLookForEarlierRun = true);

    /// Puts the marker field that names `old` into the rebuilt message, in place of any marker
    /// the old message carried from an earlier strip.
    static void MarkAsReplacing(CMimeMessage& msg, const COldMessage& old);

    /// Looks for a message that a stopped run stored to replace `old`: S_OK with its id and
    /// size, S_FALSE when there is none, or a failure (reported).
    HRESULT FindEarlierReplacement(const COldMessage& old, DWORD* pdwNewId, DWORD* pcbNew);
    /// Finishes such a run: deletes the old message (and the copy that leaves in Deleted
    /// Items). S_OK or the failure (reported).
    HRESULT FinishEarlierRun(const COldMessage& old, DWORD dwNewId);

    /// Serialises `msg` in line-end form `form` and runs `check` on the text as the store will
    /// hand it out again, without touching the store (also a dry run). Returns S_OK with the
    /// text to store in *pstrText, VT_E_CHECKFAILED when the check fails, or another failure
    /// (reported).
    HRESULT SerializeChecked(const CMimeMessage& msg, const TextCheck& check, CLineEnds::EForm form,
                             std::string* pstrText);

    /// Deletes for good the copy that deleting a message left in Deleted Items (`deleted`, as
    /// DeleteMessage reported it); nothing when there is none. Failures are reported, never
    /// returned.
    void PurgeDeletedCopy(const STOREDELETERESULT& deleted);

private:
    void Report(ERemovalStep step, HRESULT hr, IStoreFolder* pFolder, DWORD dwMessageId = 0);
    void Log(const std::string& strText);

    IStoreNamespace* m_pNamespace;
    IStoreFolder* m_pFolder;
    FailureSink m_reporter;
    TextSink m_logger;
    bool m_bReportCheckFailures = true;
    std::string m_strLastCheckFailure;
};

} // namespace vt

// Removing all attachments of the selected messages, one message at a time, with the removal
// core's batch: the window gives it the selected messages and follows its progress.
#include "app/CActivityDialog.h"

#include "app/CArchiveDlg.h"
#include "app/CCleanupDlg.h"
#include "app/CMessageListModel.h"
#include "app/CParclipDlg.h"
#include "app/CSelectedRows.h"
#include "attachments/CBatchRemover.h"
#include "resources/CTemplateBuilder.h"
#include "resources/RemovalStrings.h"
#include "resources/StringTable.h"
#include "store/CFolderWalker.h"
#include "support/CMessageBox.h"
#include "support/CUserInterface.h"
#include "support/DebugLog.h"
#include "support/ScreenText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace vt
{
namespace
{
} // namespace

// The messages of the batch: always the next one selected after the row just done, so that a
// selection changed while the batch runs changes which messages follow. The selected rows are
// followed as they change, so finding the next costs the same in any folder.
class CParclipDlg::CSelectionSource : public IBatchSource
{
public:
    explicit CSelectionSource(CParclipDlg& dlg)
        : m_dlg(dlg), m_rows(dlg.m_lstMessages->selectionModel())
    {
    }
    bool Next(DWORD* pdwMessageId) override
    {
        if (m_bRepeat)
        {
            m_bRepeat = false;
            if (m_dwLast != 0 && m_dlg.m_pModel->FindRow(m_dwLast) >= 0)
            {
                *pdwMessageId = m_dwLast;
                return true;
            }
        }
        // The row of the message done may have moved (a sort meanwhile): start after its row now.
        // Its own row first: a finished earlier run leaves its new message in a second row with
        // the same id until the list is read anew.
        const MessageRecord* pAt = m_nRow >= 0 ? m_dlg.m_pModel->Record(m_nRow) : nullptr;
        if (m_dwLast != 0 && (!pAt || pAt->dwMessageId != m_dwLast))
        {
            const int nRow = m_dlg.m_pModel->FindRow(m_dwLast);
            if (nRow >= 0)
                m_nRow = nRow;
        }
        m_nRow = m_rows.Next(m_nRow);
        const MessageRecord* pRec = m_nRow >= 0 ? m_dlg.m_pModel->Record(m_nRow) : nullptr;
        if (!pRec)
            return false;
        m_dwLast = pRec->dwMessageId;
        *pdwMessageId = pRec->dwMessageId;
        return true;
    }
    size_t Total() const override { return m_rows.Count(); }
    /// The message just handed out was replaced by dwNewId.
    void Replaced(DWORD dwNewId) { m_dwLast = dwNewId; }
    /// The next Next hands out the last message again (its removal failed half-way).
    void RepeatLast() { m_bRepeat = true; }
    DWORD Last() const { return m_dwLast; }

private:
    CParclipDlg& m_dlg;
    CSelectedRows m_rows;
    int m_nRow = -1;
    DWORD m_dwLast = 0;
    bool m_bRepeat = false;
};

// The activity dialog's text, bar and Cancel, and (when removing) the list's records and icons
// as messages are done.
class CParclipDlg::CBatchProgress : public IBatchProgress
{
public:
    CBatchProgress(CParclipDlg& dlg, CSelectionSource& source, bool bCounting)
        : m_dlg(dlg), m_source(source), m_bCounting(bCounting),
          m_strProgress(LoadResString(bCounting ? IDS_COUNTING_OF : IDS_PROCESSING_OF))
    {
    }
    bool OnMessageStart(int, size_t nIndex, size_t nTotal) override
    {
        // Over all selected messages, skipped ones included, so the count never stands still.
        const int nNumber = static_cast<int>(nIndex) + 1;
        m_dlg.m_pActivityDlg->ShowProgress(
            FormatText(m_strProgress.c_str(), nNumber, static_cast<int>(nTotal)),
            static_cast<int>(nIndex), static_cast<int>(nTotal));
        m_dlg.PumpActivityMessages();
        return !m_dlg.m_bEnded && !m_dlg.m_pActivityDlg->IsCancelled();
    }
    void OnMessageDone(const CStripResult& result) override
    {
        if (m_bCounting)
        {
            if (result.bProcessed)
            {
                ++m_nWithAttachments;
                m_nFreed += static_cast<int64_t>(result.cbBefore) - result.cbAfter;
            }
            m_nInlineKept += result.nInlineKept;
            m_cbArchive += result.cbArchive;
            return;
        }
        m_dlg.m_session.SetCurrentMessageId(result.dwIdBefore);
        if (!result.bProcessed)
            return;
        const int nItem = m_dlg.m_pModel->FindRow(result.dwIdBefore);
        // A stopped run's new message has a row of its own: the list is read anew at the end,
        // since rows cannot go while the batch walks them.
        m_bListStale = m_bListStale || result.bFinishedEarlierRun;
        m_dlg.FinishReplace(nItem, result.dwIdAfter, result.cbAfter);
        m_source.Replaced(result.dwIdAfter);
        // A picture the text shows may have stayed: the clip stays with it.
        if (nItem >= 0 && result.nInlineKept == 0)
            m_dlg.m_pModel->SetImage(nItem, CMessageListModel::kImageEmpty);
    }
    int WithAttachments() const { return m_nWithAttachments; }
    bool ListStale() const { return m_bListStale; }
    int64_t Freed() const { return m_nFreed; }
    int InlineKept() const { return m_nInlineKept; }
    uint64_t ArchiveGrowth() const { return m_cbArchive; }

private:
    CParclipDlg& m_dlg;
    CSelectionSource& m_source;
    bool m_bListStale = false;
    const bool m_bCounting;
    std::string m_strProgress;
    int m_nWithAttachments = 0;
    int64_t m_nFreed = 0;
    int m_nInlineKept = 0;
    uint64_t m_cbArchive = 0;
};

void CParclipDlg::PumpActivityMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CParclipDlg::SetBatchRunning(bool bRunning)
{
    m_bBatchRunning = bRunning;
    if (!bRunning && m_bRefreshDue)
        QTimer::singleShot(0, this, [this] { RefreshFolder(); });
    // The message list stays usable; what would start other work waits for the batch.
    for (int nId :
         {IDC_FOLDERS, IDC_IDENTITIES, IDC_ATTACHMENTS, IDC_REMOVE_ALL, IDC_CLEANUP, IDC_ARCHIVE})
    {
        if (QWidget* pWidget = GetDlgItem(this, nId))
            pWidget->setEnabled(!bRunning);
    }
    if (bRunning)
    {
        m_btnRemove->setEnabled(false);
        m_btnSaveRemove->setEnabled(false);
    }
}

bool CParclipDlg::ConfirmBatch(CBatchRemover& remover, CCleanupRules* pRules)
{
    // What the removal will do, worked out before anything is written: the same batch as a dry
    // run over the same selection. Its failures have been shown; they end the command.
    CSelectionSource source(*this);
    const size_t nSelected = source.Total();
    if (nSelected == 0)
        return true;
    CBatchProgress counting(*this, source, true);
    CBatchSummary estimate;
    remover.SetDryRun(true);
    const HRESULT hr = remover.Run(&source, &counting, &estimate);
    remover.SetDryRun(false);
    if (AskRetry(hr))
        return ConfirmBatch(remover, pRules);
    if (FAILED(hr) || estimate.bCancelled || m_bEnded)
        return false;
    m_pActivityDlg->hide();
    const QString strFreed = SizeText(counting.Freed());
    const bool bArchive = !m_session.ArchiveFolder().empty();
    const QString strQuestion = FormatText(
        LoadResString(bArchive ? IDS_BATCH_QUESTION_ARCHIVE : IDS_BATCH_QUESTION).c_str(),
        static_cast<int>(nSelected), counting.WithAttachments(), strFreed.toUtf8().constData(),
        SizeText(static_cast<long long>(counting.ArchiveGrowth())).toUtf8().constData());
    if (counting.InlineKept() == 0)
        return UserInterface().Confirm(this, strQuestion);
    // Pictures the text shows stay unless the user says otherwise, as in Opruimen.
    return UserInterface().ConfirmWithOption(
        this,
        strQuestion + FormatText(LoadResString(IDS_BATCH_INLINE).c_str(), counting.InlineKept()),
        QString::fromStdString(LoadResString(IDS_ALSO_INLINE)), &pRules->m_bRemoveInline);
}

void CParclipDlg::OnRemoveAllAttachments()
{
    if (m_bBatchRunning || !m_session.Folder())
        return;
    // Held for the whole batch: a folder change or closing cannot pull them away meanwhile.
    const CStorePtr<IStoreNamespace> pNamespace = m_session.NamespaceRef();
    const CStorePtr<IStoreFolder> pFolder = m_session.FolderRef();
    CBatchRemover remover(pNamespace.Get(), pFolder.Get());
    remover.SetReporter([this](const CRemovalFailure& failure) { ShowRemovalFailure(failure); });
    remover.SetLogger([](const std::string& strText) { WriteLog("%s", strText.c_str()); });
    CArchive archive(m_session.ArchiveFolder());
    if (!m_session.ArchiveFolder().empty())
    {
        std::string strFolder;
        CFolderWalker::PathOf(pNamespace.Get(), m_session.CurrentFolderId(), &strFolder);
        remover.SetArchive(&archive, m_session.OpenedStore(), strFolder);
    }

    // Every attachment goes, but the pictures the text shows unless the user chooses them too.
    CCleanupRules rules;
    remover.SetRules(&rules, INT64_MAX);

    SetBatchRunning(true);
    m_pActivityDlg->ClearCancelled();
    if (!ConfirmBatch(remover, &rules))
    {
        m_pActivityDlg->HideProgress();
        m_pActivityDlg->hide();
        SetBatchRunning(false);
        return;
    }
    m_pActivityDlg->ClearCancelled();
    CSelectionSource source(*this);
    CBatchProgress progress(*this, source, false);
    CBatchSummary summary;
    HRESULT hr = S_OK;
    DWORD dwFailedBefore = 0;
    for (;;)
    {
        CBatchSummary part;
        hr = remover.Run(&source, &progress, &part);
        summary.nMessages += part.nMessages;
        summary.nAttachments += part.nAttachments;
        summary.bCancelled = part.bCancelled;
        summary.vecResults.insert(summary.vecResults.end(), part.vecResults.begin(),
                                  part.vecResults.end());
        if (!IsServerUnreachable(hr) || m_bEnded)
            break;
        // A lost connection is made anew once by itself for each message; a message that
        // fails twice is the user's decision. The store finishes what the failed try left.
        if (source.Last() == dwFailedBefore && !AskRetry(hr))
            break;
        WriteLog("Connection lost: trying message %d again\n", static_cast<int>(source.Last()));
        dwFailedBefore = source.Last();
        source.RepeatLast();
    }
    SetBatchRunning(false);
    if (m_bEnded)
        return;
    if (progress.ListStale())
        LoadFolder(m_session.CurrentFolderId());
    // The preview is shown afresh after every batch, also one that failed, so that the
    // attachment list never describes a message other than the one loaded.
    if (m_lstMessages->selectionModel()->selectedRows().size() == 1)
    {
        if (const MessageRecord* pRec = m_pModel->Record(FirstSelectedMessageRow()))
            m_session.SetCurrentMessageId(pRec->dwMessageId);
        ShowPreview();
    }
    else
    {
        ClearPreviewView();
        m_session.Preview().ClearAttachments();
    }
    m_pActivityDlg->HideProgress();
    m_pActivityDlg->hide();
    // Cancel that cut a call on the server ends the batch as any Cancel does.
    if (FAILED(hr) && hr != E_ABORT)
        return;
    // As the cleanup's summary: what was freed, and what was left alone and why.
    long long cbFreed = 0;
    std::map<std::string, int> skipped;
    for (const CStripResult& result : summary.vecResults)
    {
        if (result.bProcessed)
            cbFreed += static_cast<long long>(result.cbBefore) - result.cbAfter;
        else if (!result.strSkipReason.empty())
            ++skipped[result.strSkipReason];
    }
    const std::string strSummary = LoadResString(IDS_SUMMARY);
    UserInterface().ShowMessage(
        this, QStringLiteral("Velotrim"),
        FormatText(strSummary.c_str(), summary.nMessages, summary.nAttachments) +
            FormatText(LoadResString(IDS_SUMMARY_FREED).c_str(),
                       SizeText(cbFreed).toUtf8().constData()) +
            CCleanupDlg::SkippedText(skipped),
        false);
}

std::unique_ptr<CCleanupDlg> CParclipDlg::MakeCleanupDialog()
{
    if (m_bBatchRunning || !m_session.Folder())
        return nullptr;
    return std::make_unique<CCleanupDlg>(
        m_session, m_session.CurrentFolderId(),
        [this]
        {
            // The folder shown lost attachments: its list and preview are read anew.
            ReloadKeepingPlace();
        },
        this);
}

std::unique_ptr<CArchiveDlg> CParclipDlg::MakeArchiveDialog()
{
    if (m_bBatchRunning || !m_session.Namespace())
        return nullptr;
    return std::make_unique<CArchiveDlg>(
        m_session, [this] { ReloadKeepingPlace(); }, this);
}

void CParclipDlg::OnArchive()
{
    std::unique_ptr<CArchiveDlg> pDlg = MakeArchiveDialog();
    if (!pDlg)
        return;
    // The focus goes back where it was; the disabled controls would pass it on to Help.
    const QPointer<QWidget> pFocus = focusWidget();
    SetBatchRunning(true);
    pDlg->exec();
    SetBatchRunning(false);
    UpdateRemoveButtons();
    if (pFocus && pFocus->isVisible() && pFocus->isEnabled() && pFocus->window() == this)
        pFocus->setFocus();
    else
        m_lstMessages->setFocus();
}

void CParclipDlg::OnCleanup()
{
    std::unique_ptr<CCleanupDlg> pDlg = MakeCleanupDialog();
    if (!pDlg)
        return;
    // The focus goes back where it was; the disabled controls would pass it on to Help.
    const QPointer<QWidget> pFocus = focusWidget();
    SetBatchRunning(true);
    pDlg->exec();
    SetBatchRunning(false);
    UpdateRemoveButtons();
    if (pFocus && pFocus->isVisible() && pFocus->isEnabled() && pFocus->window() == this)
        pFocus->setFocus();
    else
        m_lstMessages->setFocus();
}

} // namespace vt

// Removing all attachments of the selected messages, one message at a time, with the removal
// core's batch: the window gives it the selected messages and follows its progress.
#include "CActivityDialog.h"
#include "CBatchRemover.h"
#include "CMessageBox.h"
#include "CMessageListModel.h"
#include "CParclipDlg.h"
#include "CTemplateBuilder.h"
#include "CUserInterface.h"
#include "DebugLog.h"
#include "StringTable.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

namespace vt
{
namespace
{
constexpr int IDS_SUMMARY = 2371;

// The first selected row after nAfter (-1: from the start), or -1.
int NextSelectedRow(QTreeView* pList, int nAfter)
{
    int nNext = -1;
    for (const QModelIndex& idx : pList->selectionModel()->selectedRows())
    {
        if (idx.row() > nAfter && (nNext < 0 || idx.row() < nNext))
            nNext = idx.row();
    }
    return nNext;
}
} // namespace

// The messages of the batch: always the next one selected after the row just done, so that a
// selection changed while the batch runs changes which messages follow.
class CParclipDlg::CSelectionSource : public IBatchSource
{
public:
    explicit CSelectionSource(CParclipDlg& dlg) : m_dlg(dlg) {}
    bool Next(DWORD* pdwMessageId) override
    {
        // The row of the message done may have moved (a sort meanwhile): start after its row now.
        if (m_dwLast != 0)
        {
            const int nRow = m_dlg.m_pModel->FindRow(m_dwLast);
            if (nRow >= 0)
                m_nRow = nRow;
        }
        m_nRow = NextSelectedRow(m_dlg.m_lstMessages, m_nRow);
        const MessageRecord* pRec = m_nRow >= 0 ? m_dlg.m_pModel->Record(m_nRow) : nullptr;
        if (!pRec)
            return false;
        m_dwLast = pRec->dwMessageId;
        *pdwMessageId = pRec->dwMessageId;
        return true;
    }
    size_t Total() const override
    {
        return static_cast<size_t>(m_dlg.m_lstMessages->selectionModel()->selectedRows().size());
    }

private:
    CParclipDlg& m_dlg;
    int m_nRow = -1;
    DWORD m_dwLast = 0;
};

// The activity dialog's text and Cancel, and the list's records and icons as messages are done.
class CParclipDlg::CBatchProgress : public IBatchProgress
{
public:
    explicit CBatchProgress(CParclipDlg& dlg)
        : m_dlg(dlg), m_strProgress(LoadResString(IDS_PROCESSING))
    {
    }
    bool OnMessageStart(int nNumber, size_t, size_t) override
    {
        m_dlg.m_pActivityDlg->ShowText(FormatText(m_strProgress.c_str(), nNumber));
        m_dlg.PumpActivityMessages();
        return !m_dlg.m_bEnded && !m_dlg.m_pActivityDlg->IsCancelled();
    }
    void OnMessageDone(const CStripResult& result) override
    {
        m_dlg.m_session.SetCurrentMessageId(result.dwIdBefore);
        if (!result.bProcessed)
            return;
        const int nItem = m_dlg.m_pModel->FindRow(result.dwIdBefore);
        m_dlg.FinishReplace(nItem, result.dwIdAfter, result.cbAfter);
        if (nItem >= 0)
            m_dlg.m_pModel->SetImage(nItem, CMessageListModel::kImageEmpty);
    }

private:
    CParclipDlg& m_dlg;
    std::string m_strProgress;
};

void CParclipDlg::PumpActivityMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CParclipDlg::SetBatchRunning(bool bRunning)
{
    m_bBatchRunning = bRunning;
    // The message list stays usable; what would start other work waits for the batch.
    for (int nId : {IDC_FOLDERS, IDC_IDENTITIES, IDC_ATTACHMENTS, IDC_REMOVE_ALL})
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

    SetBatchRunning(true);
    m_pActivityDlg->ShowText(FormatText(LoadResString(IDS_PROCESSING).c_str(), 1));
    m_pActivityDlg->ClearCancelled();
    CSelectionSource source(*this);
    CBatchProgress progress(*this);
    CBatchSummary summary;
    const HRESULT hr = remover.Run(&source, &progress, &summary);
    SetBatchRunning(false);
    if (m_bEnded)
        return;
    // The preview is shown afresh after every batch, also one that failed, so that the
    // attachment list never describes a message other than the one loaded.
    if (m_lstMessages->selectionModel()->selectedRows().size() == 1)
    {
        if (const MessageRecord* pRec = m_pModel->Record(NextSelectedRow(m_lstMessages, -1)))
            m_session.SetCurrentMessageId(pRec->dwMessageId);
        ShowPreview();
    }
    else
    {
        ClearPreviewView();
        m_session.Preview().ClearAttachments();
    }
    m_pActivityDlg->hide();
    if (FAILED(hr))
        return;
    const std::string strSummary = LoadResString(IDS_SUMMARY);
    UserInterface().ShowMessage(
        this, QStringLiteral("Velotrim"),
        FormatText(strSummary.c_str(), summary.nMessages, summary.nAttachments), false);
}

} // namespace vt

// Removing all attachments of the selected messages, one message at a time.
#include "CActivityDialog.h"
#include "CBatchRemover.h"
#include "CMessageBox.h"
#include "CMessageListModel.h"
#include "CParclipDlg.h"
#include "CRemovalPrompts.h"
#include "CTemplateBuilder.h"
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

void CParclipDlg::PumpActivityMessages()
{
    if (!g_activityDlg)
        return;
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
    if (m_bBatchRunning || !m_pFolder || !g_activityDlg)
        return;
    // Held for the whole batch: a folder change or closing cannot pull them away meanwhile.
    CStorePtr<IStoreNamespace> pNamespace(m_pNamespace);
    CStorePtr<IStoreFolder> pFolder(m_pFolder);
    CBatchRemover remover(pNamespace.Get(), pFolder.Get());
    remover.SetReporter([this](const std::string& strText)
                        { CMessageBox::Warning(this, QString::fromStdString(strText)); });
    remover.SetLogger([](const std::string& strText) { WriteLog("%s", strText.c_str()); });

    SetBatchRunning(true);
    int nNumber = 1;
    int nRemoved = 0;
    bool bFailed = false;
    const std::string strProgress = LoadResString(IDS_PROCESSING);
    g_activityDlg->ShowText(FormatText(strProgress.c_str(), nNumber));
    g_bActivityCancelled = false;

    for (int nItem = NextSelectedRow(m_lstMessages, -1); nItem >= 0;
         nItem = NextSelectedRow(m_lstMessages, nItem))
    {
        g_activityDlg->ShowText(FormatText(strProgress.c_str(), nNumber));
        PumpActivityMessages();
        if (m_bEnded || !g_activityDlg)
            break;
        if (g_bActivityCancelled)
        {
            WriteLog("Cancelled\r\n");
            break;
        }
        const MessageRecord* pRec = m_pModel->Record(nItem);
        if (!pRec)
            break;
        g_nCurrentMessageId = pRec->dwMessageId;
        CStripResult result;
        if (FAILED(remover.ProcessMessage(pRec->dwMessageId, &result)))
        {
            bFailed = true;
            break;
        }
        if (!result.bProcessed)
            continue;
        FinishReplace(nItem, result.dwIdAfter, result.cbAfter);
        m_pModel->SetImage(nItem, CMessageListModel::kImageEmpty);
        ++nNumber;
        nRemoved += static_cast<int>(result.vecRemoved.size());
    }

    SetBatchRunning(false);
    if (m_bEnded)
        return;
    // The preview is shown afresh after every batch, also one that failed, so that the
    // attachment list never describes a message other than the one loaded.
    if (m_lstMessages->selectionModel()->selectedRows().size() == 1)
    {
        if (const MessageRecord* pRec = m_pModel->Record(NextSelectedRow(m_lstMessages, -1)))
            g_nCurrentMessageId = pRec->dwMessageId;
        ShowPreview();
    }
    else
    {
        ClearPreviewView();
        m_preview.ClearAttachments();
    }
    if (g_activityDlg)
        g_activityDlg->hide();
    if (bFailed)
        return;
    const std::string strSummary = LoadResString(IDS_SUMMARY);
    CRemovalPrompts::Notify(this, FormatText(strSummary.c_str(), nNumber - 1, nRemoved));
}

} // namespace vt

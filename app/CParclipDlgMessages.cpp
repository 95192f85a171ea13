// The message list: loading a folder, sorting, icons and selection.
#include "app/CActivityDialog.h"
#include "app/CListHint.h"
#include "app/CMessageListModel.h"
#include "app/CMyHeaderCtrl.h"
#include "app/CParclipDlg.h"
#include "app/PostedEvents.h"
#include "attachments/CErrorWording.h"
#include "resources/StringTable.h"
#include "store/CStoreLocation.h"
#include "support/CHTMLCtrl.h"
#include "support/CMessageBox.h"
#include "support/CUserInterface.h"
#include "support/DebugLog.h"
#include "support/ScreenText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

namespace vt
{

// Fills the message list from a folder and keeps it in step with reloads, sorting, icons and the
// selection. LoadFolder opens the folder through the session, reads its records into the model,
// sorts them by m_nSortFlags and selects the last row. A server that cannot be reached leads to a
// retry question, other failures to a warning, and a cancel to an empty list with a hint.
// RefreshFolder and ReloadKeepingPlace reload and then restore the selection through
// SelectRowAfterLoad. m_bListInert marks a list still showing a folder that failed to open, so
// that icons and the preview do nothing for it.
void CParclipDlg::LoadFolder(DWORD dwFolderId)
{
    // Read once at the start; it decides at the end whether the list takes the focus.
    const bool bUserChoice = m_bTreeUserAction || m_bIdentityUserAction;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Each return path restores the cursor exactly once, so the override cursors stay paired.
    auto restoreCursor = [] { QGuiApplication::restoreOverrideCursor(); };
    // A Cancel left over from earlier work must not stop this load.
    m_pActivityDlg->ClearCancelled();
    // A server may take its time: the user sees why, and can cancel.
    if (m_session.IsNetworkStore() && !m_pActivityDlg->isVisible())
        m_pActivityDlg->ShowText(QString::fromStdString(LoadResString(IDS_LOADING_FOLDER)));

    FOLDERPROPS props;
    CStoreSession::EFolderStep step = CStoreSession::EFolderStep::Open;
    // step tells which stage failed: Open means the folder itself did not open, otherwise its
    // properties could not be read.
    HRESULT hr = m_session.OpenFolder(dwFolderId, &props, &step);
    if (FAILED(hr))
    {
        // The list still shows the previous folder: its items stay but do nothing.
        m_bListInert = true;
        m_pActivityDlg->hide();
        restoreCursor();
        // E_ABORT is the user's Cancel: the list is emptied and shows a hint, with no error box.
        if (hr == E_ABORT)
        {
            ShowLoadCancelled();
            return;
        }
        // True only for a lost connection or timeout on a network store that the user agrees to
        // retry; the whole load then starts again, as often as the user agrees.
        if (AskRetry(hr))
        {
            LoadFolder(dwFolderId);
            return;
        }
        if (step == CStoreSession::EFolderStep::Open)
            CMessageBox::Warning(this,
                                 FormatText("Error opening folder %d: 0x%x\n",
                                            static_cast<int>(dwFolderId),
                                            static_cast<unsigned>(hr)),
                                 StoreDetailLine(hr, m_session.LastError()));
        else
        {
            // A step past Open means the open itself succeeded.
            WriteLog("Opened folder %d\n", static_cast<int>(dwFolderId));
            CMessageBox::Warning(this,
                                 FormatText("Error getting folder properties for folder %d: 0x%x\n",
                                            static_cast<int>(dwFolderId),
                                            static_cast<unsigned>(hr)),
                                 StoreDetailLine(hr, m_session.LastError()));
        }
        return;
    }
    WriteLog("Opened folder %d\n", static_cast<int>(dwFolderId));
    WriteLog("Got properties for folder %d\n", static_cast<int>(dwFolderId));

    // Outgoing folders show the recipient in the first column.
    const bool bTo = props.sfType == FOLDER_OUTBOX || props.sfType == FOLDER_SENT;
    m_pModel->SetFirstHeading(bTo ? QStringLiteral("To") : QStringLiteral("From"));

    // Updates stay off while the model is emptied and refilled, so the list is not repainted row
    // by row.
    m_lstMessages->setUpdatesEnabled(false);
    m_pModel->FreeMessageRecords();
    m_lstAttachments->clear();
    // A successful open makes the list live again, even if reading it fails below.
    m_bListInert = false;

    std::vector<std::unique_ptr<MessageRecord>> records;
    hr = m_session.ListMessages(props.sfType, &records, [this] { m_pActivityDlg->PaintNow(); });
    if (hr == E_ABORT)
    {
        // Part of a folder would look like all of it.
        m_lstMessages->setUpdatesEnabled(true);
        m_pActivityDlg->hide();
        restoreCursor();
        ShowLoadCancelled();
        return;
    }
    // From here the list is no longer a cancelled one, so RefreshFolder stops forcing a full
    // reload.
    m_bLoadCancelled = false;
    m_pListHint->Clear();
    // Only a network store reports a failed read here; the records that did come back are shown
    // afterwards all the same.
    if (m_session.IsNetworkStore() && FAILED(hr) && hr != E_ABORT)
    {
        m_lstMessages->setUpdatesEnabled(true);
        m_pActivityDlg->hide();
        restoreCursor();
        if (AskRetry(hr))
        {
            LoadFolder(dwFolderId);
            return;
        }
        CMessageBox::Warning(this,
                             FormatText("Error reading folder %d: 0x%x\n",
                                        static_cast<int>(dwFolderId), static_cast<unsigned>(hr)),
                             StoreDetailLine(hr, m_session.LastError()));
        // Taken again because the code below restores the cursor and re-enables updates once more.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_lstMessages->setUpdatesEnabled(false);
    }
    // Counted before records is moved into the model.
    const int nCount = static_cast<int>(records.size());
    m_pModel->Append(std::move(records));
    WriteLog("Found %d messages\n", nCount);

    // The current flags are kept, so a new folder opens sorted by the user's last column and
    // direction.
    m_pModel->Sort(m_nSortFlags);
    m_lstMessages->setUpdatesEnabled(true);

    // What the previous folder's message showed is dropped before the new selection is made.
    m_strBodyText.clear();
    m_btnRemove->setEnabled(false);
    m_btnSaveRemove->setEnabled(false);
    if (m_htmlView)
        m_htmlView->SetHtmlText(std::string(), true);
    m_lstAttachments->clear();
    m_session.Preview().ClearAttachments();

    const int n = m_pModel->rowCount();
    if (n > 0)
    {
        // Selecting the last row opens every non-empty folder with one message chosen.
        const QModelIndex last = m_pModel->index(n - 1, 0);
        m_lstMessages->scrollTo(last, QAbstractItemView::EnsureVisible);
        m_lstMessages->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
        // A folder the user chose keeps the focus where it is, so that the arrow keys go on
        // through the folders; the store's first folder puts it in the list.
        if (!bUserChoice)
            m_lstMessages->setFocus();
    }
    restoreCursor();
    m_pActivityDlg->hide();
    m_editBody->setPlainText(DecodeForScreen(m_strBodyText));
}

void CParclipDlg::RefreshFolder()
{
    // Reload outright after a Cancel, since no selection is left to keep; during a batch this
    // falls through and only marks the refresh as due.
    if (m_bLoadCancelled && !m_bBatchRunning)
    {
        LoadFolder(m_session.CurrentFolderId());
        return;
    }
    // Nothing to reload without an open folder, or while the list shows one that failed to open.
    if (!m_session.Folder() || m_bListInert)
        return;
    if (m_bBatchRunning)
    {
        // SetBatchRunning(false) calls RefreshFolder again when this is set.
        m_bRefreshDue = true;
        return;
    }
    m_bRefreshDue = false;
    // The message is kept only when exactly one row was selected; otherwise LoadFolder's last-row
    // selection stays.
    const DWORD dwKeep = m_session.CurrentMessageId();
    const bool bOne = m_lstMessages->selectionModel()->selectedRows().size() == 1;
    LoadFolder(m_session.CurrentFolderId());
    SelectRowAfterLoad(bOne ? m_pModel->FindRow(dwKeep) : -1);
}

void CParclipDlg::ReloadKeepingPlace()
{
    if (m_bEnded || !m_session.Folder())
        return;
    const DWORD dwKeep = m_session.CurrentMessageId();
    const int nOldRow = FirstSelectedMessageRow();
    LoadFolder(m_session.CurrentFolderId());
    // A message put back or stripped is a new file with a new id; its date, and so its row, stay.
    int nRow = m_pModel->FindRow(dwKeep);
    // When the id is gone, the old row number is used, clamped to the list: old row 12 in a list
    // now 10 rows long selects row 9.
    if (nRow < 0 && nOldRow >= 0 && m_pModel->rowCount() > 0)
        nRow = std::min(nOldRow, m_pModel->rowCount() - 1);
    SelectRowAfterLoad(nRow);
}

void CParclipDlg::SelectRowAfterLoad(int nRow)
{
    // A row already first in the selection is left as it is, so the selection is not reset for
    // nothing.
    if (nRow < 0 || nRow == FirstSelectedMessageRow())
        return;
    const QModelIndex index = m_pModel->index(nRow, 0);
    m_lstMessages->scrollTo(index, QAbstractItemView::EnsureVisible);
    m_lstMessages->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
}

void CParclipDlg::ShowLoadCancelled()
{
    // A part of a folder would look like all of it, so the list is emptied, and m_bLoadCancelled
    // makes the next RefreshFolder load it anew.
    m_pModel->FreeMessageRecords();
    m_lstAttachments->clear();
    m_session.Preview().ClearAttachments();
    ClearPreviewView();
    // An empty list has no rows left from another folder to guard.
    m_bListInert = false;
    m_bLoadCancelled = true;
    m_pListHint->ShowText(QString::fromStdString(LoadResString(IDS_LOAD_CANCELLED)));
}

bool CParclipDlg::IsServerUnreachable(HRESULT hr) const
{
    // Only a lost connection or a timeout on a network store counts; the same codes from a local
    // store are ordinary failures.
    return m_session.IsNetworkStore() && (hr == STORE_E_CONNECTIONLOST || hr == STORE_E_TIMEOUT);
}

bool CParclipDlg::AskRetry(HRESULT hr)
{
    if (!IsServerUnreachable(hr))
        return false;
    // The host for the question comes from the opened store's location.
    return AskRetryServer(hr, CStoreLocation::Parse(m_session.OpenedStore()).strHost);
}

bool CParclipDlg::AskRetryServer(HRESULT hr, const std::string& strHost)
{
    const std::string strWhy = CErrorWording().ResultReason(hr);
    WriteLog("Server %s unreachable: 0x%x\n", strHost.c_str(), static_cast<unsigned>(hr));
    // The reason goes in first: a host name is text from outside and may hold "%s" itself.
    const std::string strFormat = LoadResString(IDS_SERVER_RETRY);
    const size_t nHost = strFormat.find("%s");
    // A format without a %s for the host asks nothing, and the answer is no.
    if (nHost == std::string::npos)
        return false;
    // Only the part after the host gets the reason filled in, so a %s inside the host name is
    // never expanded: with a format such as "No answer from %s: %s", the tail ": %s" takes the
    // reason and is then joined after the prefix and host.
    const std::string strTail = CErrorWording::FillIn(strFormat.substr(nHost + 2), strWhy);
    const std::string strText = strFormat.substr(0, nHost) +
                                CErrorWording::OneLine(strHost, CErrorWording::kMaxPathChars) +
                                strTail;
    // The question stands alone; a batch that goes on shows its progress again.
    m_pActivityDlg->hide();
    return UserInterface().Confirm(this, QString::fromStdString(strText));
}

void CParclipDlg::OnColumnClick(int nColumn)
{
    // The sort runs later from the event queue, as UM_SORT_COLUMN with the column as its first
    // parameter.
    QCoreApplication::postEvent(
        this, new CPostedEvent(UM_SORT_COLUMN, static_cast<std::uintptr_t>(nColumn), 0));
}

void CParclipDlg::OnSortColumn(int nColumn)
{
    // Only columns 0 to 3 have a sort bit; any other column re-sorts with the flags unchanged.
    if (nColumn >= 0 && nColumn <= 3)
    {
        // Column 0 gives bit 0x80, column 3 gives 0x10.
        const DWORD dwBit = 0x80u >> nColumn;
        // A second click on the column sorted ascending turns it descending; any other click sorts
        // ascending: flags 0x40 with column 1 give 0x40 plus kSortDescending, and a third click
        // gives 0x40 again.
        if ((m_nSortFlags & dwBit) && !(m_nSortFlags & kSortDescending))
        {
            m_nSortFlags = dwBit | kSortDescending;
            m_pHeaderCtrl->ShowSortArrow(nColumn, 1);
        }
        else
        {
            m_nSortFlags = dwBit;
            m_pHeaderCtrl->ShowSortArrow(nColumn, 0);
        }
    }
    m_pModel->Sort(m_nSortFlags);
}

void CParclipDlg::OnResolveIcon(DWORD dwMessageId, int nItem)
{
    if (!m_session.Folder() || m_bListInert)
        return;
    // A sort may have moved the item since the request was posted.
    if (!m_pModel->Record(nItem) || m_pModel->Record(nItem)->dwMessageId != dwMessageId)
        nItem = m_pModel->FindRow(dwMessageId);
    // The message may have left the list since the request was posted; there is then no row to
    // set.
    if (nItem < 0)
        return;
    bool bAttachments = false;
    const HRESULT hr = m_session.HasAttachments(dwMessageId, &bAttachments);
    if (FAILED(hr))
    {
        CMessageBox::Warning(this,
                             FormatText("Error opening message %d: 0x%x\n",
                                        static_cast<int>(dwMessageId), static_cast<unsigned>(hr)),
                             StoreDetailLine(hr, m_session.LastError()));
        return;
    }
    m_pModel->SetImage(nItem, bAttachments ? CMessageListModel::kImagePaperClip
                                           : CMessageListModel::kImageEmpty);
}

void CParclipDlg::ClearPreviewView()
{
    m_session.Preview().m_strPreviewHtml.clear();
    m_session.Preview().m_strPreviewText.clear();
    if (m_htmlView)
        m_htmlView->show();
    m_editBody->hide();
    if (m_htmlView)
        m_htmlView->SetHtmlText(std::string(), true);
    m_lstAttachments->clear();
}

void CParclipDlg::OnMessageItemChanged(const QItemSelection& selected)
{
    // Both buttons are turned off first on every selection change.
    m_btnRemove->setEnabled(false);
    m_btnSaveRemove->setEnabled(false);
    const QModelIndexList rows = m_lstMessages->selectionModel()->selectedRows();
    // A click on one row of several selected ones selects nothing new, yet leaves that row
    // alone selected: it is shown as a newly selected one would be.
    if (selected.isEmpty() && rows.size() != 1)
        return;
    // The item the change came last for: the current one when it was among them.
    const QModelIndex current = m_lstMessages->currentIndex();
    // With nothing newly selected, the one row still selected is taken; otherwise the last index
    // of the change.
    int nRow = selected.isEmpty() ? rows.first().row() : selected.indexes().last().row();
    // Several rows selected at once with the current one among them: the current one wins.
    if (current.isValid() && selected.contains(current))
        nRow = current.row();
    const MessageRecord* pRec = m_pModel->Record(nRow);
    if (!pRec)
        return;
    m_session.SetCurrentMessageId(pRec->dwMessageId);
    m_dwSelReceivedKey = pRec->dwReceivedKey;
    WriteLog("Selected message %d\n", static_cast<int>(m_session.CurrentMessageId()));
    // Only a single selected row gets a preview; several rows, or an inert list, clear it.
    if (rows.size() == 1 && !m_bListInert)
    {
        ShowPreview();
        return;
    }
    ClearPreviewView();
    // For an inert list the attachments held in the session are dropped as well.
    if (m_bListInert)
        m_session.Preview().ClearAttachments();
}

} // namespace vt

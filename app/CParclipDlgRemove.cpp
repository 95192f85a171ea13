// Removing the selected attachments of the previewed message, optionally saving one first.
#include "app/CActivityDialog.h"

#include "app/CMessageListModel.h"
#include "app/CParclipDlg.h"
#include "attachments/CArchive.h"
#include "attachments/CErrorWording.h"
#include "attachments/CMessageRebuilder.h"
#include "attachments/CMessageReplacer.h"
#include "resources/RemovalStrings.h"
#include "resources/StringTable.h"
#include "store/CFolderWalker.h"
#include "support/CMessageBox.h"
#include "support/CUserInterface.h"
#include "support/DebugLog.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <cerrno>
#include <cstdio>

namespace vt
{
namespace
{

// The attachment list and the table are filled in part order: row n is entry n.
std::vector<size_t> SelectedRows(QListWidget* pList)
{
    std::vector<size_t> vec;
    for (int i = 0; i < pList->count(); ++i)
    {
        if (pList->item(i)->isSelected())
            vec.push_back(static_cast<size_t>(i));
    }
    return vec;
}

// A file name to offer in the save dialog: the last path component, control bytes replaced.
QString SuggestedFileName(const std::string& strName)
{
    std::string str = strName.substr(
        strName.find_last_of('/') == std::string::npos ? 0 : strName.find_last_of('/') + 1);
    for (char& c : str)
    {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    }
    if (str.empty() || str == "." || str == "..")
        str = "attachment";
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

// Writes the decoded content to the chosen path; an empty attachment gives an empty file.
bool SaveAttachment(const CMimeBody& part, const std::string& strPath, int* pnErrno)
{
    errno = 0;
    bool bOk = false;
    if (part.GetContentSize() > 0)
        bOk = part.SaveContentToFile(strPath.c_str());
    else if (FILE* pFile = std::fopen(strPath.c_str(), "wb"))
        bOk = std::fclose(pFile) == 0;
    *pnErrno = errno;
    return bOk;
}
} // namespace

void CParclipDlg::ShowRemovalFailure(const CRemovalFailure& failure)
{
    if (m_session.IsNetworkStore())
    {
        if (failure.hr == E_ABORT || IsServerUnreachable(failure.hr))
            return;
        if (failure.hr == STG_E_FILENOTFOUND && failure.step == ERemovalStep::OpenMessage)
        {
            WriteLog("Message %d is gone\n", static_cast<int>(failure.dwMessageId));
            m_bRefreshDue = true;
            QTimer::singleShot(0, this, [this] { RefreshFolder(); });
            return;
        }
    }
    // A failure ends a batch: its progress does not stay behind the box as an empty frame.
    m_pActivityDlg->hide();
    CMessageBox::Warning(this, QString::fromStdString(WindowFailureText(failure)));
}

void CParclipDlg::ShowStringMessage(int nId)
{
    UserInterface().ShowMessage(nullptr, QStringLiteral("Velotrim"),
                                QString::fromStdString(LoadResString(nId)), false);
}

bool CParclipDlg::MayRewriteCurrent()
{
    switch (CMessageRebuilder(m_session.Preview()).CheckRewritable())
    {
    case ERewriteBlock::None:
        return true;
    case ERewriteBlock::Encrypted:
        CMessageBox::Warning(this, QString::fromStdString(LoadResString(IDS_REFUSE_ENCRYPTED)));
        return false;
    case ERewriteBlock::BodyWouldBeLost:
        CMessageBox::Warning(this, QString::fromStdString(LoadResString(IDS_REFUSE_BODY_LOST)));
        return false;
    case ERewriteBlock::Signed:
        return UserInterface().Confirm(this, QString::fromStdString(LoadResString(IDS_ASK_SIGNED)));
    }
    return false;
}

void CParclipDlg::OnRemoveAttachment()
{
    if (m_bBatchRunning || !m_session.Folder())
        return;
    const std::vector<size_t> vecRows = SelectedRows(m_lstAttachments);
    if (vecRows.empty() || vecRows.back() >= m_session.Preview().m_attachments.size())
        return;
    if (!MayRewriteCurrent())
        return;
    // With an archive, the original and the attachments are kept before anything changes, and
    // each note names the kept file.
    CArchiveEntry archived;
    bool bKept = false;
    if (!KeepCurrentInArchive(vecRows, &archived, &bKept) && bKept)
        return;
    CMessageRebuilder rebuilder(m_session.Preview());
    for (size_t k = 0; k < vecRows.size(); ++k)
    {
        if (bKept)
        {
            m_session.Preview().m_attachments[vecRows[k]].bKeep = 0;
            rebuilder.AddRemovalNote(archived.vecAttachments[k].strPath, true, true);
        }
        else
            rebuilder.MarkForRemoval(vecRows[k]);
    }
    ReplaceCurrentMessage(IDS_REMOVED, bKept ? &archived : nullptr);
}

bool CParclipDlg::KeepCurrentInArchive(const std::vector<size_t>& vecRows, CArchiveEntry* pEntry,
                                       bool* pbKept)
{
    *pbKept = false;
    if (m_session.ArchiveFolder().empty())
        return false;
    *pbKept = true;
    CMessageReplacer replacer(m_session.Namespace(), m_session.Folder());
    replacer.SetReporter([this](const CRemovalFailure& failure) { ShowRemovalFailure(failure); });
    COldMessage old;
    if (FAILED(replacer.GetOldMessage(m_session.CurrentMessageId(), &old)))
        return false;
    *pEntry = CArchive::EntryOf(m_session.Preview(), old, vecRows);
    pEntry->strStore = m_session.OpenedStore();
    CFolderWalker::PathOf(m_session.Namespace(), m_session.CurrentFolderId(), &pEntry->strFolder);
    CArchive archive(m_session.ArchiveFolder());
    std::string strWhy;
    const HRESULT hr =
        archive.Keep(CArchive::OriginalOf(m_session.Preview(), old), pEntry, &strWhy);
    if (FAILED(hr))
    {
        WriteLog("Archive: %s\n", strWhy.c_str());
        CRemovalFailure failure;
        failure.step = ERemovalStep::ArchiveMessage;
        failure.hr = hr;
        failure.dwMessageId = old.dwMessageId;
        failure.strWhy = strWhy;
        failure.archive = archive.LastFailure();
        ShowRemovalFailure(failure);
        return false;
    }
    return true;
}

void CParclipDlg::OnSaveAndRemoveAttachment()
{
    if (m_bBatchRunning || !m_session.Folder())
        return;
    const std::vector<size_t> vecRows = SelectedRows(m_lstAttachments);
    if (vecRows.size() != 1 || vecRows[0] >= m_session.Preview().m_vecAttachmentParts.size())
        return;
    const size_t nEntry = vecRows[0];
    if (!MayRewriteCurrent())
        return;
    const QString strChosen = UserInterface().AskSavePath(
        this, SuggestedFileName(m_session.Preview().m_attachments[nEntry].szName));
    if (strChosen.isEmpty())
        return;
    const std::string strPath = strChosen.toStdString();
    WriteLog("Save to path: %s\n", strPath.c_str());
    int nErrno = 0;
    if (!SaveAttachment(*m_session.Preview().m_vecAttachmentParts[nEntry], strPath, &nErrno))
    {
        // Nothing is removed that was not saved.
        const unsigned nCode = 0x80070000u | static_cast<unsigned>(nErrno & 0xFFFF);
        CMessageBox::Warning(
            this, FormatText(LoadResString(IDS_SAVE_FAILED).c_str(), nCode),
            CErrorWording().FileLine(EFileAction::SaveAttachment, strPath, nErrno));
        return;
    }
    // The user's file is where the note points; the archive keeps the original for an undo.
    CArchiveEntry archived;
    bool bKept = false;
    if (!KeepCurrentInArchive({nEntry}, &archived, &bKept) && bKept)
        return;
    m_session.Preview().m_attachments[nEntry].bKeep = 0;
    CMessageRebuilder(m_session.Preview()).AddRemovalNote(strPath, true);
    ReplaceCurrentMessage(IDS_SAVED_AND_REMOVED, bKept ? &archived : nullptr);
}

void CParclipDlg::ReplaceCurrentMessage(int nSuccessId, const CArchiveEntry* pArchived)
{
    CMessageRebuilder rebuilder(m_session.Preview());
    CMimeMessage rebuilt;
    rebuilder.BuildRebuiltMessage(rebuilt);
    CMessageReplacer replacer(m_session.Namespace(), m_session.Folder());
    replacer.SetReporter([this](const CRemovalFailure& failure) { ShowRemovalFailure(failure); });
    replacer.SetLogger([](const std::string& strText) { WriteLog("%s", strText.c_str()); });

    HRESULT hr = S_OK;
    CReplaceResult result;
    COldMessage old;
    // A server's work shows in the activity dialog, with its Cancel.
    const bool bShowActivity = m_session.IsNetworkStore() && !m_pActivityDlg->isVisible();
    if (bShowActivity)
    {
        m_pActivityDlg->ClearCancelled();
        m_pActivityDlg->ShowText(QString::fromStdString(LoadResString(IDS_WAITING_SERVER)));
    }
    if (!rebuilder.AttachKeptAttachments(rebuilt))
    {
        hr = E_OUTOFMEMORY;
        CMessageBox::Warning(
            this, FormatText(LoadResString(IDS_BUILD_FAILED).c_str(), static_cast<unsigned>(hr)));
    }
    else
    {
        // A lost connection is made anew once by itself, then the user decides; the store's
        // replace finishes what an interrupted one left, so trying again stores no duplicate.
        for (int nTry = 0;; ++nTry)
        {
            if (SUCCEEDED(hr = replacer.GetOldMessage(m_session.CurrentMessageId(), &old)))
            {
                auto check = [&](std::string_view text, std::string* pstrWhy)
                { return rebuilder.CheckRebuiltText(rebuilt, text, pstrWhy); };
                hr = replacer.ReplaceMessageInStore(rebuilt, old, check, &result);
            }
            if (!IsServerUnreachable(hr))
                break;
            if (nTry == 0)
                WriteLog("Connection lost: trying once more\n");
            else if (!AskRetry(hr))
                break;
        }
    }
    if (bShowActivity)
        m_pActivityDlg->hide();
    if (IsServerUnreachable(hr))
    {
        // The user chose not to try again: no second question from reading the message anew.
        ClearPreviewView();
        m_session.Preview().ClearAttachments();
        UpdateRemoveButtons();
        return;
    }
    if (FAILED(hr))
    {
        // The marks and notes of the failed command go: a later command acts only on what the
        // user then chooses.
        ShowPreview();
        UpdateRemoveButtons();
        return;
    }
    int nRow = FirstSelectedMessageRow();
    // A stopped run had stored the new message already: its own row goes, the old one's row
    // becomes it.
    if (const int nOther = result.bFinishedEarlierRun ? m_pModel->FindRow(result.dwNewId) : -1;
        nOther >= 0 && nOther != nRow)
    {
        m_pModel->RemoveRow(nOther);
        nRow = FirstSelectedMessageRow();
    }
    if (pArchived)
    {
        // The message is replaced; a manifest without this line still names the original.
        MESSAGEPROPS props;
        std::string strKey;
        if (SUCCEEDED(m_session.Folder()->GetMessageProps(result.dwNewId, &props)))
        {
            strKey = props.pszKey ? props.pszKey : "";
            m_session.Folder()->FreeMessageProps(&props);
        }
        std::string strWhy;
        if (FAILED(CArchive(m_session.ArchiveFolder())
                       .NoteStored(*pArchived, strKey, result.cbWritten, &strWhy)))
            WriteLog("Archive: %s\n", strWhy.c_str());
    }
    FinishReplace(nRow, result.dwNewId, result.cbWritten);
    ShowPreview();
    UpdateRemoveButtons();
    ShowStringMessage(nSuccessId);
}

int CParclipDlg::FirstSelectedMessageRow() const
{
    const QModelIndexList selected = m_lstMessages->selectionModel()->selectedRows();
    int nFirst = -1;
    for (const QModelIndex& idx : selected)
        nFirst = nFirst < 0 ? idx.row() : std::min(nFirst, idx.row());
    return nFirst;
}

void CParclipDlg::FinishReplace(int nItem, DWORD dwNewId, DWORD cbWritten)
{
    m_pModel->SetMessage(nItem, dwNewId, cbWritten);
    m_session.SetCurrentMessageId(dwNewId);
}

} // namespace vt

/*
 * Shows and edits the archive kept for the open store. The constructor builds the six-column
 * model, wires the controls and calls Reload, which reads the manifest of the folder in the folder
 * field into m_vecRecords, newest first, and fills one list row per record. Every handler
 * addresses entries by list row, so rows and m_vecRecords must stay in the same order; each Reload
 * restores that. Selection changes drive ShowAttachments and UpdateButtons. The archive setting,
 * Restore and Prune all end in Reload, and Restore also calls fnReload so the main window reads
 * its folder again.
 */
#include "app/CArchiveDlg.h"

#include "resources/ArchiveStrings.h"

#include "attachments/CArchive.h"
#include "attachments/CArchiveRestorer.h"
#include "attachments/CCleanupRules.h"

#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "store/CFolderWalker.h"
#include "store/CIdentities.h"
#include "support/CMessageBox.h"
#include "support/CUserInterface.h"
#include "support/DebugLog.h"
#include "support/ScreenText.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <ctime>
#include <filesystem>

namespace vt
{
namespace
{

QString Str(int nId)
{
    // Loads string resource nId and converts it to a QString.
    return QString::fromStdString(LoadResString(nId));
}

QByteArray Utf8(const std::string& str)
{
    // Used to pass a record's subject to FormatText as a const char*.
    return QByteArray::fromStdString(str);
}

bool IsOpen(const CArchiveRecord& record)
{
    // An entry is open while its original is still only in the archive. Only open entries can be
    // restored, and only they count as kept.
    return !record.bRestored && !record.bPruned;
}
} // namespace

// The session is held by reference, so it must outlive the dialog.
CArchiveDlg::CArchiveDlg(CStoreSession& session, std::function<void()> fnReload, QWidget* pParent)
    : QDialog(pParent), m_session(session), m_fnReload(std::move(fnReload))
{
    CTemplateBuilder::Build(*FindDialogTemplate("ARCHIVE"), this);
    m_pModel = new QStandardItemModel(this);
    // Reload builds its rows in this column order, and its width code treats columns 0, 4 and 5 as
    // fixed and 1 to 3 as text.
    m_pModel->setHorizontalHeaderLabels({Str(IDS_COL_KEPT), Str(IDS_ARCH_COL_FOLDER),
                                         Str(IDS_COL_SUBJECT), Str(IDS_ARCH_COL_ATTACHMENTS),
                                         Str(IDS_ARCH_COL_SIZE), Str(IDS_COL_STATE)});
    if (QTreeView* pList = List())
    {
        pList->setModel(m_pModel);
        // Several entries can be restored at once. The attachment list only fills when exactly one
        // entry is selected.
        pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
        connect(pList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this]
                {
                    ShowAttachments();
                    UpdateButtons();
                });
    }
    auto* pOn = dynamic_cast<QCheckBox*>(GetDlgItem(this, IDC_ARCH_ON));
    auto* pFolder = dynamic_cast<QLineEdit*>(GetDlgItem(this, IDC_ARCH_FOLDER));
    // The check box shows whether the session has an archive folder. With none, the field shows
    // the default root, so turning the box on without typing uses that root.
    const std::string strSet = session.ArchiveFolder();
    if (pOn)
        pOn->setChecked(!strSet.empty());
    if (pFolder)
        pFolder->setText(QString::fromStdString(strSet.empty() ? CArchive::DefaultRoot() : strSet));
    // These are connected only after the initial values are set, so filling the controls does not
    // write the setting back.
    if (pOn)
        connect(pOn, &QCheckBox::toggled, this, [this] { OnArchiveSettingChanged(); });
    if (pFolder)
        connect(pFolder, &QLineEdit::editingFinished, this, [this] { OnArchiveSettingChanged(); });
    if (auto* pAge = dynamic_cast<QLineEdit*>(GetDlgItem(this, IDC_ARCH_PRUNE_AGE)))
        pAge->setText(QStringLiteral("90d"));
    if (auto* pAttachments = dynamic_cast<QListWidget*>(GetDlgItem(this, IDC_ARCH_ATTACHMENTS)))
    {
        connect(pAttachments, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
        connect(pAttachments, &QListWidget::itemDoubleClicked, this,
                [this] { OnOpenAttachment(); });
    }
    // Each button id is paired with its handler. An id with no button is skipped.
    const std::pair<int, void (CArchiveDlg::*)()> buttons[] = {
        {IDC_ARCH_BROWSE, &CArchiveDlg::OnBrowse},
        {IDC_ARCH_RESTORE, &CArchiveDlg::OnRestore},
        {IDC_ARCH_OPEN, &CArchiveDlg::OnOpenAttachment},
        {IDC_ARCH_PRUNE, &CArchiveDlg::OnPrune},
    };
    for (const auto& [nId, handler] : buttons)
    {
        if (auto* pButton = dynamic_cast<QPushButton*>(GetDlgItem(this, nId)))
            connect(pButton, &QPushButton::clicked, this, handler);
    }
    if (auto* pClose = dynamic_cast<QPushButton*>(GetDlgItem(this, IDCANCEL)))
        connect(pClose, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the list from the folder now in the field.
    Reload();
}

QTreeView* CArchiveDlg::List() const
{
    // The const_cast only lets const callers such as SelectedRecords look up the child control.
    return dynamic_cast<QTreeView*>(GetDlgItem(const_cast<CArchiveDlg*>(this), IDC_ARCH_LIST));
}

void CArchiveDlg::OnArchiveSettingChanged()
{
    // Both controls are needed to know the wanted value: the trimmed folder when the box is on, an
    // empty string when it is off.
    const auto* pOn = dynamic_cast<QCheckBox*>(GetDlgItem(this, IDC_ARCH_ON));
    const auto* pFolder = dynamic_cast<QLineEdit*>(GetDlgItem(this, IDC_ARCH_FOLDER));
    if (!pOn || !pFolder)
        return;
    const std::string strFolder = pFolder->text().trimmed().toStdString();
    const std::string strWanted = pOn->isChecked() ? strFolder : std::string();
    // The identity that is open keeps the setting, as the command line reads it.
    CIdentities identities;
    const HRESULT hrLoad = identities.Load();
    // The identity whose user name and expanded store match the open session is used. When none
    // matches, the default identity is used.
    CIdentity identity = CIdentities::DefaultIdentity();
    for (const CIdentity& one : identities.GetIdentities())
    {
        if (one.m_strUsername == m_session.OpenedUsername() &&
            CIdentities::ExpandHome(one.m_strStore) == m_session.OpenedStore())
            identity = one;
    }
    // A failed load is treated like a failed save: the warning shows the code, and the session and
    // list stay as they were.
    HRESULT hr = FAILED(hrLoad) ? hrLoad : S_OK;
    // Nothing is written when the value is unchanged, so editingFinished without an edit does not
    // rewrite the identities.
    if (SUCCEEDED(hr) && identity.m_strArchive != strWanted)
    {
        identity.m_strArchive = strWanted;
        identities.SetIdentity(identity);
        hr = identities.Save();
    }
    if (FAILED(hr))
    {
        CMessageBox::Warning(
            this, FormatText(LoadResString(IDS_SETTING_FAILED).c_str(), static_cast<unsigned>(hr)));
        return;
    }
    WriteLog("Archive folder: %s\n", strWanted.empty() ? "(none)" : strWanted.c_str());
    // The identity keeps the folder as typed; the session gets it with the home directory
    // expanded.
    m_session.SetArchiveFolder(CIdentities::ExpandHome(strWanted));
    Reload();
}

void CArchiveDlg::OnBrowse()
{
    auto* pFolder = dynamic_cast<QLineEdit*>(GetDlgItem(this, IDC_ARCH_FOLDER));
    if (!pFolder)
        return;
    // Browsing starts in the folder now in the field. Cancel returns an empty string and leaves
    // everything unchanged.
    const QString strChosen =
        QFileDialog::getExistingDirectory(this, Str(IDS_CHOOSE_FOLDER), pFolder->text());
    if (strChosen.isEmpty())
        return;
    pFolder->setText(strChosen);
    // The choice is applied at once rather than waiting for the field's editingFinished.
    OnArchiveSettingChanged();
}

void CArchiveDlg::Reload()
{
    const auto* pFolder = dynamic_cast<QLineEdit*>(GetDlgItem(this, IDC_ARCH_FOLDER));
    // The archive shown is the one in the field, even while the check box is off. Without the
    // field, the session's folder is used.
    m_strFolder = pFolder ? CIdentities::ExpandHome(pFolder->text().trimmed().toStdString())
                          : m_session.ArchiveFolder();
    m_vecRecords.clear();
    m_pModel->removeRows(0, m_pModel->rowCount());
    CArchiveManifest manifest;
    std::string strWhy;
    if (!m_strFolder.empty())
    {
        // A failed load shows its reason, and the list is still filled from whatever Records
        // returns. An empty folder gives an empty list.
        if (!manifest.Load(CArchive(m_strFolder).ManifestPath(), &strWhy))
            CMessageBox::Warning(this,
                                 FormatText(LoadResString(IDS_UNREADABLE).c_str(), strWhy.c_str()));
        for (const std::string& strWarning : manifest.Warnings())
            WriteLog("Archive: %s\n", strWarning.c_str());
        m_vecRecords = manifest.Records();
    }
    // Reversed so the list shows the newest entries first.
    std::reverse(m_vecRecords.begin(), m_vecRecords.end());
    int nKept = 0;
    int nRestored = 0;
    int nPruned = 0;
    for (const CArchiveRecord& record : m_vecRecords)
    {
        QStringList names;
        for (const CArchivedAttachment& attachment : record.vecAttachments)
            names << QString::fromStdString(attachment.strName);
        // Pruned takes precedence over restored. With the counts below, each record is counted
        // exactly once: pruned, restored but not pruned, or open.
        const int nState = record.bPruned     ? IDS_STATE_PRUNED
                           : record.bRestored ? IDS_STATE_RESTORED
                                              : IDS_STATE_KEPT;
        nPruned += record.bPruned;
        nRestored += record.bRestored && !record.bPruned;
        nKept += IsOpen(record);
        QList<QStandardItem*> row{
            new QStandardItem(QDateTime::fromSecsSinceEpoch(record.nArchived)
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
            new QStandardItem(QString::fromStdString(record.strFolder)),
            new QStandardItem(QString::fromStdString(record.strSubject)),
            new QStandardItem(names.join(QStringLiteral(", "))),
            new QStandardItem(SizeText(static_cast<long long>(record.cbBefore))),
            new QStandardItem(Str(nState))};
        for (QStandardItem* pItem : row)
            pItem->setEditable(false);
        m_pModel->appendRow(row);
    }
    if (auto* pStatus = dynamic_cast<QLabel*>(GetDlgItem(this, IDC_ARCH_STATUS)))
        pStatus->setText(FormatText(LoadResString(IDS_STATUS).c_str(), nKept, nRestored, nPruned));
    if (QTreeView* pList = List())
    {
        QHeaderView* pHeader = pList->header();
        pHeader->resizeSections(QHeaderView::ResizeToContents);
        // A long subject or list of names would push the size and state out of sight: the
        // three text columns share what the date, size and state leave, and show the rest elided.
        const int nFixed =
            pHeader->sectionSize(0) + pHeader->sectionSize(4) + pHeader->sectionSize(5);
        // Example: a viewport of 900 px and fixed columns of 300 px give each text column at most
        // 200 px. The floor of 60 px keeps them readable in a narrow window, and min() only ever
        // narrows a column.
        const int nMost = std::max(60, (pList->viewport()->width() - nFixed) / 3);
        for (int nColumn : {1, 2, 3})
            pHeader->resizeSection(nColumn, std::min(pHeader->sectionSize(nColumn), nMost));
    }
    ShowAttachments();
    UpdateButtons();
}

std::vector<size_t> CArchiveDlg::SelectedRecords() const
{
    std::vector<size_t> vec;
    if (QTreeView* pList = List())
    {
        // Row numbers equal indexes into m_vecRecords because Reload appends one row per record in
        // order. They are sorted so handlers work in list order.
        for (const QModelIndex& index : pList->selectionModel()->selectedRows())
            vec.push_back(static_cast<size_t>(index.row()));
    }
    std::sort(vec.begin(), vec.end());
    return vec;
}

void CArchiveDlg::ShowAttachments()
{
    auto* pAttachments = dynamic_cast<QListWidget*>(GetDlgItem(this, IDC_ARCH_ATTACHMENTS));
    if (!pAttachments)
        return;
    // Emptying the list first also makes currentRow -1, which turns Open off in UpdateButtons.
    pAttachments->clear();
    const std::vector<size_t> vecRows = SelectedRecords();
    // Names are listed only for a single selected entry whose files still exist, since a pruned
    // entry has none.
    if (vecRows.size() != 1 || vecRows[0] >= m_vecRecords.size() ||
        m_vecRecords[vecRows[0]].bPruned)
        return;
    for (const CArchivedAttachment& attachment : m_vecRecords[vecRows[0]].vecAttachments)
        pAttachments->addItem(QString::fromStdString(attachment.strName));
}

void CArchiveDlg::UpdateButtons()
{
    const std::vector<size_t> vecRows = SelectedRecords();
    // Restore is on when at least one selected entry is open and the session has a namespace;
    // closed entries among the selection are skipped by OnRestore.
    const bool bRestorable = std::any_of(
        vecRows.begin(), vecRows.end(),
        [this](size_t n) { return n < m_vecRecords.size() && IsOpen(m_vecRecords[n]); });
    if (QWidget* pRestore = GetDlgItem(this, IDC_ARCH_RESTORE))
        pRestore->setEnabled(bRestorable && m_session.Namespace());
    const auto* pAttachments = dynamic_cast<QListWidget*>(GetDlgItem(this, IDC_ARCH_ATTACHMENTS));
    if (QWidget* pOpen = GetDlgItem(this, IDC_ARCH_OPEN))
        pOpen->setEnabled(pAttachments && pAttachments->currentRow() >= 0);
}

void CArchiveDlg::OnOpenAttachment()
{
    const auto* pAttachments = dynamic_cast<QListWidget*>(GetDlgItem(this, IDC_ARCH_ATTACHMENTS));
    const std::vector<size_t> vecRows = SelectedRecords();
    if (!pAttachments || pAttachments->currentRow() < 0 || vecRows.size() != 1 ||
        vecRows[0] >= m_vecRecords.size())
        return;
    // The attachment list row equals the index into vecAttachments, because ShowAttachments adds
    // the names in that order.
    const CArchiveRecord& record = m_vecRecords[vecRows[0]];
    const auto nAttachment = static_cast<size_t>(pAttachments->currentRow());
    if (nAttachment >= record.vecAttachments.size())
        return;
    const std::string& strPath = record.vecAttachments[nAttachment].strPath;
    // Only a file inside the archive is handed on, whatever the manifest says.
    if (!CArchive(m_strFolder).Holds(strPath))
        return;
    // The path goes to the desktop as a file URL.
    UserInterface().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(strPath)).toString());
}

void CArchiveDlg::OnRestore()
{
    IStoreNamespace* pNamespace = m_session.Namespace();
    if (!pNamespace)
        return;
    CArchive archive(m_strFolder);
    // One restorer serves every selected entry.
    CArchiveRestorer restorer(pNamespace, &archive);
    int nChosen = 0;
    int nDone = 0;
    int nAddedBack = 0;
    QStringList failures;
    for (size_t nRow : SelectedRecords())
    {
        // Selected entries that are restored or pruned are skipped and not counted as chosen.
        if (nRow >= m_vecRecords.size() || !IsOpen(m_vecRecords[nRow]))
            continue;
        const CArchiveRecord& record = m_vecRecords[nRow];
        ++nChosen;
        // The failure line names the entry by its subject, or by strKeyBefore when the subject is
        // empty.
        const QByteArray subject =
            Utf8(record.strSubject.empty() ? record.strKeyBefore : record.strSubject);
        std::string strWhy;
        HRESULT hr = S_OK;
        DWORD dwFolderId = 0;
        CRestoreResult result;
        // An entry from another store is refused rather than restored into the open one. An entry
        // with no store recorded is accepted.
        if (!record.strStore.empty() &&
            CIdentities::NormalStore(record.strStore) != m_session.OpenedStore())
        {
            hr = E_INVALIDARG;
            strWhy = FormatText(LoadResString(IDS_OTHER_STORE).c_str(), record.strStore.c_str())
                         .toStdString();
        }
        else if (FAILED(hr = CFolderWalker::FindPath(pNamespace, record.strFolder, &dwFolderId)))
            strWhy = "folder '" + record.strFolder + "' not found";
        else
            hr = restorer.Restore(record, dwFolderId, &result, &strWhy);
        // Every attempt is logged with its code, whether it succeeded or failed.
        WriteLog("Restore %s: 0x%x %s\n", record.strOriginalPath.c_str(), static_cast<unsigned>(hr),
                 strWhy.c_str());
        if (FAILED(hr))
        {
            failures << FormatText(LoadResString(IDS_RESTORE_FAILED).c_str(), subject.constData(),
                                   strWhy.c_str());
            continue;
        }
        ++nDone;
        // Counts the restores whose outcome was AddedBack; any such restore adds an extra line to
        // the report.
        nAddedBack += result.outcome == ERestoreOutcome::AddedBack;
    }
    // When nothing open was selected, nothing happens and no message is shown.
    if (nChosen == 0)
        return;
    // The main window reads its folder first, then the list shows the new states.
    if (m_fnReload)
        m_fnReload();
    Reload();
    QString strText = FormatText(LoadResString(IDS_RESTORED).c_str(), nDone, nChosen);
    if (nAddedBack > 0)
        strText += QStringLiteral("\n") + Str(IDS_ADDED_BACK);
    if (!failures.isEmpty())
        strText += QStringLiteral("\n\n") + failures.join(QStringLiteral("\n"));
    // The report shows done of chosen and any failure lines, and it is a warning when at least one
    // restore failed.
    UserInterface().ShowMessage(this, QStringLiteral("Velotrim"), strText, !failures.isEmpty());
}

void CArchiveDlg::OnPrune()
{
    const auto* pAge = dynamic_cast<QLineEdit*>(GetDlgItem(this, IDC_ARCH_PRUNE_AGE));
    int64_t nAge = 0;
    const std::string strAge = pAge ? pAge->text().trimmed().toStdString() : std::string();
    // An empty or unreadable age warns and prunes nothing.
    if (!CCleanupRules::ParseAge(strAge, &nAge))
    {
        CMessageBox::Warning(this, Str(IDS_ARCH_BAD_AGE));
        return;
    }
    // Example: "90d" gives 7,776,000 seconds, so entries archived more than 90 days before now are
    // taken.
    const int64_t nBefore = static_cast<int64_t>(std::time(nullptr)) - nAge;
    std::vector<const CArchiveRecord*> vecOld;
    // The pointers into m_vecRecords stay valid only until the Reload below, which clears the
    // vector.
    for (const CArchiveRecord& record : m_vecRecords)
    {
        if (!record.bPruned && record.nArchived < nBefore)
            vecOld.push_back(&record);
    }
    if (vecOld.empty())
    {
        UserInterface().ShowMessage(this, QStringLiteral("Velotrim"), Str(IDS_NOTHING_TO_PRUNE),
                                    false);
        return;
    }
    // The question shows how many entries will be pruned and the age as typed.
    if (!UserInterface().Confirm(this, FormatText(LoadResString(IDS_PRUNE_QUESTION).c_str(),
                                                  static_cast<int>(vecOld.size()), strAge.c_str())))
        return;
    CArchive archive(m_strFolder);
    int nPruned = 0;
    QStringList failures;
    for (const CArchiveRecord* pRecord : vecOld)
    {
        std::string strWhy;
        // Each entry is pruned on its own; a failure adds its reason and the loop goes on.
        if (SUCCEEDED(archive.Prune(*pRecord, &strWhy)))
            ++nPruned;
        else
            failures << QString::fromStdString(strWhy);
    }
    // Reload comes after the loop because it clears the vector vecOld points into.
    Reload();
    QString strText = FormatText(LoadResString(IDS_PRUNED).c_str(), nPruned);
    if (!failures.isEmpty())
        strText += QStringLiteral("\n\n") + failures.join(QStringLiteral("\n"));
    UserInterface().ShowMessage(this, QStringLiteral("Velotrim"), strText, !failures.isEmpty());
}

} // namespace vt

#pragma once
// "Archief...": whether removals keep originals and attachments first, what the archive holds,
// putting originals back ("Terugzetten"), opening a kept attachment and pruning old entries.

#include "app/CStoreSession.h"
#include "attachments/CArchiveManifest.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QStandardItemModel;
class QTreeView;

namespace vt
{

/// The archive dialog, built from template "ARCHIVE". The handlers are public so that tests
/// drive them as the controls do.
class CArchiveDlg : public QDialog
{
public:
    /// fnReload: the main window reads its folder anew (originals went back into the store).
    CArchiveDlg(CStoreSession& session, std::function<void()> fnReload, QWidget* pParent);

    /// Check box or folder changed: writes the identity's "Archive" (empty when off) and shows
    /// that archive.
    void OnArchiveSettingChanged();
    /// "Bladeren...": picks the folder.
    void OnBrowse();
    /// "Terugzetten": puts the originals of the selected entries back in place of their
    /// stripped messages, then says what happened.
    void OnRestore();
    /// "Openen": hands the selected kept attachment to the desktop.
    void OnOpenAttachment();
    /// "Opschonen": after a question, removes the files of the entries kept longer than the age
    /// in the field.
    void OnPrune();
    /// Reads the manifest again and fills the list (newest first).
    void Reload();

    /// The entries in list order.
    const std::vector<CArchiveRecord>& Records() const { return m_vecRecords; }
    QTreeView* List() const;
    /// The archive folder shown ("" when none).
    const std::string& Folder() const { return m_strFolder; }

private:
    void ShowAttachments();
    void UpdateButtons();
    std::vector<size_t> SelectedRecords() const;

    CStoreSession& m_session;
    std::function<void()> m_fnReload;
    QStandardItemModel* m_pModel = nullptr;
    std::string m_strFolder;
    std::vector<CArchiveRecord> m_vecRecords;
};

} // namespace vt

// Identities and opening the store of the chosen one.
#include "CActivityDialog.h"
#include "CErrorWording.h"
#include "CMessageBox.h"
#include "CMessageListModel.h"
#include "CParclipDlg.h"
#include "CSettings.h"
#include "DebugLog.h"
#include "StringTable.h"
#include "store/CIdentities.h"

#include <QListWidget>
#include <QTreeWidget>

namespace vt
{
bool CParclipDlg::FillIdentityList(std::string* pstrLastUsername)
{
    CIdentities identities;
    const HRESULT hr = identities.Load();
    if (hr != S_OK)
    {
        // No identities file: the one default identity stands in, so the list is not empty.
        const CIdentity def = CIdentities::DefaultIdentity();
        ++m_nIdentityUpdating;
        m_lstIdentities->addItem(QString::fromStdString(def.m_strUsername));
        --m_nIdentityUpdating;
        return false;
    }
    *pstrLastUsername = identities.GetValue(CIdentities::LAST_USERNAME);
    WriteLog("Defined identities:\n");
    ++m_nIdentityUpdating;
    for (const CIdentity& identity : identities.GetIdentities())
    {
        m_lstIdentities->addItem(QString::fromStdString(identity.m_strUsername));
        WriteLog("%s: %s\n", identity.m_strId.c_str(), identity.m_strUsername.c_str());
    }
    --m_nIdentityUpdating;
    return true;
}

void CParclipDlg::SelectIdentityByText(const QString& strText)
{
    if (strText.isEmpty())
        return;
    for (int i = 0; i < m_lstIdentities->count(); ++i)
    {
        if (m_lstIdentities->item(i)->text().startsWith(strText, Qt::CaseInsensitive))
        {
            ++m_nIdentityUpdating;
            m_lstIdentities->setCurrentRow(i);
            --m_nIdentityUpdating;
            return;
        }
    }
}

bool CParclipDlg::InitializeNamespace(DWORD dwReserved)
{
    // Held past a failed Initialize, which releases the session's: its record says why.
    const CStorePtr<IStoreNamespace> pNamespace = m_session.NamespaceRef();
    const HRESULT hr = m_session.Initialize(dwReserved);
    if (FAILED(hr))
    {
        CStoreError error;
        if (pNamespace)
            pNamespace->GetLastError(&error);
        CMessageBox::Warning(
            this,
            FormatText("Error initializing IStoreNamespace: 0x%x\n", static_cast<unsigned>(hr)),
            StoreDetailLine(hr, error));
        done(QDialog::Accepted);
        return false;
    }
    return true;
}

void CParclipDlg::MarkOpenedIdentity()
{
    // The list shows which identity is open, so that the focus entering it or a click on that
    // identity changes nothing.
    const QString strOpened = QString::fromStdString(m_session.OpenedUsername());
    for (int i = 0; i < m_lstIdentities->count() && !strOpened.isEmpty(); ++i)
    {
        if (m_lstIdentities->item(i)->text() == strOpened && m_lstIdentities->currentRow() != i)
        {
            ++m_nIdentityUpdating;
            m_lstIdentities->setCurrentRow(i);
            --m_nIdentityUpdating;
            break;
        }
    }
    m_nLoadedIdentityRow = m_lstIdentities->currentRow();
}

void CParclipDlg::LoadInboxAfterOpen()
{
    if (!m_hInboxItem)
    {
        // A store without an Inbox: nothing is selected and the list stays empty.
        m_session.CloseFolder();
        m_pModel->FreeMessageRecords();
        m_bListInert = false;
        ClearPreviewView();
        m_session.Preview().ClearAttachments();
        m_pActivityDlg->hide();
        return;
    }
    m_hInboxItem->setSelected(true);
    m_session.SetCurrentFolderId(m_hInboxItem->data(0, Qt::UserRole).toUInt());
    LoadFolder(m_session.CurrentFolderId());
}

void CParclipDlg::OpenStore()
{
    HRESULT hr = m_session.CreateNamespace();
    if (FAILED(hr))
    {
        CMessageBox::Warning(
            this, FormatText("Error creating IStoreNamespace: 0x%x\n", static_cast<unsigned>(hr)),
            StoreDetailLine(hr, m_session.LastError()));
        done(QDialog::Accepted);
        return;
    }
    m_pActivityDlg->ShowText(QString::fromStdString(LoadResString(IDS_LOADING_STORE)));

    std::string strLastUsername;
    FillIdentityList(&strLastUsername);
    const int nCount = m_lstIdentities->count();
    const QString strMyUsername = CSettings::GetString(QStringLiteral("MyUsername"), QString());
    SelectIdentityByText(strMyUsername.isEmpty() ? QString::fromStdString(strLastUsername)
                                                 : strMyUsername);
    if (nCount > 1 && m_session.ApplyIdentityChoice(strMyUsername.toStdString()))
        SelectIdentityByText(strMyUsername);

    if (!InitializeNamespace(0))
        return;
    MarkOpenedIdentity();
    FillFolderTree();
    ExpandAllFolders();
    LoadInboxAfterOpen();
}

void CParclipDlg::OnIdentityChanged()
{
    CIdentities identities;
    int nCount = 0;
    if (identities.Load() == S_OK)
    {
        WriteLog("Defined identities:\n");
        nCount = static_cast<int>(identities.GetIdentities().size());
    }
    const QListWidgetItem* pItem = m_lstIdentities->currentItem();
    const std::string strWanted = pItem ? pItem->text().toStdString() : std::string();
    if (nCount > 1)
        m_session.ApplyIdentityChoice(strWanted);

    const HRESULT hr = m_session.CreateNamespace();
    if (FAILED(hr))
    {
        m_session.RestoreIdentityValues();
        CMessageBox::Warning(
            this, FormatText("Error creating IStoreNamespace: 0x%x\n", static_cast<unsigned>(hr)),
            StoreDetailLine(hr, m_session.LastError()));
        done(QDialog::Accepted);
        return;
    }
    m_pActivityDlg->ShowText(QString::fromStdString(LoadResString(IDS_LOADING_STORE)));
    if (!InitializeNamespace(1))
        return;
    MarkOpenedIdentity();
    FillFolderTree();
    LoadInboxAfterOpen();
}

} // namespace vt

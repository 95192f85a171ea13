// Identities and opening the store of the chosen one.
#include "CActivityDialog.h"
#include "CMessageBox.h"
#include "CMessageListModel.h"
#include "CParclipDlg.h"
#include "CSettings.h"
#include "DebugLog.h"
#include "StringTable.h"
#include "store/StoreNamespace.h"

#include <QListWidget>
#include <QTreeWidget>

namespace vt
{
namespace
{
constexpr std::array<const char*, 4> kIdentityValues{
    CIdentities::LAST_USERNAME, CIdentities::LAST_USER_ID, CIdentities::DEFAULT_USER_ID,
    CIdentities::START_AS};
constexpr std::array<const char*, 4> kIdentityLogLines{"Last User: %s\n", "Last User ID: %s\n",
                                                       "Default User ID: %s\n", "Start As: %s\n"};

HRESULT MakeNamespace(const CParclipDlg::NamespaceFactory& factory, IStoreNamespace** pp)
{
    if (factory)
        return factory(pp);
    return CreateStoreNamespace(pp, nullptr);
}
} // namespace

// Defined in CParclipDlg.cpp; reached through this accessor to keep the factory in one place.
CParclipDlg::NamespaceFactory& NamespaceFactoryRef();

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

bool CParclipDlg::ApplyIdentityChoice(const std::string& strWanted)
{
    CIdentities identities;
    if (identities.Load() != S_OK)
        return false;
    for (size_t i = 0; i < kIdentityValues.size(); ++i)
    {
        SavedValue& saved = m_savedIdentityValues[i];
        saved.strValue = identities.GetValue(kIdentityValues[i], &saved.bFound);
        WriteLog(kIdentityLogLines[i], saved.strValue.c_str());
    }
    m_bRestoreDue = true;
    const CIdentity* pFound = nullptr;
    for (const CIdentity& identity : identities.GetIdentities())
    {
        if (identity.m_strUsername == strWanted)
        {
            pFound = &identity;
            break;
        }
    }
    if (!pFound)
        return false;
    const std::string strId = pFound->m_strId;
    identities.SetValue(CIdentities::LAST_USERNAME, strWanted);
    identities.SetValue(CIdentities::LAST_USER_ID, strId);
    identities.SetValue(CIdentities::DEFAULT_USER_ID, strId);
    identities.SetValue(CIdentities::START_AS, strId);
    identities.Save();
    WriteLog("Chosen identity: %s\n", strId.c_str());
    return true;
}

void CParclipDlg::RestoreIdentityValues()
{
    if (!m_bRestoreDue)
        return;
    m_bRestoreDue = false;
    // Read afresh so that only the four values change back; a value that did not exist before
    // is removed rather than written with made-up content.
    CIdentities identities;
    if (identities.Load() != S_OK)
        return;
    for (size_t i = 0; i < kIdentityValues.size(); ++i)
    {
        const SavedValue& saved = m_savedIdentityValues[i];
        if (saved.bFound)
            identities.SetValue(kIdentityValues[i], saved.strValue);
        else
            identities.RemoveValue(kIdentityValues[i]);
    }
    identities.Save();
}

bool CParclipDlg::InitializeNamespace(DWORD dwReserved)
{
    const HRESULT hr = m_pNamespace->Initialize(nullptr, dwReserved);
    if (FAILED(hr))
    {
        CMessageBox::Warning(this, FormatText("Error initializing IStoreNamespace: 0x%x\n",
                                              static_cast<unsigned>(hr)));
        m_pNamespace.Reset();
        RestoreIdentityValues();
        done(QDialog::Accepted);
        return false;
    }
    RestoreIdentityValues();
    return true;
}

void CParclipDlg::LoadInboxAfterOpen()
{
    if (!m_hInboxItem)
    {
        // A store without an Inbox: nothing is selected and the list stays empty.
        m_pFolder.Reset();
        m_pModel->FreeMessageRecords();
        m_bListInert = false;
        ClearPreviewView();
        m_preview.ClearAttachments();
        g_activityDlg->hide();
        return;
    }
    m_hInboxItem->setSelected(true);
    g_nCurrentFolderId = m_hInboxItem->data(0, Qt::UserRole).toUInt();
    LoadFolder(g_nCurrentFolderId);
}

void CParclipDlg::OpenStore()
{
    HRESULT hr = MakeNamespace(NamespaceFactoryRef(), m_pNamespace.Put());
    if (FAILED(hr))
    {
        CMessageBox::Warning(
            this, FormatText("Error creating IStoreNamespace: 0x%x\n", static_cast<unsigned>(hr)));
        done(QDialog::Accepted);
        return;
    }
    g_activityDlg->ShowText(QString::fromStdString(LoadResString(IDS_LOADING_STORE)));

    std::string strLastUsername;
    FillIdentityList(&strLastUsername);
    const int nCount = m_lstIdentities->count();
    const QString strMyUsername = CSettings::GetString(QStringLiteral("MyUsername"), QString());
    SelectIdentityByText(strMyUsername.isEmpty() ? QString::fromStdString(strLastUsername)
                                                 : strMyUsername);
    if (nCount > 1 && ApplyIdentityChoice(strMyUsername.toStdString()))
        SelectIdentityByText(strMyUsername);

    if (!InitializeNamespace(0))
        return;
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
        ApplyIdentityChoice(strWanted);

    m_pFolder.Reset();
    m_pNamespace.Reset();
    const HRESULT hr = MakeNamespace(NamespaceFactoryRef(), m_pNamespace.Put());
    if (FAILED(hr))
    {
        RestoreIdentityValues();
        CMessageBox::Warning(
            this, FormatText("Error creating IStoreNamespace: 0x%x\n", static_cast<unsigned>(hr)));
        done(QDialog::Accepted);
        return;
    }
    g_activityDlg->ShowText(QString::fromStdString(LoadResString(IDS_LOADING_STORE)));
    if (!InitializeNamespace(1))
        return;
    FillFolderTree();
    LoadInboxAfterOpen();
}

} // namespace vt

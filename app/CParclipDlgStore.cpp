// Identities and opening the store of the chosen one.
#include "app/CActivityDialog.h"
#include "app/CListHint.h"
#include "app/CMessageListModel.h"
#include "app/CParclipDlg.h"
#include "attachments/CErrorWording.h"
#include "resources/StringTable.h"
#include "store/CIdentities.h"
#include "store/CStoreLocation.h"
#include "store/CStorePtr.h"
#include "store/IRemoteStore.h"
#include "store/StoreNamespace.h"
#include "support/CMessageBox.h"
#include "support/CPasswordKeeper.h"
#include "support/CSettings.h"
#include "support/CUserInterface.h"
#include "support/DebugLog.h"

#include <QDir>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace vt
{
bool CParclipDlg::FillIdentityList(std::string* pstrLastUsername)
{
    CIdentities identities;
    const HRESULT hr = identities.Load();
    m_bDefaultIdentityOnly = hr != S_OK;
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

namespace
{
// Pins a certificate the user trusted to the identity, in the identities file.
bool PinCertificate(const std::string& strIdentityId, const std::string& strSha256)
{
    CIdentities identities;
    if (identities.Load() != S_OK)
        return false;
    const CIdentity* pIdentity = identities.FindById(strIdentityId);
    if (!pIdentity)
        return false;
    CIdentity pinned = *pIdentity;
    pinned.m_strFingerprint = strSha256;
    identities.SetIdentity(pinned);
    return SUCCEEDED(identities.Save());
}
} // namespace

HRESULT CParclipDlg::InitializeImap(DWORD dwReserved, const std::string& strIdentityId,
                                    CStoreError* pError)
{
    CIdentities identities;
    const CIdentity* pIdentity =
        identities.Load() == S_OK ? identities.FindById(strIdentityId) : nullptr;
    if (!pIdentity)
        return E_UNEXPECTED;
    const CIdentity identity = *pIdentity;
    const CStoreLocation location = CStoreLocation::Parse(identity.m_strStore);
    const QString strUser = QString::fromStdString(location.strUser);
    const QString strHost = QString::fromStdString(location.strHost);
    const QString strKey = CPasswordKeeper::AccountKey(strUser, strHost, location.nPort);
    // A password command answers for itself; only without one is the user asked.
    const bool bAsk = identity.m_strPasswordCommand.empty();
    QString strNote;
    bool bCertificateAsked = false;
    bool bFirst = true;
    for (;;)
    {
        QString strPassword;
        bool bRemember = false;
        bool bTyped = false;
        if (bAsk && !CPasswordKeeper::Find(strKey, &strPassword))
        {
            if (!UserInterface().AskPassword(this, strUser, strHost, strNote, &strPassword,
                                             &bRemember))
            {
                // No server said anything: the reason is the program's own, in its language.
                *pError = CStoreError{};
                pError->hr = STORE_E_NOPASSWORD;
                pError->op = EStoreOp::Login;
                pError->strPath = location.strHost;
                return STORE_E_NOPASSWORD;
            }
            bTyped = true;
        }
        m_session.SetPassword(bAsk ? strPassword.toStdString() : std::string());
        // Every attempt opens the identity afresh: the one before put the file's values back.
        if (!bFirst)
            m_session.ApplyIdentityChoice(identity.m_strUsername);
        bFirst = false;
        HRESULT hr = m_session.CreateNamespace();
        const CStorePtr<IStoreNamespace> pNamespace = m_session.NamespaceRef();
        if (SUCCEEDED(hr))
            hr = m_session.Initialize(dwReserved);
        else
            m_session.RestoreIdentityValues();
        if (SUCCEEDED(hr))
        {
            if (bTyped)
                CPasswordKeeper::Keep(strKey, strPassword, bRemember);
            return hr;
        }
        *pError = CStoreError{};
        if (pNamespace)
            pNamespace->GetLastError(pError);
        if (hr == STORE_E_LOGONFAILED && bAsk)
        {
            CPasswordKeeper::Forget(strKey);
            strNote = QString::fromStdString(LoadResString(IDS_PASSWORD_WRONG));
            continue;
        }
        const IRemoteStore* pImap = CStoreSession::RemoteStoreOf(pNamespace.Get());
        if (hr == STORE_E_CERTIFICATE && !bCertificateAsked && pImap &&
            pImap->RefusedCertificate().HasCertificate())
        {
            bCertificateAsked = true;
            // The password was not sent: the connection stopped before the login.
            if (bTyped)
                CPasswordKeeper::Keep(strKey, strPassword, bRemember);
            if (UserInterface().TrustCertificate(this, pImap->RefusedCertificate()) &&
                PinCertificate(identity.m_strId, pImap->RefusedCertificate().strSha256))
                continue;
        }
        return hr;
    }
}

bool CParclipDlg::InitializeNamespace(DWORD dwReserved)
{
    // An IMAP identity may need the user: its password, or a decision about its certificate.
    CIdentities identities;
    const CIdentity* pCurrent = identities.Load() == S_OK ? identities.GetCurrent() : nullptr;
    const bool bImap = pCurrent && CStoreLocation::Parse(identities.GetCurrentStore()).kind ==
                                       CStoreLocation::EKind::Imap;
    // Held past a failed Initialize, which releases the session's: its record says why.
    const CStorePtr<IStoreNamespace> pNamespace = m_session.NamespaceRef();
    CStoreError error;
    const HRESULT hr = bImap ? InitializeImap(dwReserved, pCurrent->m_strId, &error)
                             : m_session.Initialize(dwReserved);
    if (bImap && (hr == STORE_E_CONNECTIONLOST || hr == STORE_E_TIMEOUT) &&
        AskRetryServer(hr, CStoreLocation::Parse(identities.GetCurrentStore()).strHost))
    {
        // The failed attempt put the identities file back: the same identity is chosen again.
        m_session.ApplyIdentityChoice(pCurrent->m_strUsername);
        return InitializeNamespace(dwReserved);
    }
    if (FAILED(hr))
    {
        if (!bImap && pNamespace)
            pNamespace->GetLastError(&error);
        // The window stays: the user may add an account or choose another folder. A store
        // that is not there is no error to box: the window says which one it is.
        const bool bMissing = !bImap && hr == STG_E_PATHNOTFOUND;
        if (!bMissing)
            CMessageBox::Warning(
                this,
                FormatText("Error initializing IStoreNamespace: 0x%x\n", static_cast<unsigned>(hr)),
                StoreDetailLine(hr, error));
        // Nothing set up yet: no identities file, no $MAILDIR, and no ~/Maildir.
        const bool bNothingSetUp = bMissing && identities.Load() != S_OK &&
                                   QString::fromLocal8Bit(qgetenv("MAILDIR")).isEmpty();
        const std::string strStore =
            error.strPath.empty() ? identities.GetCurrentStore() : error.strPath;
        ShowWithoutStore(bMissing && !bNothingSetUp
                             ? FormatText(LoadResString(IDS_STORE_MISSING).c_str(),
                                          CErrorWording::OneLine(strStore, 200).c_str())
                             : QString::fromStdString(LoadResString(IDS_NO_MAIL_YET)));
        return false;
    }
    m_pListHint->Clear();
    return true;
}

void CParclipDlg::ShowWithoutStore(const QString& strText)
{
    m_session.Close();
    m_session.Preview().ClearAttachments();
    m_pModel->FreeMessageRecords();
    m_treeFolders->clear();
    m_hInboxItem = nullptr;
    m_bListInert = false;
    m_bLoadCancelled = false;
    ClearPreviewView();
    m_pActivityDlg->hide();
    m_pListHint->ShowText(strText, {{QString::fromStdString(LoadResString(IDS_HINT_SETTINGS)),
                                     [this] { OnPreferences(); }},
                                    {QString::fromStdString(LoadResString(IDS_HINT_CHOOSE_FOLDER)),
                                     [this] { OnChooseStoreFolder(); }}});
}

QString CParclipDlg::ListHintText() const
{
    return m_pListHint ? m_pListHint->Text() : QString();
}

void CParclipDlg::OnChooseStoreFolder()
{
    const QString strFolder = UserInterface().ChooseFolder(
        this, QString::fromStdString(LoadResString(IDS_CHOOSE_STORE_FOLDER)), QDir::homePath());
    if (strFolder.isEmpty())
        return;
    const std::string strStore = CIdentities::NormalStore(strFolder.toStdString());
    // A folder that holds no store is said so now and becomes no identity, so that the next
    // start does not try it again.
    {
        CStoreOptions options;
        options.m_strStore = strStore;
        CStorePtr<IStoreNamespace> pProbe;
        HRESULT hr = CreateStoreNamespace(pProbe.Put(), &options);
        if (SUCCEEDED(hr))
            hr = pProbe->Initialize(nullptr, 0);
        if (FAILED(hr))
        {
            CStoreError error;
            if (pProbe)
                pProbe->GetLastError(&error);
            CMessageBox::Warning(
                this,
                FormatText("Error initializing IStoreNamespace: 0x%x\n", static_cast<unsigned>(hr)),
                StoreDetailLine(hr, error));
            return;
        }
    }
    CIdentities identities;
    // Without a file the default identity stands in; it is not written out with the new one.
    if (identities.Load() != S_OK)
        identities.RemoveIdentity(CIdentities::DefaultIdentity().m_strId);
    const CIdentity* pChosen = nullptr;
    for (const CIdentity& identity : identities.GetIdentities())
        if (CIdentities::NormalStore(identity.m_strStore) == strStore)
            pChosen = &identity;
    CIdentity chosen = pChosen ? *pChosen : CIdentity{};
    if (!pChosen)
    {
        // A new identity, named after the folder, with a name and an id of its own.
        const std::string strBase = std::filesystem::path(strStore).filename().string();
        chosen.m_strStore = strStore;
        chosen.m_strUsername = strBase.empty() ? strStore : strBase;
        const auto named = [&identities](const std::string& strName)
        {
            const auto& all = identities.GetIdentities();
            return std::any_of(all.begin(), all.end(),
                               [&strName](const CIdentity& identity)
                               { return identity.m_strUsername == strName; });
        };
        for (int n = 2; named(chosen.m_strUsername); ++n)
            chosen.m_strUsername = strBase + " (" + std::to_string(n) + ")";
        for (int n = 1; chosen.m_strId.empty() || identities.FindById(chosen.m_strId); ++n)
            chosen.m_strId = "folder-" + std::to_string(n);
        identities.SetIdentity(chosen);
    }
    // The chosen store is the one opened from now on, at the next start too.
    identities.SetValue(CIdentities::LAST_USERNAME, chosen.m_strUsername);
    for (const char* pszName :
         {CIdentities::LAST_USER_ID, CIdentities::DEFAULT_USER_ID, CIdentities::START_AS})
        identities.SetValue(pszName, chosen.m_strId);
    const HRESULT hr = identities.Save();
    if (FAILED(hr))
    {
        CMessageBox::Warning(
            this, FormatText("Error saving identities: 0x%x\n", static_cast<unsigned>(hr)));
        return;
    }
    ++m_nIdentityUpdating;
    m_lstIdentities->clear();
    --m_nIdentityUpdating;
    std::string strLastUsername;
    FillIdentityList(&strLastUsername);
    for (int i = 0; i < m_lstIdentities->count(); ++i)
    {
        if (m_lstIdentities->item(i)->text().toStdString() == chosen.m_strUsername)
        {
            ++m_nIdentityUpdating;
            m_lstIdentities->setCurrentRow(i);
            --m_nIdentityUpdating;
        }
    }
    OnIdentityChanged();
}

void CParclipDlg::MarkOpenedIdentity()
{
    // The list shows which identity is open, so that the focus entering it or a click on that
    // identity changes nothing.
    QString strOpened = QString::fromStdString(m_session.OpenedUsername());
    // Without an identities file the one default identity is the store that is open.
    if (strOpened.isEmpty() && m_bDefaultIdentityOnly && m_session.Namespace() &&
        m_lstIdentities->count() == 1)
        strOpened = m_lstIdentities->item(0)->text();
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

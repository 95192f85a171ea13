/*
 * Holds one window's store namespace and open folder, and swaps the identities file's current
 * identity around the namespace's Initialize. ApplyIdentityChoice saves four identity values and
 * points them at the chosen identity; Initialize then opens the store, records what it opened, and
 * calls RestoreIdentityValues to put the saved values back. CreateNamespace wraps a server store
 * in CWorkerNamespace, which RemoteStoreOf and IsNetworkStore see through. TwinFactory hands out a
 * function that opens another initialised namespace over the same store. ListMessages and
 * HasAttachments return E_POINTER when no folder is held.
 */
#include "app/CStoreSession.h"

#include "app/CWorkerNamespace.h"
#include "store/CIdentities.h"
#include "store/CMessageEnumerator.h"
#include "store/ILocalStore.h"
#include "store/IRemoteStore.h"
#include "store/StoreNamespace.h"
#include "support/DebugLog.h"

namespace vt
{
namespace
{
// The four values swapped for the opening, in the order that kIdentityLogLines logs them and
// m_savedIdentityValues keeps them.
constexpr std::array<const char*, 4> kIdentityValues{
    CIdentities::LAST_USERNAME, CIdentities::LAST_USER_ID, CIdentities::DEFAULT_USER_ID,
    CIdentities::START_AS};
constexpr std::array<const char*, 4> kIdentityLogLines{"Last User: %s\n", "Last User ID: %s\n",
                                                       "Default User ID: %s\n", "Start As: %s\n"};

// The factory is a function-local static, built on first use; while it is empty, CreateNamespace
// calls CreateStoreNamespace with the password options.
CStoreSession::NamespaceFactory& Factory()
{
    static CStoreSession::NamespaceFactory factory;
    return factory;
}
} // namespace

void CStoreSession::SetNamespaceFactory(NamespaceFactory factory)
{
    Factory() = std::move(factory);
}

bool CStoreSession::ApplyIdentityChoice(const std::string& strWanted)
{
    CIdentities identities;
    if (identities.Load() != S_OK)
        return false;
    // Values are saved and the restore is marked due before the search, so an unknown name still
    // leaves a restore due, which rewrites the same values.
    for (size_t i = 0; i < kIdentityValues.size(); ++i)
    {
        CSavedValue& saved = m_savedIdentityValues[i];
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
    // The id is copied before the SetValue calls, which act on the object that pFound points into.
    const std::string strId = pFound->m_strId;
    identities.SetValue(CIdentities::LAST_USERNAME, strWanted);
    identities.SetValue(CIdentities::LAST_USER_ID, strId);
    identities.SetValue(CIdentities::DEFAULT_USER_ID, strId);
    identities.SetValue(CIdentities::START_AS, strId);
    identities.Save();
    WriteLog("Chosen identity: %s\n", strId.c_str());
    return true;
}

void CStoreSession::RestoreIdentityValues()
{
    if (!m_bRestoreDue)
        return;
    // The flag is cleared before loading, so a failed Load drops the restore instead of leaving it
    // for a later call.
    m_bRestoreDue = false;
    // Read afresh so that only the four values change back; a value that did not exist before
    // is removed rather than written with made-up content.
    CIdentities identities;
    if (identities.Load() != S_OK)
        return;
    for (size_t i = 0; i < kIdentityValues.size(); ++i)
    {
        const CSavedValue& saved = m_savedIdentityValues[i];
        if (saved.bFound)
            identities.SetValue(kIdentityValues[i], saved.strValue);
        else
            identities.RemoveValue(kIdentityValues[i]);
    }
    identities.Save();
}

void CStoreSession::SetPassword(const std::string& strPassword)
{
    // Zeroes the old password's characters in place before the new one is assigned.
    std::fill(m_strPassword.begin(), m_strPassword.end(), '\0');
    m_strPassword = strPassword;
}

HRESULT CStoreSession::CreateNamespace()
{
    // The old folder and namespace are released before the new one is made.
    Close();
    HRESULT hr = S_OK;
    if (Factory())
        hr = Factory()(m_pNamespace.Put());
    else
    {
        CStoreOptions options;
        options.m_strPassword = m_strPassword;
        hr = CreateStoreNamespace(m_pNamespace.Put(), &options);
    }
    // The server may keep any call waiting: its work goes to a thread of its own.
    if (SUCCEEDED(hr) && dynamic_cast<IRemoteStore*>(m_pNamespace.Get()))
        m_pNamespace = CStorePtr<IStoreNamespace>(new CWorkerNamespace(m_pNamespace.Detach()));
    return hr;
}

IRemoteStore* CStoreSession::RemoteStoreOf(IStoreNamespace* pNamespace)
{
    // A worker wraps the server store, so its inner namespace is tested instead.
    if (auto* pWorker = dynamic_cast<CWorkerNamespace*>(pNamespace))
        pNamespace = pWorker->Inner();
    return dynamic_cast<IRemoteStore*>(pNamespace);
}

bool CStoreSession::IsNetworkStore() const
{
    return dynamic_cast<CWorkerNamespace*>(m_pNamespace.Get()) != nullptr;
}

HRESULT CStoreSession::Initialize(DWORD dwReserved)
{
    // The identities file is read and restored even when there is no namespace or Initialize
    // failed.
    HRESULT hr = m_pNamespace ? m_pNamespace->Initialize(nullptr, dwReserved) : E_POINTER;
    // Read before the restore, while the file still names the identity that was opened.
    CIdentities identities;
    const CIdentity* pOpened = identities.Load() == S_OK ? identities.GetCurrent() : nullptr;
    m_strOpenedUsername = pOpened ? pOpened->m_strUsername : std::string();
    m_strOpenedStore = pOpened ? CIdentities::NormalStore(pOpened->m_strStore) : std::string();
    m_strArchive = pOpened ? CIdentities::ExpandHome(pOpened->m_strArchive) : std::string();
    RestoreIdentityValues();
    m_imapOpened.reset();
    // m_imapOpened was reset above, so a failure or a local store leaves no earlier IMAP options
    // for TwinFactory.
    if (FAILED(hr))
        m_pNamespace.Reset();
    else if (const IRemoteStore* pImap = RemoteStoreOf(m_pNamespace.Get()))
        m_imapOpened = pImap->OpenedOptions();
    return hr;
}

CStoreSession::NamespaceFactory CStoreSession::TwinFactory() const
{
    if (!m_pNamespace)
        return [](IStoreNamespace**) -> HRESULT { return E_POINTER; };
    // The store that is open, not the identities file: another identity may be named there
    // now, and its server must never see this account's password.
    std::optional<CStoreOptions> opened = m_imapOpened;
    // A local store is reopened by its root path, and a server store by the options it opened with
    // plus the password held; with neither, the installed factory or the default is used.
    if (const auto* pMaildir = dynamic_cast<const ILocalStore*>(m_pNamespace.Get()))
    {
        opened.emplace();
        opened->m_strStore = pMaildir->GetRootPath();
    }
    else if (opened)
        opened->m_strPassword = m_strPassword;
    // make is kept only when there are no options; the lambda copies both, so it can still run
    // after this session changes.
    NamespaceFactory make = opened ? NamespaceFactory() : Factory();
    return [opened, make](IStoreNamespace** ppNamespace) -> HRESULT
    {
        CStorePtr<IStoreNamespace> pTwin;
        HRESULT hr = S_OK;
        if (opened)
            hr = CreateStoreNamespace(pTwin.Put(), &*opened);
        else if (make)
            hr = make(pTwin.Put());
        else
            hr = CreateStoreNamespace(pTwin.Put());
        // The twin is initialised here, so callers receive a ready namespace; on failure pTwin
        // releases it and *ppNamespace is left untouched.
        if (SUCCEEDED(hr))
            hr = pTwin->Initialize(nullptr, 0);
        if (FAILED(hr))
            return hr;
        *ppNamespace = pTwin.Detach();
        return S_OK;
    };
}

void CStoreSession::Close()
{
    m_pFolder.Reset();
    m_pNamespace.Reset();
}

HRESULT CStoreSession::OpenFolder(DWORD dwFolderId, FOLDERPROPS* pProps, EFolderStep* pStep)
{
    // The previous folder is released first, and *pStep is set before each step, so a failure
    // names its step and leaves no folder held.
    m_pFolder.Reset();
    *pStep = EFolderStep::Open;
    HRESULT hr =
        m_pNamespace ? m_pNamespace->OpenFolder(dwFolderId, 0, m_pFolder.Put()) : E_POINTER;
    if (FAILED(hr))
    {
        m_pFolder.Reset();
        return hr;
    }
    *pStep = EFolderStep::Properties;
    pProps->cbSize = sizeof(FOLDERPROPS);
    return m_pNamespace->GetFolderProps(dwFolderId, 0, pProps);
}

void CStoreSession::CloseFolder()
{
    m_pFolder.Reset();
}

HRESULT CStoreSession::ListMessages(LONG sfType,
                                    std::vector<std::unique_ptr<MessageRecord>>* pvecOut,
                                    const std::function<void()>& fnTick)
{
    if (!m_pFolder)
        return E_POINTER;
    CMessageEnumerator messages(m_pFolder.Get());
    while (const MESSAGEPROPS* pProps = messages.Next())
    {
        pvecOut->push_back(std::make_unique<MessageRecord>(MakeMessageRecord(*pProps, sfType)));
        // fnTick fires on every 256th record (at 256, 512, 768, ...), not once per message.
        if (fnTick && pvecOut->size() % 256 == 0)
            fnTick();
    }
    return messages.Result();
}

HRESULT CStoreSession::HasAttachments(DWORD dwMessageId, bool* pbAttachments)
{
    *pbAttachments = false;
    if (!m_pFolder)
        return E_POINTER;
    CStorePtr<IMimeMessage> pMessage;
    const HRESULT hr = m_pFolder->OpenMessage(dwMessageId, pMessage.Put());
    if (FAILED(hr))
        return hr;
    DWORD dwFlags = 0;
    pMessage->GetFlags(&dwFlags);
    *pbAttachments = (dwFlags & IMF_ATTACHMENTS) != 0;
    return S_OK;
}

HRESULT CStoreSession::LoadCurrentMessage(ELoadFailure* pFailure)
{
    return m_preview.LoadCurrentMessage(m_pFolder.Get(), m_dwCurrentMessageId, pFailure);
}

CStoreError CStoreSession::LastError() const
{
    CStoreError error;
    // The folder's error wins when it records a failure; otherwise the namespace's error
    // overwrites it.
    if (m_pFolder)
        m_pFolder->GetLastError(&error);
    if (FAILED(error.hr))
        return error;
    if (m_pNamespace)
        m_pNamespace->GetLastError(&error);
    return error;
}

} // namespace vt

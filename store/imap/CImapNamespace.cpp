/*
 * Connects a namespace to one IMAP account and answers its folder queries from that account.
 * Initialize resolves the store address, password command and fingerprint, taking them from the
 * options or, when no store is given, from the current identity. It records them in m_opened
 * without the password, then Open turns the address into CImapSettings and hands them to the
 * shared CImapAccount. Sub-folder enumeration, folder properties and opening all read the
 * account's folder list and answer E_UNEXPECTED while it is empty. Interrupter and Abandon reach
 * the session only through the shared account pointer.
 */
#include "store/imap/CImapNamespace.h"

#include "store/CIdentities.h"
#include "store/CStoreLocation.h"
#include "store/imap/CImapFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace
{
struct CPipeCloser
{
    void operator()(FILE* p) const { pclose(p); }
};
} // namespace

// The account exists from construction on, before any Initialize, so the members that call through
// m_pAccount have an object to reach.
CImapNamespace::CImapNamespace(CStoreOptions options)
    : m_options(std::move(options)), m_pAccount(std::make_shared<CImapAccount>())
{
}

// *pstrLine is cleared first, so every failure path leaves it empty; an empty command is rejected
// before anything runs.
HRESULT CImapNamespace::RunPasswordCommand(const std::string& strCommand, std::string* pstrLine)
{
    pstrLine->clear();
    if (strCommand.empty())
        return E_INVALIDARG;
    // "r" reads the command's standard output; the glibc "e" flag opens the pipe close-on-exec, so
    // processes started later do not inherit it.
    FILE* pPipe = popen(strCommand.c_str(), "re");
    if (!pPipe)
        return E_FAIL;
    // Only the start is kept, but the rest is read too: a pipe closed early ends the command
    // by SIGPIPE, which would fail one that printed its password first. One that never ends
    // is cut off all the same.
    constexpr size_t MAX_KEPT = 65536;
    // 16u << 20 is 16777216 bytes: a command that keeps printing is read only up to about that
    // much, then the loop stops with feof unset and the call fails.
    constexpr size_t MAX_READ = 16u << 20;
    // The stream's buffer is ours, so that it can be wiped as buf is.
    char ioBuf[4096];
    // setvbuf has to come before the first read on the stream, and ioBuf lives on this frame,
    // which pclose has ended before it is left.
    setvbuf(pPipe, ioBuf, _IOFBF, sizeof(ioBuf));
    std::string strOut;
    char buf[512];
    size_t n = 0;
    size_t cbRead = 0;
    // The cap is tested before fread, so no read happens past MAX_READ; strOut may exceed MAX_KEPT
    // by one chunk, e.g. 65535 kept bytes plus 512 gives 66047.
    while (cbRead < MAX_READ && (n = fread(buf, 1, sizeof(buf), pPipe)) > 0)
    {
        cbRead += n;
        if (strOut.size() < MAX_KEPT)
            strOut.append(buf, n);
    }
    // The loop also stops on a read error or at MAX_READ; only a true end of file counts as the
    // command having finished its output.
    const bool bEnded = feof(pPipe) != 0;
    // pclose waits for the command and returns its wait status, so a non-zero exit, death by a
    // signal and a pclose failure all count as failure.
    const int nStatus = pclose(pPipe);
    // explicit_bzero is used so the wiping of these stack buffers is not dropped as a dead store.
    explicit_bzero(ioBuf, sizeof(ioBuf));
    explicit_bzero(buf, sizeof(buf));
    // The first line ends at either CR or LF: "pw\r\nrest" gives "pw"; with no line end, npos
    // makes substr take the whole output.
    const size_t nEnd = strOut.find_first_of("\r\n");
    *pstrLine = strOut.substr(0, nEnd);
    // The substring above is a separate copy, so strOut can be zeroed before it is destroyed.
    std::fill(strOut.begin(), strOut.end(), '\0');
    // A line from a command that failed or was cut off is discarded, and so is an empty first
    // line, e.g. output that starts with a newline.
    if (nStatus != 0 || !bEnded || pstrLine->empty())
    {
        pstrLine->clear();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CImapNamespace::GetLastError(CStoreError* pError)
{
    // Reports whatever error the account recorded last.
    if (!pError)
        return E_POINTER;
    *pError = m_pAccount->LastError();
    return S_OK;
}

HRESULT CImapNamespace::Initialize(HWND, DWORD)
{
    CStoreErrors::Begin();
    std::string strStore = m_options.m_strStore;
    std::string strPasswordCommand = m_options.m_strPasswordCommand;
    std::string strFingerprint = m_options.m_strFingerprint;
    // Values given in the options win: the identity only fills those left empty, and only when no
    // store address was given at all.
    if (strStore.empty())
    {
        CIdentities identities(m_options.m_strIdentitiesPath.empty()
                                   ? CIdentities::DefaultPath()
                                   : m_options.m_strIdentitiesPath);
        const HRESULT hr = identities.Load();
        // A failure to load the identities is recorded as an OpenStore failure against the root
        // folder.
        if (FAILED(hr))
            return m_pAccount->Fail(hr, EStoreOp::OpenStore, FOLDERID_ROOT);
        strStore = identities.GetCurrentStore();
        if (const CIdentity* pIdentity = identities.GetCurrent())
        {
            if (strPasswordCommand.empty())
                strPasswordCommand = pIdentity->m_strPasswordCommand;
            if (strFingerprint.empty())
                strFingerprint = pIdentity->m_strFingerprint;
        }
    }
    // m_opened holds the resolved values, with the password cleared, so OpenedOptions never hands
    // out a password that came in the options.
    m_opened = m_options;
    m_opened.m_strPassword.clear();
    m_opened.m_strStore = strStore;
    m_opened.m_strPasswordCommand = strPasswordCommand;
    m_opened.m_strFingerprint = strFingerprint;
    return Open(strStore, strPasswordCommand, strFingerprint);
}

HRESULT CImapNamespace::Open(const std::string& strStore, const std::string& strPasswordCommand,
                             const std::string& strFingerprint)
{
    const CStoreLocation location = CStoreLocation::Parse(strStore);
    // Anything that does not parse as an IMAP address with a host is rejected before any
    // connection is tried.
    if (location.kind != CStoreLocation::EKind::Imap || location.strHost.empty())
        return m_pAccount->Fail(STORE_E_UNSUPPORTED, EStoreOp::OpenStore, FOLDERID_ROOT,
                                "not an IMAP address: " + strStore);
    CImapSettings settings;
    settings.m_strHost = location.strHost;
    settings.m_nPort = location.nPort;
    settings.m_bTls = location.bTls;
    settings.m_strUser = location.strUser;
    settings.m_strPassword = m_options.m_strPassword;
    settings.m_strFingerprint = strFingerprint;
    settings.m_strCaFile = m_options.m_strCaFile;
    settings.m_nTimeoutSeconds = m_options.m_nTimeoutSeconds;
    // Modification sequences are worth asking for only when a cache remembers them.
    settings.m_bModSeq = m_options.m_bImapCache;
    // An empty path when the cache is off; otherwise the configured path, or
    // CImapCache::DefaultPath when none is configured.
    m_pAccount->SetCachePath(!m_options.m_bImapCache                ? std::string()
                             : m_options.m_strImapCachePath.empty() ? CImapCache::DefaultPath()
                                                                    : m_options.m_strImapCachePath);
    // The password command runs only when the options carry no password, and its failure counts as
    // a failed login before the server is contacted.
    if (settings.m_strPassword.empty() && !strPasswordCommand.empty() &&
        FAILED(RunPasswordCommand(strPasswordCommand, &settings.m_strPassword)))
        return m_pAccount->Fail(STORE_E_LOGONFAILED, EStoreOp::Login, FOLDERID_ROOT,
                                "the password command failed or printed nothing");
    const HRESULT hr = m_pAccount->Open(settings);
    // The local settings' copy of the password is zeroed once the account has been opened with
    // them.
    std::fill(settings.m_strPassword.begin(), settings.m_strPassword.end(), '\0');
    return hr;
}

void CImapNamespace::FillProps(const CImapFolderEntry& entry, FOLDERPROPS* pProps) const
{
    // cbSize is kept and all else zeroed, so message counts stay 0 unless GetFolderProps fills
    // them later.
    const DWORD cbSize = pProps->cbSize;
    *pProps = FOLDERPROPS{};
    pProps->cbSize = cbSize;
    pProps->dwFolderId = entry.m_dwId;
    pProps->sfType = entry.m_nType;
    // Counts children over the whole folder list; the root entry is excluded so it is never
    // counted as a child, even where its parent field matches.
    pProps->cSubFolders = static_cast<LONG>(
        std::count_if(m_pAccount->Folders().begin(), m_pAccount->Folders().end(),
                      [&entry](const CImapFolderEntry& e)
                      { return e.m_dwId != FOLDERID_ROOT && e.m_dwParent == entry.m_dwId; }));
    CopyFolderName(entry.m_strName, pProps->szName);
}

HRESULT CImapNamespace::FirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                                       std::unique_ptr<CStoreEnum>* ppEnum)
{
    // An empty folder list answers E_UNEXPECTED, which is not recorded as an error; an unknown
    // folder id is recorded.
    if (m_pAccount->Folders().empty())
        return E_UNEXPECTED;
    if (!m_pAccount->FindFolder(dwFolderId))
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::ListFolders, dwFolderId);
    // The child ids are fixed now; NextSubFolder looks each one up again, so the properties come
    // from the list as it stands when each one is asked for.
    auto pEnum = std::make_unique<CFolderEnum>();
    for (const CImapFolderEntry& entry : m_pAccount->Folders())
        if (entry.m_dwId != FOLDERID_ROOT && entry.m_dwParent == dwFolderId)
            pEnum->m_vecIds.push_back(entry.m_dwId);
    // The enumerator is handed out even when there is no first child and S_FALSE comes back.
    const HRESULT hr = NextSubFolder(*pEnum, pProps);
    *ppEnum = std::move(pEnum);
    return hr;
}

HRESULT CImapNamespace::NextSubFolder(CStoreEnum& storeEnum, FOLDERPROPS* pProps)
{
    // The cast holds only for enumerators made by FirstSubFolder. Ids no longer found are skipped,
    // and S_FALSE comes back once all are used.
    auto& folderEnum = static_cast<CFolderEnum&>(storeEnum);
    while (folderEnum.m_nNext < folderEnum.m_vecIds.size())
        if (const CImapFolderEntry* pEntry =
                m_pAccount->FindFolder(folderEnum.m_vecIds[folderEnum.m_nNext++]))
        {
            FillProps(*pEntry, pProps);
            return S_OK;
        }
    return S_FALSE;
}

HRESULT CImapNamespace::OpenFolder(DWORD dwFolderId, DWORD, IStoreFolder** ppFolder)
{
    if (!ppFolder)
        return E_POINTER;
    *ppFolder = nullptr;
    if (m_pAccount->Folders().empty())
        return E_UNEXPECTED;
    // The root folder id opens the Inbox.
    return OpenFolderImpl(dwFolderId == FOLDERID_ROOT ? FOLDERID_INBOX : dwFolderId, ppFolder);
}

HRESULT CImapNamespace::OpenFolderImpl(DWORD dwFolderId, IStoreFolder** ppFolder)
{
    CStoreErrors::Begin();
    const CImapFolderEntry* pEntry = m_pAccount->FindFolder(dwFolderId);
    // A \Noselect mailbox cannot be opened and is reported as not found.
    if (!pEntry || pEntry->m_bNoSelect)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::OpenFolder, dwFolderId);
    // The new folder's reference goes to the caller on success; on failure it is released here and
    // *ppFolder stays null.
    auto* pFolder = new CImapFolder(m_pAccount, *pEntry);
    const HRESULT hr = pFolder->Open();
    if (FAILED(hr))
    {
        pFolder->Release();
        return hr;
    }
    *ppFolder = pFolder;
    return S_OK;
}

HRESULT CImapNamespace::GetFolderProps(DWORD dwFolderId, DWORD, FOLDERPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    // Only a structure of exactly the current size is accepted.
    if (pProps->cbSize != sizeof(FOLDERPROPS))
        return E_INVALIDARG;
    if (m_pAccount->Folders().empty())
        return E_UNEXPECTED;
    CStoreErrors::Begin();
    // Folder 0 is the Inbox, as when it is opened.
    const CImapFolderEntry* pEntry =
        m_pAccount->FindFolder(dwFolderId == FOLDERID_ROOT ? FOLDERID_INBOX : dwFolderId);
    if (!pEntry)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::OpenFolder, dwFolderId);
    FillProps(*pEntry, pProps);
    // A \Noselect mailbox reports zero counts without asking the server.
    if (pEntry->m_bNoSelect)
        return S_OK;
    DWORD cMessages = 0;
    DWORD cUnseen = 0;
    // Connects again first if the connection was dropped; STATUS does not need the mailbox to be
    // selected.
    HRESULT hr = m_pAccount->EnsureConnected();
    if (FAILED(hr))
        return hr;
    hr = m_pAccount->Session().Status(pEntry->m_strMailbox, &cMessages, &cUnseen);
    if (FAILED(hr))
        return m_pAccount->FailSession(hr, dwFolderId);
    pProps->cMessage = cMessages;
    pProps->cUnread = cUnseen;
    return S_OK;
}

HRESULT CImapNamespace::OpenSpecialFolder(LONG sfType, DWORD, IStoreFolder** ppFolder)
{
    if (!ppFolder)
        return E_POINTER;
    *ppFolder = nullptr;
    if (m_pAccount->Folders().empty())
        return E_UNEXPECTED;
    // Only FOLDER_INBOX through FOLDER_DRAFT are accepted. The Inbox is opened by its fixed id,
    // and the others by the special-use attribute the server gave.
    if (sfType < FOLDER_INBOX || sfType > FOLDER_DRAFT)
        return E_INVALIDARG;
    if (sfType == FOLDER_INBOX)
        return OpenFolderImpl(FOLDERID_INBOX, ppFolder);
    const CImapFolderEntry* pEntry = m_pAccount->FindSpecial(sfType);
    if (!pEntry)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::OpenFolder, FOLDERID_ROOT);
    return OpenFolderImpl(pEntry->m_dwId, ppFolder);
}

std::function<void()> CImapNamespace::Interrupter() const
{
    // Without an account there is nothing to interrupt, and an empty function comes back.
    if (!m_pAccount)
        return {};
    // The account, not the namespace: the function may outlive a folder change.
    return [pAccount = m_pAccount] { pAccount->Session().Interrupt(); };
}

void CImapNamespace::Abandon()
{
    // Ends the connection without a LOGOUT exchange.
    if (m_pAccount)
        m_pAccount->Session().Abandon();
}

/*
 * Answers folder listing, folder properties and folder opening over one Maildir root. Initialize
 * finds the root, either from the options or from the identities file's current store. OpenRoot
 * then scans that root and installs a CMaildirStore, which every folder opened afterwards shares;
 * before that, each call that needs the store returns E_UNEXPECTED. Public calls start a fresh
 * error record with CStoreErrors::Begin and send failures to the shared CStoreErrors, together
 * with the folder's display path and directory. Enumerators hold folder ids and look each one up
 * again, so a rescan between two calls only drops folders that are gone.
 */
#include "store/maildir/CMaildirNamespace.h"

#include "store/maildir/CMaildirLayout.h"

#include "store/CIdentities.h"
#include "store/CStoreLocation.h"
#include "store/maildir/CMaildirFolder.h"
#include "store/maildir/CMaildirName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace
{
// Counts the messages of one folder directory (regular files in new/ and cur/); unread are
// those in new/ and those in cur/ without the seen flag.
void CountMessages(int fdFolder, DWORD* pcMessage, DWORD* pcUnread)
{
    // new/ is read before cur/. A subdirectory that is missing or cannot be opened is skipped, so
    // a half-made folder counts whatever it has.
    for (const char* pszSub : {"new", "cur"})
    {
        // O_NOFOLLOW makes a subdirectory that is a symlink fail to open, so it is not counted.
        const int fd = openat(fdFolder, pszSub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Once fdopendir succeeds, closedir releases fd. On failure fd is still ours to close.
        DIR* pDir = fdopendir(fd);
        if (!pDir)
        {
            close(fd);
            continue;
        }
        while (dirent* pEntry = readdir(pDir))
        {
            // Names starting with '.' are skipped, as are entries that are not regular files.
            // DT_UNKNOWN is let through because some file systems leave d_type unset, so no stat
            // is needed per file.
            if (pEntry->d_name[0] == '.' ||
                (pEntry->d_type != DT_REG && pEntry->d_type != DT_UNKNOWN))
                continue;
            ++*pcMessage;
            // Every file in new/ is unread. A file in cur/ is unread only without an upper-case S
            // after ":2,", so "x:2,RS" is read and "x:2,F" is unread. The counters are only added
            // to, so the caller must zero them first.
            if (pszSub[0] == 'n' ||
                CMaildirName::FlagsOf(pEntry->d_name).find('S') == std::string_view::npos)
                ++*pcUnread;
        }
        closedir(pDir);
    }
}
} // namespace

// The error record is made here and handed to the store, so failures inside the store and its
// folders land where GetLastError reads.
CMaildirNamespace::CMaildirNamespace(CStoreOptions options)
    : m_options(std::move(options)), m_pErrors(std::make_shared<CStoreErrors>())
{
}

HRESULT CMaildirNamespace::GetLastError(CStoreError* pError)
{
    if (!pError)
        return E_POINTER;
    *pError = m_pErrors->Last();
    return S_OK;
}

HRESULT CMaildirNamespace::Fail(HRESULT hr, EStoreOp op, DWORD dwFolderId)
{
    if (SUCCEEDED(hr))
        return hr;
    // Before a store is open, the failure carries an empty path and an empty directory.
    return m_pErrors->Fail(hr, op, m_pStore ? m_pStore->FolderPath(dwFolderId) : std::string(),
                           m_pStore ? m_pStore->FolderDirPath(dwFolderId) : std::string());
}

HRESULT CMaildirNamespace::Initialize(HWND, DWORD)
{
    CStoreErrors::Begin();
    // A store named in the options wins. Otherwise the identities file, at its given path or the
    // default one, names the current store.
    std::string strStore = m_options.m_strStore;
    if (strStore.empty())
    {
        CIdentities identities(m_options.m_strIdentitiesPath.empty()
                                   ? CIdentities::DefaultPath()
                                   : m_options.m_strIdentitiesPath);
        const HRESULT hr = identities.Load();
        if (FAILED(hr))
            return m_pErrors->Fail(hr, EStoreOp::OpenStore, "", identities.GetPath());
        strStore = identities.GetCurrentStore();
    }
    const CStoreLocation location = CStoreLocation::Parse(strStore);
    // A server account needs a store of its own, which this namespace is not.
    if (location.kind != CStoreLocation::EKind::Maildir)
        return m_pErrors->Fail(STORE_E_UNSUPPORTED, EStoreOp::OpenStore, "", strStore);
    // Any failure in opening or scanning the root is recorded against the root's path.
    const HRESULT hr = OpenRoot(location.strPath);
    return FAILED(hr) ? m_pErrors->Fail(hr, EStoreOp::OpenStore, "", location.strPath) : hr;
}

HRESULT CMaildirNamespace::OpenRoot(const std::string& strRoot)
{
    // An empty path is reported as not found before any system call is made.
    if (strRoot.empty())
        return STG_E_PATHNOTFOUND;
    // The root itself may be a symlink (a user's ~/Maildir pointing elsewhere); below it none
    // is followed.
    CFileHandle fdRoot(open(strRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // ENOENT means the root is not there, and ENOTDIR means it is not a directory, so not a
    // Maildir. Every other errno goes through HResultFromErrno.
    if (!fdRoot.IsValid())
    {
        if (errno == ENOENT)
            return STG_E_PATHNOTFOUND;
        if (errno == ENOTDIR)
            return STG_E_INVALIDHEADER;
        return HResultFromErrno(errno, E_FAIL);
    }
    // The scan runs before anything changes, so a rejected root leaves an earlier store in place.
    CMaildirScan scan = CMaildirLayout::Scan(fdRoot.Get());
    if (scan.m_bMailClientStore)
        return STORE_E_UNSUPPORTED;
    // A root with neither an Inbox nor any folder is not taken as a Maildir.
    if (!scan.m_bHasInbox && scan.m_vecFolders.empty())
        return STG_E_INVALIDHEADER;
    // CloseEnums runs only once the new root has been accepted.
    CloseEnums();
    // From here on, the store owns the root handle.
    m_pStore = std::make_shared<CMaildirStore>(std::move(fdRoot), strRoot, m_pErrors);
    m_pStore->ApplyScan(std::move(scan));
    return S_OK;
}

void CMaildirNamespace::FillProps(const CFolderEntry& entry, FOLDERPROPS* pProps) const
{
    pProps->dwFolderId = entry.m_dwId;
    // The message counts stay zero here; only FolderProps reads a folder's files, so listing a
    // whole tree does not read every folder.
    pProps->cSubFolders = static_cast<LONG>(m_pStore->CountChildren(entry.m_dwId));
    pProps->sfType = entry.m_nType;
    pProps->cUnread = 0;
    pProps->cMessage = 0;
    CopyFolderName(entry.m_strName, pProps->szName);
}

HRESULT CMaildirNamespace::FirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                                          std::unique_ptr<CStoreEnum>* ppEnum)
{
    if (!m_pStore)
        return E_UNEXPECTED;
    // An enumeration from the root sees the folders as they are now (another program may add
    // some). One below it uses that scan: a walk of the whole tree then reads the disk once,
    // not once per folder.
    if (dwFolderId == FOLDERID_ROOT || !m_pStore->FindFolder(dwFolderId))
        m_pStore->RefreshFolders();
    // A non-root id that is still not present after the rescan is gone from the disk.
    if (dwFolderId != FOLDERID_ROOT && !m_pStore->FindFolder(dwFolderId))
        return STG_E_FILENOTFOUND;
    auto pEnum = std::make_unique<CFolderEnum>();
    // Only ids are copied into the enumerator; NextSubFolder looks each one up again as it goes.
    for (const CFolderEntry* pEntry : m_pStore->GetChildren(dwFolderId))
        pEnum->m_vecIds.push_back(pEntry->m_dwId);
    // A folder without children gives S_FALSE, yet the enumerator is still handed back.
    const HRESULT hr = NextSubFolder(*pEnum, pProps);
    *ppEnum = std::move(pEnum);
    return hr;
}

HRESULT CMaildirNamespace::NextSubFolder(CStoreEnum& storeEnum, FOLDERPROPS* pProps)
{
    // Enumerators passed here are the CFolderEnum objects that FirstSubFolder makes.
    auto& folderEnum = static_cast<CFolderEnum&>(storeEnum);
    while (folderEnum.m_nNext < folderEnum.m_vecIds.size())
    {
        const CFolderEntry* pEntry =
            m_pStore->FindFolder(folderEnum.m_vecIds[folderEnum.m_nNext++]);
        // An id whose folder has vanished in a later rescan is skipped rather than reported.
        if (!pEntry)
            continue;
        FillProps(*pEntry, pProps);
        return S_OK;
    }
    return S_FALSE;
}

HRESULT CMaildirNamespace::OpenFolder(DWORD dwFolderId, DWORD, IStoreFolder** ppFolder)
{
    CStoreErrors::Begin();
    // Fail passes success codes through unchanged and records only failures.
    return Fail(OpenFolderImpl(dwFolderId, ppFolder), EStoreOp::OpenFolder, dwFolderId);
}

HRESULT CMaildirNamespace::OpenFolderImpl(DWORD dwFolderId, IStoreFolder** ppFolder)
{
    if (!ppFolder)
        return E_POINTER;
    *ppFolder = nullptr;
    if (!m_pStore)
        return E_UNEXPECTED;
    // A miss gets one rescan before the folder counts as missing, because the id may name a folder
    // that the last scan did not see as present.
    const CFolderEntry* pEntry = m_pStore->FindFolder(dwFolderId);
    if (!pEntry)
    {
        m_pStore->RefreshFolders();
        pEntry = m_pStore->FindFolder(dwFolderId);
    }
    if (!pEntry)
        return STG_E_FILENOTFOUND;
    // A virtual level has no directory, so it opens without a disk check.
    if (!pEntry->m_bVirtual)
    {
        // A folder removed since it was listed cannot be opened (its record still names it).
        CFileHandle fdFolder;
        const HRESULT hr = m_pStore->OpenFolderDir(pEntry->m_dwId, &fdFolder);
        if (FAILED(hr))
            return hr;
    }
    *ppFolder = new CMaildirFolder(m_pStore, *pEntry);
    // The folder shares the store, so it keeps the store alive even if OpenRoot later replaces it.
    return S_OK;
}

HRESULT CMaildirNamespace::GetFolderProps(DWORD dwFolderId, DWORD, FOLDERPROPS* pProps)
{
    CStoreErrors::Begin();
    return Fail(FolderProps(dwFolderId, pProps), EStoreOp::OpenFolder, dwFolderId);
}

HRESULT CMaildirNamespace::FolderProps(DWORD dwFolderId, FOLDERPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    // cbSize must match exactly; any other size is refused rather than partly filled.
    if (pProps->cbSize != sizeof(FOLDERPROPS))
        return E_INVALIDARG;
    if (!m_pStore)
        return E_UNEXPECTED;
    const CFolderEntry* pEntry = m_pStore->FindFolder(dwFolderId);
    if (!pEntry)
        return STG_E_FILENOTFOUND;
    FillProps(*pEntry, pProps);
    CFileHandle fdFolder;
    // A folder whose directory does not open, such as a virtual level or one removed since the
    // scan, still returns S_OK with zero counts.
    if (SUCCEEDED(m_pStore->OpenFolderDir(pEntry->m_dwId, &fdFolder)))
        CountMessages(fdFolder.Get(), &pProps->cMessage, &pProps->cUnread);
    return S_OK;
}

HRESULT CMaildirNamespace::OpenSpecialFolder(LONG sfType, DWORD, IStoreFolder** ppFolder)
{
    CStoreErrors::Begin();
    const HRESULT hr = OpenSpecialFolderImpl(sfType, ppFolder);
    // No folder id is known here, so the failure is recorded against the root's path.
    return FAILED(hr) ? m_pErrors->Fail(hr, EStoreOp::OpenFolder, "",
                                        m_pStore ? m_pStore->GetRootPath() : std::string())
                      : hr;
}

HRESULT CMaildirNamespace::OpenSpecialFolderImpl(LONG sfType, IStoreFolder** ppFolder)
{
    if (!ppFolder)
        return E_POINTER;
    *ppFolder = nullptr;
    if (!m_pStore)
        return E_UNEXPECTED;
    // Only values from FOLDER_INBOX to FOLDER_DRAFT are accepted.
    if (sfType < FOLDER_INBOX || sfType > FOLDER_DRAFT)
        return E_INVALIDARG;
    // The Inbox has a fixed id and needs no search by type.
    if (sfType == FOLDER_INBOX)
        return OpenFolderImpl(FOLDERID_INBOX, ppFolder);
    // The last scan's folder of that type while it is there, else the disk's as it is now.
    auto vecFolders = m_pStore->GetSpecialFolders(sfType);
    CFileHandle fdFolder;
    // The tree is rescanned when no folder of that type is known, when the first one found is
    // virtual, or when its directory no longer opens.
    if (vecFolders.empty() || vecFolders.front()->m_bVirtual ||
        FAILED(m_pStore->OpenFolderDir(vecFolders.front()->m_dwId, &fdFolder)))
    {
        m_pStore->RefreshFolders();
        vecFolders = m_pStore->GetSpecialFolders(sfType);
    }
    // Even after the rescan, no folder on the disk has that type.
    if (vecFolders.empty())
        return STG_E_FILENOTFOUND;
    // A level that only holds others ("Trash" of "Trash/Old") comes after a real folder.
    auto it = std::find_if(vecFolders.begin(), vecFolders.end(),
                           [](const CFolderEntry* pEntry) { return !pEntry->m_bVirtual; });
    *ppFolder = new CMaildirFolder(m_pStore, **(it != vecFolders.end() ? it : vecFolders.begin()));
    // For example, with only "Trash/Old" on the disk, the virtual "Trash" is the one that gets
    // opened.
    return S_OK;
}

#include "store/maildir/CMaildirStore.h"

#include "store/maildir/CMaildirName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

HRESULT CFileHandle::ReadAll(std::string& out, std::size_t nLimit) const
{
    char arrBuf[65536];
    for (;;)
    {
        const ssize_t n = ::read(m_fd, arrBuf, sizeof(arrBuf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return HResultFromErrno(errno, STG_E_READFAULT);
        if (n == 0)
            return S_OK;
        if (static_cast<std::size_t>(n) > nLimit - std::min(nLimit, out.size()))
            return STG_E_READFAULT;
        out.append(arrBuf, static_cast<std::size_t>(n));
    }
}

HRESULT HResultFromErrno(int nErr, HRESULT hrOther)
{
    CStoreErrors::NoteErrno(nErr);
    switch (nErr)
    {
    case ENOENT:
    case ENOTDIR:
    case ELOOP: // a symlink where a file or directory should be: not followed
        return STG_E_FILENOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return hrOther;
    }
}

LONG SpecialTypeOfName(std::string_view strName)
{
    static constexpr struct
    {
        const char* m_pszName;
        LONG m_nType;
    } s_arrNames[] = {{"outbox", FOLDER_OUTBOX},
                      {"sent", FOLDER_SENT},
                      {"sent items", FOLDER_SENT},
                      {"sent messages", FOLDER_SENT},
                      {"trash", FOLDER_DELETED},
                      {"deleted items", FOLDER_DELETED},
                      {"deleted messages", FOLDER_DELETED},
                      {"drafts", FOLDER_DRAFT}};
    for (const auto& entry : s_arrNames)
    {
        if (std::strlen(entry.m_pszName) != strName.size())
            continue;
        bool bMatch = true;
        for (size_t i = 0; i < strName.size() && bMatch; ++i)
        {
            char c = strName[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
            bMatch = c == entry.m_pszName[i];
        }
        if (bMatch)
            return entry.m_nType;
    }
    return FOLDER_NOTSPECIAL;
}

CMaildirStore::CMaildirStore(CFileHandle fdRoot, std::string strRoot,
                             std::shared_ptr<CStoreErrors> pErrors)
    : m_fdRoot(std::move(fdRoot)), m_strRoot(std::move(strRoot)), m_pErrors(std::move(pErrors))
{
    CFolderEntry root;
    root.m_dwId = FOLDERID_ROOT;
    root.m_strName = "";
    root.m_bVirtual = true;
    m_vecFolders.push_back(root);
    CFolderEntry inbox;
    inbox.m_dwId = FOLDERID_INBOX;
    inbox.m_strName = "Inbox";
    inbox.m_nType = FOLDER_INBOX;
    m_vecFolders.push_back(inbox);
}

DWORD CMaildirStore::AddFolder(const std::string& strDir, DWORD dwParent, bool bVirtual)
{
    auto it = m_mapFolderByDir.find(strDir);
    if (it != m_mapFolderByDir.end())
    {
        CFolderEntry& entry = m_vecFolders[it->second];
        entry.m_bPresent = true;
        entry.m_bVirtual = bVirtual;
        return entry.m_dwId;
    }
    CFolderEntry entry;
    entry.m_dwId = static_cast<DWORD>(m_vecFolders.size());
    entry.m_strDir = strDir;
    const size_t nDot = strDir.rfind('.');
    entry.m_strName = CMaildirName::DecodeFolderName(std::string_view(strDir).substr(nDot + 1));
    entry.m_dwParent = dwParent;
    entry.m_nType =
        dwParent == FOLDERID_ROOT ? SpecialTypeOfName(entry.m_strName) : FOLDER_NOTSPECIAL;
    entry.m_bVirtual = bVirtual;
    m_mapFolderByDir.emplace(strDir, entry.m_dwId);
    m_vecFolders.push_back(std::move(entry));
    return m_vecFolders.back().m_dwId;
}

void CMaildirStore::RefreshFolders()
{
    std::vector<std::string> vecDirs;
    const int fdDup = fcntl(m_fdRoot.Get(), F_DUPFD_CLOEXEC, 0);
    DIR* pDir = fdDup >= 0 ? fdopendir(fdDup) : nullptr;
    if (!pDir && fdDup >= 0)
        close(fdDup);
    if (pDir)
    {
        rewinddir(pDir);
        while (dirent* pEntry = readdir(pDir))
        {
            const std::string_view strName = pEntry->d_name;
            if (strName.size() < 2 || strName[0] != '.' || strName == "..")
                continue;
            // Every level must have a name: "..", ".a..b" and ".a." are not folders.
            if (strName.find("..") != std::string_view::npos || strName.back() == '.')
                continue;
            if (pEntry->d_type != DT_DIR && pEntry->d_type != DT_UNKNOWN)
                continue;
            struct stat st
            {
            };
            if (fstatat(m_fdRoot.Get(), pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(st.st_mode))
                continue;
            const std::string strCur = std::string(strName) + "/cur";
            if (fstatat(m_fdRoot.Get(), strCur.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(st.st_mode))
                continue;
            vecDirs.emplace_back(strName);
        }
        closedir(pDir);
    }
    std::sort(vecDirs.begin(), vecDirs.end());
    for (size_t i = 2; i < m_vecFolders.size(); ++i)
        m_vecFolders[i].m_bPresent = false;
    for (const std::string& strDir : vecDirs)
    {
        // Make sure every level above exists, virtually if it has no directory.
        DWORD dwParent = FOLDERID_ROOT;
        size_t nDot = strDir.find('.', 1);
        while (nDot != std::string::npos)
        {
            const std::string strLevel = strDir.substr(0, nDot);
            const bool bReal = std::binary_search(vecDirs.begin(), vecDirs.end(), strLevel);
            dwParent = AddFolder(strLevel, dwParent, !bReal);
            nDot = strDir.find('.', nDot + 1);
        }
        AddFolder(strDir, dwParent, false);
    }
}

std::string CMaildirStore::FolderPath(DWORD dwId) const
{
    if (dwId == FOLDERID_ROOT)
        dwId = FOLDERID_INBOX;
    std::string strPath;
    // Parents have lower ids than their children, so the walk ends.
    for (int nDepth = 0; dwId != FOLDERID_ROOT && dwId < m_vecFolders.size() && nDepth < 256;
         ++nDepth)
    {
        const CFolderEntry& entry = m_vecFolders[dwId];
        strPath = strPath.empty() ? entry.m_strName : entry.m_strName + "/" + strPath;
        dwId = entry.m_dwParent;
    }
    return strPath;
}

std::string CMaildirStore::FolderDirPath(DWORD dwId) const
{
    if (dwId == FOLDERID_ROOT)
        dwId = FOLDERID_INBOX;
    if (dwId >= m_vecFolders.size() || m_vecFolders[dwId].m_strDir.empty())
        return m_strRoot;
    return m_strRoot + "/" + m_vecFolders[dwId].m_strDir;
}

const CFolderEntry* CMaildirStore::FindFolder(DWORD dwId) const
{
    if (dwId == FOLDERID_ROOT)
        dwId = FOLDERID_INBOX;
    if (dwId >= m_vecFolders.size() || !m_vecFolders[dwId].m_bPresent)
        return nullptr;
    return &m_vecFolders[dwId];
}

std::vector<const CFolderEntry*> CMaildirStore::GetChildren(DWORD dwParent) const
{
    std::vector<const CFolderEntry*> vec;
    if (dwParent == FOLDERID_ROOT)
        vec.push_back(&m_vecFolders[FOLDERID_INBOX]);
    else if (dwParent == FOLDERID_INBOX)
        return vec;
    for (size_t i = 2; i < m_vecFolders.size(); ++i)
        if (m_vecFolders[i].m_bPresent && m_vecFolders[i].m_dwParent == dwParent)
            vec.push_back(&m_vecFolders[i]);
    // Store order is directory name order, whatever order the ids were handed out in.
    std::stable_sort(vec.begin() + (dwParent == FOLDERID_ROOT ? 1 : 0), vec.end(),
                     [](const CFolderEntry* a, const CFolderEntry* b)
                     { return a->m_strDir < b->m_strDir; });
    return vec;
}

std::vector<const CFolderEntry*> CMaildirStore::GetSpecialFolders(LONG nType) const
{
    std::vector<const CFolderEntry*> vec;
    for (const CFolderEntry* pEntry : GetChildren(FOLDERID_ROOT))
        if (pEntry->m_nType == nType)
            vec.push_back(pEntry);
    return vec;
}

HRESULT CMaildirStore::OpenFolderDir(DWORD dwFolderId, CFileHandle* pfd) const
{
    const CFolderEntry* pEntry = FindFolder(dwFolderId);
    if (!pEntry)
        return STG_E_FILENOTFOUND;
    if (pEntry->m_bVirtual)
        return STG_E_PATHNOTFOUND;
    const char* pszDir = pEntry->m_strDir.empty() ? "." : pEntry->m_strDir.c_str();
    const int fd = openat(m_fdRoot.Get(), pszDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return HResultFromErrno(errno, E_FAIL);
    *pfd = CFileHandle(fd);
    return S_OK;
}

HRESULT CMaildirStore::GetOrCreateDeletedFolder(DWORD* pdwId)
{
    RefreshFolders();
    auto vec = GetSpecialFolders(FOLDER_DELETED);
    for (const CFolderEntry* pEntry : vec)
        if (!pEntry->m_bVirtual)
        {
            *pdwId = pEntry->m_dwId;
            return S_OK;
        }
    const int fdRoot = m_fdRoot.Get();
    if (mkdirat(fdRoot, ".Trash", 0700) != 0 && errno != EEXIST)
        return HResultFromErrno(errno, STG_E_WRITEFAULT);
    // ".Trash" may exist as something else (a file, a symlink): leave it alone.
    struct stat st
    {
    };
    if (fstatat(fdRoot, ".Trash", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return E_ACCESSDENIED;
    for (const char* pszSub : {".Trash/tmp", ".Trash/new", ".Trash/cur"})
        if (mkdirat(fdRoot, pszSub, 0700) != 0 && errno != EEXIST)
            return HResultFromErrno(errno, STG_E_WRITEFAULT);
    // Maildir++ marks sub-folders with this empty file; other programs look for it.
    const int fdMark =
        openat(fdRoot, ".Trash/maildirfolder", O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fdMark >= 0)
        close(fdMark);
    fsync(fdRoot);
    RefreshFolders();
    vec = GetSpecialFolders(FOLDER_DELETED);
    for (const CFolderEntry* pEntry : vec)
        if (!pEntry->m_bVirtual)
        {
            *pdwId = pEntry->m_dwId;
            return S_OK;
        }
    // ".Trash" exists but is not a usable folder (a file, a symlink): leave it alone.
    return E_ACCESSDENIED;
}

std::string CMaildirStore::MessageKey(DWORD dwFolderId, std::string_view strBase)
{
    std::string strKey(reinterpret_cast<const char*>(&dwFolderId), sizeof(dwFolderId));
    strKey += strBase;
    return strKey;
}

DWORD CMaildirStore::GetMessageId(DWORD dwFolderId, std::string_view strBase,
                                  std::string_view strName, bool bNew)
{
    if (dwFolderId == FOLDERID_ROOT)
        dwFolderId = FOLDERID_INBOX;
    // A reused buffer for the lookup: no allocation when the message is known already.
    m_strKey.assign(reinterpret_cast<const char*>(&dwFolderId), sizeof(dwFolderId));
    m_strKey.append(strBase);
    auto it = m_mapMessageByKey.find(m_strKey);
    if (it != m_mapMessageByKey.end())
    {
        CMessageEntry& entry = m_vecMessages[it->second - 1];
        if (entry.m_strName != strName)
            entry.m_strName.assign(strName);
        entry.m_bNew = bNew;
        entry.m_bLive = true;
        return it->second;
    }
    CMessageEntry entry;
    entry.m_dwFolderId = dwFolderId;
    entry.m_strBase.assign(strBase);
    entry.m_strName.assign(strName);
    entry.m_bNew = bNew;
    m_vecMessages.push_back(std::move(entry));
    const auto dwId = static_cast<DWORD>(m_vecMessages.size());
    m_mapMessageByKey.emplace(m_strKey, dwId);
    return dwId;
}

void CMaildirStore::ReserveMessages(size_t nMore)
{
    m_vecMessages.reserve(m_vecMessages.size() + nMore);
    m_mapMessageByKey.reserve(m_mapMessageByKey.size() + nMore);
}

CMessageEntry* CMaildirStore::FindMessage(DWORD dwId)
{
    if (dwId == 0 || dwId > m_vecMessages.size() || !m_vecMessages[dwId - 1].m_bLive)
        return nullptr;
    return &m_vecMessages[dwId - 1];
}

void CMaildirStore::ForgetMessage(DWORD dwId)
{
    if (dwId == 0 || dwId > m_vecMessages.size())
        return;
    CMessageEntry& entry = m_vecMessages[dwId - 1];
    entry.m_bLive = false;
    m_mapMessageByKey.erase(MessageKey(entry.m_dwFolderId, entry.m_strBase));
}

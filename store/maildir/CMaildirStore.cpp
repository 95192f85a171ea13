/*
 * Keeps the folder and message tables of one open Maildir root. Folder ids are indexes into
 * m_vecFolders: the first two entries are the root and the Inbox, and each new directory gets the
 * next index and keeps it on later scans through m_mapFolderByDir, so ids already handed out stay
 * the same folder. ApplyScan marks which folders are present and rebuilds the per-parent child
 * lists that listing and special-folder searches walk. Message ids are one plus an index into
 * m_vecMessages, keyed by folder id and base name. Directories are opened relative to the root
 * handle, and never through a symlink.
 */
#include "store/maildir/CMaildirStore.h"

#include "store/maildir/CMaildirLayout.h"
#include "store/maildir/CMaildirName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

HRESULT CFileHandle::ReadAll(std::string& out, std::size_t nLimit) const
{
    // Reads 64 KiB at a time until end of file.
    char arrBuf[65536];
    for (;;)
    {
        const ssize_t n = ::read(m_fd, arrBuf, sizeof(arrBuf));
        // A read interrupted by a signal is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return HResultFromErrno(errno, STG_E_READFAULT);
        if (n == 0)
            return S_OK;
        // nLimit - min(nLimit, size) is the room left and cannot underflow. For example, with a
        // limit of 100 and 90 bytes held, a 20-byte read is over the 10 left and fails the whole
        // call, and the 90 bytes stay in out.
        if (static_cast<std::size_t>(n) > nLimit - std::min(nLimit, out.size()))
            return STG_E_READFAULT;
        out.append(arrBuf, static_cast<std::size_t>(n));
    }
}

HRESULT HResultFromErrno(int nErr, HRESULT hrOther)
{
    // The raw errno is noted for the error record before it is mapped.
    CStoreErrors::NoteErrno(nErr);
    switch (nErr)
    {
    case ENOENT:
    case ENOTDIR:
    case ELOOP: // a symlink where a file or directory should be: not followed
        return STG_E_FILENOTFOUND;
    // A read-only file system is reported as access denied, like a missing permission.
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
        // hrOther lets each caller choose the code for any errno not mapped above.
        return hrOther;
    }
}

// Compares the whole display path, folding ASCII letters only. "Sent Items" and "TRASH" match, but
// "Archive/Sent" does not, because only full paths are compared.
LONG SpecialTypeOfName(std::string_view strPath)
{
    static constexpr struct
    {
        const char* m_pszName;
        LONG m_nType;
    } s_arrNames[] = {{"outbox", FOLDER_OUTBOX},
                      {"sent", FOLDER_SENT},
                      {"sent items", FOLDER_SENT},
                      {"sent messages", FOLDER_SENT},
                      {"[gmail]/sent mail", FOLDER_SENT},
                      {"[google mail]/sent mail", FOLDER_SENT},
                      {"trash", FOLDER_DELETED},
                      {"deleted items", FOLDER_DELETED},
                      {"deleted messages", FOLDER_DELETED},
                      {"[gmail]/trash", FOLDER_DELETED},
                      {"[google mail]/trash", FOLDER_DELETED},
                      {"[gmail]/bin", FOLDER_DELETED},
                      {"[google mail]/bin", FOLDER_DELETED},
                      {"drafts", FOLDER_DRAFT},
                      {"[gmail]/drafts", FOLDER_DRAFT},
                      {"[google mail]/drafts", FOLDER_DRAFT}};
    for (const auto& entry : s_arrNames)
    {
        // The length check comes first, so a mismatch skips the character loop and a mere prefix
        // never matches.
        if (std::strlen(entry.m_pszName) != strPath.size())
            continue;
        bool bMatch = true;
        for (size_t i = 0; i < strPath.size() && bMatch; ++i)
        {
            char c = strPath[i];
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
    // The root has an empty name and is virtual; FolderPath stops before it, so it never appears
    // in a path.
    CFolderEntry root;
    root.m_dwId = FOLDERID_ROOT;
    root.m_strName = "";
    root.m_bVirtual = true;
    m_vecFolders.push_back(root);
    CFolderEntry inbox;
    inbox.m_dwId = FOLDERID_INBOX;
    // The Inbox's directory stays empty until the first ApplyScan sets it.
    inbox.m_strName = "Inbox";
    inbox.m_nType = FOLDER_INBOX;
    m_vecFolders.push_back(inbox);
}

DWORD CMaildirStore::AddFolder(const CMaildirLevel& level, DWORD dwParent, bool bVirtual)
{
    // A directory seen before keeps its id, name and parent. Only its presence and its virtual
    // flag change.
    auto it = m_mapFolderByDir.find(level.m_strDir);
    if (it != m_mapFolderByDir.end())
    {
        CFolderEntry& entry = m_vecFolders[it->second];
        entry.m_bPresent = true;
        entry.m_bVirtual = bVirtual;
        return entry.m_dwId;
    }
    CFolderEntry entry;
    // The new id is the current size. Parents are added before their children, so a child's id is
    // always greater than its parent's, and FolderPath relies on that.
    entry.m_dwId = static_cast<DWORD>(m_vecFolders.size());
    entry.m_strDir = level.m_strDir;
    entry.m_strName = level.m_strName;
    entry.m_dwParent = dwParent;
    entry.m_bVirtual = bVirtual;
    m_mapFolderByDir.emplace(level.m_strDir, entry.m_dwId);
    m_vecFolders.push_back(std::move(entry));
    CFolderEntry& added = m_vecFolders.back();
    // The type is set once, from the full display path, after the push so that FolderPath can walk
    // this entry.
    added.m_nType = SpecialTypeOfName(FolderPath(added.m_dwId));
    return added.m_dwId;
}

void CMaildirStore::RefreshFolders()
{
    // Reads the disk again and replaces every folder's presence.
    ApplyScan(CMaildirLayout::Scan(m_fdRoot.Get()));
}

void CMaildirStore::ApplyScan(CMaildirScan scan)
{
    m_kind = scan.m_kind;
    m_bTruncated = scan.m_bTruncated;
    // When the Inbox's directory changes, the old path loses its mapping, so if it later shows up
    // as a folder it gets an id of its own.
    CFolderEntry& inbox = m_vecFolders[FOLDERID_INBOX];
    if (inbox.m_strDir != scan.m_strInboxDir)
    {
        m_mapFolderByDir.erase(inbox.m_strDir);
        inbox.m_strDir = scan.m_strInboxDir;
    }
    // An Inbox with no directory on the disk stays listed, but as a virtual entry.
    inbox.m_bVirtual = !scan.m_bHasInbox;
    m_mapFolderByDir[inbox.m_strDir] = FOLDERID_INBOX;
    // Ids in directory order, as they were handed out before other layouts were read.
    std::sort(scan.m_vecFolders.begin(), scan.m_vecFolders.end(),
              [](const CMaildirFound& a, const CMaildirFound& b)
              { return a.m_vecLevels.back().m_strDir < b.m_vecLevels.back().m_strDir; });
    // Directories the scan found as folders of their own; a level that appears only inside others'
    // paths becomes virtual.
    std::unordered_map<std::string, bool> mapReal;
    for (const CMaildirFound& found : scan.m_vecFolders)
        mapReal[found.m_vecLevels.back().m_strDir] = true;
    // Everything after the root and the Inbox counts as gone until this scan names it again.
    for (size_t i = 2; i < m_vecFolders.size(); ++i)
        m_vecFolders[i].m_bPresent = false;
    for (const CMaildirFound& found : scan.m_vecFolders)
    {
        // Make sure every level above exists, virtually if it has no directory.
        DWORD dwParent = FOLDERID_ROOT;
        for (const CMaildirLevel& level : found.m_vecLevels)
        {
            // A level that is the Inbox's directory (such as "INBOX" in "INBOX/Lists") is not
            // added a second time; whatever lies below it becomes a child of the Inbox.
            if (scan.m_bHasInbox && level.m_strDir == scan.m_strInboxDir)
            {
                dwParent = FOLDERID_INBOX;
                continue;
            }
            // Each level's id becomes the parent of the next. For "A/B/C", A and B are added as
            // virtual unless they were found as folders themselves, and C is added last.
            dwParent = AddFolder(level, dwParent, mapReal.count(level.m_strDir) == 0);
        }
    }
    // Each folder's present children in store order (directory order), so that listing a
    // level costs its own size, not the whole tree's.
    m_vecChildren.assign(m_vecFolders.size(), {});
    // The Inbox is always the root's first child, even when it is virtual.
    m_vecChildren[FOLDERID_ROOT].push_back(FOLDERID_INBOX);
    // Entries that are not present stay out of every list but keep their slots and ids.
    for (size_t i = 2; i < m_vecFolders.size(); ++i)
        if (m_vecFolders[i].m_bPresent)
            m_vecChildren[m_vecFolders[i].m_dwParent].push_back(static_cast<DWORD>(i));
    // The root's list is sorted from its second element on, so the Inbox stays first; every other
    // list is sorted by directory path.
    for (std::vector<DWORD>& vecIds : m_vecChildren)
        std::stable_sort(vecIds.begin() + (&vecIds == &m_vecChildren[FOLDERID_ROOT] ? 1 : 0),
                         vecIds.end(),
                         [this](DWORD a, DWORD b)
                         { return m_vecFolders[a].m_strDir < m_vecFolders[b].m_strDir; });
}

std::string CMaildirStore::FolderPath(DWORD dwId) const
{
    // The root's path is the Inbox's path.
    if (dwId == FOLDERID_ROOT)
        dwId = FOLDERID_INBOX;
    // Names are joined from the folder upward, so "2024" under "Archive" gives "Archive/2024". The
    // walk stops at the root, at an id out of range, or after 256 steps.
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
    // The Inbox at the root (an empty directory) and any unknown id both give the root path.
    if (dwId >= m_vecFolders.size() || m_vecFolders[dwId].m_strDir.empty())
        return m_strRoot;
    return m_strRoot + "/" + m_vecFolders[dwId].m_strDir;
}

const CFolderEntry* CMaildirStore::FindFolder(DWORD dwId) const
{
    // The root id means the Inbox. An entry that is not present gives null, so callers treat it as
    // not found.
    if (dwId == FOLDERID_ROOT)
        dwId = FOLDERID_INBOX;
    if (dwId >= m_vecFolders.size() || !m_vecFolders[dwId].m_bPresent)
        return nullptr;
    return &m_vecFolders[dwId];
}

std::vector<const CFolderEntry*> CMaildirStore::GetChildren(DWORD dwParent) const
{
    std::vector<const CFolderEntry*> vec;
    // The pointers point into m_vecFolders, so they hold only until a rescan adds a folder and the
    // vector grows.
    if (dwParent >= m_vecChildren.size())
        return vec;
    vec.reserve(m_vecChildren[dwParent].size());
    for (DWORD dwId : m_vecChildren[dwParent])
        vec.push_back(&m_vecFolders[dwId]);
    return vec;
}

size_t CMaildirStore::CountChildren(DWORD dwParent) const
{
    return dwParent < m_vecChildren.size() ? m_vecChildren[dwParent].size() : 0;
}

std::vector<const CFolderEntry*> CMaildirStore::GetSpecialFolders(LONG nType) const
{
    // Top-level folders first ("Trash" before "[Gmail]/Trash"), each level in store order.
    std::vector<const CFolderEntry*> vec;
    // A breadth-first walk, one depth at a time, starting from the root's children.
    std::vector<DWORD> vecLevel = {FOLDERID_ROOT};
    while (!vecLevel.empty())
    {
        std::vector<DWORD> vecNext;
        for (DWORD dwParent : vecLevel)
            for (const CFolderEntry* pEntry : GetChildren(dwParent))
            {
                if (pEntry->m_nType == nType)
                    vec.push_back(pEntry);
                vecNext.push_back(pEntry->m_dwId);
            }
        vecLevel = std::move(vecNext);
    }
    return vec;
}

HRESULT CMaildirStore::OpenFolderDir(DWORD dwFolderId, CFileHandle* pfd) const
{
    // A folder that is gone gives STG_E_FILENOTFOUND, while a virtual level gives
    // STG_E_PATHNOTFOUND.
    const CFolderEntry* pEntry = FindFolder(dwFolderId);
    if (!pEntry)
        return STG_E_FILENOTFOUND;
    if (pEntry->m_bVirtual)
        return STG_E_PATHNOTFOUND;
    const int nFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // A single level is opened directly. An empty directory is the root itself, opened as ".".
    if (pEntry->m_strDir.find('/') == std::string::npos)
    {
        const int fd = openat(m_fdRoot.Get(),
                              pEntry->m_strDir.empty() ? "." : pEntry->m_strDir.c_str(), nFlags);
        if (fd < 0)
            return HResultFromErrno(errno, E_FAIL);
        *pfd = CFileHandle(fd);
        return S_OK;
    }
    // Level by level, so that no symlink on the way is followed either.
    CFileHandle fd(openat(m_fdRoot.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Starts from a new handle on the root, so the store's own root handle is never replaced.
    std::string_view strRest = pEntry->m_strDir;
    while (fd.IsValid() && !strRest.empty())
    {
        const size_t nSlash = strRest.find('/');
        const std::string strLevel(strRest.substr(0, nSlash));
        strRest =
            nSlash == std::string_view::npos ? std::string_view() : strRest.substr(nSlash + 1);
        // Each level is opened with O_NOFOLLOW from the one before, so a symlink anywhere on the
        // path stops the walk.
        fd = CFileHandle(openat(fd.Get(), strLevel.c_str(), nFlags));
    }
    if (!fd.IsValid())
        return HResultFromErrno(errno, E_FAIL);
    *pfd = std::move(fd);
    return S_OK;
}

HRESULT CMaildirStore::GetOrCreateDeletedFolder(DWORD* pdwId)
{
    // The last scan's Trash while its directory is there: a batch of deletes in a large tree
    // must not rescan the tree for each message.
    for (const CFolderEntry* pEntry : GetSpecialFolders(FOLDER_DELETED))
    {
        CFileHandle fdTrash;
        // Virtual entries and entries whose directory no longer opens are passed over.
        if (!pEntry->m_bVirtual && SUCCEEDED(OpenFolderDir(pEntry->m_dwId, &fdTrash)))
        {
            *pdwId = pEntry->m_dwId;
            return S_OK;
        }
    }
    // Only Maildir++ has a place for a Trash the user did not make; in a tree that a sync tool
    // keeps, a folder of ours would travel to the server.
    if (m_kind != CMaildirScan::EKind::MaildirPlusPlus)
        return S_FALSE;
    // Rescans first, since another program may have made a Trash since the last scan.
    RefreshFolders();
    auto vec = GetSpecialFolders(FOLDER_DELETED);
    for (const CFolderEntry* pEntry : vec)
        if (!pEntry->m_bVirtual)
        {
            *pdwId = pEntry->m_dwId;
            return S_OK;
        }
    const int fdRoot = m_fdRoot.Get();
    // EEXIST is accepted, because a ".Trash" may appear between the rescan and this mkdir; the
    // check below decides whether it is a directory.
    if (mkdirat(fdRoot, ".Trash", 0700) != 0 && errno != EEXIST)
        return HResultFromErrno(errno, STG_E_WRITEFAULT);
    // ".Trash" may exist as something else (a file, a symlink): leave it alone.
    struct stat st
    {
    };
    if (fstatat(fdRoot, ".Trash", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return E_ACCESSDENIED;
    // tmp, new and cur make ".Trash" a Maildir of its own. Each one may already exist.
    for (const char* pszSub : {".Trash/tmp", ".Trash/new", ".Trash/cur"})
        if (mkdirat(fdRoot, pszSub, 0700) != 0 && errno != EEXIST)
            return HResultFromErrno(errno, STG_E_WRITEFAULT);
    // Maildir++ marks sub-folders with this empty file; other programs look for it.
    const int fdMark =
        openat(fdRoot, ".Trash/maildirfolder", O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A failure to create the marker is ignored; the folder is still usable without it.
    if (fdMark >= 0)
        close(fdMark);
    // Flushes the root directory so that the new entry is written to the disk.
    fsync(fdRoot);
    // The rescan gives ".Trash" an id and, through the name table, its deleted-items type.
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
    // The four raw bytes of the folder id come before the base name. Because the prefix has a
    // fixed width, folder 1 with "2ab" and folder 12 with "ab" cannot share a key.
    std::string strKey(reinterpret_cast<const char*>(&dwFolderId), sizeof(dwFolderId));
    strKey += strBase;
    return strKey;
}

DWORD CMaildirStore::GetMessageId(DWORD dwFolderId, std::string_view strBase,
                                  std::string_view strName, bool bNew)
{
    // The root id stands for the Inbox, matching FindFolder.
    if (dwFolderId == FOLDERID_ROOT)
        dwFolderId = FOLDERID_INBOX;
    // A reused buffer for the lookup: no allocation when the message is known already.
    m_strKey.assign(reinterpret_cast<const char*>(&dwFolderId), sizeof(dwFolderId));
    m_strKey.append(strBase);
    auto it = m_mapMessageByKey.find(m_strKey);
    if (it != m_mapMessageByKey.end())
    {
        // Ids start at 1, so 0 can mean no message; hence the -1.
        CMessageEntry& entry = m_vecMessages[it->second - 1];
        // The same base in the same folder keeps its id when its flags or its subdirectory change;
        // only the recorded name and the new/ flag are updated.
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
    // The id is the size after the push, so the first message gets 1.
    const auto dwId = static_cast<DWORD>(m_vecMessages.size());
    m_mapMessageByKey.emplace(m_strKey, dwId);
    return dwId;
}

void CMaildirStore::ReserveMessages(size_t nMore)
{
    // Reserving before a known batch avoids repeated growth while many messages are added.
    m_vecMessages.reserve(m_vecMessages.size() + nMore);
    m_mapMessageByKey.reserve(m_mapMessageByKey.size() + nMore);
}

CMessageEntry* CMaildirStore::FindMessage(DWORD dwId)
{
    // Forgotten entries are treated like unknown ids.
    if (dwId == 0 || dwId > m_vecMessages.size() || !m_vecMessages[dwId - 1].m_bLive)
        return nullptr;
    return &m_vecMessages[dwId - 1];
}

void CMaildirStore::ForgetMessage(DWORD dwId)
{
    if (dwId == 0 || dwId > m_vecMessages.size())
        return;
    CMessageEntry& entry = m_vecMessages[dwId - 1];
    // The slot stays and its id is never reused. With the key removed, the same base seen later
    // gets a new id.
    entry.m_bLive = false;
    m_mapMessageByKey.erase(MessageKey(entry.m_dwFolderId, entry.m_strBase));
}

#include "store/maildir/CMaildirLayout.h"

#include "store/CFileHandle.h"
#include "store/maildir/CMaildirName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace
{
bool IsSubDir(int fd, const char* pszName)
{
    struct stat st
    {
    };
    return fstatat(fd, pszName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool EndsWith(std::string_view str, std::string_view strEnd)
{
    return str.size() >= strEnd.size() && str.substr(str.size() - strEnd.size()) == strEnd;
}

// A directory read once: the names of its sub-directories, sorted, and the open directory for
// looking further down. Reading each directory once keeps a scan of a large tree to a few
// system calls a folder.
class CDirListing
{
public:
    // A directory below fdParent; a symlink is refused, so that no loop or outside tree is
    // entered. Invalid when it cannot be opened.
    static CDirListing Open(int fdParent, const char* pszName)
    {
        return CDirListing(openat(fdParent, pszName,
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    }
    // The directory fd is open on, which stays the caller's.
    static CDirListing Of(int fd) { return CDirListing(fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

    bool IsValid() const { return m_pDir != nullptr; }
    int Fd() const { return dirfd(m_pDir.get()); }
    const std::vector<std::string>& Dirs() const { return m_vecDirs; }
    bool Has(const char* pszName) const
    {
        return std::binary_search(m_vecDirs.begin(), m_vecDirs.end(), std::string_view(pszName));
    }
    // A folder holds cur/ and new/ or tmp/ (some clients make new/ only when they need it).
    bool IsMaildir() const { return Has("cur") && (Has("new") || Has("tmp")); }
    // Thunderbird keeps a summary file "NAME.msf" beside each of its folders.
    bool HasMailSummary() const { return m_bMailSummary; }

private:
    struct CCloseDir
    {
        void operator()(DIR* pDir) const { closedir(pDir); }
    };

    explicit CDirListing(int fd)
    {
        if (fd < 0)
            return;
        m_pDir.reset(fdopendir(fd));
        if (!m_pDir)
        {
            close(fd);
            return;
        }
        // A duplicate shares the position of the caller's descriptor, which a scan before
        // this one left at the end.
        rewinddir(m_pDir.get());
        while (dirent* pEntry = readdir(m_pDir.get()))
        {
            const std::string_view strName = pEntry->d_name;
            if (strName == "." || strName == "..")
                continue;
            if (pEntry->d_type == DT_REG && EndsWith(strName, ".msf"))
                m_bMailSummary = true;
            if (pEntry->d_type != DT_DIR && pEntry->d_type != DT_UNKNOWN)
                continue;
            if (pEntry->d_type == DT_UNKNOWN && !IsSubDir(fd, pEntry->d_name))
                continue;
            m_vecDirs.emplace_back(strName);
        }
        std::sort(m_vecDirs.begin(), m_vecDirs.end());
    }

    std::unique_ptr<DIR, CCloseDir> m_pDir;
    std::vector<std::string> m_vecDirs;
    bool m_bMailSummary = false;
};

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y)
                                              {
                                                  auto lower = [](char c)
                                                  { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
                                                  return lower(x) == lower(y);
                                              });
}

std::string Join(const std::string& strDir, const std::string& strName)
{
    return strDir.empty() ? strName : strDir + "/" + strName;
}

// Walks a tree of directories. Each found folder gets its whole path of levels.
class CTreeWalker
{
public:
    explicit CTreeWalker(CMaildirScan& scan) : m_scan(scan) {}

    // The entries of a directory that holds folders (the root, a level without messages, a
    // KMail ".X.directory"). bMaildir: the directory is itself a folder, whose cur/, new/ and
    // tmp/ are not folders. Below the root a ".X" Maildir is a child (mbsync's Legacy).
    void Walk(const CDirListing& dir, const std::string& strDir,
              const std::vector<CMaildirLevel>& vecLevels, int nDepth)
    {
        if (nDepth >= CMaildirLayout::MAX_DEPTH)
        {
            m_scan.m_bTruncated = true;
            return;
        }
        const bool bMaildir = dir.IsMaildir();
        m_scan.m_bMailClientStore = m_scan.m_bMailClientStore || dir.HasMailSummary();
        for (const std::string& strName : dir.Dirs())
        {
            if (m_scan.m_vecFolders.size() >= CMaildirLayout::MAX_FOLDERS ||
                ++m_nVisited > MAX_VISITED)
            {
                m_scan.m_bTruncated = true;
                return;
            }
            if (bMaildir && (strName == "cur" || strName == "new" || strName == "tmp"))
                continue;
            std::string strLevel = strName;
            bool bChildrenOnly = false;
            if (strName[0] == '.')
            {
                if (strName.size() > 11 && EndsWith(strName, ".directory"))
                {
                    // KMail: the children of folder X live in ".X.directory".
                    strLevel = strName.substr(1, strName.size() - 11);
                    bChildrenOnly = true;
                }
                else if (nDepth > 0 || bMaildir)
                    strLevel = strName.substr(1); // Legacy: "Archive/.2024", "Lists/.dev"
                else
                    continue; // another program's state (".notmuch")
            }
            const CDirListing child = CDirListing::Open(dir.Fd(), strName.c_str());
            if (!child.IsValid())
                continue;
            // A hidden directory is a folder only when it holds mail (not ".git", ".cache").
            if (strName[0] == '.' && !bChildrenOnly && !child.IsMaildir())
                continue;
            const std::string strChildDir = Join(strDir, strName);
            std::vector<CMaildirLevel> vecChild = vecLevels;
            if (bChildrenOnly)
            {
                // The folder itself is the sibling without the dots.
                vecChild.push_back(
                    {CMaildirName::DecodeFolderName(strLevel), Join(strDir, strLevel)});
                Walk(child, strChildDir, vecChild, nDepth + 1);
                continue;
            }
            vecChild.push_back({CMaildirName::DecodeFolderName(strLevel), strChildDir});
            if (child.IsMaildir())
            {
                if (nDepth == 0 && !m_scan.m_bHasInbox && EqualsNoCase(strName, "INBOX"))
                {
                    m_scan.m_bHasInbox = true;
                    m_scan.m_strInboxDir = strChildDir;
                    vecChild.back().m_strName = "Inbox";
                }
                else
                    m_scan.m_vecFolders.push_back({vecChild});
            }
            Walk(child, strChildDir, vecChild, nDepth + 1);
        }
    }

private:
    // A root that is no mail tree at all (a home folder) is not walked to its end.
    static constexpr size_t MAX_VISITED = 4 * CMaildirLayout::MAX_FOLDERS;

    CMaildirScan& m_scan;
    size_t m_nVisited = 0;
};

// offlineimap keeps folders flat with '.' between levels ("Archive.2024"). Read so only when
// nothing is nested and the names show it: a dotted name whose first part is a folder too, or
// two dotted names with the same first part.
void NestFlatNames(CMaildirScan& scan)
{
    std::set<std::string> setTop;
    std::map<std::string, int> mapPrefixes;
    for (const CMaildirFound& found : scan.m_vecFolders)
    {
        if (found.m_vecLevels.size() != 1)
            return;
        const std::string& strDir = found.m_vecLevels[0].m_strDir;
        setTop.insert(strDir);
        const size_t nDot = strDir.find('.');
        if (nDot != std::string::npos && nDot > 0)
            ++mapPrefixes[strDir.substr(0, nDot)];
    }
    bool bFlat = false;
    for (const auto& [strPrefix, nCount] : mapPrefixes)
        bFlat = bFlat || nCount > 1 || setTop.count(strPrefix) != 0;
    if (!bFlat)
        return;
    for (CMaildirFound& found : scan.m_vecFolders)
    {
        const std::string strDir = found.m_vecLevels[0].m_strDir;
        std::vector<CMaildirLevel> vecLevels;
        size_t nStart = 0;
        // Every level must have a name: "a..b", ".a" and "a." stay one level.
        if (strDir.find("..") != std::string::npos || strDir.back() == '.')
            continue;
        for (size_t nDot = strDir.find('.'); nDot != std::string::npos;
             nDot = strDir.find('.', nDot + 1))
        {
            vecLevels.push_back(
                {CMaildirName::DecodeFolderName(strDir.substr(nStart, nDot - nStart)),
                 strDir.substr(0, nDot)});
            nStart = nDot + 1;
        }
        vecLevels.push_back({CMaildirName::DecodeFolderName(strDir.substr(nStart)), strDir});
        found.m_vecLevels = std::move(vecLevels);
    }
}

// Maildir++: ".A.B" directories beside the root's cur/.
void ScanMaildirPlusPlus(const CDirListing& root, CMaildirScan& scan)
{
    for (const std::string& strName : root.Dirs())
    {
        if (strName.size() < 2 || strName[0] != '.')
            continue;
        // Every level must have a name: "..", ".a..b" and ".a." are not folders.
        if (strName.find("..") != std::string::npos || strName.back() == '.')
            continue;
        // The listing saw a directory, not a symlink, so its cur/ is looked at in place.
        if (!IsSubDir(root.Fd(), (strName + "/cur").c_str()) ||
            (!IsSubDir(root.Fd(), (strName + "/new").c_str()) &&
             !IsSubDir(root.Fd(), (strName + "/tmp").c_str())))
            continue;
        if (scan.m_vecFolders.size() >= CMaildirLayout::MAX_FOLDERS)
        {
            scan.m_bTruncated = true;
            return;
        }
        CMaildirFound found;
        for (size_t nDot = strName.find('.', 1);; nDot = strName.find('.', nDot + 1))
        {
            const std::string strLevelDir = strName.substr(0, nDot);
            const size_t nStart = strLevelDir.rfind('.') + 1;
            found.m_vecLevels.push_back(
                {CMaildirName::DecodeFolderName(std::string_view(strLevelDir).substr(nStart)),
                 strLevelDir});
            if (nDot == std::string::npos)
                break;
        }
        scan.m_vecFolders.push_back(std::move(found));
    }
}

bool HasDotFolder(const CDirListing& root)
{
    for (const std::string& strName : root.Dirs())
    {
        if (strName.size() < 2 || strName[0] != '.' || strName == "..")
            continue;
        if (CDirListing::Open(root.Fd(), strName.c_str()).IsMaildir())
            return true;
    }
    return false;
}

bool HasPlainFolder(const CDirListing& dir, int nDepth)
{
    if (nDepth > 2)
        return false;
    for (const std::string& strName : dir.Dirs())
    {
        if (strName[0] == '.' || strName == "cur" || strName == "new" || strName == "tmp")
            continue;
        const CDirListing child = CDirListing::Open(dir.Fd(), strName.c_str());
        if (child.IsValid() && (child.IsMaildir() || HasPlainFolder(child, nDepth + 1)))
            return true;
    }
    return false;
}
} // namespace

CMaildirScan CMaildirLayout::Scan(int fdRoot)
{
    CMaildirScan scan;
    const CDirListing root = CDirListing::Of(fdRoot);
    if (!root.IsValid())
        return scan;
    // A root that is a Maildir is Maildir++ unless its folders are plain directories and none
    // is a ".A" one (Dovecot's LAYOUT=fs keeps the Inbox in the root that way).
    if (root.IsMaildir() && (HasDotFolder(root) || !HasPlainFolder(root, 0)))
    {
        scan.m_kind = CMaildirScan::EKind::MaildirPlusPlus;
        scan.m_bHasInbox = true;
        ScanMaildirPlusPlus(root, scan);
        return scan;
    }
    scan.m_kind = CMaildirScan::EKind::Tree;
    scan.m_bHasInbox = root.IsMaildir(); // the root's own messages are the Inbox
    scan.m_bMailClientStore = root.HasMailSummary();
    CTreeWalker(scan).Walk(root, "", {}, 0);
    NestFlatNames(scan);
    return scan;
}

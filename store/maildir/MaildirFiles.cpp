/*
 * Helpers for a Maildir folder's files. They open a folder's subdirectories and message files
 * without following symlinks, list the message names in new/ or cur/, and read just enough of a
 * message to cover its header. ReadHead starts at 4 KiB and doubles until the header end appears,
 * the file ends or nMax is reached, reusing the caller's buffer.
 */
#include "store/maildir/MaildirFiles.h"

#include "store/CHeaderScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace
{
constexpr size_t FIRST_READ = 4096;
} // namespace

namespace MaildirFiles
{
CFileHandle OpenSubDir(int fdFolder, const char* pszSub)
{
    return CFileHandle(openat(fdFolder, pszSub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

CFileHandle OpenMessageRead(int fdSub, const char* pszName)
{
    return CFileHandle(
        openat(fdSub, pszName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

void ListDir(int fdSub, bool bNew, std::vector<std::string>* pvecNames, std::vector<bool>* pvecNew)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used and fdSub stays open.
    const int fdDup = fcntl(fdSub, F_DUPFD_CLOEXEC, 0);
    if (fdDup < 0)
        return;
    DIR* pDir = fdopendir(fdDup);
    if (!pDir)
    {
        close(fdDup);
        return;
    }
    // The duplicate shares its file offset with fdSub, so an earlier listing would leave it at the
    // end; rewinding starts again from the first entry.
    rewinddir(pDir);
    while (dirent* pEntry = readdir(pDir))
    {
        if (pEntry->d_name[0] == '.')
            continue;
        // DT_UNKNOWN entries are kept because some file systems do not fill d_type.
        if (pEntry->d_type != DT_REG && pEntry->d_type != DT_UNKNOWN)
            continue;
        pvecNames->emplace_back(pEntry->d_name);
        pvecNew->push_back(bNew);
    }
    closedir(pDir);
}

// Bytes are read from the file's current position, and a read error other than EINTR ends the
// reading like end of file does. With nMax 20000 the sizes tried are 4096, 8192, 16384 and 20000.
std::string_view ReadHead(int fd, std::string& strBuf, size_t nMax)
{
    if (strBuf.size() < FIRST_READ)
        strBuf.resize(FIRST_READ);
    size_t nHave = 0;
    size_t nWant = FIRST_READ;
    for (;;)
    {
        while (nHave < nWant)
        {
            const ssize_t n = ::read(fd, strBuf.data() + nHave, nWant - nHave);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            nHave += static_cast<size_t>(n);
        }
        std::string_view strHead(strBuf.data(), nHave);
        const size_t nEnd = CHeaderScanner::FindHeaderEnd(strHead);
        if (nEnd > 0)
            return strHead.substr(0, nEnd);
        // A short fill means the file ended; nWant reaching nMax ends the growth. In both cases
        // the caller gets everything read.
        if (nHave < nWant || nWant >= nMax)
            return strHead;
        nWant = std::min(nWant * 2, nMax);
        if (strBuf.size() < nWant)
            strBuf.resize(nWant);
    }
}
} // namespace MaildirFiles

/*
 * Builds and takes apart Maildir file names, and turns a folder level's bytes into display text.
 * MakeUnique makes fresh base names from the clock, the pid, a process-wide counter and the host
 * name. BaseOf and FlagsOf split a name at ":2,", and NormalizeFlags, StateOfFlags and
 * FlagsOfState move between flag letters and MSG_STATE_* bits. RenameNoReplace moves a file
 * without ever overwriting one. The only shared state is the counter, so the functions can be
 * called in any order.
 */
#include "store/maildir/CMaildirName.h"

#include "store/CDisplayText.h"
#include "store/ImapUtf7.h"
#include "store/StoreTypes.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// Atomic, so names made on several threads within the same microsecond still differ in their Q
// part. The pre-increment in MakeUnique makes the first name of a process Q1.
std::atomic<unsigned> g_nUniqueCounter{0};
} // namespace

std::string CMaildirName::MakeUnique()
{
    // Zero-initialised, so the name still formats even if gettimeofday leaves it untouched.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    char szHost[256] = {};
    // One byte is held back from gethostname so that the buffer stays terminated even when a long
    // host name is cut off without its NUL. A failed or empty name becomes "localhost".
    if (gethostname(szHost, sizeof(szHost) - 1) != 0 || szHost[0] == '\0')
        std::snprintf(szHost, sizeof(szHost), "localhost");
    std::string strHost;
    for (const char* p = szHost; *p; ++p)
    {
        // A '/' would turn the name into a path, and a ':' would start the ":2," info part. Both
        // are written as a backslash and three octal digits, so host "a:b" becomes "a\072b".
        if (*p == '/')
            strHost += "\\057";
        else if (*p == ':')
            strHost += "\\072";
        else
            strHost += *p;
    }
    char szBuf[128];
    // For example, second 100, microsecond 42, pid 7 and the third call give "100.M42P7Q3.", and
    // the host name is then appended after the dot.
    std::snprintf(szBuf, sizeof(szBuf), "%lld.M%ldP%ldQ%u.", static_cast<long long>(tv.tv_sec),
                  static_cast<long>(tv.tv_usec), static_cast<long>(getpid()), ++g_nUniqueCounter);
    return szBuf + strHost;
}

std::string_view CMaildirName::BaseOf(std::string_view strName)
{
    // Only the first ":2," counts. "abc:2,S" gives "abc", and a name without ":2," is its own
    // base.
    const size_t nInfo = strName.find(":2,");
    return nInfo == std::string_view::npos ? strName : strName.substr(0, nInfo);
}

std::string_view CMaildirName::FlagsOf(std::string_view strName)
{
    const size_t nInfo = strName.find(":2,");
    // The +3 skips the three characters of ":2,". "abc:2,RS" gives "RS", and "abc:2," gives an
    // empty view.
    return nInfo == std::string_view::npos ? std::string_view() : strName.substr(nInfo + 3);
}

bool CMaildirName::NormalizeFlags(std::string_view strFlags, std::string* pstrOut)
{
    std::string str;
    for (char c : strFlags)
    {
        // Any other byte, a digit or a space included, rejects the whole string and leaves
        // *pstrOut untouched.
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
        // Duplicates are dropped, and the sort orders letters by byte value, so upper case comes
        // first. For example, "aSFS" gives "FSa".
        if (str.find(c) == std::string::npos)
            str += c;
    }
    std::sort(str.begin(), str.end());
    *pstrOut = std::move(str);
    return true;
}

int CMaildirName::RenameNoReplace(int fdFrom, const std::string& strFrom, int fdTo,
                                  const std::string& strTo)
{
    // With RENAME_NOREPLACE the rename fails with EEXIST instead of replacing the target, in one
    // atomic step.
    if (renameat2(fdFrom, strFrom.c_str(), fdTo, strTo.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only EINVAL and ENOSYS mean that the flag or the call itself is missing. Any other errno,
    // EEXIST included, is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails just as safely on a clash.
    if (linkat(fdFrom, strFrom.c_str(), fdTo, strTo.c_str(), 0) != 0)
        return errno;
    // At this point the target name already holds the file. The unlink's result does not change
    // the 0 returned.
    unlinkat(fdFrom, strFrom.c_str(), 0);
    return 0;
}

std::string CMaildirName::FlagsOfState(unsigned nState)
{
    // In the sorted order that Maildir readers expect.
    std::string str;
    // The bits are tested in letter order D, F, P, R, S, T, so the string comes out sorted with no
    // sort step. For example, SEEN|FLAGGED gives "FS".
    if (nState & MSG_STATE_DRAFT)
        str += 'D';
    if (nState & MSG_STATE_FLAGGED)
        str += 'F';
    if (nState & MSG_STATE_PASSED)
        str += 'P';
    if (nState & MSG_STATE_ANSWERED)
        str += 'R';
    if (nState & MSG_STATE_SEEN)
        str += 'S';
    if (nState & MSG_STATE_TRASHED)
        str += 'T';
    return str;
}

unsigned CMaildirName::StateOfFlags(std::string_view strFlags)
{
    unsigned nState = 0;
    // Lower-case and unknown letters add nothing, and repeats are harmless, so "SSx" gives just
    // MSG_STATE_SEEN.
    for (char c : strFlags)
    {
        switch (c)
        {
        case 'S':
            nState |= MSG_STATE_SEEN;
            break;
        case 'R':
            nState |= MSG_STATE_ANSWERED;
            break;
        case 'F':
            nState |= MSG_STATE_FLAGGED;
            break;
        case 'D':
            nState |= MSG_STATE_DRAFT;
            break;
        case 'T':
            nState |= MSG_STATE_TRASHED;
            break;
        case 'P':
            nState |= MSG_STATE_PASSED;
            break;
        default:
            break;
        }
    }
    return nState;
}

std::string CMaildirName::DecodeFolderName(std::string_view strLevel)
{
    std::string strOut;
    // Modified UTF-7 is only tried when a '&' is present, because without one there is nothing to
    // decode.
    if (strLevel.find('&') != std::string_view::npos && DecodeModifiedUtf7(strLevel, &strOut))
        return strOut;
    // Discards whatever a failed decode may have written before the byte fallbacks run.
    strOut.clear();
    if (CDisplayText::IsValidUtf8(strLevel))
        strOut.assign(strLevel);
    else
        CDisplayText::AppendCp1252(strOut, strLevel);
    // Control bytes and DEL become spaces in the UTF-8 and Windows-1252 results. A decoded UTF-7
    // name returns earlier and is not filtered here.
    for (char& c : strOut)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return strOut;
}

/*
 * Handles Maildir file names: it builds unique base names, splits off the ":2," flags suffix,
 * converts between flag letters and message state bits, renames without overwriting, and turns one
 * folder-name level into display text. Folder names are tried first as modified UTF-7, then kept
 * as UTF-8, and are otherwise read as CP1252.
 */
#include "CMaildirName.h"

#include "CDisplayText.h"
#include "StoreTypes.h"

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
// The counter is shared by all threads of the process and incremented on each MakeUnique call, so
// two names made in the same microsecond still differ.
std::atomic<unsigned> g_nUniqueCounter{0};

// A base64 alphabet with ',' in place of '/'; '=' and every other character map to -1, which
// rejects the whole name.
int ModBase64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

// Takes a code point up to 0x10FFFF: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& strOut, uint32_t nCode)
{
    if (nCode < 0x80)
        strOut += static_cast<char>(nCode);
    else if (nCode < 0x800)
    {
        strOut += static_cast<char>(0xC0 | (nCode >> 6));
        strOut += static_cast<char>(0x80 | (nCode & 0x3F));
    }
    else if (nCode < 0x10000)
    {
        strOut += static_cast<char>(0xE0 | (nCode >> 12));
        strOut += static_cast<char>(0x80 | ((nCode >> 6) & 0x3F));
        strOut += static_cast<char>(0x80 | (nCode & 0x3F));
    }
    else
    {
        strOut += static_cast<char>(0xF0 | (nCode >> 18));
        strOut += static_cast<char>(0x80 | ((nCode >> 12) & 0x3F));
        strOut += static_cast<char>(0x80 | ((nCode >> 6) & 0x3F));
        strOut += static_cast<char>(0x80 | (nCode & 0x3F));
    }
}

// Decodes modified UTF-7; false when the text is not well-formed in it.
bool DecodeModifiedUtf7(std::string_view strIn, std::string* pstrOut)
{
    // Only printable ASCII is allowed. "&-" stands for '&', and "&...-" holds base64-coded 16-bit
    // units. The output is assigned only on success, so a failure leaves *pstrOut as it was.
    std::string strOut;
    for (size_t i = 0; i < strIn.size(); ++i)
    {
        const char c = strIn[i];
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
        if (c != '&')
        {
            strOut += c;
            continue;
        }
        const size_t nEnd = strIn.find('-', i + 1);
        if (nEnd == std::string_view::npos)
            return false;
        if (nEnd == i + 1)
        {
            strOut += '&';
            i = nEnd;
            continue;
        }
        std::vector<uint16_t> vecUnits;
        uint32_t nBits = 0;
        int nBitCount = 0;
        for (size_t j = i + 1; j < nEnd; ++j)
        {
            const int nValue = ModBase64Value(strIn[j]);
            if (nValue < 0)
                return false;
            // For "&AOk-" the values 0, 14 and 36 give 18 bits; the first 16 bits form the unit
            // 0x00E9 and 2 zero bits remain, which is valid padding and decodes to U+00E9.
            nBits = (nBits << 6) | static_cast<uint32_t>(nValue);
            nBitCount += 6;
            if (nBitCount >= 16)
            {
                nBitCount -= 16;
                vecUnits.push_back(static_cast<uint16_t>(nBits >> nBitCount));
                // The mask keeps only the bits not yet used for a unit, so nBits never holds more
                // than 15 bits.
                nBits &= (1u << nBitCount) - 1;
            }
        }
        // Leftover bits must be fewer than 6 and all zero, and the run must give at least one
        // unit; this rejects, for example, "&A-".
        if (nBitCount >= 6 || nBits != 0 || vecUnits.empty())
            return false;
        for (size_t k = 0; k < vecUnits.size(); ++k)
        {
            const uint32_t nUnit = vecUnits[k];
            if (nUnit >= 0xD800 && nUnit <= 0xDBFF && k + 1 < vecUnits.size() &&
                vecUnits[k + 1] >= 0xDC00 && vecUnits[k + 1] <= 0xDFFF)
            {
                // A high surrogate followed by a low one is combined: 0xD83D, 0xDE00 gives 0x10000
                // + (0x3D << 10) + 0x200 = 0x1F600. A surrogate on its own fails the decode.
                AppendUtf8(strOut, 0x10000 + ((nUnit - 0xD800) << 10) + (vecUnits[k + 1] - 0xDC00));
                ++k;
            }
            else if (nUnit >= 0xD800 && nUnit <= 0xDFFF)
                return false;
            else
                AppendUtf8(strOut, nUnit);
        }
        i = nEnd;
    }
    *pstrOut = std::move(strOut);
    return true;
}
} // namespace

std::string CMaildirName::MakeUnique()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    char szHost[256] = {};
    // The buffer is zeroed and gethostname may fill at most 255 bytes, so the host name is always
    // NUL-terminated.
    if (gethostname(szHost, sizeof(szHost) - 1) != 0 || szHost[0] == '\0')
        std::snprintf(szHost, sizeof(szHost), "localhost");
    std::string strHost;
    for (const char* p = szHost; *p; ++p)
    {
        // '/' cannot appear in a file name, and ':' would be taken as the start of the ":2," flags
        // part that BaseOf and FlagsOf search for; both are written as a backslash and three octal
        // digits.
        if (*p == '/')
            strHost += "\\057";
        else if (*p == ':')
            strHost += "\\072";
        else
            strHost += *p;
    }
    char szBuf[128];
    // The name has the shape "<seconds>.M<microseconds>P<pid>Q<counter>.<host>", for example
    // "100.M5P42Q1.box".
    std::snprintf(szBuf, sizeof(szBuf), "%lld.M%ldP%ldQ%u.", static_cast<long long>(tv.tv_sec),
                  static_cast<long>(tv.tv_usec), static_cast<long>(getpid()), ++g_nUniqueCounter);
    return szBuf + strHost;
}

std::string_view CMaildirName::BaseOf(std::string_view strName)
{
    // The first ":2," splits the name: "9.x:2,RS" has the base "9.x" and the flags "RS", and a
    // name without ":2," has no flags.
    const size_t nInfo = strName.find(":2,");
    return nInfo == std::string_view::npos ? strName : strName.substr(0, nInfo);
}

std::string_view CMaildirName::FlagsOf(std::string_view strName)
{
    const size_t nInfo = strName.find(":2,");
    return nInfo == std::string_view::npos ? std::string_view() : strName.substr(nInfo + 3);
}

// Any character that is not an ASCII letter fails the call and leaves *pstrOut untouched. Repeated
// letters are dropped and the rest sorted by byte value, so "SRaS" gives "RSa", and empty flags
// give an empty string and true.
bool CMaildirName::NormalizeFlags(std::string_view strFlags, std::string* pstrOut)
{
    std::string str;
    for (char c : strFlags)
    {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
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
    // Returns 0 on success, otherwise the errno value, so callers can check for EEXIST.
    if (renameat2(fdFrom, strFrom.c_str(), fdTo, strTo.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only the "flag not supported" errors fall back to linking; any other failure, including a
    // clash with an existing name, is returned as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails just as safely on a clash.
    if (linkat(fdFrom, strFrom.c_str(), fdTo, strTo.c_str(), 0) != 0)
        return errno;
    // The link has already made the file reachable under its new name, so removing the old name
    // completes the move.
    unlinkat(fdFrom, strFrom.c_str(), 0);
    return 0;
}

std::string CMaildirName::FlagsOfState(unsigned nState)
{
    // In the sorted order that Maildir readers expect.
    std::string str;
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

// Unknown letters, including lowercase ones, set no bit, so passing a name through StateOfFlags
// and then FlagsOfState keeps only the six known letters.
unsigned CMaildirName::StateOfFlags(std::string_view strFlags)
{
    unsigned nState = 0;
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
    // Only a level that contains '&' is tried as modified UTF-7; one that fails to decode is then
    // handled like any other text.
    if (strLevel.find('&') != std::string_view::npos && DecodeModifiedUtf7(strLevel, &strOut))
        return strOut;
    strOut.clear();
    if (CDisplayText::IsValidUtf8(strLevel))
        strOut.assign(strLevel);
    else
        CDisplayText::AppendCp1252(strOut, strLevel);
    // Control characters and DEL in the fallback text become spaces so they cannot disturb
    // display; the UTF-7 path returns earlier and skips this step.
    for (char& c : strOut)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return strOut;
}

/*
 * Parses, matches, prints and saves cleanup rules: which folders are covered, how old and how
 * large a message must be, and which attachments go by type, name and size. FromText reads "key:
 * value" lines into a fresh rule set and hands it over only when every line is understood; ToText
 * writes the same keys back, with sizes and ages in the largest unit that divides them evenly.
 * CutOff folds "before" and "older-than" into one instant, which MatchesMessage then compares
 * against, while MatchesAttachment and CoversFolder test parts and folder paths against the other
 * fields. Save and Load keep named rule sets as small text files in a folder beside the identities
 * file.
 */
#include "attachments/CCleanupRules.h"

#include "store/CIdentities.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vt
{
namespace
{
// Seconds in a day; ages count a month as 30 days and a year as 365.
constexpr int64_t kDay = 86400;
// A saved rule set is a few lines; anything much larger is not one.
constexpr std::uintmax_t kMaxSavedSize = 64 * 1024;

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Takes decimal digits only and refuses a value above nMax before it can overflow, by testing n <=
// (nMax - digit) / 10 before each step. With nMax 12, "12" passes (1 <= 10/10) and "13" fails (1 >
// 9/10). Empty input and more than 20 digits are refused, and *pn is left as it was on failure.
bool ParseDigits(std::string_view str, uint64_t nMax, uint64_t* pn)
{
    if (str.empty() || str.size() > 20)
        return false;
    uint64_t n = 0;
    for (char c : str)
    {
        if (c < '0' || c > '9')
            return false;
        const auto nDigit = static_cast<uint64_t>(c - '0');
        if (n > (nMax - nDigit) / 10)
            return false;
        n = n * 10 + nDigit;
    }
    *pn = n;
    return true;
}

// Shell-like matching without case; iterative, so a hostile pattern costs at most
// pattern × text steps.
bool Glob(std::string_view strPattern, std::string_view strText)
{
    // nStar remembers the last '*' and nResume the text position it began at; on a mismatch the
    // star takes one more character and matching resumes right after it. "*.pdf" against "a.pdf":
    // the star first takes nothing, '.' fails on 'a', so the star takes 'a' and ".pdf" matches the
    // rest. '?' matches any one character, and letters are compared without ASCII case.
    size_t p = 0;
    size_t t = 0;
    size_t nStar = std::string_view::npos;
    size_t nResume = 0;
    while (t < strText.size())
    {
        if (p < strPattern.size() &&
            (strPattern[p] == '?' || Lower(strPattern[p]) == Lower(strText[t])))
        {
            ++p;
            ++t;
        }
        else if (p < strPattern.size() && strPattern[p] == '*')
        {
            nStar = p++;
            nResume = t;
        }
        else if (nStar != std::string_view::npos)
        {
            p = nStar + 1;
            t = ++nResume;
        }
        else
            return false;
    }
    // Stars left at the end of the pattern match the empty rest of the text.
    while (p < strPattern.size() && strPattern[p] == '*')
        ++p;
    return p == strPattern.size();
}

// Picks the largest binary unit that divides cb exactly: 3145728 gives "3M", while 1536 stays
// "1536" because no unit divides it.
std::string SizeText(uint64_t cb)
{
    static const struct
    {
        uint64_t cbUnit;
        char chUnit;
    } units[] = {{1ull << 30, 'G'}, {1ull << 20, 'M'}, {1ull << 10, 'K'}};
    for (const auto& unit : units)
    {
        if (cb >= unit.cbUnit && cb % unit.cbUnit == 0)
            return std::to_string(cb / unit.cbUnit) + unit.chUnit;
    }
    return std::to_string(cb);
}

// 14 days gives "2w", 60 days "2m", 10 days "10d". Any whole number of days stops at the 'd' unit,
// so the last line only serves other values, which it rounds down to whole days.
std::string AgeText(int64_t nSeconds)
{
    static const struct
    {
        int64_t nUnit;
        char chUnit;
    } units[] = {{365 * kDay, 'y'}, {30 * kDay, 'm'}, {7 * kDay, 'w'}, {kDay, 'd'}};
    for (const auto& unit : units)
    {
        if (nSeconds % unit.nUnit == 0)
            return std::to_string(nSeconds / unit.nUnit) + unit.chUnit;
    }
    return std::to_string(nSeconds / kDay) + "d";
}

// Shows the date in local time, as ParseDate reads it with mktime; "?" when the conversion fails.
std::string DateText(int64_t nTime)
{
    const auto t = static_cast<std::time_t>(nTime);
    std::tm tmLocal{};
    if (!localtime_r(&t, &tmLocal))
        return "?";
    char szBuf[32];
    std::strftime(szBuf, sizeof(szBuf), "%Y-%m-%d", &tmLocal);
    return szBuf;
}

// '\r' is trimmed only at the end, so lines of a CRLF file read like those of an LF one.
std::string_view Trim(std::string_view str)
{
    while (!str.empty() && (str.front() == ' ' || str.front() == '\t'))
        str.remove_prefix(1);
    while (!str.empty() && (str.back() == ' ' || str.back() == '\t' || str.back() == '\r'))
        str.remove_suffix(1);
    return str;
}

// "a/b/" and "a/b" name the same folder.
std::string_view FolderPath(std::string_view str)
{
    while (!str.empty() && str.back() == '/')
        str.remove_suffix(1);
    return str;
}

// A path is under itself and under its ancestors; "a/b" is under "a" and "a/", but "ab" is not
// under "a" because the character after the prefix has to be '/'.
bool IsUnder(std::string_view strPath, std::string_view strTop)
{
    strPath = FolderPath(strPath);
    strTop = FolderPath(strTop);
    return strPath == strTop || (strPath.size() > strTop.size() && strPath.starts_with(strTop) &&
                                 strPath[strTop.size()] == '/');
}
} // namespace

// A trailing B or b goes only after a non-digit, so "2MB" becomes "2M" while "10B" keeps its B and
// is refused. The cap UINT64_MAX / nUnit keeps n * nUnit from overflowing: "2M" gives 2 * 1048576
// = 2097152.
bool CCleanupRules::ParseSize(std::string_view str, uint64_t* pcb)
{
    if (!str.empty() && (str.back() == 'B' || str.back() == 'b') && str.size() > 1 &&
        (str[str.size() - 2] < '0' || str[str.size() - 2] > '9'))
        str.remove_suffix(1);
    uint64_t nUnit = 1;
    if (!str.empty())
    {
        switch (Lower(str.back()))
        {
        case 'k':
            nUnit = 1ull << 10;
            break;
        case 'm':
            nUnit = 1ull << 20;
            break;
        case 'g':
            nUnit = 1ull << 30;
            break;
        default:
            break;
        }
        if (nUnit != 1)
            str.remove_suffix(1);
    }
    uint64_t n = 0;
    if (!ParseDigits(str, UINT64_MAX / nUnit, &n))
        return false;
    *pcb = n * nUnit;
    return true;
}

// A unit letter is required and the number must be at least 1; the cap keeps the age within ten
// thousand years, which is 10000 for 'y' and 3650000 for 'd'. "3w" gives 3 * 604800 = 1814400
// seconds.
bool CCleanupRules::ParseAge(std::string_view str, int64_t* pnSeconds)
{
    if (str.size() < 2)
        return false;
    int64_t nUnit = 0;
    switch (Lower(str.back()))
    {
    case 'd':
        nUnit = kDay;
        break;
    case 'w':
        nUnit = 7 * kDay;
        break;
    case 'm':
        nUnit = 30 * kDay;
        break;
    case 'y':
    case 'j': // jaar: the Dutch window's word
        nUnit = 365 * kDay;
        break;
    default:
        return false;
    }
    str.remove_suffix(1);
    uint64_t n = 0;
    // Ten thousand years is older than any mail.
    if (!ParseDigits(str, 10000ull * 365 * kDay / static_cast<uint64_t>(nUnit), &n) || n == 0)
        return false;
    *pnSeconds = static_cast<int64_t>(n) * nUnit;
    return true;
}

// Only YYYY-MM-DD from 1970 on is taken, with the month capped at 12 and the day at 31; mktime
// with tm_isdst -1 gives local midnight of that day.
bool CCleanupRules::ParseDate(std::string_view str, int64_t* pnTime)
{
    uint64_t nYear = 0;
    uint64_t nMonth = 0;
    uint64_t nDay = 0;
    if (str.size() != 10 || str[4] != '-' || str[7] != '-' ||
        !ParseDigits(str.substr(0, 4), 9999, &nYear) ||
        !ParseDigits(str.substr(5, 2), 12, &nMonth) || !ParseDigits(str.substr(8, 2), 31, &nDay) ||
        nYear < 1970 || nMonth == 0 || nDay == 0)
        return false;
    std::tm tmDay{};
    tmDay.tm_year = static_cast<int>(nYear) - 1900;
    tmDay.tm_mon = static_cast<int>(nMonth) - 1;
    tmDay.tm_mday = static_cast<int>(nDay);
    tmDay.tm_isdst = -1;
    const std::time_t t = std::mktime(&tmDay);
    // mktime moves 2023-02-30 to March: such a day does not exist.
    if (t == static_cast<std::time_t>(-1) || tmDay.tm_mday != static_cast<int>(nDay) ||
        tmDay.tm_mon != static_cast<int>(nMonth) - 1)
        return false;
    *pnTime = static_cast<int64_t>(t);
    return true;
}

// The name becomes a file name, so only letters, digits, '-', '_' and '.' are allowed, and no path
// separator can pass. A leading dot is refused, which also keeps names apart from the
// ".name.rules.tmp" files that Save writes.
bool CCleanupRules::IsValidName(std::string_view strName)
{
    if (strName.empty() || strName.size() > 64 || strName.front() == '.')
        return false;
    for (char c : strName)
    {
        const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!bOk)
            return false;
    }
    return true;
}

// INT64_MAX when neither value is set, so every message counts as old enough. With both set the
// earlier instant wins: before 2024-01-01 and older-than 30d, on a day in March 2024, give
// 2024-01-01.
int64_t CCleanupRules::CutOff(int64_t nNow) const
{
    int64_t nCutOff = INT64_MAX;
    if (m_nBefore > 0)
        nCutOff = m_nBefore;
    if (m_nOlderThan > 0)
        nCutOff = std::min(nCutOff, nNow - m_nOlderThan);
    return nCutOff;
}

bool CCleanupRules::MatchesMessage(int64_t nReceived, uint64_t cbMessage, int64_t nCutOff) const
{
    return nReceived < nCutOff && cbMessage >= m_cbMinMessage;
}

bool CCleanupRules::MatchesPattern(std::string_view strPattern, std::string_view strType,
                                   std::string_view strName)
{
    return strPattern.find('/') != std::string_view::npos ? Glob(strPattern, strType)
                                                          : Glob(strPattern, strName);
}

bool CCleanupRules::MatchesAttachment(std::string_view strType, std::string_view strName,
                                      uint64_t cbSize, bool bShownInline) const
{
    // Size and the inline rule come first, then exclusions, which beat any matching type pattern;
    // an empty type list takes every attachment that got this far.
    if (cbSize < m_cbMinAttachment || (bShownInline && !m_bRemoveInline))
        return false;
    for (const std::string& strPattern : m_vecExcludeTypes)
    {
        if (MatchesPattern(strPattern, strType, strName))
            return false;
    }
    if (m_vecTypes.empty())
        return true;
    for (const std::string& strPattern : m_vecTypes)
    {
        if (MatchesPattern(strPattern, strType, strName))
            return true;
    }
    return false;
}

// Excluded folders win over the scope. Folder scope compares the paths exactly, ignoring trailing
// slashes, while Tree also takes every folder beneath.
bool CCleanupRules::CoversFolder(std::string_view strPath) const
{
    for (const std::string& strOut : m_vecExcludeFolders)
    {
        if (IsUnder(strPath, strOut))
            return false;
    }
    switch (m_scope)
    {
    case ECleanupScope::Folder:
        return FolderPath(strPath) == FolderPath(m_strFolder);
    case ECleanupScope::Tree:
        return IsUnder(strPath, m_strFolder);
    case ECleanupScope::Store:
        return true;
    }
    return false;
}

// Store scope writes only all-folders, so m_strFolder is not saved with it; Tree writes the folder
// followed by recursive.
std::string CCleanupRules::ToText() const
{
    std::ostringstream out;
    switch (m_scope)
    {
    case ECleanupScope::Folder:
        out << "folder: " << m_strFolder << "\n";
        break;
    case ECleanupScope::Tree:
        out << "folder: " << m_strFolder << "\nrecursive: yes\n";
        break;
    case ECleanupScope::Store:
        out << "all-folders: yes\n";
        break;
    }
    for (const std::string& str : m_vecExcludeFolders)
        out << "exclude-folder: " << str << "\n";
    if (m_nBefore > 0)
        out << "before: " << DateText(m_nBefore) << "\n";
    if (m_nOlderThan > 0)
        out << "older-than: " << AgeText(m_nOlderThan) << "\n";
    if (m_cbMinMessage > 0)
        out << "min-message-size: " << SizeText(m_cbMinMessage) << "\n";
    if (m_cbMinAttachment > 0)
        out << "min-size: " << SizeText(m_cbMinAttachment) << "\n";
    for (const std::string& str : m_vecTypes)
        out << "type: " << str << "\n";
    for (const std::string& str : m_vecExcludeTypes)
        out << "exclude-type: " << str << "\n";
    if (m_bRemoveInline)
        out << "remove-inline: yes\n";
    return out.str();
}

// Lines are numbered from 1, blank and comment lines included, so messages point at the line in
// the file. A repeated single-value key overwrites the earlier value, and the list keys append.
// Everything parses into a local set, so *pRules changes only on success, and all-folders wins
// over recursive whatever their order.
bool CCleanupRules::FromText(std::string_view strText, CCleanupRules* pRules, std::string* pstrWhy)
{
    CCleanupRules rules;
    bool bRecursive = false;
    bool bAll = false;
    int nLine = 0;
    while (!strText.empty())
    {
        ++nLine;
        const size_t nEnd = strText.find('\n');
        const std::string_view strLine =
            Trim(strText.substr(0, nEnd == std::string_view::npos ? strText.size() : nEnd));
        strText.remove_prefix(nEnd == std::string_view::npos ? strText.size() : nEnd + 1);
        if (strLine.empty() || strLine.front() == '#')
            continue;
        auto fail = [&](const char* pszWhat)
        {
            *pstrWhy = "line " + std::to_string(nLine) + ": " + pszWhat;
            return false;
        };
        const size_t nColon = strLine.find(':');
        if (nColon == std::string_view::npos)
            return fail("no 'key: value'");
        const std::string_view strKey = Trim(strLine.substr(0, nColon));
        const std::string_view strValue = Trim(strLine.substr(nColon + 1));
        auto yesNo = [&](bool* pb)
        {
            if (strValue != "yes" && strValue != "no")
                return false;
            *pb = strValue == "yes";
            return true;
        };
        // An empty value is refused for every key, the list keys too.
        bool bOk = !strValue.empty();
        if (!bOk)
            return fail("no value");
        if (strKey == "folder")
            rules.m_strFolder = strValue;
        else if (strKey == "recursive")
            bOk = yesNo(&bRecursive);
        else if (strKey == "all-folders")
            bOk = yesNo(&bAll);
        else if (strKey == "exclude-folder")
            rules.m_vecExcludeFolders.emplace_back(strValue);
        else if (strKey == "before")
            bOk = ParseDate(strValue, &rules.m_nBefore);
        else if (strKey == "older-than")
            bOk = ParseAge(strValue, &rules.m_nOlderThan);
        else if (strKey == "min-message-size")
            bOk = ParseSize(strValue, &rules.m_cbMinMessage);
        else if (strKey == "min-size")
            bOk = ParseSize(strValue, &rules.m_cbMinAttachment);
        else if (strKey == "type")
            rules.m_vecTypes.emplace_back(strValue);
        else if (strKey == "exclude-type")
            rules.m_vecExcludeTypes.emplace_back(strValue);
        else if (strKey == "remove-inline")
            bOk = yesNo(&rules.m_bRemoveInline);
        else
            return fail("unknown key");
        if (!bOk)
            return fail("value not understood");
    }
    // all-folders: yes gives the whole store whatever recursive says; without either, only the
    // named folder is covered.
    rules.m_scope = bAll         ? ECleanupScope::Store
                    : bRecursive ? ECleanupScope::Tree
                                 : ECleanupScope::Folder;
    *pRules = std::move(rules);
    return true;
}

std::string CCleanupRules::SavedFolder()
{
    // Rule sets live in a CleanupRules folder beside the default identities file.
    return std::filesystem::path(CIdentities::DefaultPath()).parent_path() / "CleanupRules";
}

// Writes to a hidden temporary file, then renames it over the target, so a failed write leaves an
// earlier file of that name as it was. An error from create_directories is not checked; a missing
// folder surfaces as the write failing.
bool CCleanupRules::Save(const std::string& strName, std::string* pstrWhy) const
{
    if (!IsValidName(strName))
    {
        *pstrWhy = "'" + strName + "' is not a name for rules (letters, digits, - _ .)";
        return false;
    }
    namespace fs = std::filesystem;
    const fs::path dir = SavedFolder();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path path = dir / (strName + ".rules");
    const fs::path tmp = dir / ("." + strName + ".rules.tmp");
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        file << ToText();
        // Flushing before the test makes a buffered write error show while the stream is still
        // open, and errno then gives the reason.
        file.flush();
        if (!file)
        {
            *pstrWhy = "cannot write " + tmp.string() + ": " + std::strerror(errno);
            fs::remove(tmp, ec);
            return false;
        }
    }
    // The rename replaces an existing file of the same name; if it fails, the temporary file is
    // removed.
    fs::rename(tmp, path, ec);
    if (ec)
    {
        *pstrWhy = "cannot write " + path.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

bool CCleanupRules::Load(const std::string& strName, CCleanupRules* pRules, std::string* pstrWhy)
{
    if (!IsValidName(strName))
    {
        *pstrWhy = "'" + strName + "' is not a name for rules (letters, digits, - _ .)";
        return false;
    }
    namespace fs = std::filesystem;
    const fs::path path = fs::path(SavedFolder()) / (strName + ".rules");
    std::error_code ec;
    // The size is read first so that an oversized file is refused before any of it is read.
    const std::uintmax_t cb = fs::file_size(path, ec);
    if (ec)
    {
        *pstrWhy = "no rules named '" + strName + "' (" + path.string() + ": " + ec.message() + ")";
        return false;
    }
    if (cb > kMaxSavedSize)
    {
        *pstrWhy = path.string() + " is too large to be rules";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    // The buffer is sized from file_size, so a file shorter than that by the time it is read makes
    // the read fail.
    std::string strText(static_cast<size_t>(cb), '\0');
    if (!file.read(strText.data(), static_cast<std::streamsize>(strText.size())))
    {
        *pstrWhy = "cannot read " + path.string();
        return false;
    }
    if (!FromText(strText, pRules, pstrWhy))
    {
        *pstrWhy = path.string() + ", " + *pstrWhy;
        return false;
    }
    return true;
}

} // namespace vt

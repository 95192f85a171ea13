/*
 * Loads, edits and saves the identities file as INI text. Load opens the path; when the file is
 * missing it falls back to DefaultIdentity, and otherwise it hands up to 16 MiB of text to
 * ParseText. ParseText fills two ordered lists: top-level name/value pairs and identities keyed by
 * group name. FormatText turns both lists back into text through the escaping helpers, and Save
 * writes that text to a temporary file, syncs it and renames it over the target. GetCurrent picks
 * an identity by checking named top-level values in a fixed order, and the path helpers expand "~"
 * and give each store a single spelling.
 */
#include "store/CIdentities.h"

#include "store/CFileHandle.h"
#include "store/CStoreLocation.h"
#include "store/PercentDecoding.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{
// Key and group names as QSettings writes them: anything but letters, digits, '-', '_' and
// '.' becomes %XX, so ids like "{1234-...}" and names with spaces survive a round trip.
std::string EscapeKey(const std::string& strKey)
{
    // Each byte outside the kept set becomes '%' and two uppercase hex digits, high nibble first:
    // '{' (0x7B) gives 7 and 11, so "%7B", and a space gives "%20".
    static const char s_szHex[] = "0123456789ABCDEF";
    std::string strOut;
    for (char ch : strKey)
    {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.')
            strOut += ch;
        else
        {
            strOut += '%';
            strOut += s_szHex[c >> 4];
            strOut += s_szHex[c & 15];
        }
    }
    return strOut;
}

// Values are always written quoted, so that commas (which QSettings reads as list separators),
// semicolons and outer spaces keep their meaning.
std::string EscapeValue(const std::string& strValue)
{
    // A value always comes out on one line, with newline, CR and tab written as backslash escapes,
    // so the line splitting in ParseText cannot cut it; for example, a"b becomes "a\"b" with the
    // outer quotes added.
    std::string strOut = "\"";
    for (char c : strValue)
    {
        switch (c)
        {
        case '"':
            strOut += "\\\"";
            break;
        case '\\':
            strOut += "\\\\";
            break;
        case '\n':
            strOut += "\\n";
            break;
        case '\r':
            strOut += "\\r";
            break;
        case '\t':
            strOut += "\\t";
            break;
        default:
            strOut += c;
            break;
        }
    }
    strOut += '"';
    return strOut;
}

// Reverses EscapeValue. Quote marks toggle bInQuote and are dropped, and a backslash takes the
// next character, mapping n, r and t back to control characters. Outside quotes, leading blanks
// are skipped and trailing blanks are cut at the end, so "x " keeps its inner space while the same
// text unquoted would lose it.
std::string UnescapeValue(std::string_view strRaw)
{
    std::string strOut;
    bool bInQuote = false;
    size_t nLastKept = 0; // length of strOut up to the last character that is not outer space
    for (size_t i = 0; i < strRaw.size(); ++i)
    {
        const char c = strRaw[i];
        if (c == '"')
        {
            bInQuote = !bInQuote;
            nLastKept = strOut.size();
            continue;
        }
        // A backslash that is the last character has nothing to escape, so it falls through and is
        // kept as a plain backslash.
        if (c == '\\' && i + 1 < strRaw.size())
        {
            const char e = strRaw[++i];
            strOut += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            nLastKept = strOut.size();
            continue;
        }
        // Skips blanks only while nothing has been produced yet; blanks after the first kept
        // character are appended and then cut later if nothing kept follows them.
        if (!bInQuote && (c == ' ' || c == '\t') && strOut.size() == nLastKept && strOut.empty())
            continue; // leading space
        strOut += c;
        if (bInQuote || (c != ' ' && c != '\t'))
            nLastKept = strOut.size();
    }
    // Cuts off trailing unquoted spaces and tabs; anything inside quotes or escaped has already
    // moved nLastKept past itself, so it survives.
    strOut.resize(nLastKept);
    return strOut;
}

// CR is trimmed along with spaces and tabs, so a file saved with CR LF line ends parses the same
// as one with LF.
std::string_view Trim(std::string_view str)
{
    while (!str.empty() && (str.front() == ' ' || str.front() == '\t' || str.front() == '\r'))
        str.remove_prefix(1);
    while (!str.empty() && (str.back() == ' ' || str.back() == '\t' || str.back() == '\r'))
        str.remove_suffix(1);
    return str;
}

// An empty HOME counts as unset; the password entry comes next, and "/" is the last resort so
// callers always get a usable path.
std::string HomeDir()
{
    if (const char* psz = std::getenv("HOME"); psz && *psz)
        return psz;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// A single write may store only part of the buffer, so this loops until every byte is written,
// retries on EINTR and passes any other errno to HResultFromErrno.
HRESULT WriteAll(int fd, const std::string& str)
{
    size_t nDone = 0;
    while (nDone < str.size())
    {
        const ssize_t n = ::write(fd, str.data() + nDone, str.size() - nDone);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return HResultFromErrno(errno, STG_E_WRITEFAULT);
        }
        nDone += static_cast<size_t>(n);
    }
    return S_OK;
}
} // namespace

// With HOME=/home/a and no XDG_CONFIG_HOME, the base is "/home/a/.config" and the fixed file path
// is appended to it.
std::string CIdentities::DefaultPath()
{
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const std::string strBase =
        (pszConfig && pszConfig[0] == '/') ? pszConfig : HomeDir() + "/.config";
    return strBase + "/Brannick/Identities.conf";
}

// The username is looked up in the password entry first and in USER second (the reverse of
// HomeDir's order), with "user" when neither gives a value; the store is MAILDIR or HOME plus
// "/Maildir".
CIdentity CIdentities::DefaultIdentity()
{
    CIdentity identity;
    identity.m_strId = DEFAULT_ID;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        identity.m_strUsername = pw->pw_name;
    else if (const char* psz = std::getenv("USER"); psz && *psz)
        identity.m_strUsername = psz;
    else
        identity.m_strUsername = "user";
    if (const char* psz = std::getenv("MAILDIR"); psz && *psz)
        identity.m_strStore = psz;
    else
        identity.m_strStore = HomeDir() + "/Maildir";
    return identity;
}

CIdentities::CIdentities(std::string strPath) : m_strPath(std::move(strPath)) {}

HRESULT CIdentities::Load()
{
    // Both lists are cleared before anything can fail, so a failed open or read leaves an empty
    // object rather than stale content.
    m_vecValues.clear();
    m_vecIdentities.clear();
    CFileHandle fd(open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsValid())
    {
        // Only a missing file or a missing directory on the path counts as "no file yet"; every
        // other open error, such as a permission error, is returned with the object left empty.
        if (errno == ENOENT || errno == ENOTDIR)
        {
            m_vecIdentities.push_back(DefaultIdentity());
            return S_FALSE;
        }
        return HResultFromErrno(errno, STG_E_READFAULT);
    }
    std::string strText;
    // A file this large is not an identities file.
    const HRESULT hr = fd.ReadAll(strText, 16u << 20);
    if (FAILED(hr))
        return hr;
    ParseText(strText);
    return S_OK;
}

// Works line by line; nPos moves past each '\n', and the last line may have no newline. Comment
// lines start with ';' or '#'. A section header sets the current group, and every key=value line
// goes either to the top-level values or to the identity named by its group.
void CIdentities::ParseText(const std::string& strText)
{
    m_vecValues.clear();
    m_vecIdentities.clear();
    std::string strGroup; // empty = top level
    size_t nPos = 0;
    while (nPos < strText.size())
    {
        size_t nEnd = strText.find('\n', nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string_view strLine = Trim(std::string_view(strText).substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;
        if (strLine.empty() || strLine[0] == ';' || strLine[0] == '#')
            continue;
        if (strLine.front() == '[')
        {
            const size_t nClose = strLine.find(']');
            // The group name is the text between '[' and the first ']', or runs to the end of the
            // line when no ']' exists; for example, "[%7B1%7D]" yields the raw name "%7B1%7D",
            // which is then passed through PercentDecoded.
            const std::string_view strRaw =
                strLine.substr(1, (nClose == std::string_view::npos ? strLine.size() : nClose) - 1);
            // "[General]" holds the top-level values; a group really named General is "[%General]".
            if (strRaw == "General")
                strGroup.clear();
            else if (strRaw == "%General")
                strGroup = "General";
            else
                strGroup = PercentDecoded(strRaw);
            continue;
        }
        // The line is split at the first '=', so a value may itself contain '='.
        const size_t nEq = strLine.find('=');
        if (nEq == std::string_view::npos)
            continue;
        std::string strKey = PercentDecoded(Trim(strLine.substr(0, nEq)));
        std::string strValue = UnescapeValue(Trim(strLine.substr(nEq + 1)));
        if (strKey.empty())
            continue;
        // "group/key" at the top level is the same as key in [group].
        std::string strFullGroup = strGroup;
        const size_t nSlash = strKey.rfind('/');
        if (nSlash != std::string::npos)
        {
            // With the current group "g" and the key "a/b/Store", the identity group becomes
            // "g/a/b" and the key becomes "Store"; the last slash decides the split.
            strFullGroup =
                (strFullGroup.empty() ? "" : strFullGroup + "/") + strKey.substr(0, nSlash);
            strKey.erase(0, nSlash + 1);
        }
        if (strFullGroup.empty())
        {
            // SetValue overwrites an existing name, so when the same top-level key appears twice,
            // the later line wins.
            SetValue(strKey, strValue);
            continue;
        }
        // Keys other than these five in an identity group are dropped, so FormatText and Save do
        // not write them back.
        if (strKey != "Username" && strKey != "Store" && strKey != "PasswordCommand" &&
            strKey != "Fingerprint" && strKey != "Archive")
            continue;
        CIdentity* pIdentity = nullptr;
        // Sections with the same id merge into one identity: keys from a later "[id]" block update
        // the entry created earlier.
        for (CIdentity& identity : m_vecIdentities)
            if (identity.m_strId == strFullGroup)
                pIdentity = &identity;
        if (!pIdentity)
        {
            // An identity is created by the first recognised key of its group, with an empty
            // username and store until those keys are read.
            m_vecIdentities.push_back(CIdentity(strFullGroup, {}, {}));
            pIdentity = &m_vecIdentities.back();
        }
        if (strKey == "Username")
            pIdentity->m_strUsername = std::move(strValue);
        else if (strKey == "Store")
            pIdentity->m_strStore = std::move(strValue);
        else if (strKey == "PasswordCommand")
            pIdentity->m_strPasswordCommand = std::move(strValue);
        else if (strKey == "Archive")
            pIdentity->m_strArchive = std::move(strValue);
        else
            pIdentity->m_strFingerprint = std::move(strValue);
    }
}

std::string CIdentities::FormatText() const
{
    std::string strOut;
    // "[General]" is written only when there are top-level values; ParseText reads that section as
    // the top level.
    if (!m_vecValues.empty())
    {
        strOut += "[General]\n";
        for (const auto& [strName, strValue] : m_vecValues)
            strOut += EscapeKey(strName) + "=" + EscapeValue(strValue) + "\n";
    }
    for (const CIdentity& identity : m_vecIdentities)
    {
        if (!strOut.empty())
            strOut += "\n";
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "[" + temporary.
        strOut += '[';
        // An id of exactly "General" is written as "[%General]", because ParseText reads a plain
        // "[General]" as the top level.
        strOut +=
            identity.m_strId == "General" ? std::string("%General") : EscapeKey(identity.m_strId);
        strOut += "]\n";
        // Store and Username are always written, even when empty, while the three optional keys
        // appear only when set.
        strOut += "Store=" + EscapeValue(identity.m_strStore) + "\n";
        strOut += "Username=" + EscapeValue(identity.m_strUsername) + "\n";
        // Only IMAP identities have these; a Maildir identity's group stays as it was.
        if (!identity.m_strPasswordCommand.empty())
            strOut += "PasswordCommand=" + EscapeValue(identity.m_strPasswordCommand) + "\n";
        if (!identity.m_strFingerprint.empty())
            strOut += "Fingerprint=" + EscapeValue(identity.m_strFingerprint) + "\n";
        if (!identity.m_strArchive.empty())
            strOut += "Archive=" + EscapeValue(identity.m_strArchive) + "\n";
    }
    return strOut;
}

HRESULT CIdentities::Save() const
{
    const size_t nSlash = m_strPath.rfind('/');
    // A path with no '/' puts the temporary file in the current directory, ".".
    const std::string strDir = nSlash == std::string::npos ? "." : m_strPath.substr(0, nSlash);
    // Create missing folders of the path (like ~/.config/Brannick) one level at a time.
    for (size_t n = 1; n <= strDir.size(); ++n)
        if (n == strDir.size() || strDir[n] == '/')
            mkdir(strDir.substr(0, n).c_str(), 0700);
    // The temporary file sits in the same folder as the target, so the later rename stays within
    // one file system; mkostemp replaces the six X characters with a unique suffix.
    std::string strTemp = m_strPath + ".XXXXXX";
    CFileHandle fd(mkostemp(strTemp.data(), O_CLOEXEC));
    if (!fd.IsValid())
        return HResultFromErrno(errno, STG_E_WRITEFAULT);
    HRESULT hr = WriteAll(fd.Get(), FormatText());
    // On disk before the rename: a crash must leave the old file or the complete new one.
    if (SUCCEEDED(hr) && fsync(fd.Get()) != 0)
        hr = HResultFromErrno(errno, STG_E_WRITEFAULT);
    // close can report a write error that was deferred, so its result is checked as well, but only
    // when no earlier error has been recorded.
    if (fd.Close() != 0 && SUCCEEDED(hr))
        hr = HResultFromErrno(errno, STG_E_WRITEFAULT);
    if (SUCCEEDED(hr) && rename(strTemp.c_str(), m_strPath.c_str()) != 0)
        hr = HResultFromErrno(errno, STG_E_WRITEFAULT);
    if (FAILED(hr))
    {
        unlink(strTemp.c_str());
        // On any failure the temporary file is removed, and a not-found result is reported to the
        // caller as a write fault.
        return hr == STG_E_FILENOTFOUND ? STG_E_WRITEFAULT : hr;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored and S_OK is
    // still returned, because the new content is already in place.
    CFileHandle fdDir(open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fdDir.IsValid())
        fsync(fdDir.Get());
    return S_OK;
}

// The match is exact and case-sensitive. A missing name returns an empty string, so pbFound is the
// only way to tell a missing value from an empty one.
std::string CIdentities::GetValue(const std::string& strName, bool* pbFound) const
{
    for (const auto& [strKey, strValue] : m_vecValues)
        if (strKey == strName)
        {
            if (pbFound)
                *pbFound = true;
            return strValue;
        }
    if (pbFound)
        *pbFound = false;
    return {};
}

void CIdentities::SetValue(const std::string& strName, const std::string& strValue)
{
    // Replacing a value in place keeps its position, so FormatText writes values in the order they
    // were first set or read.
    for (auto& [strKey, strOld] : m_vecValues)
        if (strKey == strName)
        {
            strOld = strValue;
            return;
        }
    m_vecValues.emplace_back(strName, strValue);
}

void CIdentities::RemoveValue(const std::string& strName)
{
    // Removes every entry with that name, not only the first one.
    std::erase_if(m_vecValues, [&](const auto& entry) { return entry.first == strName; });
}

const CIdentity* CIdentities::FindById(const std::string& strId) const
{
    for (const CIdentity& identity : m_vecIdentities)
        if (identity.m_strId == strId)
            return &identity;
    return nullptr;
}

void CIdentities::SetIdentity(const CIdentity& identity)
{
    // A replaced identity keeps its position in the list, and a new one goes at the end.
    for (CIdentity& existing : m_vecIdentities)
        if (existing.m_strId == identity.m_strId)
        {
            existing = identity;
            return;
        }
    m_vecIdentities.push_back(identity);
}

bool CIdentities::RemoveIdentity(const std::string& strId)
{
    return std::erase_if(m_vecIdentities, [&](const CIdentity& i) { return i.m_strId == strId; }) >
           0;
}

// Each named value is skipped when it is missing, empty or names no identity: with "Start As" set
// to an unknown id and "Last User ID" set to "work", the result is the identity "work". The
// pointer refers into the vector, so any call that adds or removes identities, or a Load, can
// leave it dangling.
const CIdentity* CIdentities::GetCurrent() const
{
    for (const char* pszName : {START_AS, LAST_USER_ID, DEFAULT_USER_ID})
    {
        bool bFound = false;
        const std::string strId = GetValue(pszName, &bFound);
        if (bFound && !strId.empty())
            if (const CIdentity* pIdentity = FindById(strId))
                return pIdentity;
    }
    return m_vecIdentities.empty() ? nullptr : &m_vecIdentities.front();
}

std::string CIdentities::GetCurrentStore() const
{
    const CIdentity* pIdentity = GetCurrent();
    if (!pIdentity)
        return {};
    return ExpandHome(pIdentity->m_strStore);
}

// An IMAP address is returned only with "~" expanded. A local path is made absolute against the
// current directory and normalised lexically, without resolving symlinks; with HOME=/home/a,
// "~/Mail/" gives "/home/a/Mail". If absolute fails, the expanded text is returned unchanged.
std::string CIdentities::NormalStore(const std::string& strStore)
{
    const std::string strExpanded = ExpandHome(strStore);
    if (strExpanded.empty() ||
        CStoreLocation::Parse(strExpanded).kind == CStoreLocation::EKind::Imap)
        return strExpanded;
    std::error_code ec;
    std::string strPath = std::filesystem::absolute(strExpanded, ec).lexically_normal().string();
    // The size > 1 test keeps the root "/" intact while stripping any trailing '/' that
    // lexically_normal leaves.
    while (strPath.size() > 1 && strPath.back() == '/')
        strPath.pop_back();
    return ec ? strExpanded : strPath;
}

// Only "~" on its own and "~/..." are expanded, and "~user" stays as written; substr(1) keeps the
// slash, so "~/Maildir" becomes HOME + "/Maildir".
std::string CIdentities::ExpandHome(const std::string& strPath)
{
    if (strPath == "~")
        return HomeDir();
    if (strPath.starts_with("~/"))
        return HomeDir() + strPath.substr(1);
    return strPath;
}

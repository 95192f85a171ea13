/*
 * Decides which language the program's texts use and keeps that choice in one process-wide atomic.
 * ChooseFromEnvironment locates the settings file through the environment and reads its [Settings]
 * Language value. It passes that value to Choose, where "nl" or "en" wins outright and anything
 * else falls back to FromLocale and the locale variables. Every environment read goes through the
 * passed EnvReader, so any source of variables can be supplied. Current and SetCurrent use relaxed
 * ordering because the single enum value is the only shared state.
 */
#include "resources/CLanguage.h"

#include <algorithm>
#include <atomic>
#include <fstream>

namespace vt
{
namespace
{
// Notes are written on worker threads while the window may read the language.
std::atomic<ELanguage> g_language{ELanguage::Dutch};

// Bytes past this 1 MiB cap are never read, so a Language line beyond it is not found.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// Blanks are space, TAB and CR, which also strips the CR of CRLF line ends. An all-blank text
// gives an empty view.
std::string_view Trim(std::string_view str)
{
    const auto nFirst = str.find_first_not_of(" \t\r");
    if (nFirst == std::string_view::npos)
        return {};
    const auto nLast = str.find_last_not_of(" \t\r");
    return str.substr(nFirst, nLast - nFirst + 1);
}

// Only ASCII A-Z are lowered; bytes 0x80 and above pass unchanged.
std::string Lower(std::string_view str)
{
    std::string strLower(str);
    std::transform(strLower.begin(), strLower.end(), strLower.begin(),
                   [](unsigned char c)
                   { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return strLower;
}

// "nl" must stand alone or be followed by a separator. So "NL", "nl_BE.UTF-8" and "nl-NL" are
// Dutch, while "nld" is not.
bool IsDutchName(std::string_view strName)
{
    return strName.size() >= 2 && Lower(strName.substr(0, 2)) == "nl" &&
           (strName.size() == 2 || strName[2] == '_' || strName[2] == '.' || strName[2] == '@' ||
            strName[2] == '-');
}

// C and POSIX are the absence of a choice, not a choice of English.
bool SaysNothing(std::string_view strName)
{
    // "C.UTF-8" and "C@euro" count as C, and so does an empty name.
    return strName.empty() || strName == "C" || strName == "POSIX" || strName.starts_with("C.") ||
           strName.starts_with("C@");
}

// An unset variable and one set to "" both give null, so an empty LC_ALL does not hide LANG.
const char* NonEmpty(const CLanguage::EnvReader& fnGetEnv, const char* pszName)
{
    const char* pszValue = fnGetEnv(pszName);
    return pszValue && *pszValue ? pszValue : nullptr;
}
} // namespace

ELanguage CLanguage::Current()
{
    return g_language.load(std::memory_order_relaxed);
}

void CLanguage::SetCurrent(ELanguage language)
{
    g_language.store(language, std::memory_order_relaxed);
}

std::optional<ELanguage> CLanguage::FromSetting(std::string_view strValue)
{
    const std::string strCode = Lower(Trim(strValue));
    if (strCode == "nl")
        return ELanguage::Dutch;
    if (strCode == "en")
        return ELanguage::English;
    return std::nullopt;
}

ELanguage CLanguage::FromLocale(const EnvReader& fnGetEnv)
{
    // The precedence is LC_ALL, then LC_MESSAGES, then LANG; the first non-empty one decides.
    const char* pszLocale = NonEmpty(fnGetEnv, "LC_ALL");
    if (!pszLocale)
        pszLocale = NonEmpty(fnGetEnv, "LC_MESSAGES");
    if (!pszLocale)
        pszLocale = NonEmpty(fnGetEnv, "LANG");
    // With no real locale, LANGUAGE is not consulted at all.
    if (!pszLocale || SaysNothing(pszLocale))
        return ELanguage::Dutch;
    // As gettext does: LANGUAGE orders the languages, but only under a real locale.
    if (const char* pszList = NonEmpty(fnGetEnv, "LANGUAGE"))
    {
        const std::string_view strList(pszList);
        // Only the list's first entry counts. LANGUAGE="en:nl" with LANG=nl_NL gives English, and
        // a first entry of "C" falls through to the locale name.
        const std::string_view strFirst = strList.substr(0, strList.find(':'));
        if (!SaysNothing(strFirst))
            return IsDutchName(strFirst) ? ELanguage::Dutch : ELanguage::English;
    }
    return IsDutchName(pszLocale) ? ELanguage::Dutch : ELanguage::English;
}

ELanguage CLanguage::Choose(std::string_view strSetting, const EnvReader& fnGetEnv)
{
    if (const std::optional<ELanguage> forced = FromSetting(strSetting))
        return *forced;
    return FromLocale(fnGetEnv);
}

std::filesystem::path CLanguage::SettingsFile(const EnvReader& fnGetEnv)
{
    std::filesystem::path config;
    if (const char* pszConfig = NonEmpty(fnGetEnv, "XDG_CONFIG_HOME"))
        config = pszConfig;
    else if (const char* pszHome = NonEmpty(fnGetEnv, "HOME"))
        config = std::filesystem::path(pszHome) / ".config";
    else
        return {};
    return config / "Brannick" / "parclip.conf";
}

std::string CLanguage::ReadSetting(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    // The buffer is sized to the cap, filled by one read, then shrunk to the bytes actually read.
    std::string strText(kMaxSettingsBytes, '\0');
    in.read(strText.data(), static_cast<std::streamsize>(strText.size()));
    strText.resize(static_cast<std::size_t>(in.gcount()));

    // The settings object writes "[Settings]" and "Language=en" lines; a text value with
    // special characters would be quoted, which a language code never needs.
    bool bInSection = false;
    std::size_t nPos = 0;
    while (nPos < strText.size())
    {
        // A last line with no newline runs to the end of the text.
        std::size_t nEnd = strText.find('\n', nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string_view strLine = Trim(std::string_view(strText).substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;
        // Every section header resets the state. Only an exact, case-sensitive "[Settings]" after
        // trimming turns it on.
        if (strLine.starts_with('['))
        {
            bInSection = strLine == "[Settings]";
            continue;
        }
        const std::size_t nEqual = strLine.find('=');
        if (!bInSection || nEqual == std::string_view::npos ||
            Trim(strLine.substr(0, nEqual)) != "Language")
            continue;
        // The first Language key in the section wins, even when its value is empty. A quoted value
        // such as "en" loses its quotes.
        std::string_view strValue = Trim(strLine.substr(nEqual + 1));
        if (strValue.size() >= 2 && strValue.front() == '"' && strValue.back() == '"')
            strValue = strValue.substr(1, strValue.size() - 2);
        return std::string(strValue);
    }
    return {};
}

ELanguage CLanguage::ChooseFromEnvironment(const EnvReader& fnGetEnv)
{
    const std::filesystem::path file = SettingsFile(fnGetEnv);
    // With no file path the setting is empty, so Choose falls back to the locale.
    return Choose(file.empty() ? std::string() : ReadSetting(file), fnGetEnv);
}

} // namespace vt

#pragma once
// The language of the program's texts, chosen without Qt so that the removal core and
// trimlet-cli follow the same choice as the window.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vt
{

/// The languages the program speaks; Dutch is its own.
enum class ELanguage
{
    Dutch,
    English,
};

/// Which language is in force, and how the user's settings and locale choose it.
class CLanguage
{
public:
    /// Reads an environment variable; null when it is not set.
    using EnvReader = std::function<const char*(const char* pszName)>;

    /// The language the string table answers in; Dutch until SetCurrent says otherwise.
    static ELanguage Current();
    /// Puts `language` in force for every later LoadResString, on every thread.
    static void SetCurrent(ELanguage language);

    /// The language a "Language" setting forces: "nl" or "en" (case ignored, blanks around
    /// allowed); nullopt for automatic (empty) and for any other value.
    static std::optional<ELanguage> FromSetting(std::string_view strValue);
    /// The language of the user's locale: the first non-empty of LC_ALL, LC_MESSAGES and LANG;
    /// unset, C and POSIX say nothing (Dutch); otherwise GNU's LANGUAGE list, when set, comes
    /// first. A name starting with "nl" is Dutch, any other English.
    static ELanguage FromLocale(const EnvReader& fnGetEnv);
    /// The setting when it forces a language, else the locale's.
    static ELanguage Choose(std::string_view strSetting, const EnvReader& fnGetEnv);

    /// The window's settings file: $XDG_CONFIG_HOME (else $HOME/.config)/Brannick/parclip.conf,
    /// where its settings object keeps section "Settings"; empty when neither variable is set.
    static std::filesystem::path SettingsFile(const EnvReader& fnGetEnv);
    /// The value of "Language" in section [Settings] of that ini file; empty when the file, the
    /// section or the value is missing or the file cannot be read. Reads at most 1 MiB.
    static std::string ReadSetting(const std::filesystem::path& file);

    /// What the user chose for trimlet-cli and the window alike: setting file, then locale.
    static ELanguage ChooseFromEnvironment(const EnvReader& fnGetEnv);
};

} // namespace vt

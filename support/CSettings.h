#pragma once
// The program's settings: integer and text values of section "Settings" under
// Brannick/parclip; a missing value gives the caller's default.

#include <QString>
#include <span>

namespace vt
{

/// One value of the settings table: its name, whether it is text, and its default.
struct SettingInfo
{
    const char* pszName;
    bool bString;
    int nDefault;           // integers; the column widths are computed instead (see bComputed)
    const char* pszDefault; // texts
    bool bComputed;         // default depends on the window ("Col1".."Col4")
};

/// Access to the settings store of the program.
class CSettings
{
public:
    /// Every value the program reads or writes, with its type and default.
    static std::span<const SettingInfo> Table();
    /// The entry of `strName` in Table(); null when the program has no such setting.
    static const SettingInfo* Find(const QString& strName);
    /// The integer value with the default of the table (0 for names not in it).
    static int GetInt(const QString& strName);
    /// The text value with the default of the table (empty for names not in it).
    static QString GetString(const QString& strName);
    /// GetInt through a settings object of the calling thread, for threads other than the GUI's
    /// (the shared object is not safe across threads).
    static int GetIntOnThisThread(const QString& strName, int nDefault);
    /// GetString with the table's default, through a settings object of the calling thread.
    static QString GetStringOnThisThread(const QString& strName);

    /// The integer value `strName`, or `nDefault` when it is missing or not a number.
    static int GetInt(const QString& strName, int nDefault);
    /// Stores `nValue` as `strName` at once.
    static void WriteInt(const QString& strName, int nValue);
    /// The text value `strName`, or `strDefault` when it is missing.
    static QString GetString(const QString& strName, const QString& strDefault);
    /// Stores `strValue` as `strName` at once.
    static void WriteString(const QString& strName, const QString& strValue);
    /// True when the value exists.
    static bool Contains(const QString& strName);
    /// Removes every value of the section (a fresh start, as tests need it).
    static void RemoveAll();
};

} // namespace vt

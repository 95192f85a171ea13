#pragma once
// The program's settings: integer and text values of section "Settings" under
// Brannick/parclip; a missing value gives the caller's default.

#include <QString>

namespace vt
{

/// Access to the settings store of the program.
class CSettings
{
public:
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

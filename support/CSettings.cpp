/*
 * Keeps the program's settings as integer and text values under the "Settings/" group of one
 * QSettings store, next to a fixed table that names each known value with its type and default.
 * The one-argument getters look the name up in the table and pass its default on to the
 * two-argument getters; unknown names, or names of the other type, fall back to 0 or an empty
 * string. The shared store is made on first use and serves every method except the OnThisThread
 * readers, which build their own object with the same organisation and application names. Each
 * write is synced at once.
 */
#include "support/CSettings.h"

#include <QSettings>
#include <array>

namespace vt
{
namespace
{
// Made on the first call and kept for the run, so every method that uses it reads and writes the
// same object.
QSettings& Store()
{
    static QSettings settings(QStringLiteral("Brannick"), QStringLiteral("parclip"));
    return settings;
}

// Every name goes into the "Settings" group, e.g. "FontName" becomes "Settings/FontName";
// RemoveAll clears exactly this group.
QString Key(const QString& strName)
{
    return QStringLiteral("Settings/") + strName;
}

// The array size must equal the number of entries; bString decides whether nDefault or pszDefault
// counts, and the Col entries carry bComputed with nDefault 0.
constexpr std::array<SettingInfo, 22> kTable{{
    {"Logfile", false, 0, nullptr, false},
    {"SelectID", false, 0, nullptr, false},
    {"MyUsername", true, 0, "", false},
    {"FontName", true, 0, "Segoe UI", false},
    {"FontWeight", false, 400, nullptr, false},
    {"FontHeight", false, -12, nullptr, false},
    {"ShowCheck", false, 0, nullptr, false},
    {"Col1", false, 0, nullptr, true},
    {"Col2", false, 0, nullptr, true},
    {"Col3", false, 0, nullptr, true},
    {"Col4", false, 0, nullptr, true},
    {"wp.showCmd", false, 5, nullptr, false},
    {"wp.ptMinPosition.x", false, -1, nullptr, false},
    {"wp.ptMinPosition.y", false, -1, nullptr, false},
    {"wp.ptMaxPosition.x", false, -1, nullptr, false},
    {"wp.ptMaxPosition.y", false, -1, nullptr, false},
    {"wp.left", false, 0, nullptr, false},
    {"wp.top", false, 0, nullptr, false},
    {"wp.right", false, 800, nullptr, false},
    {"wp.bottom", false, 600, nullptr, false},
    // Where the update check asks for the published version ("host" or "host:port"). Empty:
    // no check at all, so nothing leaves the computer until a distribution sets the host.
    {"UpdateHost", true, 0, "", false},
    // The language of the texts: "" follows the locale, "nl" or "en" forces one. trimlet-cli
    // reads it from the file without Qt (resources/CLanguage).
    {"Language", true, 0, "", false},
}};
} // namespace

std::span<const SettingInfo> CSettings::Table()
{
    return kTable;
}

const SettingInfo* CSettings::Find(const QString& strName)
{
    // Linear search with an exact, case-sensitive comparison; the first match wins.
    for (const SettingInfo& info : kTable)
    {
        if (strName == QLatin1String(info.pszName))
            return &info;
    }
    return nullptr;
}

int CSettings::GetInt(const QString& strName)
{
    const SettingInfo* pInfo = Find(strName);
    // A text entry's nDefault is never used here: GetInt("FontName") falls back to 0, as an
    // unknown name does.
    return GetInt(strName, pInfo && !pInfo->bString ? pInfo->nDefault : 0);
}

QString CSettings::GetString(const QString& strName)
{
    const SettingInfo* pInfo = Find(strName);
    return GetString(strName,
                     pInfo && pInfo->bString ? QString::fromUtf8(pInfo->pszDefault) : QString());
}

int CSettings::GetIntOnThisThread(const QString& strName, int nDefault)
{
    QSettings settings(QStringLiteral("Brannick"), QStringLiteral("parclip"));
    bool bOk = false;
    // A fresh object on each call instead of Store(); toInt fails for a missing value or
    // non-numeric text, which yields nDefault.
    const int n = settings.value(Key(strName)).toInt(&bOk);
    return bOk ? n : nDefault;
}

QString CSettings::GetStringOnThisThread(const QString& strName)
{
    QSettings settings(QStringLiteral("Brannick"), QStringLiteral("parclip"));
    const SettingInfo* pInfo = Find(strName);
    const QVariant v = settings.value(Key(strName));
    // A stored empty value is returned as empty and is not replaced by the table's default.
    if (v.isValid())
        return v.toString();
    return pInfo && pInfo->bString ? QString::fromUtf8(pInfo->pszDefault) : QString();
}

int CSettings::GetInt(const QString& strName, int nDefault)
{
    bool bOk = false;
    // Stored text such as "abc" leaves bOk false, so nDefault is returned.
    const int n = Store().value(Key(strName)).toInt(&bOk);
    return bOk ? n : nDefault;
}

void CSettings::WriteInt(const QString& strName, int nValue)
{
    Store().setValue(Key(strName), nValue);
    // The sync pushes the value to storage before returning, so a crash right after does not lose
    // it.
    Store().sync();
}

QString CSettings::GetString(const QString& strName, const QString& strDefault)
{
    const QVariant v = Store().value(Key(strName));
    return v.isValid() ? v.toString() : strDefault;
}

void CSettings::WriteString(const QString& strName, const QString& strValue)
{
    Store().setValue(Key(strName), strValue);
    Store().sync();
}

void CSettings::RemoveAll()
{
    // Removing the group key removes every key beneath "Settings/".
    Store().remove(QStringLiteral("Settings"));
    Store().sync();
}

bool CSettings::Contains(const QString& strName)
{
    // True for any stored value, including an empty string, whatever its type.
    return Store().contains(Key(strName));
}

} // namespace vt

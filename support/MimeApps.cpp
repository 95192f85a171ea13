/*
 * Answers, from XDG files read on every call, whether and how the desktop opens a MIME type or URL
 * scheme. MimeAppsLists orders the mimeapps.list paths by the XDG environment variables. ReadGroup
 * parses one group of a key file, and FindDesktopEntry maps a desktop id to a file under a data
 * folder's applications/. DefaultApplicationExec walks [Default Applications] for an Exec line.
 * HasApplicationFor also weighs added and removed associations, then scans every installed entry's
 * MimeType; HasApplicationForUrl turns a URL into such a type and asks it.
 */
#include "support/MimeApps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

namespace vt
{
namespace
{
// An unset variable and an empty one both give the default, so XDG_CONFIG_HOME="" yields
// ~/.config.
QString EnvOr(const char* pszName, const QString& strDefault)
{
    const QString str = qEnvironmentVariable(pszName);
    return str.isEmpty() ? strDefault : str;
}

// The user's folder comes first, then the system folders in the variable's order; empty pieces of
// "a::b" are dropped.
QStringList ConfigDirs()
{
    QStringList dirs{EnvOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
    dirs += EnvOr("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")).split(u':', Qt::SkipEmptyParts);
    return dirs;
}

// The user's data folder outranks the system ones, which default to /usr/local/share and then
// /usr/share.
QStringList DataDirs()
{
    QStringList dirs{EnvOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    dirs += EnvOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                .split(u':', Qt::SkipEmptyParts);
    return dirs;
}

// The keys of one group of a desktop-style key file (localised keys such as "Name[nl]" stay
// apart from "Name").
QHash<QString, QString> ReadGroup(const QString& strPath, const QString& strGroup)
{
    QHash<QString, QString> values;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool bInGroup = false;
    while (!file.atEnd())
    {
        const QString strLine = QString::fromUtf8(file.readLine()).trimmed();
        // Every header line switches the group. A later repeat of the same header turns reading on
        // again, and its keys only fill gaps.
        if (strLine.startsWith(u'['))
        {
            bInGroup = strLine == u'[' + strGroup + u']';
            continue;
        }
        const qsizetype nEq = strLine.indexOf(u'=');
        // nEq > 0 skips lines without '=' and lines that begin with '='.
        if (bInGroup && nEq > 0)
        {
            const QString strKey = strLine.left(nEq).trimmed();
            // The first occurrence counts, as the desktop reads it.
            if (!values.contains(strKey))
                values.insert(strKey, strLine.mid(nEq + 1).trimmed());
        }
    }
    return values;
}

// "a.desktop; ;b.desktop;" gives the two ids; empty and blank items are dropped and the rest
// trimmed.
QStringList SplitList(const QString& strValue)
{
    QStringList items;
    for (const QString& str : strValue.split(u';', Qt::SkipEmptyParts))
    {
        if (!str.trimmed().isEmpty())
            items << str.trimmed();
    }
    return items;
}

// An entry the desktop would start: not hidden (deleted) and with something to run.
bool IsUsableEntry(const QHash<QString, QString>& entry)
{
    // Hidden=true in any case outranks Exec. Without Exec, an entry counts only when
    // DBusActivatable is true.
    if (entry.value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) ==
        0)
        return false;
    return !entry.value(QStringLiteral("Exec")).isEmpty() ||
           entry.value(QStringLiteral("DBusActivatable"))
                   .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// An id that cannot be found counts as unusable.
bool IsUsableId(const QString& strId)
{
    const QString strPath = FindDesktopEntry(strId);
    return !strPath.isEmpty() && IsUsableEntry(ReadGroup(strPath, QStringLiteral("Desktop Entry")));
}

// The type itself, its canonical name and its aliases, in lower case.
QStringList TypeNames(const QString& strMimeType)
{
    // The given name is kept even when QMimeDatabase does not know it, as with
    // x-scheme-handler/foo.
    QStringList names{strMimeType.toLower()};
    const QMimeType type = QMimeDatabase().mimeTypeForName(strMimeType);
    if (type.isValid())
    {
        names << type.name().toLower();
        for (const QString& strAlias : type.aliases())
            names << strAlias.toLower();
    }
    names.removeDuplicates();
    return names;
}

// The ids a group of a list names for any of `names` (keys compared without case).
QStringList IdsFor(const QHash<QString, QString>& group, const QStringList& names)
{
    QStringList ids;
    for (auto it = group.cbegin(); it != group.cend(); ++it)
    {
        // Keys are lower-cased because every entry in names is lower case.
        if (names.contains(it.key().toLower()))
            ids += SplitList(it.value());
    }
    return ids;
}
} // namespace

QStringList MimeAppsLists()
{
    // "GNOME:Unity" gives gnome-mimeapps.list and unity-mimeapps.list in each folder.
    QStringList desktops;
    for (const QString& str :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << str.toLower();
    QStringList lists;
    // Within a folder, the desktop-specific lists come before the plain mimeapps.list.
    auto addFolder = [&](const QString& strDir)
    {
        for (const QString& strDesktop : desktops)
            lists << strDir + u'/' + strDesktop + QStringLiteral("-mimeapps.list");
        lists << strDir + QStringLiteral("/mimeapps.list");
    };
    for (const QString& strDir : ConfigDirs())
        addFolder(strDir);
    for (const QString& strDir : DataDirs())
        addFolder(strDir + QStringLiteral("/applications"));
    // defaults.list files follow every mimeapps.list and come only from the data folders.
    for (const QString& strDir : DataDirs())
        lists << strDir + QStringLiteral("/applications/defaults.list");
    return lists;
}

QString KeyFileValue(const QString& strPath, const QString& strGroup, const QString& strKey)
{
    return ReadGroup(strPath, strGroup).value(strKey);
}

QString FindDesktopEntry(const QString& strId)
{
    // Refusing '/' and a leading '.' keeps the id inside applications/; an empty id finds nothing.
    if (strId.isEmpty() || strId.contains(u'/') || strId.startsWith(u'.'))
        return {};
    // The first data folder that has the entry wins, trying the plain name before any sub-folder
    // form.
    for (const QString& strDir : DataDirs())
    {
        const QString strApps = strDir + QStringLiteral("/applications/");
        if (QFileInfo(strApps + strId).isFile())
            return strApps + strId;
        // "kde4-foo.desktop" may be kde4/foo.desktop.
        for (qsizetype n = strId.indexOf(u'-'); n > 0; n = strId.indexOf(u'-', n + 1))
        {
            // Each '-' is replaced on its own: "a-b-c.desktop" tries a/b-c.desktop, then
            // a-b/c.desktop, but never a/b/c.desktop.
            QString strRel = strId;
            strRel[n] = u'/';
            if (QFileInfo(strApps + strRel).isFile())
                return strApps + strRel;
        }
    }
    return {};
}

QString DefaultApplicationExec(const QStringList& types)
{
    // Type order outranks list order: any list's default for the first type beats the top list's
    // default for the second.
    const QStringList lists = MimeAppsLists();
    for (const QString& strType : types)
    {
        for (const QString& strList : lists)
        {
            const QString strIds =
                KeyFileValue(strList, QStringLiteral("Default Applications"), strType);
            for (const QString& strId : SplitList(strIds))
            {
                const QString strEntry = FindDesktopEntry(strId);
                // An id with no installed entry falls through to the next id.
                if (strEntry.isEmpty())
                    continue;
                const QHash<QString, QString> entry =
                    ReadGroup(strEntry, QStringLiteral("Desktop Entry"));
                const QString strExec = entry.value(QStringLiteral("Exec"));
                // Exec is required here even though a DBus-activatable entry counts as usable.
                if (IsUsableEntry(entry) && !strExec.isEmpty())
                    return strExec;
            }
        }
    }
    return {};
}

bool HasApplicationFor(const QString& strMimeType)
{
    // A blank type never matches anything.
    if (strMimeType.trimmed().isEmpty())
        return false;
    const QStringList names = TypeNames(strMimeType.trimmed());
    // A removed association holds for its own list and every list after it.
    QSet<QString> removed;
    // Lists are read in priority order, and each list's removals are applied before its own
    // defaults and additions are tried.
    for (const QString& strList : MimeAppsLists())
    {
        // Missing list files are skipped.
        if (!QFileInfo(strList).isFile())
            continue;
        for (const QString& strId :
             IdsFor(ReadGroup(strList, QStringLiteral("Removed Associations")), names))
            removed.insert(strId);
        for (const QString& strGroup :
             {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")})
        {
            for (const QString& strId : IdsFor(ReadGroup(strList, strGroup), names))
            {
                // The first usable id that is not removed settles the answer.
                if (!removed.contains(strId) && IsUsableId(strId))
                    return true;
            }
        }
    }
    // Any installed program that says it reads the type; an id seen in an earlier folder
    // hides the same id further on.
    QSet<QString> seen;
    for (const QString& strDir : DataDirs())
    {
        // cleanPath makes the prefix that is stripped exact, so "/usr/share/" gives
        // "/usr/share/applications".
        const QString strApps = QDir::cleanPath(strDir + QStringLiteral("/applications"));
        QDirIterator it(strApps, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString strPath = it.next();
            // The id is the path relative to applications/ with '/' turned into '-':
            // kde4/foo.desktop becomes kde4-foo.desktop.
            const QString strId = strPath.mid(strApps.size() + 1).replace(u'/', u'-');
            // The id is marked seen before the removal and usability tests, so a hidden entry in a
            // higher folder still hides a lower copy.
            if (seen.contains(strId))
                continue;
            seen.insert(strId);
            if (removed.contains(strId))
                continue;
            const QHash<QString, QString> entry =
                ReadGroup(strPath, QStringLiteral("Desktop Entry"));
            if (!IsUsableEntry(entry))
                continue;
            for (const QString& strType : SplitList(entry.value(QStringLiteral("MimeType"))))
            {
                // Listed types are lower-cased and matched against the type, its canonical name
                // and its aliases.
                if (names.contains(strType.toLower()))
                    return true;
            }
        }
    }
    return false;
}

bool HasApplicationForUrl(const QUrl& url)
{
    const QString strScheme = url.scheme().toLower();
    // A URL without a scheme is never openable.
    if (strScheme.isEmpty())
        return false;
    if (url.isLocalFile())
    {
        // The type comes from the file's name and content.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(url.toLocalFile());
        return type.isValid() && HasApplicationFor(type.name());
    }
    if (strScheme == QLatin1String("http") || strScheme == QLatin1String("https"))
    {
        // xdg-open hands web addresses to $BROWSER when it is set.
        if (!qEnvironmentVariableIsEmpty("BROWSER"))
            return true;
        // The http(s) scheme handler is tried first, then any program for text/html.
        return HasApplicationFor(QStringLiteral("x-scheme-handler/") + strScheme) ||
               HasApplicationFor(QStringLiteral("text/html"));
    }
    // Any other scheme, mailto for example, needs an x-scheme-handler/<scheme> program.
    return HasApplicationFor(QStringLiteral("x-scheme-handler/") + strScheme);
}

} // namespace vt

#pragma once
// What the desktop has registered for a kind of file or address: the XDG default applications
// (mimeapps.list) and the desktop entries of the installed programs.

#include <QString>
#include <QStringList>

class QUrl;

namespace vt
{

/// The mimeapps.list files of the desktop, highest priority first: per folder of
/// $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and
/// $XDG_DATA_DIRS/applications the desktop's own list ("<desktop>-mimeapps.list" for each name
/// in $XDG_CURRENT_DESKTOP), then "mimeapps.list"; the data folders' older "defaults.list"
/// last.
QStringList MimeAppsLists();

/// The value of `strKey` in group `strGroup` of a desktop-style key file; empty when missing.
QString KeyFileValue(const QString& strPath, const QString& strGroup, const QString& strKey);

/// The path of the installed desktop entry `strId` (a '-' in the id may stand for a sub-folder
/// of applications/); empty when there is none.
QString FindDesktopEntry(const QString& strId);

/// The Exec line of the first usable entry that a [Default Applications] group names for one of
/// `types`, trying the types in their order; empty when there is none.
QString DefaultApplicationExec(const QStringList& types);

/// True when the desktop has a program for MIME type `strMimeType` (or one of its aliases): a
/// default application, an added association, or an installed desktop entry that lists the type,
/// unless the association is removed.
bool HasApplicationFor(const QString& strMimeType);

/// True when the desktop has a program that opens `url`: for a local file one for the file's
/// type; for http and https a browser ($BROWSER, or one for x-scheme-handler/http(s) or
/// text/html); for other schemes one for x-scheme-handler/<scheme>.
bool HasApplicationForUrl(const QUrl& url);

} // namespace vt

#pragma once
// The check for a newer version at start-up, its helpers, and opening a web address.

#include <QString>
#include <functional>
#include <string>

class QThread;

namespace vt
{

/// Show command of OpenWebAddress for a normal window.
inline constexpr int SW_SHOWNORMAL = 1;

/// Results of CompareVersions.
enum ECompareResult : int
{
    kVersionLower = -1,
    kVersionEqual = 0,
    kVersionHigher = 1,
    kPublishedNotAVersion = -21,
    kOwnNotAVersion = -22,
};

/// The thread function of the check: reads "ShowCheck" (non-zero: nothing at all happens), then
/// CheckForUpdate, and when that is true has the new-version dialog shown on the GUI thread.
/// Always 0.
int UpdateCheckThread();

/// Starts UpdateCheckThread on a worker thread of its own, which deletes itself when done.
/// Call on the GUI thread. Returns the thread (for tests to wait on); it may be gone later.
QThread* StartUpdateCheck();

/// True when the version published at the update host is higher than the program's own.
/// Blocks for the network; every failure is false.
bool CheckForUpdate();

/// Compares two version texts ("1.0.8", up to four decimal parts, dots between). 1 published is
/// higher, 0 equal, -1 lower, -21 the published text is not a version, -22 the own text is not.
int CompareVersions(const std::string& strPublished, const std::string& strOwn);

/// The file version of the record `strPath` carries: "a.b.c.d", "a.b" when the last two parts
/// are zero, empty when the file has no record.
std::string GetFileVersionString(const std::string& strPath);

/// The maker's web address shown in the about box and the new-version dialog while no update
/// host is set.
inline constexpr const char* kMakerWebHost = "www.brannick.example";

/// The update host ("host" or "host:port") from the settings; empty when none is set.
QString UpdateHost();
/// The maker's web address: the update host, else kMakerWebHost.
QString MakerWebHost();

/// Opens `strAddress` (an address with or without scheme, or "mailto:") with the desktop.
/// Above 32 on success; otherwise the code of the fallback start through the default
/// browser's desktop entry, or the desktop's code (31, no program for it) when there is none.
int OpenWebAddress(const QString& strAddress, int nShowCmd);

/// The command line of the default web browser's desktop entry, from the desktop's default
/// applications (text/html, else x-scheme-handler/http); 0 when found, else 2 (not found).
int ReadDefaultBrowserCommand(QString* pstrCommand);

} // namespace vt

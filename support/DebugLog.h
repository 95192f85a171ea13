#pragma once
// The optional debug log: one dated line per event, appended to "TRIMLET_LOG.MDM".

#include <ctime>
#include <string>
#include <string_view>

namespace vt
{

/// Full path of the log file; set once at start-up before anything is logged.
extern std::string g_szLogPath;
/// The log switch (setting "Logfile"); WriteLog does nothing while it is false.
extern bool g_bLogEnabled;

/// The log path for a documents folder: the folder, a slash unless it ends in one, and
/// "TRIMLET_LOG.MDM"; just the file name when the folder is empty (current directory).
std::string MakeLogPath(std::string_view strDocumentsFolder);

/// One log line for local time `tmLocal`: "MM/DD/YY HH:MM:SS - " and the text, every "\n"
/// written as CR LF as the log file has always held it.
std::string FormatLogLine(const std::tm& tmLocal, std::string_view strText);

/// Appends one line (printf-style format) to the log when logging is on; a file that cannot be
/// opened drops the line silently. The file is closed again before returning.
void WriteLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

} // namespace vt

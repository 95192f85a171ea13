#pragma once
// The optional debug log: one dated line per event, appended to "TRIMLET_LOG.MDM".

#include <ctime>
#include <functional>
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

/// Appends one line (printf-style format) to the log when logging is on. A missing folder of
/// the log file is created first; a file that still cannot be opened or written drops the line
/// and, the first time in the run, tells the failure handler. The file is closed again before
/// returning.
void WriteLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

/// Makes sure that the log can be written, without writing a line: creates a missing folder of
/// the log file and opens the file for appending (creating it). 0, or the system's error.
int PrepareLogFile();

/// Told the path and the system's error (0 when unknown) when a line cannot be written.
using LogFailureHandler = std::function<void(const std::string& strPath, int nErrno)>;
/// Installs the handler (an empty one: none). It is called at most once per run: at the first
/// failed line after a run started or after SetLogFailureReported(false).
void SetLogFailureHandler(LogFailureHandler fnHandler);
/// Whether the user was told this run that the log cannot be written; set by the first failed
/// line, or by whoever told the user another way.
bool LogFailureReported();
void SetLogFailureReported(bool bReported);

} // namespace vt

/*
 * Appends timestamped lines to the file at g_szLogPath while g_bLogEnabled is set, opening and
 * closing the file for each line. OpenLogFile and ReportLogFailure are shared by WriteLog and
 * PrepareLogFile. A failure reaches the installed handler only once, until g_bLogFailureReported
 * is cleared again.
 */
#include "support/DebugLog.h"

#include "store/StringFormat.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vt
{

std::string g_szLogPath = "TRIMLET_LOG.MDM";
bool g_bLogEnabled = false;

namespace
{
LogFailureHandler g_fnLogFailure;
bool g_bLogFailureReported = false;

// Opens the log for appending; a documents folder that does not exist yet (a new account, a
// desktop without one) is made first. Null with errno set when it cannot be had.
std::FILE* OpenLogFile()
{
    std::FILE* pFile = std::fopen(g_szLogPath.c_str(), "ab");
    // Only a missing path (ENOENT) is retried after making the folder; any other error returns at
    // once with errno as fopen left it.
    if (pFile || errno != ENOENT)
        return pFile;
    const std::filesystem::path folder = std::filesystem::path(g_szLogPath).parent_path();
    std::error_code ec;
    // create_directories returns false when it created nothing, so an already existing folder also
    // ends here and is reported as ENOENT unless ec holds an error.
    if (folder.empty() || !std::filesystem::create_directories(folder, ec))
    {
        errno = ec ? ec.value() : ENOENT;
        return nullptr;
    }
    return std::fopen(g_szLogPath.c_str(), "ab");
}

void ReportLogFailure(int nErrno)
{
    // The flag is set before the handler runs, so a handler that logs and fails again returns here
    // without a second report.
    if (g_bLogFailureReported)
        return;
    g_bLogFailureReported = true;
    if (g_fnLogFailure)
        g_fnLogFailure(g_szLogPath, nErrno);
}
} // namespace

std::string MakeLogPath(std::string_view strDocumentsFolder)
{
    if (strDocumentsFolder.empty())
        return "TRIMLET_LOG.MDM";
    std::string strPath(strDocumentsFolder);
    // strPath is not empty at this point, so back() is valid.
    if (strPath.back() != '/')
        strPath += '/';
    return strPath + "TRIMLET_LOG.MDM";
}

std::string FormatLogLine(const std::tm& tmLocal, std::string_view strText)
{
    char szPrefix[64];
    // tm_mon counts from 0 and tm_year from 1900: tm_mon 2 and tm_year 124 print as "03" and "24".
    std::snprintf(szPrefix, sizeof szPrefix, "%02d/%02d/%02d %02d:%02d:%02d - ", tmLocal.tm_mon + 1,
                  tmLocal.tm_mday, tmLocal.tm_year % 100, tmLocal.tm_hour, tmLocal.tm_min,
                  tmLocal.tm_sec);
    std::string strLine(szPrefix);
    for (char c : strText)
    {
        // Each LF gets a CR before it, so an existing CR LF becomes CR CR LF.
        if (c == '\n')
            strLine += '\r';
        strLine += c;
    }
    return strLine;
}

void WriteLog(const char* pszFormat, ...)
{
    if (!g_bLogEnabled)
        return;
    va_list args;
    va_start(args, pszFormat);
    const std::string strText = FormatStringV(pszFormat, args);
    va_end(args);

    const std::time_t now = std::time(nullptr);
    std::tm tmLocal{};
    // The reentrant POSIX form fills the local tmLocal instead of a shared buffer.
    localtime_r(&now, &tmLocal);
    const std::string strLine = FormatLogLine(tmLocal, strText);
    // Cleared so that a failure which sets no errno reports 0.
    errno = 0;
    std::FILE* pFile = OpenLogFile();
    if (!pFile)
    {
        ReportLogFailure(errno);
        return;
    }
    const bool bWritten = std::fwrite(strLine.data(), 1, strLine.size(), pFile) == strLine.size();
    // Saved before fclose can overwrite errno.
    const int nWriteErrno = errno;
    // The line reaches the disk only at the close (a full disk shows there).
    const bool bClosed = std::fclose(pFile) == 0;
    if (!bWritten || !bClosed)
        ReportLogFailure(bWritten ? errno : nWriteErrno);
}

int PrepareLogFile()
{
    errno = 0;
    std::FILE* pFile = OpenLogFile();
    if (!pFile)
        return errno ? errno : EIO;
    // EIO is returned when a failure left errno at 0, so 0 only ever means success.
    return std::fclose(pFile) == 0 ? 0 : (errno ? errno : EIO);
}

void SetLogFailureHandler(LogFailureHandler fnHandler)
{
    g_fnLogFailure = std::move(fnHandler);
}

bool LogFailureReported()
{
    return g_bLogFailureReported;
}

void SetLogFailureReported(bool bReported)
{
    g_bLogFailureReported = bReported;
}

} // namespace vt

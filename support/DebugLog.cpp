#include "DebugLog.h"

#include "store/StringFormat.h"

#include <cstdarg>
#include <cstdio>

namespace vt
{

std::string g_szLogPath = "TRIMLET_LOG.MDM";
bool g_bLogEnabled = false;

std::string MakeLogPath(std::string_view strDocumentsFolder)
{
    if (strDocumentsFolder.empty())
        return "TRIMLET_LOG.MDM";
    std::string strPath(strDocumentsFolder);
    if (strPath.back() != '/')
        strPath += '/';
    return strPath + "TRIMLET_LOG.MDM";
}

std::string FormatLogLine(const std::tm& tmLocal, std::string_view strText)
{
    char szPrefix[64];
    std::snprintf(szPrefix, sizeof szPrefix, "%02d/%02d/%02d %02d:%02d:%02d - ", tmLocal.tm_mon + 1,
                  tmLocal.tm_mday, tmLocal.tm_year % 100, tmLocal.tm_hour, tmLocal.tm_min,
                  tmLocal.tm_sec);
    std::string strLine(szPrefix);
    for (char c : strText)
    {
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
    localtime_r(&now, &tmLocal);
    const std::string strLine = FormatLogLine(tmLocal, strText);
    std::FILE* pFile = std::fopen(g_szLogPath.c_str(), "ab");
    if (!pFile)
        return;
    std::fwrite(strLine.data(), 1, strLine.size(), pFile);
    std::fclose(pFile);
}

} // namespace vt

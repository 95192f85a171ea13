/*
 * Formats text for JSON output: quoted, escaped string literals, and seconds since 1970 as UTC
 * timestamps.
 */
#include "store/JsonText.h"

#include "store/CDisplayText.h"

#include <cstdio>
#include <ctime>

std::string JsonQuoted(std::string_view strIn)
{
    std::string str;
    // Bytes that are not valid UTF-8 are re-encoded from Windows-1252, so the output is always
    // UTF-8.
    if (CDisplayText::IsValidUtf8(strIn))
        str = strIn;
    else
        CDisplayText::AppendCp1252(str, strIn);
    std::string strOut = "\"";
    for (char ch : str)
    {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch)
        {
        case '"':
            strOut += "\\\"";
            break;
        case '\\':
            strOut += "\\\\";
            break;
        case '\n':
            strOut += "\\n";
            break;
        case '\r':
            strOut += "\\r";
            break;
        case '\t':
            strOut += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
            {
                char szBuf[8];
                std::snprintf(szBuf, sizeof(szBuf), "\\u%04x", c);
                strOut += szBuf;
            }
            else
                strOut += ch;
        }
    }
    strOut += '"';
    return strOut;
}

std::string IsoUtcTime(int64_t nSeconds)
{
    // Negative times are clamped to the epoch before conversion.
    const auto t = static_cast<time_t>(nSeconds < 0 ? 0 : nSeconds);
    tm tmUtc{};
    gmtime_r(&t, &tmUtc);
    char szBuf[32];
    std::strftime(szBuf, sizeof(szBuf), "%Y-%m-%dT%H:%M:%SZ", &tmUtc);
    return szBuf;
}

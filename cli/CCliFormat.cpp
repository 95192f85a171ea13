#include "CCliFormat.h"

#include "CErrorWording.h"

#include "store/CDisplayText.h"

#include <cstdio>
#include <ctime>

std::string CCliFormat::ToUtf8(std::string_view str)
{
    if (CDisplayText::IsValidUtf8(str))
        return std::string(str);
    std::string strOut;
    CDisplayText::AppendCp1252(strOut, str);
    return strOut;
}

std::string CCliFormat::ErrorDetail(HRESULT hr, const CStoreError& error)
{
    if (error.hr != hr)
        return {};
    const std::string strLine =
        vt::CErrorWording(vt::CErrorWording::ELanguage::English).StoreLine(error);
    return strLine.empty() ? std::string() : strLine + "\n";
}

std::string CCliFormat::JsonString(std::string_view strIn)
{
    const std::string str = ToUtf8(strIn);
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

std::string CCliFormat::IsoTime(const FILETIME& ft)
{
    int64_t nSeconds = 0, nNanoseconds = 0;
    UnixFromFileTime(ft, &nSeconds, &nNanoseconds);
    const time_t t = static_cast<time_t>(nSeconds);
    tm tmUtc{};
    gmtime_r(&t, &tmUtc);
    char szBuf[32];
    std::strftime(szBuf, sizeof(szBuf), "%Y-%m-%dT%H:%M:%SZ", &tmUtc);
    return szBuf;
}

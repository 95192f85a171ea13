/*
 * Formats the command line's output: text made UTF-8, JSON string literals, hex result codes, ISO
 * times and the English detail line under a store failure, built on the store's text, JSON and
 * error wording helpers.
 */
#include "cli/CCliFormat.h"

#include "attachments/CErrorWording.h"

#include "store/CDisplayText.h"
#include "store/JsonText.h"

#include <cstdio>
#include <ctime>

std::string CCliFormat::ToUtf8(std::string_view str)
{
    // Valid UTF-8 comes back unchanged; any other byte string is re-read as Windows-1252.
    if (CDisplayText::IsValidUtf8(str))
        return std::string(str);
    std::string strOut;
    CDisplayText::AppendCp1252(strOut, str);
    return strOut;
}

std::string CCliFormat::ErrorDetail(HRESULT hr, const CStoreError& error)
{
    // The record may describe an earlier, different failure, so only a matching code gives a
    // detail.
    if (error.hr != hr)
        return {};
    const std::string strLine =
        vt::CErrorWording(vt::CErrorWording::ELanguage::English).StoreLine(error);
    return strLine.empty() ? std::string() : strLine + "\n";
}

int CCliFormat::Usage(std::ostream& err, const std::string& strWhy)
{
    err << "trimlet-cli: " << strWhy << "\nTry 'trimlet-cli --help'.\n";
    return 2;
}

std::string CCliFormat::Hex(HRESULT hr)
{
    char szBuf[16];
    std::snprintf(szBuf, sizeof(szBuf), "0x%x", static_cast<unsigned>(hr));
    return szBuf;
}

std::string CCliFormat::JsonString(std::string_view str)
{
    return JsonQuoted(str);
}

std::string CCliFormat::IsoTime(const FILETIME& ft)
{
    int64_t nSeconds = 0, nNanoseconds = 0;
    UnixFromFileTime(ft, &nSeconds, &nNanoseconds);
    return IsoUtcTime(nSeconds);
}

/*
 * Writes and reads the marker value "SIZE KEY". Format writes the size in decimal, one space, then
 * the key with '%' and bytes outside 0x21..0x7E as %XX. FindInHead finds the field in a header
 * block and undoes folding, Parse checks the value and undoes the escapes, and ReadFromHead and
 * NamesMessage chain these two.
 */
#include "store/CReplaceMarker.h"

#include <cctype>
#include <charconv>

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Both sides are lower-cased before comparing, so the field name matches in any letter case.
bool StartsWithNoCase(std::string_view str, std::string_view strPrefix)
{
    if (str.size() < strPrefix.size())
        return false;
    for (size_t i = 0; i < strPrefix.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(str[i])) !=
            std::tolower(static_cast<unsigned char>(strPrefix[i])))
            return false;
    }
    return true;
}
} // namespace

std::string CReplaceMarker::Format(std::string_view strKey, DWORD cbMessage)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string strValue = std::to_string(cbMessage) + ' ';
    for (char c : strKey)
    {
        const auto b = static_cast<unsigned char>(c);
        // Example: key "a b%" with size 120 gives "120 a%20b%25". The space (0x20) and '%' are
        // escaped, as is any byte of 0x7F or above.
        if (b > 0x20 && b < 0x7F && b != '%')
            strValue += c;
        else
        {
            strValue += '%';
            strValue += kHex[b >> 4];
            strValue += kHex[b & 0xF];
        }
    }
    return strValue;
}

bool CReplaceMarker::Parse(std::string_view strValue, std::string* pstrKey, DWORD* pcbMessage)
{
    // Folding or a client may have added white space around the value.
    while (!strValue.empty() && (strValue.front() == ' ' || strValue.front() == '\t'))
        strValue.remove_prefix(1);
    // The end is trimmed of any white space, including a CR or LF left over; the start is trimmed
    // only of spaces and tabs.
    while (!strValue.empty() && std::isspace(static_cast<unsigned char>(strValue.back())))
        strValue.remove_suffix(1);
    // Size and key are one run of white space apart (a folded field may have a tab there).
    const size_t nSpace = strValue.find_first_of(" \t");
    // Example: "120 a%20b" gives nSpace 3 and nKey 4. A value with no space or tab has nSpace npos
    // and is rejected.
    const size_t nKey = strValue.find_first_not_of(" \t", nSpace);
    if (nSpace == std::string_view::npos || nSpace == 0 || nKey == std::string_view::npos)
        return false;
    DWORD cbMessage = 0;
    // pEnd must reach nSpace exactly, so a sign, a non-digit or a size beyond the DWORD range
    // (result_out_of_range) makes the value invalid.
    auto [pEnd, ec] = std::from_chars(strValue.data(), strValue.data() + nSpace, cbMessage);
    if (ec != std::errc() || pEnd != strValue.data() + nSpace)
        return false;
    std::string strKey;
    for (size_t i = nKey; i < strValue.size(); ++i)
    {
        const char c = strValue[i];
        // Raw white space or a non-ASCII byte in the key cannot come from Format, so such a value
        // is rejected.
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
        if (c != '%')
        {
            strKey += c;
            continue;
        }
        // The test i + 2 < size keeps both hex digits inside the value: a trailing "%4" gives
        // nHigh -1 and fails. Lower-case digits are also accepted, so "%2f" decodes like "%2F".
        const int nHigh = i + 2 < strValue.size() ? HexValue(strValue[i + 1]) : -1;
        const int nLow = nHigh >= 0 ? HexValue(strValue[i + 2]) : -1;
        if (nLow < 0)
            return false;
        strKey += static_cast<char>(nHigh * 16 + nLow);
        // Skips the two hex digits; the loop's ++i then moves past the escape.
        i += 2;
    }
    *pstrKey = std::move(strKey);
    *pcbMessage = cbMessage;
    return true;
}

bool CReplaceMarker::FindInHead(std::string_view strHead, std::string* pstrValue)
{
    const std::string_view strName = FIELD_NAME;
    size_t nPos = 0;
    while (nPos < strHead.size())
    {
        // A line may end in LF or CR LF, and the last line may have no line break.
        size_t nEnd = strHead.find('\n', nPos);
        if (nEnd == std::string_view::npos)
            nEnd = strHead.size();
        std::string_view strLine = strHead.substr(nPos, nEnd - nPos);
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.remove_suffix(1);
        // An empty line ends the header, so a marker in the body is never found.
        if (strLine.empty())
            return false; // the header ended
        // The name must be followed directly by ':', so a longer field name sharing this prefix,
        // or a space before the colon, does not match.
        if (StartsWithNoCase(strLine, strName) && strLine.size() > strName.size() &&
            strLine[strName.size()] == ':')
        {
            std::string strValue(strLine.substr(strName.size() + 1));
            // Continuation lines belong to the value.
            size_t nNext = nEnd + 1;
            // Each following line that starts with a space or tab is appended with its leading
            // white space kept and its CR dropped. Size and key therefore stay separated by white
            // space for Parse.
            while (nNext < strHead.size() && (strHead[nNext] == ' ' || strHead[nNext] == '\t'))
            {
                size_t nLineEnd = strHead.find('\n', nNext);
                if (nLineEnd == std::string_view::npos)
                    nLineEnd = strHead.size();
                std::string_view strMore = strHead.substr(nNext, nLineEnd - nNext);
                if (!strMore.empty() && strMore.back() == '\r')
                    strMore.remove_suffix(1);
                strValue += strMore;
                nNext = nLineEnd + 1;
            }
            *pstrValue = std::move(strValue);
            return true;
        }
        nPos = nEnd + 1;
    }
    return false;
}

bool CReplaceMarker::ReadFromHead(std::string_view strHead, std::string* pstrKey, DWORD* pcbMessage)
{
    std::string strValue;
    return FindInHead(strHead, &strValue) && Parse(strValue, pstrKey, pcbMessage);
}

bool CReplaceMarker::NamesMessage(std::string_view strHead, std::string_view strKey,
                                  DWORD cbMessage)
{
    std::string strNamed;
    DWORD cbNamed = 0;
    // A marker that is missing or cannot be parsed names no message. Otherwise both key and size
    // must equal the given ones.
    return ReadFromHead(strHead, &strNamed, &cbNamed) && strNamed == strKey && cbNamed == cbMessage;
}

/*
 * Converts UTF-8 text into a named charset one UTF-8 sequence at a time. ASCII bytes are copied
 * unchanged, sequences are copied whole when the target is UTF-8, and for other charsets each
 * sequence goes through iconv. A sequence that cannot be converted is counted and replaced by '?'
 * or an HTML numeric reference. One iconv descriptor per normalized charset name is opened on
 * first use and cached in m_mapConverters until the destructor closes it.
 */
#include "store/CCharsetEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace
{
// The value iconv_open returns when it fails.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool IsAsciiOnly(const std::string& strCharset)
{
    return strCharset.empty() || strCharset == "us-ascii" || strCharset == "ascii" ||
           strCharset == "ansi_x3.4-1968";
}

bool IsUtf8(const std::string& strCharset)
{
    return strCharset == "utf-8" || strCharset == "utf8";
}

// Length of the UTF-8 sequence starting with byte c (1 for anything that does not start one).
size_t SequenceLength(unsigned char c)
{
    // Maps a lead byte to a length. For example, 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4, and
    // both 0xF5 and the continuation byte 0x80 give 1.
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2)
        return 2;
    return 1;
}

// Converts a short text whole (state reset before, flushed after); false when the converter
// refuses any of it.
bool ConvertShort(iconv_t cd, std::string_view strIn, std::string* pstrOut)
{
    // Resets any shift state left over from the previous call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* pIn = const_cast<char*>(strIn.data());
    size_t nIn = strIn.size();
    // A single sequence fits easily. Output longer than 64 bytes would make iconv fail, and the
    // sequence would be replaced.
    char arrOut[64];
    char* pOut = arrOut;
    size_t nOut = sizeof(arrOut);
    if (iconv(cd, &pIn, &nIn, &pOut, &nOut) == static_cast<size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &pOut, &nOut) == static_cast<size_t>(-1))
        return false;
    pstrOut->assign(arrOut, static_cast<size_t>(pOut - arrOut));
    return true;
}

uint32_t CodePoint(std::string_view strSeq)
{
    const auto c0 = static_cast<unsigned char>(strSeq[0]);
    if (strSeq.size() == 1)
        return c0;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For "é" (C3 A9): 3 << 6 | 0x29 = 233, written as "&#233;".
    uint32_t cp = c0 & (0x7F >> strSeq.size());
    for (size_t i = 1; i < strSeq.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(strSeq[i]) & 0x3F);
    return cp;
}
} // namespace

CCharsetEncoder::~CCharsetEncoder()
{
    // Failed opens are cached too, as kNoConverter, and have nothing to close.
    for (auto& [strName, cd] : m_mapConverters)
        if (cd != kNoConverter)
            iconv_close(cd);
}

std::string CCharsetEncoder::NormalName(std::string_view strCharset)
{
    // Everything from the first '*' on is dropped, so "UTF-8*en" becomes "utf-8".
    const size_t nStar = strCharset.find('*');
    if (nStar != std::string_view::npos)
        strCharset = strCharset.substr(0, nStar);
    std::string str;
    for (char c : strCharset)
    {
        if (c == ' ' || c == '\t' || c == '"')
            continue;
        str += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return str;
}

iconv_t CCharsetEncoder::GetConverter(const std::string& strCharset)
{
    auto it = m_mapConverters.find(strCharset);
    if (it == m_mapConverters.end())
        it = m_mapConverters.emplace(strCharset, iconv_open(strCharset.c_str(), "UTF-8")).first;
    return it->second;
}

bool CCharsetEncoder::IsAsciiCompatible(std::string_view strCharsetName)
{
    const std::string strCharset = NormalName(strCharsetName);
    if (IsAsciiOnly(strCharset) || IsUtf8(strCharset))
        return true;
    iconv_t cd = GetConverter(strCharset);
    // A charset iconv cannot open is taken as ASCII-compatible.
    if (cd == kNoConverter)
        return true;
    // What the charset makes of the ASCII letters, digits and line ends must be those bytes.
    static const std::string kProbe = "Az09 -*'\r\n";
    std::string strOut;
    return ConvertShort(cd, kProbe, &strOut) && strOut == kProbe;
}

size_t CCharsetEncoder::Append(std::string& strOut, std::string_view strUtf8,
                               std::string_view strCharsetName, EFallback fallback)
{
    const std::string strCharset = NormalName(strCharsetName);
    iconv_t cd = kNoConverter;
    if (!IsAsciiOnly(strCharset) && !IsUtf8(strCharset))
        cd = GetConverter(strCharset);
    size_t nReplaced = 0;
    for (size_t i = 0; i < strUtf8.size();)
    {
        // The length is clamped, so a sequence cut off at the end of the text is taken as far as
        // it goes.
        const size_t nLen =
            std::min(SequenceLength(static_cast<unsigned char>(strUtf8[i])), strUtf8.size() - i);
        const std::string_view strSeq = strUtf8.substr(i, nLen);
        i += nLen;
        if (nLen == 1 && static_cast<unsigned char>(strSeq[0]) < 0x80)
        {
            strOut += strSeq[0];
            continue;
        }
        if (IsUtf8(strCharset))
        {
            strOut += strSeq;
            continue;
        }
        std::string strConverted;
        // ASCII-only charsets have no converter, so every non-ASCII sequence in them is replaced
        // and counted.
        if (cd != kNoConverter && ConvertShort(cd, strSeq, &strConverted))
        {
            strOut += strConverted;
            continue;
        }
        ++nReplaced;
        if (fallback == EFallback::HtmlReference)
            strOut += "&#" + std::to_string(CodePoint(strSeq)) + ";";
        else
            strOut += '?';
    }
    return nReplaced;
}

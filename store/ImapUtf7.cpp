/*
 * Decodes IMAP modified UTF-7 mailbox names to UTF-8. Printable ASCII is copied through, and "&-"
 * becomes '&'. Text between '&' and '-' is a base64 run of UTF-16 code units, which DecodeRun
 * turns into UTF-8 with AppendUtf8. Any malformed input fails the whole name; DecodeImapUtf7 then
 * falls back to the raw name.
 */
#include "store/ImapUtf7.h"

#include <cstdint>

namespace
{
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    // In this base64 alphabet ',' takes the value 63.
    if (c == ',')
        return 63;
    return -1;
}

void AppendUtf8(std::string& str, uint32_t cp)
{
    if (cp < 0x80)
        str += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        // Two-byte form; U+00E9 gives C3 A9.
        str += static_cast<char>(0xC0 | (cp >> 6));
        str += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        str += static_cast<char>(0xE0 | (cp >> 12));
        str += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        str += static_cast<char>(0xF0 | (cp >> 18));
        str += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        str += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes the base64 run between '&' and '-' (UTF-16 big endian); false when malformed.
bool DecodeRun(std::string_view strRun, std::string& strOut)
{
    uint32_t nBits = 0;
    int cBits = 0;
    uint32_t nHigh = 0;
    for (char c : strRun)
    {
        // Six bits come in per character, and a code unit is taken once 16 are held. For "AOk" the
        // values 0, 14 and 36 give 18 bits; unit = 932 >> 2 = 0xE9, and 2 zero bits are left over.
        const int v = Base64Value(c);
        if (v < 0)
            return false;
        nBits = (nBits << 6) | static_cast<uint32_t>(v);
        cBits += 6;
        if (cBits < 16)
            continue;
        cBits -= 16;
        const uint32_t unit = (nBits >> cBits) & 0xFFFF;
        if (unit >= 0xD800 && unit < 0xDC00)
        {
            if (nHigh)
                return false;
            nHigh = unit;
        }
        else if (unit >= 0xDC00 && unit < 0xE000)
        {
            if (!nHigh)
                return false;
            // A high surrogate followed by a low one forms one code point; D83D then DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(strOut, 0x10000 + ((nHigh - 0xD800) << 10) + (unit - 0xDC00));
            nHigh = 0;
        }
        else
        {
            if (nHigh)
                return false;
            AppendUtf8(strOut, unit);
        }
    }
    // Left-over bits must be zero padding, and no surrogate may be left open.
    return nHigh == 0 && cBits < 6 && (nBits & ((1u << cBits) - 1)) == 0;
}
} // namespace

bool DecodeModifiedUtf7(std::string_view strName, std::string* pstrOut)
{
    std::string strOut;
    for (size_t i = 0; i < strName.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(strName[i]);
        // Bytes outside 0x20 to 0x7E make the whole name malformed, not only a run.
        if (c < 0x20 || c > 0x7E)
            return false;
        if (c != '&')
        {
            strOut += strName[i];
            continue;
        }
        const size_t nEnd = strName.find('-', i + 1);
        if (nEnd == std::string_view::npos)
            return false;
        if (nEnd == i + 1)
            strOut += '&';
        else if (!DecodeRun(strName.substr(i + 1, nEnd - i - 1), strOut))
            return false;
        i = nEnd;
    }
    *pstrOut = std::move(strOut);
    return true;
}

std::string DecodeImapUtf7(std::string_view strName)
{
    std::string strOut;
    return DecodeModifiedUtf7(strName, &strOut) ? strOut : std::string(strName);
}

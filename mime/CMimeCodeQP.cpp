#include "mime/CMimeCodeQP.h"

#include "mime/CharClassTable.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
const char g_szHexDigits[] = "0123456789ABCDEF";

// How the encoder treats each byte value; looked up once per input byte.
enum ByteKind : unsigned char
{
    KIND_LITERAL,
    KIND_ESCAPE,
    KIND_BLANK, // space or tab
    KIND_EOL,   // CR or LF
    KIND_DOT,
};

constexpr std::array<unsigned char, 256> MakeKinds()
{
    std::array<unsigned char, 256> kinds{};
    for (int ch = 0; ch < 256; ++ch)
    {
        if (ch == ' ' || ch == '\t')
            kinds[ch] = KIND_BLANK;
        else if (ch == '\r' || ch == '\n')
            kinds[ch] = KIND_EOL;
        else if (ch == '.')
            kinds[ch] = KIND_DOT;
        else if (ch >= '!' && ch <= '~' && ch != '=')
            kinds[ch] = KIND_LITERAL;
        else
            kinds[ch] = KIND_ESCAPE;
    }
    return kinds;
}

constexpr std::array<unsigned char, 256> g_byteKinds = MakeKinds();

int HexValue(unsigned char ch)
{
    return ch <= '9' ? ch - 48 : ch - 55;
}
} // namespace

long long CMimeCodeQP::CountNotAlnum(const char* in, int size)
{
    // A 256-entry table keeps this pass free of branches on random binary content.
    static constexpr auto kNotAlnum = []
    {
        std::array<unsigned char, 256> table{};
        for (int ch = 0; ch < 256; ++ch)
        {
            const bool alnum =
                (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
            table[ch] = alnum ? 0 : 1;
        }
        return table;
    }();
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    long long count = 0;
    for (int i = 0; i < size; ++i)
        count += kNotAlnum[bytes[i]];
    return count;
}

long long CMimeCodeQP::EncodeLengthFor(long long size, long long notAlnum)
{
    const long long b = size + 2 * notAlnum;
    return b + (b / 74) * 6;
}

int CMimeCodeQP::GetEncodeLength()
{
    return ClampLength(EncodeLengthFor(m_nInputSize, CountNotAlnum(m_pInput, m_nInputSize)));
}

int CMimeCodeQP::Encode(char* out, int max)
{
    if (out == nullptr || max <= 0)
        return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(m_pInput);
    const int size = m_nInputSize;
    int pos = 0;
    int lineLength = 0;
    int lastSpace = -1; // output offset of the last space or tab on the line, -1 = none

    for (int i = 0; i < size && pos < max; ++i)
    {
        const unsigned char ch = in[i];
        if (g_byteKinds[ch] == KIND_LITERAL && lineLength < 75)
        {
            // A run of plain characters that stays below the line limit is copied as it is.
            const int limit = std::min({size - i, max - pos, 75 - lineLength});
            int run = 1;
            while (run < limit && g_byteKinds[in[i + run]] == KIND_LITERAL)
                ++run;
            std::memcpy(out + pos, in + i, static_cast<size_t>(run));
            pos += run;
            lineLength += run;
            i += run - 1;
            continue;
        }
        bool escape = false;
        switch (g_byteKinds[ch])
        {
        case KIND_LITERAL:
            break;
        case KIND_ESCAPE:
            escape = true;
            break;
        case KIND_BLANK:
            // Trailing white space would be stripped in transport, so it is escaped.
            escape = i + 1 == size || in[i + 1] == '\r';
            if (lineLength > 0)
                lastSpace = pos;
            break;
        case KIND_EOL:
            lineLength = -1;
            lastSpace = -1;
            break;
        case KIND_DOT:
            // A line holding only a dot would end an SMTP transfer.
            escape = i >= 2 && in[i - 2] == '\r' && in[i - 1] == '\n' && size - i > 2 &&
                     in[i + 1] == '\r' && in[i + 2] == '\n';
            break;
        }
        const int width = escape ? 3 : 1;

        if (lineLength + width >= 76 && max - pos >= 3)
        {
            if (lastSpace >= 0 && lastSpace < pos)
            {
                // Break after the last space: the rest of the line moves to the next one.
                const int moved = pos - (lastSpace + 1);
                std::memmove(out + lastSpace + 4, out + lastSpace + 1, static_cast<size_t>(moved));
                std::memcpy(out + lastSpace + 1, "=\r\n", 3);
                lineLength = moved;
            }
            else
            {
                std::memcpy(out + pos, "=\r\n", 3);
                lineLength = 0;
            }
            pos += 3;
            lastSpace = -1;
        }

        if (escape)
        {
            if (max - pos >= 3)
            {
                out[pos] = '=';
                out[pos + 1] = g_szHexDigits[ch >> 4];
                out[pos + 2] = g_szHexDigits[ch & 0x0F];
                pos += 3;
                lineLength += 3;
            }
        }
        else if (pos < max)
        {
            out[pos++] = static_cast<char>(ch);
            ++lineLength;
        }
    }
    return pos;
}

int CMimeCodeQP::Decode(char* out, int max)
{
    return DecodeBytes(m_pInput, m_nInputSize, out, max, false);
}

int CMimeCodeQP::DecodeBytes(const char* in, int size, char* out, int max, bool underscoreIsSpace)
{
    if (in == nullptr || out == nullptr || size <= 0 || max <= 0)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* end = p + size;
    int pos = 0;
    while (p < end && pos < max)
    {
        if (*p != '=')
        {
            // Copy the run up to the next "=" in one go.
            const void* eq = std::memchr(p, '=', static_cast<size_t>(end - p));
            const auto* runEnd = eq ? static_cast<const unsigned char*>(eq) : end;
            long long run = runEnd - p;
            if (run > max - pos)
                run = max - pos;
            std::memcpy(out + pos, p, static_cast<size_t>(run));
            if (underscoreIsSpace)
            {
                for (long long k = 0; k < run; ++k)
                {
                    if (out[pos + k] == '_')
                        out[pos + k] = ' ';
                }
            }
            pos += static_cast<int>(run);
            p += run;
            continue;
        }
        if (end - p < 3)
            break;
        const unsigned char high = p[1];
        if (IsCharClass(high, CHAR_HEXDIGIT))
        {
            // The low digit is taken unchecked; lower-case a-f still decode right this way.
            out[pos++] = static_cast<char>(16 * HexValue(high) + (HexValue(p[2]) & 0x0F));
            p += 3;
        }
        else if (high == '\r' && p[2] == '\n')
        {
            p += 3;
        }
        else
        {
            out[pos++] = static_cast<char>(high == '_' && underscoreIsSpace ? ' ' : high);
            p += 2;
        }
    }
    return pos;
}

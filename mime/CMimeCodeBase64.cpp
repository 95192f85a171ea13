#include "mime/CMimeCodeBase64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace
{
constexpr char g_szAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr unsigned char SKIP = 0xFE; // CR and LF
constexpr unsigned char STOP = 0xFF; // anything else outside the alphabet

constexpr std::array<unsigned char, 256> MakeDecodeTable()
{
    std::array<unsigned char, 256> table{};
    for (auto& value : table)
        value = STOP;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(g_szAlphabet[i])] = static_cast<unsigned char>(i);
    table['\r'] = SKIP;
    table['\n'] = SKIP;
    return table;
}

constexpr std::array<unsigned char, 256> g_decodeTable = MakeDecodeTable();

// Four lookup tables that place a character's six bits straight where they land in the three
// output bytes (little-endian word order), so a whole group costs four loads, three ORs and one
// store. A character outside the alphabet sets a bit of the fourth byte.
struct GroupTables
{
    std::uint32_t d[4][256];
};

constexpr GroupTables MakeGroupTables()
{
    GroupTables t{};
    constexpr std::uint32_t kBad = 0x01000000u;
    for (int c = 0; c < 256; ++c)
    {
        const std::uint32_t v = g_decodeTable[static_cast<std::size_t>(c)];
        const bool bad = v >= 64;
        t.d[0][c] = bad ? kBad : v << 2;
        t.d[1][c] = bad ? kBad : (v >> 4) | ((v & 0x0F) << 12);
        t.d[2][c] = bad ? kBad : ((v >> 2) << 8) | ((v & 0x03) << 22);
        t.d[3][c] = bad ? kBad : v << 16;
    }
    return t;
}

constexpr GroupTables g_groupTables = MakeGroupTables();

constexpr int kLineChars = 76;
} // namespace

int CMimeCodeBase64::GetEncodeLength()
{
    const long long n = PlainLengthFor(m_nInputSize);
    return ClampLength(m_bLineBreaks ? n + (n / kLineChars) * 2 + 2 : n);
}

int CMimeCodeBase64::GetDecodeLength()
{
    return ClampLength(static_cast<long long>(m_nInputSize) * 3 / 4 + 2);
}

int CMimeCodeBase64::Encode(char* out, int max)
{
    return EncodeBytes(m_pInput, m_nInputSize, out, max, m_bLineBreaks);
}

int CMimeCodeBase64::Decode(char* out, int max)
{
    return DecodeBytes(m_pInput, m_nInputSize, out, max);
}

int CMimeCodeBase64::EncodeBytes(const char* in, int size, char* out, int max, bool lineBreaks)
{
    if (in == nullptr || out == nullptr || size <= 0 || max <= 0)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    int i = 0;
    int pos = 0;
    int lineCount = 0;

    // Whole groups while a group and a line end surely fit: no per-byte room checks.
    while (size - i >= 3 && max - pos >= 6)
    {
        const unsigned b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
        out[pos] = g_szAlphabet[b0 >> 2];
        out[pos + 1] = g_szAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        out[pos + 2] = g_szAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)];
        out[pos + 3] = g_szAlphabet[b2 & 0x3F];
        pos += 4;
        i += 3;
        lineCount += 4;
        if (lineBreaks && lineCount >= kLineChars)
        {
            out[pos] = '\r';
            out[pos + 1] = '\n';
            pos += 2;
            lineCount = 0;
        }
    }

    // The tail, and the end of a short buffer, byte by byte with the room checks.
    auto lineEnd = [&]
    {
        if (lineBreaks && lineCount >= kLineChars && max - pos >= 2)
        {
            out[pos] = '\r';
            out[pos + 1] = '\n';
            pos += 2;
            lineCount = 0;
        }
    };
    while (size - i >= 3)
    {
        const unsigned b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
        if (pos >= max)
            return pos;
        out[pos++] = g_szAlphabet[b0 >> 2];
        lineCount += 1;
        lineEnd();
        if (pos >= max)
            return pos;
        out[pos++] = g_szAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        lineCount += 1;
        lineEnd();
        if (pos >= max)
            return pos;
        out[pos++] = g_szAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)];
        if (pos < max)
            out[pos++] = g_szAlphabet[b2 & 0x3F];
        lineCount += 2;
        lineEnd();
        i += 3;
    }

    const int left = size - i;
    if (left > 0)
    {
        const unsigned b0 = p[i];
        if (pos >= max)
            return pos;
        out[pos++] = g_szAlphabet[b0 >> 2];
        lineCount += 1;
        lineEnd();
        if (left == 1)
        {
            if (pos < max)
            {
                out[pos++] = g_szAlphabet[(b0 & 0x03) << 4];
                if (max - pos >= 2)
                {
                    out[pos++] = '=';
                    out[pos++] = '=';
                }
            }
        }
        else
        {
            const unsigned b1 = p[i + 1];
            if (pos >= max)
                return pos;
            out[pos++] = g_szAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
            lineCount += 1;
            lineEnd();
            if (pos < max)
            {
                out[pos++] = g_szAlphabet[(b1 & 0x0F) << 2];
                if (pos < max)
                    out[pos++] = '=';
            }
        }
        lineCount += 1; // the line now holds the tail, so it is not empty
    }
    if (lineBreaks && lineCount > 0 && max - pos >= 2)
    {
        out[pos++] = '\r';
        out[pos++] = '\n';
    }
    return pos;
}

int CMimeCodeBase64::DecodeBytes(const char* in, int size, char* out, int max)
{
    if (in == nullptr || out == nullptr || size <= 0 || max <= 0)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* end = p + size;
    int pos = 0;

    // Four characters at a time while they are all in the alphabet and three bytes fit.
    unsigned bits = 0;
    int count = 0; // characters of the current group
    while (p < end)
    {
        if (count == 0)
        {
            if constexpr (std::endian::native == std::endian::little)
            {
                // One four-byte store per group; the fourth byte is scratch that the next
                // group overwrites, so this needs one byte of room beyond the group.
                const auto& t = g_groupTables.d;
                for (;;)
                {
                    while (end - p >= 8 && max - pos >= 7)
                    {
                        const std::uint32_t w0 = t[0][p[0]] | t[1][p[1]] | t[2][p[2]] | t[3][p[3]];
                        const std::uint32_t w1 = t[0][p[4]] | t[1][p[5]] | t[2][p[6]] | t[3][p[7]];
                        if ((w0 | w1) & 0xFF000000u)
                            break;
                        std::memcpy(out + pos, &w0, 4);
                        std::memcpy(out + pos + 3, &w1, 4);
                        pos += 6;
                        p += 8;
                    }
                    while (end - p >= 4 && max - pos >= 4)
                    {
                        const std::uint32_t word =
                            t[0][p[0]] | t[1][p[1]] | t[2][p[2]] | t[3][p[3]];
                        if (word & 0xFF000000u)
                            break;
                        std::memcpy(out + pos, &word, 4);
                        pos += 3;
                        p += 4;
                    }
                    // The line break between two whole groups, the common case.
                    if (end - p >= 2 && p[0] == '\r' && p[1] == '\n')
                    {
                        p += 2;
                        continue;
                    }
                    break;
                }
            }
            while (end - p >= 4 && max - pos >= 3)
            {
                const unsigned c0 = g_decodeTable[p[0]], c1 = g_decodeTable[p[1]],
                               c2 = g_decodeTable[p[2]], c3 = g_decodeTable[p[3]];
                if ((c0 | c1 | c2 | c3) & 0xC0)
                    break;
                const unsigned group = (c0 << 18) | (c1 << 12) | (c2 << 6) | c3;
                out[pos] = static_cast<char>(group >> 16);
                out[pos + 1] = static_cast<char>(group >> 8);
                out[pos + 2] = static_cast<char>(group);
                pos += 3;
                p += 4;
            }
            if (p >= end)
                break;
        }
        const unsigned char value = g_decodeTable[*p++];
        if (value == SKIP)
            continue;
        if (value == STOP)
            break;
        bits = (bits << 6) | value;
        ++count;
        if (count == 1)
            continue;
        if (pos >= max)
            break;
        // Characters 2, 3 and 4 of a group each complete one byte.
        out[pos++] = static_cast<char>((bits >> (8 - 2 * count)) & 0xFF);
        if (count == 4)
        {
            count = 0;
            bits = 0;
        }
        if (pos >= max)
            break;
    }
    return pos;
}

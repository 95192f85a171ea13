#include "mime/CMimeEncodedWord.h"

#include "mime/CMimeCodeBase64.h"
#include "mime/CMimeCodeQP.h"
#include "mime/CharClassTable.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
const char g_szHexDigits[] = "0123456789ABCDEF";

// Encoded text allowed between "=?charset?X?" and "?=" so that a word stays within 75
// characters. Negative or zero for charset names of 68 characters or more.
long long TextLimit(long long charsetLength)
{
    return 68 - charsetLength;
}

// Writes the charset name of a word. It is written as a token only: a byte that a token cannot
// hold (a control byte, space, '?', a special, 8-bit) could end the word or the header line
// early, so a name that came in with one (from a hostile encoded word) gets '_' there.
void WriteCharset(char* out, const std::string& charset)
{
    for (char c : charset)
    {
        const auto ch = static_cast<unsigned char>(c);
        const bool token = ch > ' ' && ch < 0x7F && !IsCharClass(ch, CHAR_SPECIAL) && ch != '?';
        *out++ = token ? c : '_';
    }
}

// Input bytes per B word. A charset name too long to leave room for one base64 group still
// gets one group per word: such words exceed 75 characters, but no input is lost and the
// encoder always advances.
long long BChunkBytes(long long charsetLength)
{
    const long long limit = TextLimit(charsetLength);
    return std::max(limit / 4 * 3, 3LL);
}

bool QNeedsEscape(unsigned char ch)
{
    return ch < '!' || ch > '~' || ch == '=' || ch == '?' || ch == '_';
}

// First occurrence of the two bytes a, b in [p, end), or end.
const char* FindPair(const char* p, const char* end, char a, char b)
{
    while (end - p >= 2)
    {
        const void* hit = std::memchr(p, a, static_cast<size_t>(end - p - 1));
        if (hit == nullptr)
            return end;
        const char* q = static_cast<const char*>(hit);
        if (q[1] == b)
            return q;
        p = q + 1;
    }
    return end;
}
} // namespace

int CMimeEncodedWord::GetEncodeLength()
{
    if (m_nInputSize <= 0)
        return 0;
    if (m_strCharset.empty())
        return m_nInputSize;
    if (m_strCharset.size() > INT_MAX)
        return kLengthTooLarge;
    const long long cs = static_cast<long long>(m_strCharset.size());
    const bool bForm = IsBForm();

    // The classic estimate undercounts the words of long charset names (and leaves no room at
    // all at 68 characters), so the exact length of the output is the floor of the bound.
    long long bound = bForm ? ExactBLength() : ExactQLength();
    const long long limit = TextLimit(cs);
    if (limit > 0)
    {
        const long long n =
            bForm ? CMimeCodeBase64::PlainLengthFor(m_nInputSize)
                  : CMimeCodeQP::EncodeLengthFor(
                        m_nInputSize, CMimeCodeQP::CountNotAlnum(m_pInput, m_nInputSize));
        bound = std::max(bound, n + (cs + 11) * (n / limit + 1));
    }
    return ClampLength(bound);
}

long long CMimeEncodedWord::ExactBLength() const
{
    const long long cs = static_cast<long long>(m_strCharset.size());
    const long long chunk = BChunkBytes(cs);
    const long long words = (m_nInputSize + chunk - 1) / chunk;
    // Every chunk is a multiple of three bytes, so the texts add up to the plain length.
    return CMimeCodeBase64::PlainLengthFor(m_nInputSize) + words * (cs + 7) + (words - 1);
}

long long CMimeEncodedWord::ExactQLength() const
{
    const long long cs = static_cast<long long>(m_strCharset.size());
    const long long limit = TextLimit(cs);
    const auto* in = reinterpret_cast<const unsigned char*>(m_pInput);
    long long total = cs + 5; // the first word's "=?charset?Q?"
    long long wordLength = 0;
    for (int i = 0; i < m_nInputSize; ++i)
    {
        const int width = QNeedsEscape(in[i]) ? 3 : 1;
        if (i > 0 && wordLength + width > limit)
        {
            total += 3 + cs + 5; // "?= " and the next "=?charset?Q?"
            wordLength = 0;
        }
        total += width;
        wordLength += width;
    }
    return total + 2;
}

int CMimeEncodedWord::Encode(char* out, int max)
{
    if (out == nullptr || max <= 0 || m_nInputSize <= 0)
        return 0;
    if (m_strCharset.empty())
        return CopyInput(out, max);
    return IsBForm() ? EncodeB(out, max) : EncodeQ(out, max);
}

int CMimeEncodedWord::EncodeQ(char* out, int max) const
{
    const long long cs = static_cast<long long>(m_strCharset.size());
    const long long limit = TextLimit(cs);
    const auto* in = reinterpret_cast<const unsigned char*>(m_pInput);
    int pos = 0;
    long long wordLength = 0;
    bool open = false;

    auto openWord = [&]() -> bool
    {
        if (max - pos < cs + 7) // the opening and the closing "?=" of the word
            return false;
        out[pos++] = '=';
        out[pos++] = '?';
        WriteCharset(out + pos, m_strCharset);
        pos += static_cast<int>(cs);
        std::memcpy(out + pos, "?Q?", 3);
        pos += 3;
        open = true;
        wordLength = 0;
        return true;
    };

    for (int i = 0; i < m_nInputSize; ++i)
    {
        const unsigned char ch = in[i];
        const bool escape = QNeedsEscape(ch);
        const int width = escape ? 3 : 1;
        if (!open)
        {
            if (!openWord())
                break;
        }
        else if (wordLength + width > limit)
        {
            if (max - pos < 3)
                break;
            std::memcpy(out + pos, "?= ", 3);
            pos += 3;
            open = false;
            if (!openWord())
                break;
        }
        if (max - pos < width)
            break;
        if (escape)
        {
            out[pos++] = '=';
            out[pos++] = g_szHexDigits[ch >> 4];
            out[pos++] = g_szHexDigits[ch & 0x0F];
        }
        else
        {
            out[pos++] = static_cast<char>(ch);
        }
        wordLength += width;
    }
    // Only an open word is closed: a cut after "?= " must not add a stray "?=".
    if (open && max - pos >= 2)
    {
        out[pos++] = '?';
        out[pos++] = '=';
    }
    return pos;
}

int CMimeEncodedWord::EncodeB(char* out, int max) const
{
    const long long cs = static_cast<long long>(m_strCharset.size());
    const long long chunk = BChunkBytes(cs);
    int pos = 0;
    int done = 0;
    while (max - pos >= cs + 7)
    {
        out[pos++] = '=';
        out[pos++] = '?';
        WriteCharset(out + pos, m_strCharset);
        pos += static_cast<int>(cs);
        std::memcpy(out + pos, "?B?", 3);
        pos += 3;
        const int take = static_cast<int>(std::min<long long>(chunk, m_nInputSize - done));
        pos += CMimeCodeBase64::EncodeBytes(m_pInput + done, take, out + pos, max - pos - 2, false);
        out[pos++] = '?';
        out[pos++] = '=';
        done += take;
        if (done >= m_nInputSize || pos >= max)
            break;
        out[pos++] = ' ';
    }
    return pos;
}

int CMimeEncodedWord::Decode(char* out, int max)
{
    m_strCharset.clear();
    if (out == nullptr || max <= 0 || m_nInputSize <= 0)
        return 0;
    const char* const start = m_pInput;
    const char* const end = m_pInput + m_nInputSize;
    const char* p = start;
    int pos = 0;

    while (p < end && pos < max)
    {
        if (end - p >= 2 && p[0] == '=' && p[1] == '?')
        {
            const void* hit = std::memchr(p + 2, '?', static_cast<size_t>(end - p - 2));
            const char* q = static_cast<const char*>(hit);
            if (q != nullptr && end - q > 3 && q[2] == '?')
            {
                const char letter = q[1];
                const bool bWord = letter == 'B' || letter == 'b';
                const bool qWord = letter == 'Q' || letter == 'q';
                // Only a word that can be decoded names the field's charset: a malformed one
                // stays plain text and must not make the value look encoded.
                if (bWord || qWord)
                {
                    const char* text = q + 3;
                    const char* textEnd = FindPair(text, end, '?', '=');
                    if (m_strCharset.empty())
                    {
                        m_strCharset.assign(p + 2, q);
                        m_nEncoding = bWord ? 'b' : 'q';
                    }
                    const int textSize = static_cast<int>(textEnd - text);
                    pos +=
                        bWord
                            ? CMimeCodeBase64::DecodeBytes(text, textSize, out + pos, max - pos)
                            : CMimeCodeQP::DecodeBytes(text, textSize, out + pos, max - pos, true);
                    p = textEnd == end ? end : textEnd + 2;
                    continue;
                }
            }
        }

        // Plain text up to the next "=?".
        const char* f = FindPair(p + 1, end, '=', '?');
        if (f != end && p != start &&
            std::all_of(p, f,
                        [](char ch)
                        { return IsCharClass(static_cast<unsigned char>(ch), CHAR_SPACE); }))
        {
            p = f; // white space between two encoded words disappears
            continue;
        }
        const long long run = std::min<long long>(f - p, max - pos);
        std::memcpy(out + pos, p, static_cast<size_t>(run));
        pos += static_cast<int>(run);
        p = f;
    }
    return pos;
}

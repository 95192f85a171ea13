#include "mime/CFieldCodeBase.h"

#include "mime/CMimeEncodedWord.h"
#include "mime/CharClassTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

int ScanWord(const char* p, int len, int& closer, int& nonAscii)
{
    nonAscii = 0;
    if (p == nullptr || len <= 0)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    const unsigned char closerByte = static_cast<unsigned char>(closer & 0xFF);
    for (int i = 0; i < len; ++i)
    {
        const unsigned char ch = bytes[i];
        if (ch >= 0x80)
        {
            ++nonAscii;
            continue;
        }
        if (ch == closerByte)
        {
            closer = 0;
            return i;
        }
        if (closer == 0 && IsCharClass(ch, CHAR_SPACE | CHAR_SPECIAL))
        {
            if (ch == '"')
                closer = '"';
            else if (ch == '(')
                closer = ')';
            else if (ch == '<')
                closer = '>';
            return i;
        }
    }
    return len;
}

int ChooseWordEncoding(int size, int nonAscii)
{
    const long long w = size, k = nonAscii;
    return w + 2 * k > 4 * ((w + 2) / 3) && 5 * k > w ? 'B' : 'Q';
}

bool CFieldCodeBase::IsDelimiter(char)
{
    return false;
}

int CFieldCodeBase::GetInitialCloser()
{
    return 0;
}

int CFieldCodeBase::Decode(char* out, int max)
{
    CMimeEncodedWord word;
    word.SetInput(m_pInput, m_nInputSize, false);
    const int written = word.Decode(out, max);
    m_strCharset = word.m_strCharset;
    return written;
}

namespace
{
bool IsSpace(char ch)
{
    return IsCharClass(static_cast<unsigned char>(ch), CHAR_SPACE);
}

// One word of a field value as the encoder writes it.
struct FieldWord
{
    int size = 0;        // bytes of the word, white space taken in included
    int nonAscii = 0;    // its 8-bit bytes
    bool hasEnd = false; // the byte after the word ended it and is written after it
    bool merged = false; // white space was taken in: one space separates it from the next word
    int next = 0;        // offset where the following word starts
};

// A control byte that would reach the message text as it is: anything below space but a tab and
// the CR LF of a fold (CR LF before a space or tab), and DEL. Decoded encoded words may hold
// such bytes; written raw, a bare CR or LF would start a header field that was never there.
bool HasRawHazard(const char* in, int size)
{
    for (int i = 0; i < size; ++i)
    {
        const auto ch = static_cast<unsigned char>(in[i]);
        if (ch >= 0x20 && ch != 0x7F)
            continue;
        if (ch == '\t')
            continue;
        if (ch == '\r' && i + 2 < size && in[i + 1] == '\n' &&
            (in[i + 2] == ' ' || in[i + 2] == '\t'))
        {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// A value with such bytes is written as encoded words from end to end, which carry every byte
// encoded; reading it back gives the same value.
CMimeEncodedWord WholeValueWord(const char* in, int size, const std::string& charset)
{
    int special = 0;
    for (int i = 0; i < size; ++i)
    {
        const auto ch = static_cast<unsigned char>(in[i]);
        if (ch >= 0x80 || ch < 0x20 || ch == 0x7F)
            ++special;
    }
    CMimeEncodedWord word;
    word.m_strCharset = charset;
    word.m_nEncoding = ChooseWordEncoding(size, special);
    word.SetInput(in, size, true);
    return word;
}

// Decoders drop white space between two encoded words, so white space between two words that
// both get encoded is taken into the first one, and one space stands between the two words;
// otherwise "Jörg Öst" would read back as "JörgÖst". All other words are exactly what ScanWord
// finds.
FieldWord NextFieldWord(const char* in, int p, int end, int& closer)
{
    FieldWord word;
    const int w = ScanWord(in + p, end - p, closer, word.nonAscii);
    word.size = w;
    word.hasEnd = w < end - p;
    word.next = p + w + 1;
    if (word.nonAscii > 0 && word.hasEnd && IsSpace(in[p + w]))
    {
        int q = p + w;
        while (q < end && IsSpace(in[q]))
            ++q;
        int lookCloser = closer;
        int lookNonAscii = 0;
        if (q < end)
            ScanWord(in + q, end - q, lookCloser, lookNonAscii);
        if (lookNonAscii > 0)
        {
            word.size = q - p;
            word.hasEnd = false;
            word.merged = true;
            word.next = q;
        }
    }
    return word;
}
} // namespace

int CFieldCodeBase::GetEncodeLength()
{
    if (m_strCharset.empty())
        return m_nInputSize;
    if (HasRawHazard(m_pInput, m_nInputSize))
    {
        CMimeEncodedWord word = WholeValueWord(m_pInput, m_nInputSize, m_strCharset);
        const int length = word.GetEncodeLength();
        return length < 0 ? kLengthTooLarge : length;
    }
    int closer = GetInitialCloser();
    long long total = 0;
    int p = 0;
    const int end = m_nInputSize;
    while (p < end)
    {
        const FieldWord fw = NextFieldWord(m_pInput, p, end, closer);
        if (fw.nonAscii > 0)
        {
            CMimeEncodedWord word;
            word.m_strCharset = m_strCharset;
            word.m_nEncoding = ChooseWordEncoding(fw.size, fw.nonAscii);
            word.SetInput(m_pInput + p, fw.size, true);
            const int length = word.GetEncodeLength();
            if (length < 0)
                return kLengthTooLarge;
            total += length;
        }
        else
        {
            total += fw.size;
        }
        // The separator, and a fold after it; white space skipped after a fold is counted too.
        if (fw.hasEnd && IsDelimiter(m_pInput[p + fw.size]))
            total += 3;
        total += 1;
        p = fw.next;
    }
    return ClampLength(total);
}

int CFieldCodeBase::Encode(char* out, int max)
{
    if (out == nullptr || max <= 0)
        return 0;
    if (m_strCharset.empty())
        return CopyInput(out, max);
    if (HasRawHazard(m_pInput, m_nInputSize))
    {
        CMimeEncodedWord word = WholeValueWord(m_pInput, m_nInputSize, m_strCharset);
        const int length = word.GetEncodeLength();
        if (length < 0)
            return 0;
        if (length <= max)
            return word.Encode(out, max);
        std::vector<char> spill(static_cast<size_t>(length));
        const int n = word.Encode(spill.data(), length);
        const int cut = std::min(n, max);
        std::memcpy(out, spill.data(), static_cast<size_t>(cut));
        return cut;
    }

    int closer = GetInitialCloser();
    int p = 0;
    const int end = m_nInputSize;
    int pos = 0;
    std::vector<char> spill; // only for a word that does not fit whole: it is cut, not re-encoded
    while (p < end)
    {
        const FieldWord fw = NextFieldWord(m_pInput, p, end, closer);
        if (fw.nonAscii > 0)
        {
            CMimeEncodedWord word;
            word.m_strCharset = m_strCharset;
            word.m_nEncoding = ChooseWordEncoding(fw.size, fw.nonAscii);
            word.SetInput(m_pInput + p, fw.size, true);
            const int length = word.GetEncodeLength();
            if (length < 0)
                break;
            if (length <= max - pos)
            {
                pos += word.Encode(out + pos, max - pos);
            }
            else
            {
                spill.resize(static_cast<size_t>(length));
                const int n = word.Encode(spill.data(), length);
                const int cut = std::min(n, max - pos);
                std::memcpy(out + pos, spill.data(), static_cast<size_t>(cut));
                pos += cut;
            }
        }
        else
        {
            const int cut = std::min(fw.size, max - pos);
            std::memcpy(out + pos, m_pInput + p, static_cast<size_t>(cut));
            pos += cut;
        }
        const bool fold = fw.hasEnd && IsDelimiter(m_pInput[p + fw.size]);
        if (fw.hasEnd && pos < max)
            out[pos++] = m_pInput[p + fw.size];
        else if (fw.merged && pos < max)
            out[pos++] = ' ';

        p = fw.next;
        if (p >= end)
            break;
        if (fold && max - pos >= 3)
        {
            // Fold after a list separator; the white space that followed it is replaced.
            std::memcpy(out + pos, "\r\n\t", 3);
            pos += 3;
            while (p < end && IsSpace(m_pInput[p]))
                ++p;
        }
    }
    return pos;
}

bool CFieldCodeAddress::IsDelimiter(char ch)
{
    return ch == ',' || ch == ':';
}

bool CFieldCodeParameter::IsDelimiter(char ch)
{
    return ch == ';';
}

int CFieldCodeText::GetInitialCloser()
{
    return 0xFF;
}

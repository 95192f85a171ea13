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

bool IsSpaceOrTab(char ch)
{
    return ch == ' ' || ch == '\t';
}

// One word of a field value as the encoder writes it.
struct FieldWord
{
    int size = 0;        // bytes of the word, white space taken in included
    int nonAscii = 0;    // its 8-bit bytes
    bool encode = false; // written as encoded words: it holds 8-bit or control bytes
    bool hasEnd = false; // the byte after the word ended it and is written after it
    bool merged = false; // white space was taken in: one space separates it from the next word
    int next = 0;        // offset where the following word starts
};

// A control byte at in[i] that must not reach the message text as it is: anything below space
// but a tab and the CR LF of a fold (CR LF before a space or tab), and DEL. Decoded encoded words
// may hold such bytes; written raw, a bare CR or LF would start a header field that was never
// there.
bool IsRawHazard(const char* in, int i, int size)
{
    const auto ch = static_cast<unsigned char>(in[i]);
    if ((ch >= 0x20 && ch != 0x7F) || ch == '\t')
        return false;
    const auto foldAt = [&](int cr)
    {
        return cr >= 0 && cr + 2 < size && in[cr] == '\r' && in[cr + 1] == '\n' &&
               IsSpaceOrTab(in[cr + 2]);
    };
    if (ch == '\r')
        return !foldAt(i);
    if (ch == '\n')
        return !foldAt(i - 1);
    return true;
}

bool HasRawHazard(const char* in, int from, int to, int size)
{
    for (int i = from; i < to; ++i)
    {
        if (IsRawHazard(in, i, size))
            return true;
    }
    return false;
}

// The words are what ScanWord finds, with two changes. A control byte that ended a word is
// taken into it, and so is the word after it, so that the byte is written encoded and the
// list separators around it stay readable. And since decoders drop white space between two
// encoded words, white space between two words that both get encoded is taken into the first
// one, and one space stands between the two words; otherwise "Jörg Öst" would read back as
// "JörgÖst".
FieldWord ScanFieldWord(const char* in, int p, int end, int& closer)
{
    FieldWord word;
    int w = ScanWord(in + p, end - p, closer, word.nonAscii);
    while (p + w < end && IsRawHazard(in, p + w, end))
    {
        int more = 0;
        w += 1 + ScanWord(in + p + w + 1, end - (p + w + 1), closer, more);
        word.nonAscii += more;
    }
    word.size = w;
    word.encode = word.nonAscii > 0 || HasRawHazard(in, p, p + w, end);
    word.hasEnd = w < end - p;
    word.next = p + w + 1;
    return word;
}

FieldWord NextFieldWord(const char* in, int p, int end, int& closer)
{
    FieldWord word = ScanFieldWord(in, p, end, closer);
    if (word.encode && word.hasEnd && IsSpace(in[p + word.size]))
    {
        // A control byte in the white space starts a word of its own.
        int q = p + word.size;
        while (q < end && IsSpace(in[q]) && !IsRawHazard(in, q, end))
            ++q;
        int lookCloser = closer;
        if (q < end && ScanFieldWord(in, q, end, lookCloser).encode)
        {
            word.size = q - p;
            word.hasEnd = false;
            word.merged = true;
            word.next = q;
        }
    }
    return word;
}

// The encoded word for a word of the value: the letter is chosen by its 8-bit bytes alone, so a
// control byte alone never turns a word into base64.
CMimeEncodedWord EncodedWord(const char* in, const FieldWord& fw, const std::string& charset)
{
    CMimeEncodedWord word;
    word.m_strCharset = charset;
    word.m_nEncoding = ChooseWordEncoding(fw.size, fw.nonAscii);
    word.SetInput(in, fw.size, true);
    return word;
}
} // namespace

int CFieldCodeBase::GetEncodeLength()
{
    if (m_strCharset.empty())
        return m_nInputSize;
    int closer = GetInitialCloser();
    long long total = 0;
    int p = 0;
    const int end = m_nInputSize;
    while (p < end)
    {
        const FieldWord fw = NextFieldWord(m_pInput, p, end, closer);
        if (fw.encode)
        {
            CMimeEncodedWord word = EncodedWord(m_pInput + p, fw, m_strCharset);
            const int length = word.GetEncodeLength();
            if (length < 0)
                return kLengthTooLarge;
            total += length;
        }
        else
        {
            total += fw.size;
        }
        const bool fold = fw.hasEnd && IsDelimiter(m_pInput[p + fw.size]);
        total += fold ? 4 : 1;
        p = fw.next;
        // The white space a fold replaces is skipped as Encode skips it, so that both see the
        // same words; it is still counted.
        while (fold && p < end && IsSpace(m_pInput[p]))
        {
            ++total;
            ++p;
        }
    }
    return ClampLength(total);
}

int CFieldCodeBase::Encode(char* out, int max)
{
    if (out == nullptr || max <= 0)
        return 0;
    if (m_strCharset.empty())
        return CopyInput(out, max);

    int closer = GetInitialCloser();
    int p = 0;
    const int end = m_nInputSize;
    int pos = 0;
    std::vector<char> spill; // only for a word that does not fit whole: it is cut, not re-encoded
    while (p < end)
    {
        const FieldWord fw = NextFieldWord(m_pInput, p, end, closer);
        if (fw.encode)
        {
            CMimeEncodedWord word = EncodedWord(m_pInput + p, fw, m_strCharset);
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

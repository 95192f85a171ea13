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

int CFieldCodeBase::GetEncodeLength()
{
    if (m_strCharset.empty())
        return m_nInputSize;
    int closer = GetInitialCloser();
    long long total = 0;
    int p = 0;
    int left = m_nInputSize;
    while (left > 0)
    {
        int nonAscii = 0;
        const int w = ScanWord(m_pInput + p, left, closer, nonAscii);
        if (nonAscii > 0)
        {
            CMimeEncodedWord word;
            word.m_strCharset = m_strCharset;
            word.m_nEncoding = ChooseWordEncoding(w, nonAscii);
            word.SetInput(m_pInput + p, w, true);
            const int length = word.GetEncodeLength();
            if (length < 0)
                return kLengthTooLarge;
            total += length;
        }
        else
        {
            total += w;
        }
        if (w < left && IsDelimiter(m_pInput[p + w]))
            total += 3;
        total += 1;
        p += w + 1;
        left -= w + 1;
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
    int left = m_nInputSize;
    int pos = 0;
    std::vector<char> spill; // only for a word that does not fit whole: it is cut, not re-encoded
    while (left > 0)
    {
        int nonAscii = 0;
        const int w = ScanWord(m_pInput + p, left, closer, nonAscii);
        if (nonAscii > 0)
        {
            CMimeEncodedWord word;
            word.m_strCharset = m_strCharset;
            word.m_nEncoding = ChooseWordEncoding(w, nonAscii);
            word.SetInput(m_pInput + p, w, true);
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
            const int cut = std::min(w, max - pos);
            std::memcpy(out + pos, m_pInput + p, static_cast<size_t>(cut));
            pos += cut;
        }
        if (w < left && pos < max)
            out[pos++] = m_pInput[p + w];

        p += w + 1;
        left -= w + 1;
        if (left <= 0)
            break;
        if (IsDelimiter(m_pInput[p - 1]) && max - pos >= 3)
        {
            // Fold after a list separator; the white space that followed it is replaced.
            std::memcpy(out + pos, "\r\n\t", 3);
            pos += 3;
            while (left > 0 && IsCharClass(static_cast<unsigned char>(m_pInput[p]), CHAR_SPACE))
            {
                ++p;
                --left;
            }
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

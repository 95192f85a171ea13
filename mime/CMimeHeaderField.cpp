/*
 * Reads and writes one header field and finds parameters in its value. Parse and ParseRaw share
 * ParseText, which splits off the name at the first colon, finds the CR LF that ends the field
 * across its continuation lines, and decodes the value through the field coding that CMimeRegistry
 * gives for the name. Serialize runs the value back through a coding of the same name, with
 * m_strCharset, before it writes it. FindParameter, GetParameter and SetParameter scan only the
 * decoded m_strValue from its first ";" on.
 */
#include "mime/CMimeHeaderField.h"

#include "mime/CMimeRegistry.h"
#include "mime/CharClassTable.h"
#include "mime/TextScan.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace
{
inline bool IsSpaceOrTab(char ch)
{
    return ch == ' ' || ch == '\t';
}

// Parameter text that is not quoted runs over these bytes.
inline bool IsTokenByte(unsigned char ch)
{
    // Bytes at 0x80 and above count as token bytes, so 8-bit text in an unquoted parameter stays
    // in one value.
    return ch >= 0x80 || (ch > ' ' && !IsCharClass(ch, CHAR_SPECIAL));
}
} // namespace

int CMimeHeaderField::Parse(const char* data, int len)
{
    return ParseGuarded(data, len, true);
}

int CMimeHeaderField::ParseRaw(const char* data, int len)
{
    return ParseGuarded(data, len, false);
}

// On bad_alloc all four strings are cleared, so a half-read field never looks like a result; -1
// tells the caller apart from the 0 of "no field here".
int CMimeHeaderField::ParseGuarded(const char* data, int len, bool bDecode)
{
    try
    {
        return ParseText(data, len, bDecode);
    }
    catch (const std::bad_alloc&)
    {
        m_strName.clear();
        m_strValue.clear();
        m_strCharset.clear();
        m_strRawValue.clear();
        return -1;
    }
}

int CMimeHeaderField::ParseText(const char* data, int len, bool bDecode)
{
    m_strName.clear();
    m_strValue.clear();
    m_strCharset.clear();
    m_strRawValue.clear();
    if (data == nullptr || len <= 0)
        return 0;
    const char* const end = data + len;
    const char* p = data;

    // A line that begins with white space and follows no field is skipped.
    while (p < end && IsCharClass(static_cast<unsigned char>(*p), CHAR_SPACE))
    {
        if (*p == '\r')
            return 0;
        const char* crlf = FindString(p, end, "\r\n", 2);
        if (crlf == nullptr)
            return 0;
        p = crlf + 2;
    }

    if (const char* colon = FindChar(p, end, ':'))
    {
        // Without a colon the name stays empty and the whole text counts as the value.
        m_strName.assign(p, colon);
        p = colon + 1;
    }
    while (p < end && IsSpaceOrTab(*p))
        ++p;

    // The field ends at the first CR LF that does not start a continuation line.
    const char* r = FindString(p, end, "\r\n", 2);
    // For "a\r\n b\r\nc" the first CR LF is followed by a space and is skipped; the second is
    // followed by 'c' and ends the field. A CR LF at the very end of the data also ends it, as no
    // next byte can be seen.
    while (r != nullptr && r + 2 < end && IsSpaceOrTab(r[2]))
        r = FindString(r + 2, end, "\r\n", 2);
    // With no closing CR LF nothing is consumed, even when a name was found.
    if (r == nullptr)
        return 0;

    // ParseRaw never makes a coding, so its value is the text between colon and CR LF byte for
    // byte.
    auto coding = bDecode ? CMimeRegistry::CreateFieldCoding(m_strName.c_str()) : nullptr;
    const int raw = static_cast<int>(r - p);
    if (!coding)
    {
        m_strValue.assign(p, r);
    }
    else
    {
        coding->SetInput(p, raw, false);
        const int room = coding->GetOutputLength();
        if (room > 0)
        {
            m_strValue.resize(static_cast<std::size_t>(room));
            const int n = coding->GetOutput(m_strValue.data(), room);
            // The written count is clamped into 0..room; a failing GetOutput leaves an empty
            // value.
            m_strValue.resize(static_cast<std::size_t>(n > 0 ? (n < room ? n : room) : 0));
        }
        m_strCharset = coding->m_strCharset;
        // The raw text is kept only when the coding reports a charset, that is, when it decoded
        // encoded words.
        if (!m_strCharset.empty())
            m_strRawValue.assign(p, r);
    }
    // The count is taken from the start of the data, so skipped lines and the closing CR LF are
    // included.
    return static_cast<int>(r + 2 - data);
}

int CMimeHeaderField::Serialize(char* buf, int max) const
{
    try
    {
        return SerializeText(buf, max);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}

int CMimeHeaderField::SerializeText(char* buf, int max) const
{
    const std::int64_t nameLen = static_cast<std::int64_t>(m_strName.size());
    // The fixed part is the name, ": " and CR LF. The sum is compared in 64 bits so a long name
    // cannot overflow: name "To" needs max of at least 6.
    if (buf == nullptr || max < nameLen + 4)
        return 0;
    char* out = buf;
    std::memcpy(out, m_strName.data(), m_strName.size());
    out += m_strName.size();
    *out++ = ':';
    *out++ = ' ';
    const int room = static_cast<int>(max - (nameLen + 4));

    int written = 0;
    if (!m_strValue.empty())
    {
        auto coding = CMimeRegistry::CreateFieldCoding(m_strName.c_str());
        if (!coding)
            return 0;
        coding->m_strCharset = m_strCharset;
        coding->SetInput(m_strValue.data(), static_cast<int>(m_strValue.size()), true);
        const int need = coding->GetOutputLength();
        if (need < 0)
            return 0;
        // GetOutputLength is an upper bound; when it fits the room, the coding writes straight
        // into the buffer.
        if (need <= room)
        {
            written = coding->GetOutput(out, room);
        }
        else
        {
            // The bound exceeds the room, yet the real output may still fit: encode
            // aside, so that a value is never cut silently.
            std::vector<char> temp;
            try
            {
                temp.resize(static_cast<std::size_t>(need));
            }
            catch (const std::bad_alloc&)
            {
                return 0;
            }
            written = coding->GetOutput(temp.data(), need);
            if (written > room)
                return 0;
            if (written > 0)
                std::memcpy(out, temp.data(), static_cast<std::size_t>(written));
        }
        if (written < 0)
            return 0;
    }
    // An empty value writes nothing between ": " and CR LF.
    out += written;
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<int>(out - buf);
}

std::int64_t CMimeHeaderField::GetSerializedLength64() const
{
    std::int64_t encoded = 0;
    if (!m_strValue.empty())
    {
        // SetInput takes an int length, so longer values cannot be measured.
        if (m_strValue.size() > static_cast<std::size_t>(INT_MAX))
            return -1;
        auto coding = CMimeRegistry::CreateFieldCoding(m_strName.c_str());
        if (!coding)
            return -1;
        coding->m_strCharset = m_strCharset;
        coding->SetInput(m_strValue.data(), static_cast<int>(m_strValue.size()), true);
        encoded = coding->GetEncodeLength();
        if (encoded < 0)
            return -1;
    }
    // Name, ": ", CR LF and the encoded value: "To" with a value encoding to 10 bytes gives 16.
    return static_cast<std::int64_t>(m_strName.size()) + 4 + encoded;
}

int CMimeHeaderField::GetSerializedLength() const
{
    const std::int64_t n = GetSerializedLength64();
    return (n < 0 || n > INT_MAX) ? -1 : static_cast<int>(n);
}

bool CMimeHeaderField::FindParameter(const char* attr, int& pos, int& len) const
{
    if (attr == nullptr)
        return false;
    const std::size_t attrLen = std::strlen(attr);
    const char* const begin = m_strValue.data();
    const char* const end = begin + m_strValue.size();
    // Parameters begin only after the first ";"; a value without one has none.
    const char* p = static_cast<const char*>(std::memchr(begin, ';', m_strValue.size()));
    if (p == nullptr)
        return false;

    for (;;)
    {
        while (p < end && (*p == ';' || IsCharClass(static_cast<unsigned char>(*p), CHAR_SPACE)))
            ++p;
        const char* q = p;
        const char* eq =
            static_cast<const char*>(std::memchr(q, '=', static_cast<std::size_t>(end - q)));
        if (eq == nullptr)
            return false;
        const char* v = eq + 1;
        const char* t = v;
        const char* close = nullptr;
        if (v < end && *v == '"')
            close = static_cast<const char*>(
                std::memchr(v + 1, '"', static_cast<std::size_t>(end - v - 1)));
        if (close != nullptr)
            t = close + 1;
        else
            while (t < end && IsTokenByte(static_cast<unsigned char>(*t)))
                ++t;

        // The name must match case-insensitively and be followed by "=" or white space, so "name"
        // does not match "filename=" nor "names=".
        if (static_cast<std::size_t>(end - q) > attrLen && EqualNoCase(q, attr, attrLen))
        {
            const char after = q[attrLen];
            if (after == '=' || IsCharClass(static_cast<unsigned char>(after), CHAR_SPACE))
            {
                // For `charset="us-ascii"` pos points at the opening quote and len is 10, quotes
                // included.
                pos = static_cast<int>(v - begin);
                len = static_cast<int>(t - v);
                return true;
            }
        }
        // The search goes on after this value, so a later ";" starts the next parameter.
        p = t;
    }
}

bool CMimeHeaderField::GetParameter(const char* attr, std::string& out) const
{
    int pos = 0;
    int len = 0;
    if (!FindParameter(attr, pos, len))
    {
        out.clear();
        return false;
    }
    const char* text = m_strValue.data() + pos;
    // One leading quote and, after it, one trailing quote are stripped; an unquoted value is
    // returned as it stands.
    if (len > 0 && text[0] == '"')
    {
        ++text;
        --len;
        if (len > 0 && text[len - 1] == '"')
            --len;
    }
    out.assign(text, static_cast<std::size_t>(len));
    return true;
}

void CMimeHeaderField::SetParameter(const char* attr, const char* value)
{
    // m_strRawValue no longer matches the value after this change, so CMimeParameters reads
    // m_strValue from now on.
    m_strRawValue.clear();
    std::string quoted;
    if (value == nullptr)
    {
        quoted = "\"\"";
    }
    else
    {
        const std::size_t n = std::strlen(value);
        quoted.reserve(n + 2);
        // A value already in quotes is not quoted twice: a.txt becomes "a.txt", and "a.txt" keeps
        // its form.
        if (value[0] != '"')
            quoted += '"';
        quoted.append(value, n);
        if (!(n >= 2 && value[n - 1] == '"'))
            quoted += '"';
    }

    int pos = 0;
    int len = 0;
    if (FindParameter(attr, pos, len))
    {
        // The old text, quotes included, is replaced in place, keeping the other parameters and
        // their order.
        m_strValue.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(len), quoted);
        return;
    }
    if (attr == nullptr)
        return;
    m_strValue.reserve(m_strValue.size() + std::strlen(attr) + quoted.size() + 3);
    m_strValue += "; ";
    m_strValue += attr;
    m_strValue += '=';
    m_strValue += quoted;
}

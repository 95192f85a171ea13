/*
 * Splits a structured field value into its lower-cased first token and one raw record per
 * parameter, then joins the records of one attribute on request. The constructor reads from the
 * raw value when the field kept one, so quotes and ";" that lie inside encoded words do not split
 * parameters, and decodes each plain value's encoded words after splitting. Get picks, for one
 * name, a whole extended value, else the sections numbered from 0, else the plain value, and
 * percent-decodes the extended parts.
 */
#include "mime/CMimeParameters.h"

#include "mime/CMimeEncodedWord.h"

#include <algorithm>
#include <map>

namespace
{
bool IsWhite(char c)
{
    // CR and LF count as white space, so trimming also removes line breaks at either end.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Lower(char c)
{
    // Only ASCII letters are folded; 8-bit bytes stay as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string_view Trim(std::string_view str)
{
    while (!str.empty() && IsWhite(str.front()))
        str.remove_prefix(1);
    while (!str.empty() && IsWhite(str.back()))
        str.remove_suffix(1);
    return str;
}

// Folding puts CR LF before white space; unfolding takes that CR LF out again. Any other
// line break byte stays, so that a name can show it.
std::string Unfold(std::string_view str)
{
    std::string out;
    out.reserve(str.size());
    for (size_t i = 0; i < str.size(); ++i)
    {
        // Only CR LF followed by a space or tab is removed, so "a\r\n b" becomes "a b". A CR LF at
        // the very end, with no next byte, stays.
        if (str[i] == '\r' && i + 2 < str.size() && str[i + 1] == '\n' &&
            (str[i + 2] == ' ' || str[i + 2] == '\t'))
        {
            ++i;
            continue;
        }
        out += str[i];
    }
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string PercentDecode(std::string_view str)
{
    std::string out;
    out.reserve(str.size());
    for (size_t i = 0; i < str.size(); ++i)
    {
        // An escape needs two hex digits: "a%20b" gives "a b", while "%4" or "%zz" stays as
        // written.
        const int hi = str[i] == '%' && i + 2 < str.size() ? HexValue(str[i + 1]) : -1;
        const int lo = hi >= 0 ? HexValue(str[i + 2]) : -1;
        if (lo >= 0)
        {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        else
            out += str[i];
    }
    return out;
}

// An RFC 2231 initial value "charset'language'text": takes the charset out, leaves the text.
std::string TakeCharset(std::string_view* pstrText)
{
    const size_t nQ1 = pstrText->find('\'');
    const size_t nQ2 = nQ1 == std::string_view::npos ? nQ1 : pstrText->find('\'', nQ1 + 1);
    // Without two quotes no charset is taken and the text stays whole. For utf-8'en'%41 the
    // charset is utf-8 and the text is %41; the language is dropped.
    if (nQ2 == std::string_view::npos)
        return {};
    std::string strCharset(pstrText->substr(0, nQ1));
    pstrText->remove_prefix(nQ2 + 1);
    return strCharset;
}
} // namespace

CMimeParameters::CMimeParameters(const CMimeHeaderField& field)
    : m_strFieldCharset(field.m_strCharset)
{
    // A raw value exists only when parsing decoded encoded words in the field.
    const bool bRaw = !field.m_strRawValue.empty();
    const std::string& str = bRaw ? field.m_strRawValue : field.m_strValue;
    size_t nPos = str.find(';');
    for (char c : Trim(std::string_view(str).substr(0, nPos)))
        m_strToken += Lower(c);
    while (nPos != std::string::npos && nPos < str.size())
    {
        ++nPos; // past ';'
        const size_t nEq = str.find_first_of("=;", nPos);
        if (nEq == std::string::npos)
            break;
        // A ";" before any "=" means a parameter without a value, which is skipped; the loop then
        // moves past that ";".
        if (str[nEq] == ';')
        {
            nPos = nEq;
            continue;
        }
        std::string_view strAttr = Trim(std::string_view(str).substr(nPos, nEq - nPos));
        size_t nValue = nEq + 1;
        while (nValue < str.size() && IsWhite(str[nValue]))
            ++nValue;
        CRaw raw;
        if (nValue < str.size() && str[nValue] == '"')
        {
            // A quoted string with backslash escapes; without its closing quote it runs to
            // the end of the value.
            size_t i = nValue + 1;
            for (; i < str.size() && str[i] != '"'; ++i)
            {
                // A backslash takes the next byte literally, so \" adds a quote and does not end
                // the string.
                if (str[i] == '\\' && i + 1 < str.size())
                    ++i;
                raw.strValue += str[i];
            }
            raw.strValue = Unfold(raw.strValue);
            // The next parameter is looked for only after the closing quote, so a ";" inside
            // quotes stays in the value.
            nPos = str.find(';', i);
        }
        else
        {
            nPos = str.find(';', nValue);
            raw.strValue = Unfold(Trim(std::string_view(str).substr(nValue, nPos - nValue)));
        }
        if (!strAttr.empty() && strAttr.back() == '*')
        {
            raw.bExtended = true;
            strAttr.remove_suffix(1);
        }
        // A second "*" carries the section number: name*0* gives attribute name, section 0,
        // extended. One to four digits are accepted, which keeps std::stoi in range; anything else
        // drops the record.
        const size_t nStar = strAttr.find('*');
        if (nStar != std::string_view::npos)
        {
            const std::string_view strNum = strAttr.substr(nStar + 1);
            if (strNum.empty() || strNum.size() > 4 ||
                !std::all_of(strNum.begin(), strNum.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                continue; // not a parameter this reader knows
            raw.nSection = std::stoi(std::string(strNum));
            strAttr = strAttr.substr(0, nStar);
        }
        for (char c : strAttr)
            raw.strAttr += Lower(c);
        // Without a raw value, encoded words were already decoded with the field, so the field's
        // charset applies.
        if (!bRaw)
            raw.strCharset = m_strFieldCharset;
        else if (!raw.bExtended && raw.strValue.find("=?") != std::string::npos)
        {
            CMimeEncodedWord word;
            word.SetInput(raw.strValue.data(), static_cast<int>(raw.strValue.size()), false);
            // Negative lengths from the decoder count as 0, giving an empty value.
            std::string strDecoded(static_cast<size_t>(std::max(word.GetDecodeLength(), 0)), '\0');
            strDecoded.resize(static_cast<size_t>(
                std::max(word.Decode(strDecoded.data(), static_cast<int>(strDecoded.size())), 0)));
            raw.strValue = std::move(strDecoded);
            raw.strCharset = word.m_strCharset;
        }
        m_vecRaw.push_back(std::move(raw));
    }
}

bool CMimeParameters::Get(std::string_view attr, CValue* pValue) const
{
    std::string strAttr;
    for (char c : attr)
        strAttr += Lower(c);
    const CRaw* pPlain = nullptr;
    const CRaw* pExtended = nullptr;
    std::map<int, const CRaw*> mapSections;
    for (const CRaw& raw : m_vecRaw)
    {
        if (raw.strAttr != strAttr)
            continue;
        if (raw.nSection >= 0)
            mapSections.emplace(raw.nSection, &raw); // the first of a number counts
        else if (raw.bExtended && !pExtended)
            pExtended = &raw;
        else if (!raw.bExtended && !pPlain)
            pPlain = &raw;
    }

    // Sections count from 0 without gaps; a gap ends the value.
    std::vector<const CRaw*> vecSections;
    // For sections 0, 1 and 3 only 0 and 1 are joined; without a section 0 no section is used.
    for (int n = 0; mapSections.count(n); ++n)
        vecSections.push_back(mapSections[n]);
    if (!pExtended && !vecSections.empty())
    {
        CValue value;
        for (size_t i = 0; i < vecSections.size(); ++i)
        {
            std::string_view strText = vecSections[i]->strValue;
            // Only an extended section 0 carries charset'language'; later extended sections are
            // percent-decoded only, plain ones used as they stand.
            if (i == 0 && vecSections[i]->bExtended)
                value.strCharset = TakeCharset(&strText);
            value.strBytes +=
                vecSections[i]->bExtended ? PercentDecode(strText) : std::string(strText);
        }
        // When section 0 is plain, the charset of its encoded words, or the field's, is used.
        if (value.strCharset.empty() && !vecSections[0]->bExtended)
            value.strCharset = vecSections[0]->strCharset;
        *pValue = std::move(value);
        return true;
    }
    if (pExtended)
    {
        std::string_view strText = pExtended->strValue;
        CValue value;
        value.strCharset = TakeCharset(&strText);
        value.strBytes = PercentDecode(strText);
        *pValue = std::move(value);
        return true;
    }
    if (pPlain)
    {
        *pValue = {pPlain->strValue, pPlain->strCharset};
        return true;
    }
    return false;
}

/*
 * Scans a message header once and records the first value of Subject, From, To, Content-Type and
 * Content-Disposition as views into the scanned text, so that text must outlive the scanner's use.
 * FindHeaderEnd separately finds where a header ends. AttachmentCount answers from the recorded
 * fields alone: -1 when it cannot tell, otherwise 0 or 1. It passes only the two content fields to
 * the MIME library when no quick answer is possible.
 */
#include "store/CHeaderScanner.h"

#include "mime/CMimeAttachment.h"
#include "mime/CMimeHeader.h"
#include "mime/MimeTables.h"
#include "store/CLineEnds.h"

#include <cstring>
#include <string>

namespace
{
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string_view TrimmedStart(std::string_view str)
{
    while (!str.empty() && (str[0] == ' ' || str[0] == '\t' || str[0] == '\r' || str[0] == '\n'))
        str.remove_prefix(1);
    return str;
}

// strLower is lower case.
bool StartsWithNoCase(std::string_view str, std::string_view strLower)
{
    if (str.size() < strLower.size())
        return false;
    for (size_t i = 0; i < strLower.size(); ++i)
        if (Lower(str[i]) != strLower[i])
            return false;
    return true;
}

bool ContainsNoCase(std::string_view str, std::string_view strLower)
{
    // A plain scan at every offset, applied to single header values.
    for (size_t i = 0; i + strLower.size() <= str.size(); ++i)
        if (StartsWithNoCase(str.substr(i), strLower))
            return true;
    return false;
}

// Whether the line starting at p names the field (case-insensitive, optional white space
// before the colon); on success *pnValue is the offset of the value within the line.
bool MatchName(const char* p, size_t nLen, const char* pszName, size_t* pnValue)
{
    const size_t nName = std::strlen(pszName);
    // The line must be longer than the name, since at least the colon has to follow it.
    if (nLen <= nName)
        return false;
    for (size_t i = 0; i < nName; ++i)
        if (Lower(p[i]) != pszName[i])
            return false;
    size_t i = nName;
    while (i < nLen && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    // "Subject:" matches, but "Subjects:" fails here, because 's' is neither white space nor ':'.
    if (i >= nLen || p[i] != ':')
        return false;
    *pnValue = i + 1;
    return true;
}
} // namespace

size_t CHeaderScanner::FindHeaderEnd(std::string_view strHead)
{
    // A header that starts with a blank line is empty, and the body follows right after that line.
    if (strHead.starts_with("\n"))
        return 1;
    if (strHead.starts_with("\r\n"))
        return 2;
    for (size_t nPos = 0;;)
    {
        const size_t nNl = strHead.find('\n', nPos);
        if (nNl == std::string_view::npos)
            return 0;
        // Returns the offset just past the blank line, or 0 if there is none. Example: in "A:
        // b\r\n\r\nbody" the first '\n' is at 5 and is followed by "\r\n", so 8 is returned, where
        // the body starts.
        if (nNl + 1 < strHead.size() && strHead[nNl + 1] == '\n')
            return nNl + 2;
        if (nNl + 2 < strHead.size() && strHead[nNl + 1] == '\r' && strHead[nNl + 2] == '\n')
            return nNl + 3;
        nPos = nNl + 1;
    }
}

void CHeaderScanner::Scan(std::string_view strHeader)
{
    const char* pData = strHeader.data();
    const size_t nSize = strHeader.size();
    size_t nPos = 0;
    while (nPos < nSize)
    {
        const char* pLine = pData + nPos;
        const void* pNl = std::memchr(pLine, '\n', nSize - nPos);
        // A last line without '\n' runs to the end of the text.
        size_t nLineEnd = pNl ? static_cast<size_t>(static_cast<const char*>(pNl) - pData) : nSize;
        // A blank line is empty or a lone '\r'.
        if (nLineEnd == nPos || (nLineEnd == nPos + 1 && pLine[0] == '\r'))
        {
            m_bEnded = true; // the blank line ends the header
            break;
        }
        // The field ends before the next line that does not start with white space.
        size_t nFieldEnd = nLineEnd;
        // A following line that starts with a space or tab continues the field, so the value keeps
        // its folding breaks and its trailing '\r'.
        while (nFieldEnd + 1 < nSize &&
               (pData[nFieldEnd + 1] == ' ' || pData[nFieldEnd + 1] == '\t'))
        {
            const void* pNext = std::memchr(pData + nFieldEnd + 1, '\n', nSize - nFieldEnd - 1);
            nFieldEnd =
                pNext ? static_cast<size_t>(static_cast<const char*>(pNext) - pData) : nSize;
        }
        const size_t nLen = nFieldEnd - nPos;
        size_t nValue = 0;
        bool* pbHas = nullptr;
        std::string_view* pstrValue = nullptr;
        // The first letter picks the few names that could match, so most lines are skipped without
        // comparing names.
        switch (Lower(pLine[0]))
        {
        case 's':
            // Only the first occurrence of each field is recorded.
            if (!m_bHasSubject && MatchName(pLine, nLen, "subject", &nValue))
                pbHas = &m_bHasSubject, pstrValue = &m_strSubject;
            break;
        case 'f':
            if (!m_bHasFrom && MatchName(pLine, nLen, "from", &nValue))
                pbHas = &m_bHasFrom, pstrValue = &m_strFrom;
            break;
        case 't':
            if (!m_bHasTo && MatchName(pLine, nLen, "to", &nValue))
                pbHas = &m_bHasTo, pstrValue = &m_strTo;
            break;
        case 'c':
            if (!m_bHasType && MatchName(pLine, nLen, "content-type", &nValue))
                pbHas = &m_bHasType, pstrValue = &m_strType;
            else if (!m_bHasDisposition && MatchName(pLine, nLen, "content-disposition", &nValue))
                pbHas = &m_bHasDisposition, pstrValue = &m_strDisposition;
            // pLine[nValue - 1] is the colon; white space before it, as in "Content-Type :", marks
            // the field odd, and AttachmentCount then returns -1. nValue - 2 stays inside the
            // name, which is at least 12 characters long.
            if (pbHas && pLine[nValue - 1] == ':' &&
                (pLine[nValue - 2] == ' ' || pLine[nValue - 2] == '\t'))
                m_bOddContentField = true;
            break;
        default:
            break;
        }
        if (pbHas)
        {
            *pbHas = true;
            *pstrValue = std::string_view(pLine + nValue, nLen - nValue);
            // Once all five fields are found the scan stops, leaving m_bEnded false;
            // AttachmentCount accepts this case because both content fields were found.
            if (m_bHasSubject && m_bHasFrom && m_bHasTo && m_bHasType && m_bHasDisposition)
                break;
        }
        // Continues after the '\n' that ends the field.
        nPos = nFieldEnd + 1;
    }
}

LONG CHeaderScanner::AttachmentCount() const
{
    // Unless the header ended or both content fields were found, a field not yet scanned could
    // change the answer.
    if (m_bOddContentField || !(m_bEnded || (m_bHasType && m_bHasDisposition)))
        return -1;
    // Listing calls this for every message: the common answers come without a parse. A
    // multipart message needs its body; a part without a disposition and without "name" in its
    // type has no file name in any form, so it is no attachment.
    const std::string_view strType = TrimmedStart(m_strType);
    if (m_bHasType && StartsWithNoCase(strType, "multipart/"))
        return -1;
    if (!m_bHasDisposition && !ContainsNoCase(strType, "name"))
        return 0;
    std::string strFields;
    auto add = [&strFields](const char* pszName, std::string_view strRaw)
    {
        // Each value still ends in the '\r' of its line end; that is removed before the value goes
        // through CLineEnds::ToCrlf and gets a fresh "\r\n".
        while (!strRaw.empty() && strRaw.back() == '\r')
            strRaw.remove_suffix(1);
        strFields += pszName;
        strFields += CLineEnds::ToCrlf(strRaw);
        strFields += "\r\n";
    };
    if (m_bHasType)
        add("Content-Type: ", m_strType);
    if (m_bHasDisposition)
        add("Content-Disposition: ", m_strDisposition);
    // Only the two content fields are parsed, not the whole header.
    CMimeHeader header;
    if (!strFields.empty() &&
        header.Parse(strFields.c_str(), static_cast<int>(strFields.size())) <= 0)
        return -1;
    // The prefix test above saw only the raw text, so the parsed media type is checked for
    // multipart again.
    if (header.GetMediaType() == MEDIA_MULTIPART)
        return -1;
    // A single non-multipart part is one attachment or none.
    return CMimeAttachment::IsAttachment(header) ? 1 : 0;
}

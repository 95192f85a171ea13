/*
 * Turns raw header bytes into UTF-8 display text. DecodeText finds RFC 2047 encoded words and
 * gathers adjacent words of one charset. It hands each gathered run to AppendUtf8, and the plain
 * text between words to AppendRaw; CleanDisplay then replaces control characters and trims outer
 * spaces. AppendUtf8 picks a path by charset name: ASCII and UTF-8 are copied, the Latin-1 family
 * goes through the Windows-1252 table, and any other charset goes through an iconv converter
 * cached per name in m_mapConverters. DecodeAddress walks an address list character by character
 * to pick a display name and passes it to DecodeText; NormalSubject strips reply and forward
 * prefixes.
 */
#include "store/CDisplayText.h"

#include "mime/CMimeEncodedWord.h"

#include <cerrno>
#include <cstdint>

namespace
{
// Code points of Windows-1252 bytes 0x80-0x9F; 0 marks the five undefined bytes.
constexpr uint16_t g_arrCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, so it covers code points below 0x10000; every caller in this file
// passes a byte value, a table entry or REPLACEMENT_CHAR, all in that range.
void AppendCodePoint(std::string& strOut, uint32_t nCode)
{
    if (nCode < 0x80)
        strOut += static_cast<char>(nCode);
    else if (nCode < 0x800)
    {
        // Example: 0xE9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
        strOut += static_cast<char>(0xC0 | (nCode >> 6));
        strOut += static_cast<char>(0x80 | (nCode & 0x3F));
    }
    else
    {
        strOut += static_cast<char>(0xE0 | (nCode >> 12));
        strOut += static_cast<char>(0x80 | ((nCode >> 6) & 0x3F));
        strOut += static_cast<char>(0x80 | (nCode & 0x3F));
    }
}

constexpr uint32_t REPLACEMENT_CHAR = 0xFFFD;

char ToLowerAscii(char c)
{
    // ASCII letters only and independent of the locale, so bytes of multi-byte UTF-8 characters
    // are never altered.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string LowerCharset(std::string_view strCharset)
{
    // "utf-8*en": the RFC 2231 language suffix is not part of the charset name.
    const size_t nStar = strCharset.find('*');
    if (nStar != std::string_view::npos)
        strCharset = strCharset.substr(0, nStar);
    std::string str;
    str.reserve(strCharset.size());
    // Lowering lets the name comparisons in AppendUtf8 and the converter cache ignore case:
    // "UTF-8" and "utf-8" share one entry.
    for (char c : strCharset)
        str += ToLowerAscii(c);
    return str;
}

bool IsAscii(std::string_view strBytes)
{
    for (char c : strBytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Drops folding line breaks, makes other control characters spaces (so no display text can
// carry terminal escapes or NULs) and trims white space at both ends, in place.
std::string CleanDisplay(std::string str)
{
    // Compacts in place: nOut never passes the read position, so a write never overwrites a byte
    // not yet read. Tabs become spaces here, so the trim below only has to look for ' '.
    size_t nOut = 0;
    for (const char c : str)
    {
        if (c == '\r' || c == '\n')
            continue;
        str[nOut++] = (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    }
    str.resize(nOut);
    const size_t nFirst = str.find_first_not_of(' ');
    // Text made only of white space or control characters ends up empty.
    if (nFirst == std::string::npos)
        return {};
    // Cut the end before erasing the front, so the offset from find_last_not_of still holds.
    // Example: "  ab " has nFirst 2 and last non-space 3; it is resized to "  ab", then erased to
    // "ab".
    str.resize(str.find_last_not_of(' ') + 1);
    str.erase(0, nFirst);
    return str;
}

// Length of the encoded word starting at strText[nPos] ("=?cs?e?text?="), 0 if there is none.
size_t EncodedWordLength(std::string_view strText, size_t nPos)
{
    // Example: for "=?utf-8?q?a?=" at 0, the charset scan stops at the '?' at 7, 'q' is at 8 and
    // '?' at 9, the text scan stops at the '?' at 11, and '=' is at 12; the length is 11 + 2 - 0 =
    // 13.
    if (strText.compare(nPos, 2, "=?") != 0)
        return 0;
    size_t n = nPos + 2;
    const size_t nCharset = n;
    while (n < strText.size() && strText[n] != '?' && !IsSpace(strText[n]))
        ++n;
    // An empty charset, one broken by white space, or one running to the end is not a word. n + 2
    // < size guarantees the encoding letter and its '?' exist before they are read.
    if (n == nCharset || n + 2 >= strText.size() || strText[n] != '?')
        return 0;
    const char cEnc = ToLowerAscii(strText[n + 1]);
    if ((cEnc != 'b' && cEnc != 'q') || strText[n + 2] != '?')
        return 0;
    n += 3;
    // The encoded text may be empty, but it may not hold '?' or white space.
    while (n < strText.size() && strText[n] != '?' && !IsSpace(strText[n]))
        ++n;
    if (n + 1 >= strText.size() || strText[n] != '?' || strText[n + 1] != '=')
        return 0;
    return n + 2 - nPos;
}
} // namespace

CDisplayText::~CDisplayText()
{
    // Failed iconv_open results are cached as (iconv_t)-1 and are not closed.
    for (auto& [strName, cd] : m_mapConverters)
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
}

bool CDisplayText::IsValidUtf8(std::string_view strBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(strBytes.data());
    const auto* pEnd = p + strBytes.size();
    while (p < pEnd)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }
        int nMore = 0;
        uint32_t nCode = 0;
        // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above would
        // exceed U+10FFFF, so all of them fail at once.
        if (c >= 0xC2 && c <= 0xDF)
            nMore = 1, nCode = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            nMore = 2, nCode = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            nMore = 3, nCode = c & 0x07;
        else
            return false;
        // Counts the lead byte too: "E2 82" at the end leaves 2 bytes for a lead that needs 2 more
        // after it, so it is rejected as truncated.
        if (pEnd - p <= nMore)
            return false;
        for (int i = 1; i <= nMore; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            nCode = (nCode << 6) | (p[i] & 0x3F);
        }
        // Three-byte forms below U+0800 are overlong and D800-DFFF are surrogates; four-byte forms
        // must fall between U+10000 and U+10FFFF.
        if ((nMore == 2 && (nCode < 0x800 || (nCode >= 0xD800 && nCode <= 0xDFFF))) ||
            (nMore == 3 && (nCode < 0x10000 || nCode > 0x10FFFF)))
            return false;
        p += nMore + 1;
    }
    return true;
}

void CDisplayText::AppendCp1252(std::string& strOut, std::string_view strBytes)
{
    for (char ch : strBytes)
    {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes 0xA0-0xFF equal their code points, e.g. 0xE9 becomes C3 A9; 0x80-0x9F go through
        // the table, and its zero entries become U+FFFD.
        if (c < 0x80)
            strOut += ch;
        else if (c < 0xA0)
            AppendCodePoint(strOut, g_arrCp1252High[c - 0x80] ? g_arrCp1252High[c - 0x80]
                                                              : REPLACEMENT_CHAR);
        else
            AppendCodePoint(strOut, c);
    }
}

void CDisplayText::AppendRaw(std::string& strOut, std::string_view strBytes)
{
    // ASCII is also valid UTF-8, so both tests lead to an unchanged copy; only non-UTF-8 bytes are
    // read as Windows-1252.
    if (IsAscii(strBytes) || IsValidUtf8(strBytes))
        strOut += strBytes;
    else
        AppendCp1252(strOut, strBytes);
}

iconv_t CDisplayText::GetConverter(const std::string& strCharset)
{
    auto it = m_mapConverters.find(strCharset);
    // The iconv_open result is stored even when it failed, so an unknown charset is tried once per
    // object and later calls go straight to AppendRaw.
    if (it == m_mapConverters.end())
        it = m_mapConverters.emplace(strCharset, iconv_open("UTF-8", strCharset.c_str())).first;
    return it->second;
}

void CDisplayText::AppendUtf8(std::string& strOut, std::string_view strBytes,
                              std::string_view strCharsetName)
{
    const std::string strCharset = LowerCharset(strCharsetName);
    // Pure ASCII bytes are copied before the charset name is looked at, so no converter is opened
    // for them.
    if (strCharset.empty() || IsAscii(strBytes))
    {
        AppendRaw(strOut, strBytes);
        return;
    }
    if (strCharset == "utf-8" || strCharset == "utf8" || strCharset == "us-ascii" ||
        strCharset == "ascii")
    {
        AppendRaw(strOut, strBytes);
        return;
    }
    // Mail labelled Latin-1 is very often Windows-1252 (curly quotes, euro sign); the latter is a
    // superset for display, as web browsers treat it too.
    if (strCharset == "iso-8859-1" || strCharset == "latin1" || strCharset == "windows-1252" ||
        strCharset == "cp1252" || strCharset == "iso_8859-1" || strCharset == "l1")
    {
        AppendCp1252(strOut, strBytes);
        return;
    }
    iconv_t cd = GetConverter(strCharset);
    if (cd == reinterpret_cast<iconv_t>(-1))
    {
        AppendRaw(strOut, strBytes);
        return;
    }
    // Resets any shift state a previous call left in the shared, cached converter.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* pIn = const_cast<char*>(strBytes.data());
    size_t nIn = strBytes.size();
    char arrBuf[1024];
    // Each pass converts into the 1024-byte buffer and appends what was written, even when the
    // call stopped with an error part way.
    while (nIn > 0)
    {
        char* pOut = arrBuf;
        size_t nOut = sizeof(arrBuf);
        const size_t nResult = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        strOut.append(arrBuf, static_cast<size_t>(pOut - arrBuf));
        // Any result other than -1 means all input was consumed, since iconv then returns only the
        // count of irreversible conversions.
        if (nResult != static_cast<size_t>(-1))
            break;
        // E2BIG only means the buffer filled; its contents are already appended, and the next pass
        // resumes where iconv stopped.
        if (errno == E2BIG)
            continue;
        // Invalid or truncated input: mark it and go on after the bad byte.
        AppendCodePoint(strOut, REPLACEMENT_CHAR);
        ++pIn;
        --nIn;
        // Each failing pass skips exactly one byte and resets the state, so the following bytes
        // are converted from a fresh start.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // A final call without input writes any bytes needed to return the output to its initial shift
    // state.
    char* pOut = arrBuf;
    size_t nOut = sizeof(arrBuf);
    iconv(cd, nullptr, nullptr, &pOut, &nOut);
    strOut.append(arrBuf, static_cast<size_t>(pOut - arrBuf));
}

bool CDisplayText::DecodeEncodedWord(std::string_view strWord, std::string* pstrBytes,
                                     std::string* pstrCharset)
{
    CMimeEncodedWord word;
    word.SetInput(strWord.data(), static_cast<int>(strWord.size()), false);
    // The string is sized to GetOutputLength, filled, then cut to the count GetOutput returns; a
    // negative length is reported as a word that cannot be decoded.
    const int nMax = word.GetOutputLength();
    if (nMax < 0)
        return false;
    pstrBytes->resize(static_cast<size_t>(nMax));
    pstrBytes->resize(static_cast<size_t>(word.GetOutput(pstrBytes->data(), nMax)));
    *pstrCharset = LowerCharset(word.m_strCharset);
    return true;
}

std::string CDisplayText::DecodeText(std::string_view strRaw)
{
    std::string strOut;
    strOut.reserve(strRaw.size());
    // Adjacent encoded words of one charset are joined before conversion: many mailers split a
    // long text in the middle of a multi-byte character.
    std::string strPending, strPendingCharset, strBytes, strCharset;
    // The gathered bytes are converted in one piece, so a multi-byte character split across two
    // words is joined before conversion.
    auto flushPending = [&]()
    {
        if (!strPending.empty())
            AppendUtf8(strOut, strPending, strPendingCharset);
        strPending.clear();
    };
    // nPos is where the next "=?" search starts; nPlainStart is where the plain text not yet
    // written starts.
    size_t nPos = 0;
    size_t nPlainStart = 0;
    bool bLastWasWord = false;
    while (nPos < strRaw.size())
    {
        const size_t nFound = strRaw.find("=?", nPos);
        if (nFound == std::string_view::npos)
            break;
        const size_t nLen = EncodedWordLength(strRaw, nFound);
        if (nLen == 0)
        {
            // A "=?" that is no encoded word stays part of the plain run, because nPlainStart does
            // not move.
            nPos = nFound + 2;
            continue;
        }
        const std::string_view strBefore = strRaw.substr(nPlainStart, nFound - nPlainStart);
        // White space between two encoded words belongs to neither (RFC 2047, 6.2).
        const bool bOnlySpace = strBefore.find_first_not_of(" \t\r\n") == std::string_view::npos;
        // Example: in "=?utf-8?q?a?= =?utf-8?q?b?=" the space before the second word is dropped,
        // and "ab" gathers in strPending to be converted once. Before the first word bLastWasWord
        // is false, so leading white space is written and trimmed later.
        if (!(bLastWasWord && bOnlySpace))
        {
            flushPending();
            AppendRaw(strOut, strBefore);
        }
        const std::string_view strWord = strRaw.substr(nFound, nLen);
        // An undecodable word is shown as its raw characters, after anything pending so order is
        // kept.
        if (!DecodeEncodedWord(strWord, &strBytes, &strCharset))
        {
            flushPending();
            AppendRaw(strOut, strWord);
        }
        else
        {
            // A change of charset converts what has gathered so far before the new bytes are
            // added.
            if (strCharset != strPendingCharset)
                flushPending();
            strPendingCharset = strCharset;
            strPending += strBytes;
        }
        bLastWasWord = true;
        nPos = nPlainStart = nFound + nLen;
    }
    flushPending();
    if (nPlainStart < strRaw.size())
        AppendRaw(strOut, strRaw.substr(nPlainStart));
    // Cleaning runs after decoding, so control characters produced by encoded words are replaced
    // too.
    return CleanDisplay(std::move(strOut));
}

std::string CDisplayText::DecodeAddress(std::string_view strRaw)
{
    // Walk the first address (up to a ',' or ';' outside quotes, comments and angle brackets),
    // collecting its phrase, its angle address and its comments.
    std::string strPhrase, strAngle, strComment, strBare;
    // bSeenAngle stays true once a '<' is met, so the phrase stops growing after an angle address,
    // and a later ':' is not read as a group.
    bool bInQuote = false, bInAngle = false, bSeenAngle = false;
    int nCommentDepth = 0;
    // Runs of ordinary characters are copied at once: every listed message decodes two fields.
    auto runEnd = [&strRaw](size_t i, const char* pszStops)
    {
        const size_t nEnd = strRaw.find_first_of(pszStops, i + 1);
        return nEnd == std::string_view::npos ? strRaw.size() : nEnd;
    };
    for (size_t i = 0; i < strRaw.size(); ++i)
    {
        const char c = strRaw[i];
        // Folding line breaks are dropped in every state.
        if (c == '\r' || c == '\n')
            continue;
        if (bInQuote)
        {
            // A backslash takes the next character literally, even a quote; a backslash that is
            // the last character is copied by the run branch.
            if (c == '\\' && i + 1 < strRaw.size())
                strPhrase += strRaw[++i];
            else if (c == '"')
                bInQuote = false;
            else
            {
                const size_t nEnd = runEnd(i, "\\\"\r\n");
                strPhrase.append(strRaw, i, nEnd - i);
                i = nEnd - 1;
            }
            continue;
        }
        // The depth counts nested parentheses: the outermost pair is dropped and inner ones are
        // kept, so "(a (b) c)" gives "a (b) c".
        if (nCommentDepth > 0)
        {
            if (c == '\\' && i + 1 < strRaw.size())
                strComment += strRaw[++i];
            else if (c == '(')
                ++nCommentDepth, strComment += c;
            else if (c == ')')
            {
                if (--nCommentDepth > 0)
                    strComment += c;
            }
            else
            {
                const size_t nEnd = runEnd(i, "\\()\r\n");
                strComment.append(strRaw, i, nEnd - i);
                i = nEnd - 1;
            }
            continue;
        }
        // Inside angle brackets, quotes and parentheses are ordinary characters.
        if (bInAngle)
        {
            if (c == '>')
                bInAngle = false;
            else
            {
                const size_t nEnd = runEnd(i, ">\r\n");
                strAngle.append(strRaw, i, nEnd - i);
                i = nEnd - 1;
            }
            continue;
        }
        if (c == '"')
            bInQuote = true;
        else if (c == '(')
            nCommentDepth = 1;
        else if (c == '<')
            bInAngle = bSeenAngle = true;
        else if (c == ':' && !bSeenAngle)
        {
            // A group: its name is what the reader sees, else its first member.
            std::string strName = DecodeText(strPhrase);
            if (!strName.empty())
                return strName;
            // Reading resumes just after the colon, so the group's first member is read as a whole
            // address.
            return DecodeAddress(strRaw.substr(i + 1));
        }
        else if (c == ',' || c == ';')
        {
            // Example: in ", Jan <j@x>" the leading comma finds nothing yet and clears the state,
            // so the second element is read. A first element with a name or an address ends the
            // walk at its comma.
            if (bSeenAngle || strPhrase.find_first_not_of(" \t") != std::string::npos)
                break;
            strPhrase.clear();
            strBare.clear();
            strComment.clear(); // an empty element before the first address
        }
        else
        {
            // Text outside brackets goes to strBare, and to the phrase until an angle address is
            // seen, so a lone "j@x" is both.
            const size_t nEnd = runEnd(i, "\"(<:,;\r\n");
            strBare.append(strRaw, i, nEnd - i);
            if (!bSeenAngle)
                strPhrase.append(strRaw, i, nEnd - i);
            i = nEnd - 1;
        }
    }
    // With an angle address the phrase wins; "<j@x>" alone gives "j@x".
    if (bSeenAngle)
    {
        std::string strName = DecodeText(strPhrase);
        if (!strName.empty())
            return strName;
        return DecodeText(strAngle);
    }
    // "addr (Name)": the old way of giving a display name.
    std::string strName = DecodeText(strComment);
    if (strName.empty())
        strName = DecodeText(strBare);
    if (strName.empty())
        strName = DecodeText(strPhrase); // an unterminated quote
    return strName;
}

std::string_view CDisplayText::NormalSubject(std::string_view strSubject)
{
    // Each pass strips spaces and tabs, then at most one tag. "Re: Fwd: Hi" loses "Re:", then " ",
    // then "Fwd:" ("fw:" fails at 'd'), then " ", and returns "Hi".
    for (;;)
    {
        const size_t nFirst = strSubject.find_first_not_of(" \t");
        if (nFirst == std::string_view::npos)
            return {};
        strSubject.remove_prefix(nFirst);
        size_t nPrefix = 0;
        for (std::string_view strTag : {"re:", "fw:", "fwd:"})
        {
            if (strSubject.size() < strTag.size())
                continue;
            bool bMatch = true;
            for (size_t i = 0; i < strTag.size() && bMatch; ++i)
                bMatch = ToLowerAscii(strSubject[i]) == strTag[i];
            if (bMatch)
            {
                nPrefix = strTag.size();
                break;
            }
        }
        if (nPrefix == 0)
            return strSubject;
        strSubject.remove_prefix(nPrefix);
    }
}

/*
 * Translates between the lower-case flag letters in Maildir file names and keyword names from a
 * folder's dovecot-keywords file. Load fills a table of 26 names indexed by letter, and NamesOf
 * and LettersOf read it in opposite directions. A slot left empty makes its letter stand for
 * itself.
 */
#include "store/maildir/CMaildirKeywords.h"

#include "store/CFileHandle.h"

#include <fcntl.h>

#include <cstdint>

void CMaildirKeywords::Load(int fdFolder)
{
    // Reset first, so a missing file leaves no names from an earlier Load.
    m_arrNames = {};
    CFileHandle fd(
        openat(fdFolder, "dovecot-keywords", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    std::string strText;
    // ReadAll is given a limit of 64 * 1024; on failure the table stays empty.
    if (!fd.IsValid() || FAILED(fd.ReadAll(strText, 64 * 1024)))
        return;
    size_t nPos = 0;
    while (nPos < strText.size())
    {
        size_t nEnd = strText.find('\n', nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        std::string_view strLine(strText.data() + nPos, nEnd - nPos);
        nPos = nEnd + 1;
        const size_t nSpace = strLine.find(' ');
        // The number must be one or two characters before the first space: "3 $Junk" names letter
        // 'd', while "123 x" and "x" are skipped.
        if (nSpace == 0 || nSpace == std::string_view::npos || nSpace > 2)
            continue;
        int nIndex = 0;
        for (char c : strLine.substr(0, nSpace))
            nIndex = c >= '0' && c <= '9' ? nIndex * 10 + (c - '0') : 99;
        if (nIndex < 26)
            m_arrNames[static_cast<size_t>(nIndex)] = std::string(strLine.substr(nSpace + 1));
    }
}

std::string CMaildirKeywords::NamesOf(std::string_view strFlags) const
{
    // Called for every listed message; most carry no keyword at all.
    uint32_t nLetters = 0;
    // The bit mask drops repeated letters and puts them in letter order: "cSac" gives "a c" as
    // names.
    for (char c : strFlags)
        if (c >= 'a' && c <= 'z')
            nLetters |= 1u << (c - 'a');
    std::string strNames;
    if (nLetters == 0)
        return strNames;
    for (char c = 'a'; c <= 'z'; ++c)
    {
        if (!(nLetters & (1u << (c - 'a'))))
            continue;
        const std::string& strName = m_arrNames[static_cast<size_t>(c - 'a')];
        if (!strNames.empty())
            strNames += ' ';
        // An unnamed letter is written as itself, which LettersOf turns back into that letter.
        strNames += strName.empty() ? std::string(1, c) : strName;
    }
    return strNames;
}

std::string CMaildirKeywords::LettersOf(std::string_view strNames) const
{
    std::string strLetters;
    size_t nPos = 0;
    while (nPos < strNames.size())
    {
        size_t nEnd = strNames.find(' ', nPos);
        if (nEnd == std::string_view::npos)
            nEnd = strNames.size();
        const std::string_view strName = strNames.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        if (strName.empty())
            continue;
        char cLetter = 0;
        // The first slot holding the name wins, so a name listed twice in the file maps to the
        // lower letter.
        for (size_t i = 0; i < m_arrNames.size() && !cLetter; ++i)
            if (m_arrNames[i] == strName)
                cLetter = static_cast<char>('a' + i);
        if (!cLetter && strName.size() == 1 && strName[0] >= 'a' && strName[0] <= 'z' &&
            m_arrNames[static_cast<size_t>(strName[0] - 'a')].empty())
            cLetter = strName[0];
        // Repeated names give one letter; letters keep the order of the names, not letter order.
        if (cLetter && strLetters.find(cLetter) == std::string::npos)
            strLetters += cLetter;
    }
    return strLetters;
}

/*
 * Normalises a space-separated keyword list so that lists from different stores compare equal.
 */
#include "store/KeywordList.h"

#include <algorithm>
#include <vector>

std::string SortedKeywords(std::string_view strKeywords)
{
    std::vector<std::string_view> vecWords;
    size_t nPos = 0;
    while (nPos < strKeywords.size())
    {
        size_t nEnd = strKeywords.find(' ', nPos);
        if (nEnd == std::string_view::npos)
            nEnd = strKeywords.size();
        // Consecutive spaces produce empty pieces, and those are skipped, so "b  a b" yields "a
        // b".
        if (nEnd > nPos)
            vecWords.push_back(strKeywords.substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;
    }
    // The sort is bytewise, so '$' sorts before letters. std::unique removes only adjacent
    // duplicates, which is why it runs after the sort.
    std::sort(vecWords.begin(), vecWords.end());
    vecWords.erase(std::unique(vecWords.begin(), vecWords.end()), vecWords.end());
    std::string strOut;
    for (std::string_view strWord : vecWords)
    {
        if (!strOut.empty())
            strOut += ' ';
        strOut += strWord;
    }
    return strOut;
}

/*
 * Converts message text between LF and CR LF line ends, using memchr to jump from one LF to the
 * next. ToCrlf and ToLf rewrite a whole string at once. CCrlfWriter does the LF to CR LF direction
 * in chunks and carries two flags between calls: whether the last byte passed on was CR, and
 * whether the LF of a CR already written still has to be written.
 */
#include "store/CLineEnds.h"

#include <algorithm>
#include <cstring>

CLineEnds::EForm CLineEnds::Detect(std::string_view strText)
{
    // Only the first LF decides: "a\r\nb\n" counts as Crlf and "a\nb\r\n" counts as Lf, and an LF
    // at position 0 has no CR before it.
    const size_t nLf = strText.find('\n');
    return (nLf != std::string_view::npos && (nLf == 0 || strText[nLf - 1] != '\r')) ? EForm::Lf
                                                                                     : EForm::Crlf;
}

std::string CLineEnds::ToCrlf(std::string_view strText)
{
    // One pass into room for a line end every 32 bytes (base64 lines are 77); text with more
    // bare line ends than that grows the string as it goes.
    std::string strOut(strText.size() + strText.size() / 32 + 16, '\0');
    size_t nOut = 0;
    const char* const pBegin = strText.data();
    const char* const pEnd = pBegin + strText.size();
    const char* pFrom = pBegin;
    auto append = [&](const char* p, size_t n)
    {
        if (nOut + n > strOut.size())
            strOut.resize(std::max(strOut.size() * 2, nOut + n));
        std::memcpy(strOut.data() + nOut, p, n);
        nOut += n;
    };
    // The CR test looks at the input, so a CR LF already present is copied unchanged.
    for (const char* p = pBegin; (p = static_cast<const char*>(std::memchr(p, '\n', pEnd - p)));
         ++p)
    {
        if (p != pBegin && p[-1] == '\r')
            continue;
        append(pFrom, static_cast<size_t>(p - pFrom));
        append("\r", 1);
        // pFrom stays on the LF, so the LF starts the next piece: "a\nb" is copied as "a", then
        // "\r", then "\nb".
        pFrom = p;
    }
    append(pFrom, static_cast<size_t>(pEnd - pFrom));
    strOut.resize(nOut);
    return strOut;
}

std::string CLineEnds::ToLf(std::string_view strText)
{
    // The output is never longer than the input, so a buffer of the input's size can be filled
    // through a raw pointer without ever growing.
    std::string strOut(strText.size(), '\0');
    char* pOut = strOut.data();
    const char* const pEnd = strText.data() + strText.size();
    const char* pFrom = strText.data();
    for (const char* p = pFrom; (p = static_cast<const char*>(std::memchr(p, '\n', pEnd - p))); ++p)
    {
        // A bare LF, or an LF at the very start, is left in place; a CR with no LF after it is
        // never reached here and is copied as it is.
        if (p == strText.data() || p[-1] != '\r')
            continue;
        // Everything up to the CR, then the LF starts the next piece.
        std::memcpy(pOut, pFrom, static_cast<size_t>(p - 1 - pFrom));
        pOut += p - 1 - pFrom;
        pFrom = p;
    }
    std::memcpy(pOut, pFrom, static_cast<size_t>(pEnd - pFrom));
    pOut += pEnd - pFrom;
    strOut.resize(static_cast<size_t>(pOut - strOut.data()));
    return strOut;
}

std::string CLineEnds::FromCrlf(std::string_view strText, EForm form)
{
    return form == EForm::Lf ? ToLf(strText) : std::string(strText);
}

size_t CLineEnds::CCrlfWriter::FlushPending(char* pOut, size_t nOut)
{
    if (!m_bPendingLf || nOut == 0)
        return 0;
    pOut[0] = '\n';
    m_bPendingLf = false;
    return 1;
}

size_t CLineEnds::CCrlfWriter::Convert(std::string_view strIn, char* pOut, size_t nOut,
                                       size_t* pnUsed)
{
    // An LF owed from the previous call is written before any new input is taken.
    size_t nDone = FlushPending(pOut, nOut);
    size_t nUsed = 0;
    while (nDone < nOut && nUsed < strIn.size() && !m_bPendingLf)
    {
        const char* pIn = strIn.data() + nUsed;
        // Each run is limited both by the input left and by the room left in the output, so the
        // memcpy never writes past pOut + nOut.
        const size_t nRun = std::min(strIn.size() - nUsed, nOut - nDone);
        const void* pLf = std::memchr(pIn, '\n', nRun);
        const size_t nCopy = pLf ? static_cast<size_t>(static_cast<const char*>(pLf) - pIn) : nRun;
        if (nCopy > 0)
        {
            std::memcpy(pOut + nDone, pIn, nCopy);
            nDone += nCopy;
            nUsed += nCopy;
            // m_bLastCr changes only when bytes are copied, so a CR at the end of one call's input
            // still pairs with an LF at the start of the next and the pair is written as CR LF.
            m_bLastCr = pIn[nCopy - 1] == '\r';
        }
        if (!pLf)
            continue;
        // The LF itself: alone it is written as CR LF, after a CR as it is.
        ++nUsed;
        if (!m_bLastCr)
        {
            pOut[nDone++] = '\r';
            m_bPendingLf = true;
            nDone += FlushPending(pOut + nDone, nOut - nDone);
        }
        else
            pOut[nDone++] = '\n';
        m_bLastCr = false;
    }
    *pnUsed = nUsed;
    return nDone;
}

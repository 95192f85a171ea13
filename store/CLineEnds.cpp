#include "CLineEnds.h"

#include <algorithm>
#include <cstring>

CLineEnds::EForm CLineEnds::Detect(std::string_view strText)
{
    const size_t nLf = strText.find('\n');
    return (nLf != std::string_view::npos && (nLf == 0 || strText[nLf - 1] != '\r')) ? EForm::Lf
                                                                                     : EForm::Crlf;
}

std::string CLineEnds::ToCrlf(std::string_view strText)
{
    std::string strOut;
    strOut.reserve(strText.size() + strText.size() / 32);
    size_t nPos = 0;
    for (;;)
    {
        const size_t nLf = strText.find('\n', nPos);
        if (nLf == std::string_view::npos)
        {
            strOut.append(strText.substr(nPos));
            return strOut;
        }
        strOut.append(strText.substr(nPos, nLf - nPos));
        if (nLf == 0 || strText[nLf - 1] != '\r')
            strOut += '\r';
        strOut += '\n';
        nPos = nLf + 1;
    }
}

std::string CLineEnds::ToLf(std::string_view strText)
{
    std::string strOut;
    strOut.reserve(strText.size());
    size_t nPos = 0;
    for (;;)
    {
        const size_t nCrLf = strText.find("\r\n", nPos);
        if (nCrLf == std::string_view::npos)
        {
            strOut.append(strText.substr(nPos));
            return strOut;
        }
        strOut.append(strText.substr(nPos, nCrLf - nPos));
        strOut += '\n';
        nPos = nCrLf + 2;
    }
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
    size_t nDone = FlushPending(pOut, nOut);
    size_t nUsed = 0;
    while (nDone < nOut && nUsed < strIn.size() && !m_bPendingLf)
    {
        const char* pIn = strIn.data() + nUsed;
        const size_t nRun = std::min(strIn.size() - nUsed, nOut - nDone);
        const void* pLf = std::memchr(pIn, '\n', nRun);
        const size_t nCopy = pLf ? static_cast<size_t>(static_cast<const char*>(pLf) - pIn) : nRun;
        if (nCopy > 0)
        {
            std::memcpy(pOut + nDone, pIn, nCopy);
            nDone += nCopy;
            nUsed += nCopy;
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

/*
 * Serves an in-memory copy of a message text through IStream, reading forward from a cursor;
 * writing is refused.
 */
#include "store/CTextReadStream.h"

#include <algorithm>
#include <cstring>

HRESULT CTextReadStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb > 0)
        return E_POINTER;
    // m_nPos never passes the text's size, so this difference cannot wrap. At the end n is 0 and
    // Read returns S_OK with 0 bytes, which is how the end is signalled.
    const size_t n = std::min<size_t>(cb, m_strText.size() - m_nPos);
    if (n > 0)
        std::memcpy(pv, m_strText.data() + m_nPos, n);
    m_nPos += n;
    if (pcbRead)
        *pcbRead = static_cast<ULONG>(n);
    return S_OK;
}

HRESULT CTextReadStream::Write(const void*, ULONG, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    return E_ACCESSDENIED;
}

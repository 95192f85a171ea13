/*
 * Two in-memory IMAP message streams. The read stream hands out its held text from a moving
 * position and refuses writes. The write stream appends every written byte to its buffer until it
 * is marked done, and refuses reads.
 */
#include "store/imap/CImapStream.h"

#include <algorithm>
#include <cstring>

HRESULT CImapReadStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb > 0)
        return E_POINTER;
    // m_nPos never passes the text's size, so this subtraction never wraps. At the end n is 0, and
    // Read returns S_OK with zero bytes read.
    const size_t n = std::min<size_t>(cb, m_strText.size() - m_nPos);
    if (n > 0)
        std::memcpy(pv, m_strText.data() + m_nPos, n);
    m_nPos += n;
    if (pcbRead)
        *pcbRead = static_cast<ULONG>(n);
    return S_OK;
}

HRESULT CImapReadStream::Write(const void*, ULONG, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    return E_ACCESSDENIED;
}

HRESULT CImapWriteStream::Read(void*, ULONG, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    return E_ACCESSDENIED;
}

HRESULT CImapWriteStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb > 0)
        return E_POINTER;
    // After SetDone no more text is taken: the write fails with STG_E_REVERTED and *pcbWritten
    // stays 0.
    if (m_bDone)
        return STG_E_REVERTED;
    m_strText.append(static_cast<const char*>(pv), cb);
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

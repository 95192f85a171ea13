/*
 * Collects a new message's text by appending every Write, until the owner marks it done; reading
 * is refused.
 */
#include "store/CTextWriteStream.h"

HRESULT CTextWriteStream::Read(void*, ULONG, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    return E_ACCESSDENIED;
}

HRESULT CTextWriteStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb > 0)
        return E_POINTER;
    // The pointer check comes first, so a null buffer gives E_POINTER even after the commit.
    if (m_bDone)
        return STG_E_REVERTED;
    m_strText.append(static_cast<const char*>(pv), cb);
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

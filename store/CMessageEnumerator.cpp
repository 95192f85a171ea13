/*
 * Wraps a folder's enumeration calls. The first Next opens the enumeration with GetFirstMessage,
 * and later calls use GetNextMessage; each call first frees the previous record through the
 * folder.
 */
#include "store/CMessageEnumerator.h"

CMessageEnumerator::CMessageEnumerator(IStoreFolder* pFolder, DWORD dwFirst)
    : m_pFolder(pFolder), m_dwFirst(dwFirst)
{
}

CMessageEnumerator::~CMessageEnumerator()
{
    FreeCurrent();
    if (m_pFolder)
        m_pFolder->GetMessageClose(m_hEnum);
}

void CMessageEnumerator::FreeCurrent()
{
    if (m_bHaveProps)
        m_pFolder->FreeMessageProps(&m_props);
    m_bHaveProps = false;
}

const MESSAGEPROPS* CMessageEnumerator::Next()
{
    // Once m_hr is S_FALSE or a failure, Next keeps returning null and does not call the store
    // again.
    if (!m_pFolder || m_hr != S_OK)
        return nullptr;
    FreeCurrent();
    m_props = MESSAGEPROPS{};
    if (!m_bStarted)
    {
        m_bStarted = true;
        m_hr = m_pFolder->GetFirstMessage(0, 0, m_dwFirst, &m_props, &m_hEnum);
    }
    else
        m_hr = m_pFolder->GetNextMessage(m_hEnum, 0, &m_props);
    // Only an S_OK record is marked for freeing, so an end or a failure leaves nothing to free.
    m_bHaveProps = m_hr == S_OK;
    return m_bHaveProps ? &m_props : nullptr;
}

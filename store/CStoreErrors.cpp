#include "store/CStoreErrors.h"

namespace
{
// Per thread: a store is used by one thread at a time, and the reason belongs to the call
// that thread is making.
thread_local int t_nLastErrno = 0;
} // namespace

void CStoreErrors::Begin()
{
    t_nLastErrno = 0;
}

void CStoreErrors::NoteErrno(int nErrno)
{
    t_nLastErrno = nErrno;
}

HRESULT CStoreErrors::Fail(HRESULT hr, EStoreOp op, std::string strFolder, std::string strPath)
{
    if (SUCCEEDED(hr))
        return hr;
    m_last.hr = hr;
    m_last.op = op;
    m_last.strFolder = std::move(strFolder);
    m_last.strPath = std::move(strPath);
    m_last.nErrno = t_nLastErrno;
    m_last.strReason.clear();
    return hr;
}

HRESULT CStoreErrors::Fail(HRESULT hr, EStoreOp op, std::string strFolder, std::string strPath,
                           std::string strReason)
{
    if (SUCCEEDED(Fail(hr, op, std::move(strFolder), std::move(strPath))))
        return hr;
    m_last.strReason = std::move(strReason);
    return hr;
}

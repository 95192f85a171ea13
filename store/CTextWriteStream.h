// A new message's text collected in memory until its folder commits it.
#pragma once

#include "store/CStoreObject.h"
#include "store/IStream.h"

#include <string>

/// Collects a new message's text until the folder's CommitStream stores it; released without a
/// commit, the text is gone. It belongs to the owner, folder and message id it was made for.
class CTextWriteStream : public CStoreObject<IStream>
{
public:
    CTextWriteStream(const void* pOwner, DWORD dwFolderId, DWORD dwMessageId)
        : m_pOwner(pOwner), m_dwFolderId(dwFolderId), m_dwMessageId(dwMessageId)
    {
    }
    /// Always E_ACCESSDENIED: the text goes one way.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    /// STG_E_REVERTED once committed.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    bool Belongs(const void* pOwner, DWORD dwFolderId, DWORD dwMessageId) const
    {
        return pOwner == m_pOwner && dwFolderId == m_dwFolderId && dwMessageId == m_dwMessageId;
    }
    bool IsDone() const { return m_bDone; }
    void SetDone() { m_bDone = true; }
    const std::string& GetText() const { return m_strText; }

private:
    const void* m_pOwner;
    DWORD m_dwFolderId;
    DWORD m_dwMessageId;
    std::string m_strText;
    bool m_bDone = false; ///< committed: no more writes
};

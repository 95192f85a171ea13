// Streams of the IMAP store: a fetched message read from memory, a new message collected for
// APPEND.
#pragma once

#include "store/CStoreObject.h"
#include "store/IStream.h"

#include <string>

/// Reads a fetched message's text (CR LF line ends, as IMAP sends it).
class CImapReadStream : public CStoreObject<IStream>
{
public:
    explicit CImapReadStream(std::string strText) : m_strText(std::move(strText)) {}
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    /// Always E_ACCESSDENIED: stored messages are never written.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

private:
    std::string m_strText;
    size_t m_nPos = 0;
};

/// Collects a new message's text until the folder's CommitStream appends it; released
/// without a commit, nothing reaches the server.
class CImapWriteStream : public CStoreObject<IStream>
{
public:
    CImapWriteStream(const void* pOwner, DWORD dwMessageId)
        : m_pOwner(pOwner), m_dwMessageId(dwMessageId)
    {
    }
    /// Always E_ACCESSDENIED: the text goes one way.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    bool Belongs(const void* pOwner, DWORD dwMessageId) const
    {
        return pOwner == m_pOwner && dwMessageId == m_dwMessageId;
    }
    bool IsDone() const { return m_bDone; }
    void SetDone() { m_bDone = true; }
    const std::string& GetText() const { return m_strText; }

private:
    const void* m_pOwner;
    DWORD m_dwMessageId;
    std::string m_strText;
    bool m_bDone = false;
};

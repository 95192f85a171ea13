// A message's text read from memory.
#pragma once

#include "store/CStoreObject.h"
#include "store/IStream.h"

#include <string>

/// Reads a text held in memory from its start (a fetched or stored message, already with the
/// line ends the caller gets). Holds its own copy, so the message may change meanwhile.
class CTextReadStream : public CStoreObject<IStream>
{
public:
    explicit CTextReadStream(std::string strText) : m_strText(std::move(strText)) {}
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    /// Always E_ACCESSDENIED: stored messages are never written.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

private:
    std::string m_strText;
    size_t m_nPos = 0;
};

// The byte stream through which a message is read from or written into the store.
#pragma once

#include "store/IStoreUnknown.h"

/// A message stream. A stream from OpenMessage reads the message's whole text from offset 0;
/// a stream from CreateStream accepts the new message's text until CommitStream.
class IStream : public IStoreUnknown
{
public:
    /// Reads up to cb bytes into pv. *pcbRead (may be null) gets the count; 0 bytes with S_OK
    /// means the end. Failure: E_POINTER, STG_E_READFAULT, STG_E_ACCESSDENIED-like codes.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    /// Appends cb bytes from pv. *pcbWritten (may be null) gets the count, which is cb on
    /// success. Failure: STG_E_MEDIUMFULL (disk full), STG_E_WRITEFAULT, E_ACCESSDENIED
    /// (a read-only stream), STG_E_REVERTED (already committed).
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

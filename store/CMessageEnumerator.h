// Walking a folder's messages without writing out the enumeration calls each time.
#pragma once

#include "store/CStorePtr.h"
#include "store/IStoreFolder.h"

/// One enumeration of a folder's messages, in store order: each record is freed when the next
/// one is taken, and the enumeration is closed when the object goes.
///
///     CMessageEnumerator messages(pFolder);
///     while (const MESSAGEPROPS* pProps = messages.Next())
///         ...;
///     if (FAILED(messages.Result())) ...
class CMessageEnumerator
{
public:
    /// Enumerates pFolder (which must outlive the enumerator) from dwFirst on (MESSAGEID_FIRST:
    /// from the first message). Nothing is read before the first Next().
    explicit CMessageEnumerator(IStoreFolder* pFolder, DWORD dwFirst = MESSAGEID_FIRST);
    ~CMessageEnumerator();
    CMessageEnumerator(const CMessageEnumerator&) = delete;
    CMessageEnumerator& operator=(const CMessageEnumerator&) = delete;

    /// The next message's properties, valid until the next call; null at the end or when the
    /// store failed (Result() tells which).
    const MESSAGEPROPS* Next();
    /// S_FALSE once every message was delivered, S_OK while messages remain, or the failure
    /// that ended the enumeration.
    HRESULT Result() const { return m_hr; }

private:
    void FreeCurrent();

    IStoreFolder* m_pFolder;
    DWORD m_dwFirst;
    HENUMSTORE m_hEnum = nullptr;
    MESSAGEPROPS m_props;
    bool m_bStarted = false;
    bool m_bHaveProps = false;
    HRESULT m_hr = S_OK;
};

// What every IStoreFolder does alike: argument checks, enumeration handles, freeing properties.
#pragma once

#include "store/CStoreEnumTable.h"
#include "store/CStoreObject.h"
#include "store/IStoreFolder.h"

#include <memory>

/// Implements the listing calls of IStoreFolder over the protected hooks: it checks pointers,
/// flags and record sizes, keeps the enumeration handles (E_HANDLE for one it did not hand
/// out, a null one accepted on close) and frees what a listing leaves behind. A store lists,
/// reads, commits and deletes; how it records failures stays its own (the hooks below).
class CStoreFolderBase : public CStoreObject<IStoreFolder>
{
public:
    HRESULT GetFirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst,
                            MESSAGEPROPS* pProps, HENUMSTORE* phEnum) final;
    HRESULT GetNextMessage(HENUMSTORE hEnum, DWORD dwFlags, MESSAGEPROPS* pProps) final;
    HRESULT GetMessageClose(HENUMSTORE hEnum) final;
    HRESULT FreeMessageProps(MESSAGEPROPS* pProps) final;

protected:
    /// The sizes of the records of 32-bit callers, accepted beside the native ones.
    static constexpr DWORD MESSAGEPROPS_32BIT_SIZE = 68;
    static constexpr DWORD MESSAGEIDLIST_32BIT_SIZE = 12;

    static bool IsPropsSizeValid(const MESSAGEPROPS* pProps);
    /// The checks of DeleteMessages' arguments: E_POINTER, E_INVALIDARG or S_OK.
    static HRESULT CheckIdList(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                               const void* pProgress);

    /// Lists the folder from dwMsgIdFirst on (MESSAGEID_FIRST: from the first): *pProps gets
    /// the first message and *ppEnum the enumeration, which the base keeps when S_OK comes back.
    /// S_OK, S_FALSE when there is none, or a failure. dwFlags and dwMsgFlags are 0 unless
    /// ChecksListArgs() is false (they are for a wrapper to pass on).
    virtual HRESULT FirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst,
                                 MESSAGEPROPS* pProps, std::unique_ptr<CStoreEnum>* ppEnum) = 0;
    /// Fills *pProps with the next message of an enumeration FirstMessage made.
    virtual HRESULT NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps) = 0;

    /// Called before GetFirstMessage checks anything and before GetNextMessage lists on (after
    /// its checks), for a store that starts each call's error record.
    virtual void BeginListing() {}
    /// Records a failure of a listing call (of GetFirstMessage with its checks, of
    /// NextMessage) and returns hr; by default nothing is recorded here.
    virtual HRESULT FailListing(HRESULT hr) { return hr; }
    /// Whether the base checks the flags and record sizes of the listing calls (GetNextMessage's
    /// dwFlags always); a wrapper leaves them to the store it forwards to.
    virtual bool ChecksListArgs() const { return true; }

private:
    HRESULT ListFirst(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                      HENUMSTORE* phEnum);

    CStoreEnumTable m_enums;
};

/*
 * Wraps a store namespace, its folders and their message streams so that each checked call first
 * asks a shared CFaultPlan whether to fail. Check counts the call, runs the test's hook, and then
 * either lets the call through to the wrapped object or returns the planned HRESULT without
 * reaching it. In the second case it records a CStoreError that the wrappers' GetLastError hands
 * out. A failure that comes back from the wrapped object clears that record, so GetLastError then
 * asks the wrapped object instead. Folders opened through a wrapped namespace, and streams opened
 * through a wrapped folder, are wrapped with the same plan; CommitStream unwraps a stream before
 * passing it on.
 */
#include "tests/support/CFaultyStore.h"

#include "store/CStoreObject.h"
#include "store/CStorePtr.h"

#include <utility>

// Replaces any earlier rule for the call and keeps its count. Fail(Read, E_FAIL, 2, 1) lets two
// more reads pass, fails the third, and lets every later one pass again.
void CFaultPlan::Fail(StoreCall call, HRESULT hr, int nSucceedFirst, int nTimes)
{
    CRule& rule = m_arrRules[static_cast<size_t>(call)];
    rule.m_hr = hr;
    rule.m_nSucceedFirst = nSucceedFirst;
    rule.m_nTimes = nTimes;
    rule.m_bActive = true;
}

// Resets the rules only: call counts, the recorded failure and the hook stay as they are.
void CFaultPlan::Clear()
{
    for (CRule& rule : m_arrRules)
        rule = CRule{};
}

namespace
{
// Names the operation of a made-up failure the way the store's own errors name it; several calls
// share one operation, e.g. Read and both OpenMessage forms give ReadMessage.
EStoreOp OperationOf(StoreCall call)
{
    switch (call)
    {
    case StoreCall::Initialize:
        return EStoreOp::OpenStore;
    case StoreCall::GetFirstSubFolder:
    case StoreCall::GetNextSubFolder:
        return EStoreOp::ListFolders;
    case StoreCall::OpenFolder:
    case StoreCall::GetFolderProps:
    case StoreCall::OpenSpecialFolder:
        return EStoreOp::OpenFolder;
    case StoreCall::GetFirstMessage:
    case StoreCall::GetNextMessage:
        return EStoreOp::ListMessages;
    case StoreCall::OpenMessageStream:
    case StoreCall::OpenMessageParsed:
    case StoreCall::Read:
        return EStoreOp::ReadMessage;
    case StoreCall::DeleteMessages:
        return EStoreOp::DeleteMessage;
    case StoreCall::CreateStream:
    case StoreCall::Write:
        return EStoreOp::WriteMessage;
    case StoreCall::CommitStream:
        return EStoreOp::CommitMessage;
    case StoreCall::Count_:
        break;
    }
    return EStoreOp::None;
}
} // namespace

// The call is counted and the hook run before the rule is looked at, so calls without a rule and
// failed calls are counted too. Trace for Fail(call, hr, 1, 2): call one spends the pass and
// returns S_OK; calls two and three fail (times 2 to 1 to 0); call four finds times at 0 and
// passes. A negative count is never decremented, so every call from then on fails.
HRESULT CFaultPlan::Check(StoreCall call)
{
    ++m_arrCalls[static_cast<size_t>(call)];
    if (m_fnOnCall)
        m_fnOnCall(call);
    CRule& rule = m_arrRules[static_cast<size_t>(call)];
    if (!rule.m_bActive || rule.m_nTimes == 0)
        return S_OK;
    if (rule.m_nSucceedFirst > 0)
    {
        --rule.m_nSucceedFirst;
        return S_OK;
    }
    if (rule.m_nTimes > 0)
        --rule.m_nTimes;
    // Starts from an empty error so no reason or id of an earlier failure stays in the record;
    // only hr and op are set.
    m_injected = CStoreError{};
    m_injected.hr = rule.m_hr;
    m_injected.op = OperationOf(call);
    return rule.m_hr;
}

int CFaultPlan::GetCallCount(StoreCall call) const
{
    return m_arrCalls[static_cast<size_t>(call)];
}

namespace
{
// The stream handed out by a wrapped folder's OpenMessage and CreateStream; Read and Write consult
// the plan. Holding the plan's shared pointer keeps the plan alive as long as any stream.
class CFaultyStream : public CStoreObject<IStream>
{
public:
    CFaultyStream(IStream* pInner, std::shared_ptr<CFaultPlan> pPlan)
        : m_pInner(pInner), m_pPlan(std::move(pPlan))
    {
    }
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        // A planned read failure reports zero bytes read and never calls the inner stream, so its
        // position is unchanged.
        if (const HRESULT hr = m_pPlan->Check(StoreCall::Read); FAILED(hr))
        {
            if (pcbRead)
                *pcbRead = 0;
            return hr;
        }
        const HRESULT hr = m_pInner->Read(pv, cb, pcbRead);
        if (FAILED(hr))
            m_pPlan->SetInjected(CStoreError{});
        return hr;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        // The same for writing: nothing reaches the inner stream, so a failed write stores no
        // bytes.
        if (const HRESULT hr = m_pPlan->Check(StoreCall::Write); FAILED(hr))
        {
            if (pcbWritten)
                *pcbWritten = 0;
            return hr;
        }
        const HRESULT hr = m_pInner->Write(pv, cb, pcbWritten);
        if (FAILED(hr))
            m_pPlan->SetInjected(CStoreError{});
        return hr;
    }
    // The wrapping folder's CommitStream hands this to the wrapped folder, which may check the
    // stream's own type (the memory folder casts it to CTextWriteStream).
    IStream* GetInner() const { return m_pInner.Get(); }

private:
    // Released with the wrapper; the factories AddRef before constructing, and the folder hands
    // over the reference its inner open call returned.
    CStorePtr<IStream> m_pInner;
    std::shared_ptr<CFaultPlan> m_pPlan;
};

class CFaultyFolder : public CStoreObject<IStoreFolder>
{
public:
    CFaultyFolder(IStoreFolder* pInner, std::shared_ptr<CFaultPlan> pPlan)
        : m_pInner(pInner), m_pPlan(std::move(pPlan))
    {
    }
    HRESULT GetFirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst,
                            MESSAGEPROPS* pProps, HENUMSTORE* phEnum) override
    {
        // A planned failure leaves no handle, so the caller has nothing to close.
        if (const HRESULT hr = m_pPlan->Check(StoreCall::GetFirstMessage); FAILED(hr))
        {
            if (phEnum)
                *phEnum = nullptr;
            return hr;
        }
        return Forwarded(
            m_pInner->GetFirstMessage(dwFlags, dwMsgFlags, dwMsgIdFirst, pProps, phEnum));
    }
    HRESULT GetNextMessage(HENUMSTORE hEnum, DWORD dwFlags, MESSAGEPROPS* pProps) override
    {
        // A planned failure leaves the enumeration open; the caller still closes it through
        // GetMessageClose, which the plan never refuses.
        if (const HRESULT hr = m_pPlan->Check(StoreCall::GetNextMessage); FAILED(hr))
            return hr;
        return Forwarded(m_pInner->GetNextMessage(hEnum, dwFlags, pProps));
    }
    // Closing and freeing are never checked or counted, so cleanup always reaches the wrapped
    // folder.
    HRESULT GetMessageClose(HENUMSTORE hEnum) override { return m_pInner->GetMessageClose(hEnum); }
    HRESULT FreeMessageProps(MESSAGEPROPS* pProps) override
    {
        return m_pInner->FreeMessageProps(pProps);
    }
    HRESULT OpenMessage(DWORD dwMessageId, IStream** ppStream) override
    {
        // The pointer check comes before the plan, so a call with a null out pointer is neither
        // counted nor made to fail.
        if (!ppStream)
            return E_POINTER;
        *ppStream = nullptr;
        if (const HRESULT hr = m_pPlan->Check(StoreCall::OpenMessageStream); FAILED(hr))
            return hr;
        IStream* pInner = nullptr;
        const HRESULT hr = Forwarded(m_pInner->OpenMessage(dwMessageId, &pInner));
        if (SUCCEEDED(hr))
            *ppStream = new CFaultyStream(pInner, m_pPlan);
        return hr;
    }
    HRESULT OpenMessage(DWORD dwMessageId, IMimeMessage** ppMessage) override
    {
        if (!ppMessage)
            return E_POINTER;
        *ppMessage = nullptr;
        if (const HRESULT hr = m_pPlan->Check(StoreCall::OpenMessageParsed); FAILED(hr))
            return hr;
        // The parsed message is handed out unwrapped; only opening it can be made to fail.
        return Forwarded(m_pInner->OpenMessage(dwMessageId, ppMessage));
    }
    // DeleteMessages and DeleteMessage share one rule and one count.
    HRESULT DeleteMessages(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                           void* pProgress) override
    {
        if (const HRESULT hr = m_pPlan->Check(StoreCall::DeleteMessages); FAILED(hr))
            return hr;
        return Forwarded(m_pInner->DeleteMessages(pMsgIdList, dwReserved, pProgress));
    }
    HRESULT DeleteMessage(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult) override
    {
        if (const HRESULT hr = m_pPlan->Check(StoreCall::DeleteMessages); FAILED(hr))
            return hr;
        return Forwarded(m_pInner->DeleteMessage(dwMessageId, dwFlags, pResult));
    }
    // Counted and failed as GetFirstMessage, so a rule on listing also hits single-message props.
    HRESULT GetMessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps) override
    {
        if (const HRESULT hr = m_pPlan->Check(StoreCall::GetFirstMessage); FAILED(hr))
            return hr;
        return Forwarded(m_pInner->GetMessageProps(dwMessageId, pProps));
    }
    // Key lookups and replacement searches are never counted or failed by the plan.
    HRESULT GetMessageIdByKey(const char* pszKey, DWORD* pdwMessageId) override
    {
        return Forwarded(m_pInner->GetMessageIdByKey(pszKey, pdwMessageId));
    }
    HRESULT FindReplacement(const char* pszKey, DWORD cbMessage, DWORD* pdwMessageId) override
    {
        return Forwarded(m_pInner->FindReplacement(pszKey, cbMessage, pdwMessageId));
    }
    HRESULT GetLastError(CStoreError* pError) override
    {
        // The made-up error wins while its hr is a failure. It stays after later successful calls
        // and after Clear, and goes only when a forwarded call fails or the plan makes a new one.
        if (pError && FAILED(m_pPlan->Injected().hr))
        {
            *pError = m_pPlan->Injected();
            return S_OK;
        }
        return m_pInner->GetLastError(pError);
    }
    HRESULT CreateStream(HBATCHLOCK hBatchLock, DWORD dwReserved, IStream** ppStream,
                         DWORD* pdwMessageId) override
    {
        if (!ppStream || !pdwMessageId)
            return E_POINTER;
        *ppStream = nullptr;
        if (const HRESULT hr = m_pPlan->Check(StoreCall::CreateStream); FAILED(hr))
            return hr;
        IStream* pInner = nullptr;
        const HRESULT hr =
            Forwarded(m_pInner->CreateStream(hBatchLock, dwReserved, &pInner, pdwMessageId));
        if (SUCCEEDED(hr))
            *ppStream = new CFaultyStream(pInner, m_pPlan);
        return hr;
    }
    HRESULT CommitStream(HBATCHLOCK hBatchLock, DWORD dwFlags, DWORD dwMsgFlags, IStream* pStream,
                         DWORD dwMessageId, IMimeMessage* pMessage,
                         const STORECOMMITPROPS* pCommit) override
    {
        if (const HRESULT hr = m_pPlan->Check(StoreCall::CommitStream); FAILED(hr))
            return hr;
        // A stream from this wrapper is unwrapped so the inner folder gets the object its own
        // CreateStream returned; any other stream goes through unchanged.
        auto* pFaulty = dynamic_cast<CFaultyStream*>(pStream);
        return Forwarded(m_pInner->CommitStream(hBatchLock, dwFlags, dwMsgFlags,
                                                pFaulty ? pFaulty->GetInner() : pStream,
                                                dwMessageId, pMessage, pCommit));
    }

private:
    // A failure of the wrapped store is its own to describe: the plan forgets what it made.
    HRESULT Forwarded(HRESULT hr)
    {
        if (FAILED(hr))
            m_pPlan->SetInjected(CStoreError{});
        return hr;
    }

    CStorePtr<IStoreFolder> m_pInner;
    std::shared_ptr<CFaultPlan> m_pPlan;
};

class CFaultyNamespace : public CStoreObject<IStoreNamespace>
{
public:
    CFaultyNamespace(IStoreNamespace* pInner, std::shared_ptr<CFaultPlan> pPlan)
        : m_pInner(pInner), m_pPlan(std::move(pPlan))
    {
    }
    HRESULT Initialize(HWND hwndOwner, DWORD dwReserved) override
    {
        if (const HRESULT hr = m_pPlan->Check(StoreCall::Initialize); FAILED(hr))
            return hr;
        return Forwarded(m_pInner->Initialize(hwndOwner, dwReserved));
    }
    HRESULT GetFirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps, HENUMSTORE* phEnum) override
    {
        // Nulls the handle on a planned failure, as the folder's GetFirstMessage does.
        if (const HRESULT hr = m_pPlan->Check(StoreCall::GetFirstSubFolder); FAILED(hr))
        {
            if (phEnum)
                *phEnum = nullptr;
            return hr;
        }
        return Forwarded(m_pInner->GetFirstSubFolder(dwFolderId, pProps, phEnum));
    }
    HRESULT GetNextSubFolder(HENUMSTORE hEnum, FOLDERPROPS* pProps) override
    {
        if (const HRESULT hr = m_pPlan->Check(StoreCall::GetNextSubFolder); FAILED(hr))
            return hr;
        return Forwarded(m_pInner->GetNextSubFolder(hEnum, pProps));
    }
    // Never checked, so a folder enumeration can always be closed.
    HRESULT GetSubFolderClose(HENUMSTORE hEnum) override
    {
        return m_pInner->GetSubFolderClose(hEnum);
    }
    HRESULT OpenFolder(DWORD dwFolderId, DWORD dwReserved, IStoreFolder** ppFolder) override
    {
        // OpenFolder and OpenSpecialFolder share Wrap but keep separate rules and counts.
        return Wrap(StoreCall::OpenFolder, ppFolder,
                    [&](IStoreFolder** pp)
                    { return m_pInner->OpenFolder(dwFolderId, dwReserved, pp); });
    }
    HRESULT GetFolderProps(DWORD dwFolderId, DWORD dwReserved, FOLDERPROPS* pProps) override
    {
        if (const HRESULT hr = m_pPlan->Check(StoreCall::GetFolderProps); FAILED(hr))
            return hr;
        return Forwarded(m_pInner->GetFolderProps(dwFolderId, dwReserved, pProps));
    }
    HRESULT OpenSpecialFolder(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder) override
    {
        return Wrap(StoreCall::OpenSpecialFolder, ppFolder,
                    [&](IStoreFolder** pp)
                    { return m_pInner->OpenSpecialFolder(sfType, dwReserved, pp); });
    }
    HRESULT GetLastError(CStoreError* pError) override
    {
        if (pError && FAILED(m_pPlan->Injected().hr))
        {
            *pError = m_pPlan->Injected();
            return S_OK;
        }
        return m_pInner->GetLastError(pError);
    }

private:
    HRESULT Forwarded(HRESULT hr)
    {
        if (FAILED(hr))
            m_pPlan->SetInjected(CStoreError{});
        return hr;
    }
    // The out pointer is cleared, then the plan is asked, then the inner namespace opens the
    // folder. Only a folder it actually opened is wrapped, and with the same plan, so that
    // folder's calls land in the same tables.
    template <class F> HRESULT Wrap(StoreCall call, IStoreFolder** ppFolder, F open)
    {
        if (!ppFolder)
            return E_POINTER;
        *ppFolder = nullptr;
        if (const HRESULT hr = m_pPlan->Check(call); FAILED(hr))
            return hr;
        IStoreFolder* pInner = nullptr;
        const HRESULT hr = Forwarded(open(&pInner));
        if (SUCCEEDED(hr))
            *ppFolder = new CFaultyFolder(pInner, m_pPlan);
        return hr;
    }

    CStorePtr<IStoreNamespace> m_pInner;
    std::shared_ptr<CFaultPlan> m_pPlan;
};
} // namespace

// No rule applies to creating the wrapper. The AddRef gives the wrapper a reference of its own, so
// the caller's reference on pInner stays the caller's to release.
HRESULT CreateFaultyNamespace(IStoreNamespace* pInner, std::shared_ptr<CFaultPlan> pPlan,
                              IStoreNamespace** ppOut)
{
    if (!pInner || !pPlan || !ppOut)
        return E_POINTER;
    pInner->AddRef();
    *ppOut = new CFaultyNamespace(pInner, std::move(pPlan));
    return S_OK;
}

// Lets a test fail the calls of one folder without a namespace; streams it opens are still
// wrapped.
HRESULT CreateFaultyFolder(IStoreFolder* pInner, std::shared_ptr<CFaultPlan> pPlan,
                           IStoreFolder** ppOut)
{
    if (!pInner || !pPlan || !ppOut)
        return E_POINTER;
    pInner->AddRef();
    *ppOut = new CFaultyFolder(pInner, std::move(pPlan));
    return S_OK;
}

// A store wrapper whose calls fail on request, for tests of error paths.
#pragma once

#include "store/IStoreNamespace.h"

#include <array>
#include <functional>
#include <memory>

/// The calls a CFaultPlan can make fail.
enum class StoreCall
{
    Initialize,
    GetFirstSubFolder,
    GetNextSubFolder,
    OpenFolder,
    GetFolderProps,
    OpenSpecialFolder,
    GetFirstMessage, ///< also GetMessageProps
    GetNextMessage,
    OpenMessageStream,
    OpenMessageParsed,
    Read,
    DeleteMessages,
    CreateStream,
    Write,
    CommitStream,
    Count_
};

/// Which calls fail, shared by a wrapped namespace and everything opened through it.
class CFaultPlan
{
public:
    /// Makes the call fail with hr, after nSucceedFirst further calls have passed; nTimes
    /// failures in a row (-1: every call from then on). Write failures write nothing.
    void Fail(StoreCall call, HRESULT hr = E_FAIL, int nSucceedFirst = 0, int nTimes = -1);
    /// Lets every call pass again (counts are kept).
    void Clear();
    /// Counts a call; returns S_OK when it may go through, else the failure to return.
    HRESULT Check(StoreCall call);
    /// Number of times the call was made through the wrapper (failed ones included).
    int GetCallCount(StoreCall call) const;
    /// The failure the plan made last, as the wrapped objects' GetLastError gives it; cleared
    /// when a call that reached the wrapped store failed there.
    const CStoreError& Injected() const { return m_injected; }
    void SetInjected(const CStoreError& error) { m_injected = error; }
    /// Runs before every call goes through the wrapper, so that a test can look at what the
    /// caller shows while the store works.
    std::function<void(StoreCall)> m_fnOnCall;

private:
    struct CRule
    {
        HRESULT m_hr = S_OK;
        int m_nSucceedFirst = 0;
        int m_nTimes = 0;
        bool m_bActive = false;
    };
    std::array<CRule, static_cast<size_t>(StoreCall::Count_)> m_arrRules{};
    std::array<int, static_cast<size_t>(StoreCall::Count_)> m_arrCalls{};
    CStoreError m_injected;
};

/// Wraps pInner (AddRef'd, released with the wrapper) into *ppOut (refcount 1, the caller's).
/// Folders, streams and messages opened through the wrapper are wrapped too and consult pPlan;
/// a call that is told to fail does not reach the wrapped store, so the store stays unchanged.
HRESULT CreateFaultyNamespace(IStoreNamespace* pInner, std::shared_ptr<CFaultPlan> pPlan,
                              IStoreNamespace** ppOut);
/// The same for a single folder.
HRESULT CreateFaultyFolder(IStoreFolder* pInner, std::shared_ptr<CFaultPlan> pPlan,
                           IStoreFolder** ppOut);

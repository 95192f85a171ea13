/*
 * Wraps a store folder so that each of its calls runs on a CStoreWorker and the caller gets the
 * lambda's result. Read-only calls go through CallAgainOnce, so their lambdas may run twice.
 * Deletes, stream creation and commits go through Call and run once. A message listing is fetched
 * whole inside one worker call at FirstMessage and kept in a CListing. NextMessage then hands
 * entries out from memory without touching the worker.
 */
#include "app/CWorkerFolder.h"

#include "store/MessageTexts.h"

namespace vt
{

CWorkerFolder::CWorkerFolder(std::shared_ptr<CStoreWorker> pWorker, IStoreFolder* pInner)
    : m_pWorker(std::move(pWorker)), m_pInner(pInner)
{
}

CWorkerFolder::~CWorkerFolder()
{
    // Release is queued on the worker thread that used the inner folder rather than run here.
    m_pWorker->Post([pInner = m_pInner] { pInner->Release(); });
}

// Entries before m_nNext went out by value to callers, who own their texts from then on. A listing
// dropped part way frees only the rest: with 10 entries and m_nNext 4, entries 4 to 9 are freed.
CWorkerFolder::CListing::~CListing()
{
    // What was not handed out is still ours.
    for (size_t i = m_nNext; i < m_vecProps.size(); ++i)
        FreeMessageTexts(&m_vecProps[i]);
}

HRESULT CWorkerFolder::FirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst,
                                    MESSAGEPROPS* pProps, std::unique_ptr<CStoreEnum>* ppEnum)
{
    auto pListing = std::make_unique<CListing>();
    const HRESULT hr = m_pWorker->CallAgainOnce(
        [&]
        {
            // A second run after a lost connection starts from scratch, freeing what the first
            // attempt gathered so no message is listed twice.
            for (MESSAGEPROPS& props : pListing->m_vecProps)
                FreeMessageTexts(&props);
            pListing->m_vecProps.clear();
            // Each attempt starts from the caller's record, whose cbSize the inner folder reads,
            // so a retry is never fed the half-filled result of a failed one.
            MESSAGEPROPS first = *pProps;
            HENUMSTORE hInner = nullptr;
            HRESULT hrFirst =
                m_pInner->GetFirstMessage(dwFlags, dwMsgFlags, dwMsgIdFirst, &first, &hInner);
            // Any result other than S_OK, S_FALSE included, goes back unchanged with no
            // enumerator. A handle the inner folder opened anyway is closed first.
            if (hrFirst != S_OK)
            {
                if (hInner)
                    m_pInner->GetMessageClose(hInner);
                return hrFirst;
            }
            pListing->m_vecProps.push_back(first);
            HRESULT hrNext = S_OK;
            while (hrNext == S_OK)
            {
                MESSAGEPROPS next;
                // Every further record gets the caller's cbSize, so the inner folder fills the
                // same record layout.
                next.cbSize = pProps->cbSize;
                hrNext = m_pInner->GetNextMessage(hInner, 0, &next);
                if (hrNext == S_OK)
                    pListing->m_vecProps.push_back(next);
            }
            // How the inner enumeration ended, S_FALSE or an error, is kept for NextMessage to
            // return once the stored entries run out.
            pListing->m_hrEnd = hrNext;
            m_pInner->GetMessageClose(hInner);
            return S_OK;
        });
    if (hr != S_OK)
        return hr;
    *pProps = pListing->m_vecProps[0];
    // Entry 0 went out through pProps just above, so handing out resumes at 1.
    pListing->m_nNext = 1;
    *ppEnum = std::move(pListing);
    return S_OK;
}

HRESULT CWorkerFolder::NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps)
{
    auto& listing = static_cast<CListing&>(storeEnum);
    // Past the end the stored end code comes back on every call, with pProps left untouched.
    if (listing.m_nNext >= listing.m_vecProps.size())
        return listing.m_hrEnd;
    *pProps = listing.m_vecProps[listing.m_nNext++];
    return S_OK;
}

HRESULT CWorkerFolder::OpenMessage(DWORD dwMessageId, IStream** ppStream)
{
    return m_pWorker->CallAgainOnce([&] { return m_pInner->OpenMessage(dwMessageId, ppStream); });
}

HRESULT CWorkerFolder::OpenMessage(DWORD dwMessageId, IMimeMessage** ppMessage)
{
    return m_pWorker->CallAgainOnce([&] { return m_pInner->OpenMessage(dwMessageId, ppMessage); });
}

HRESULT CWorkerFolder::DeleteMessages(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                                      void* pProgress)
{
    // Changes the store, so it runs once through Call and is never repeated after a lost
    // connection.
    return m_pWorker->Call([&]
                           { return m_pInner->DeleteMessages(pMsgIdList, dwReserved, pProgress); });
}

HRESULT CWorkerFolder::DeleteMessage(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult)
{
    return m_pWorker->Call([&] { return m_pInner->DeleteMessage(dwMessageId, dwFlags, pResult); });
}

HRESULT CWorkerFolder::GetMessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps)
{
    return m_pWorker->CallAgainOnce([&] { return m_pInner->GetMessageProps(dwMessageId, pProps); });
}

HRESULT CWorkerFolder::GetMessageIdByKey(const char* pszKey, DWORD* pdwMessageId)
{
    return m_pWorker->CallAgainOnce([&]
                                    { return m_pInner->GetMessageIdByKey(pszKey, pdwMessageId); });
}

HRESULT CWorkerFolder::FindReplacement(const char* pszKey, DWORD cbMessage, DWORD* pdwMessageId)
{
    return m_pWorker->CallAgainOnce(
        [&] { return m_pInner->FindReplacement(pszKey, cbMessage, pdwMessageId); });
}

HRESULT CWorkerFolder::GetLastError(CStoreError* pError)
{
    return m_pWorker->Call([&] { return m_pInner->GetLastError(pError); });
}

HRESULT CWorkerFolder::CreateStream(HBATCHLOCK hBatchLock, DWORD dwReserved, IStream** ppStream,
                                    DWORD* pdwMessageId)
{
    return m_pWorker->Call(
        [&] { return m_pInner->CreateStream(hBatchLock, dwReserved, ppStream, pdwMessageId); });
}

HRESULT CWorkerFolder::CommitStream(HBATCHLOCK hBatchLock, DWORD dwFlags, DWORD dwMsgFlags,
                                    IStream* pStream, DWORD dwMessageId, IMimeMessage* pMessage,
                                    const STORECOMMITPROPS* pCommit)
{
    // Never tried again by itself: the store's replace finishes an interrupted one on its own.
    return m_pWorker->Call(
        [&]
        {
            return m_pInner->CommitStream(hBatchLock, dwFlags, dwMsgFlags, pStream, dwMessageId,
                                          pMessage, pCommit);
        });
}

} // namespace vt

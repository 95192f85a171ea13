#include "CWorkerFolder.h"

#include "store/MessageTexts.h"

#include <algorithm>

namespace vt
{

CWorkerFolder::CWorkerFolder(std::shared_ptr<CStoreWorker> pWorker, IStoreFolder* pInner)
    : m_pWorker(std::move(pWorker)), m_pInner(pInner)
{
}

CWorkerFolder::~CWorkerFolder()
{
    for (const auto& pListing : m_vecListings)
        for (size_t i = pListing->m_nNext; i < pListing->m_vecProps.size(); ++i)
            FreeMessageTexts(&pListing->m_vecProps[i]);
    m_pWorker->Post([pInner = m_pInner] { pInner->Release(); });
}

HRESULT CWorkerFolder::GetFirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst,
                                       MESSAGEPROPS* pProps, HENUMSTORE* phEnum)
{
    if (!pProps || !phEnum)
        return E_POINTER;
    *phEnum = nullptr;
    auto pListing = std::make_unique<CListing>();
    const HRESULT hr = m_pWorker->CallAgainOnce(
        [&]
        {
            for (MESSAGEPROPS& props : pListing->m_vecProps)
                FreeMessageTexts(&props);
            pListing->m_vecProps.clear();
            MESSAGEPROPS first = *pProps;
            HENUMSTORE hInner = nullptr;
            HRESULT hrFirst =
                m_pInner->GetFirstMessage(dwFlags, dwMsgFlags, dwMsgIdFirst, &first, &hInner);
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
                next.cbSize = pProps->cbSize;
                hrNext = m_pInner->GetNextMessage(hInner, 0, &next);
                if (hrNext == S_OK)
                    pListing->m_vecProps.push_back(next);
            }
            pListing->m_hrEnd = hrNext;
            m_pInner->GetMessageClose(hInner);
            return S_OK;
        });
    if (hr != S_OK)
        return hr;
    *pProps = pListing->m_vecProps[0];
    pListing->m_nNext = 1;
    *phEnum = pListing.get();
    m_vecListings.push_back(std::move(pListing));
    return S_OK;
}

HRESULT CWorkerFolder::GetNextMessage(HENUMSTORE hEnum, DWORD dwFlags, MESSAGEPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    auto it = std::find_if(m_vecListings.begin(), m_vecListings.end(),
                           [hEnum](const auto& p) { return p.get() == hEnum; });
    if (it == m_vecListings.end())
        return E_HANDLE;
    if (dwFlags != 0)
        return E_INVALIDARG;
    CListing& listing = **it;
    if (listing.m_nNext >= listing.m_vecProps.size())
        return listing.m_hrEnd;
    *pProps = listing.m_vecProps[listing.m_nNext++];
    return S_OK;
}

HRESULT CWorkerFolder::GetMessageClose(HENUMSTORE hEnum)
{
    auto it = std::find_if(m_vecListings.begin(), m_vecListings.end(),
                           [hEnum](const auto& p) { return p.get() == hEnum; });
    if (it == m_vecListings.end())
        return hEnum ? E_HANDLE : S_OK;
    CListing& listing = **it;
    for (size_t i = listing.m_nNext; i < listing.m_vecProps.size(); ++i)
        FreeMessageTexts(&listing.m_vecProps[i]);
    m_vecListings.erase(it);
    return S_OK;
}

HRESULT CWorkerFolder::FreeMessageProps(MESSAGEPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    // The texts are plain allocations of the store's own, freed the same way by every folder:
    // no trip to the worker for each of them.
    FreeMessageTexts(pProps);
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

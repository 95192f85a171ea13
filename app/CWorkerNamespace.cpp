/*
 * Forwards each namespace call to the inner namespace on one CStoreWorker, which every folder it
 * opens shares. Read-only calls go through CallAgainOnce and may run twice. Initialize,
 * enumeration steps after the first, and closing run once through Call. Opened folders come back
 * wrapped in CWorkerFolder with the same worker, so folder and namespace calls run on one thread.
 */
#include "app/CWorkerNamespace.h"

#include "app/CWorkerFolder.h"
#include "store/IRemoteStore.h"

namespace vt
{

CWorkerNamespace::CWorkerNamespace(IStoreNamespace* pInner)
    : m_pWorker(std::make_shared<CStoreWorker>()), m_pInner(pInner)
{
}

CWorkerNamespace::~CWorkerNamespace()
{
    // Released where it is used; a logout may still talk to the server there.
    m_pWorker->Post([pInner = m_pInner] { pInner->Release(); });
}

HRESULT CWorkerNamespace::Initialize(HWND hwndOwner, DWORD dwReserved)
{
    // Known before the call, so that Cancel reaches the login and the folder list too (not
    // the connect itself, whose socket libetpan keeps to itself until it is made).
    if (auto* pImap = dynamic_cast<IRemoteStore*>(m_pInner))
        m_pWorker->SetInterrupt(pImap->Interrupter(), [pImap] { pImap->Abandon(); });
    return m_pWorker->Call([&] { return m_pInner->Initialize(hwndOwner, dwReserved); });
}

HRESULT CWorkerNamespace::GetFirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                                            HENUMSTORE* phEnum)
{
    return m_pWorker->CallAgainOnce(
        [&] { return m_pInner->GetFirstSubFolder(dwFolderId, pProps, phEnum); });
}

HRESULT CWorkerNamespace::GetNextSubFolder(HENUMSTORE hEnum, FOLDERPROPS* pProps)
{
    // Only the first step of a subfolder enumeration is tried again. The handle it returns is then
    // used here and in GetSubFolderClose, each run once.
    return m_pWorker->Call([&] { return m_pInner->GetNextSubFolder(hEnum, pProps); });
}

HRESULT CWorkerNamespace::GetSubFolderClose(HENUMSTORE hEnum)
{
    return m_pWorker->Call([&] { return m_pInner->GetSubFolderClose(hEnum); });
}

HRESULT CWorkerNamespace::OpenWrapped(const std::function<HRESULT(IStoreFolder**)>& open,
                                      IStoreFolder** ppFolder)
{
    // A null out pointer fails before anything is queued on the worker.
    if (!ppFolder)
        return E_POINTER;
    *ppFolder = nullptr;
    IStoreFolder* pInner = nullptr;
    const HRESULT hr = m_pWorker->CallAgainOnce(
        [&]
        {
            // On a retry, the folder a first attempt may have opened is released here, on the
            // worker, before opening again, so its reference is not lost.
            if (pInner)
                std::exchange(pInner, nullptr)->Release();
            return open(&pInner);
        });
    // A success that yields no folder returns hr with *ppFolder null. A folder that came with a
    // failing result is released on the worker thread.
    if (FAILED(hr) || !pInner)
    {
        if (pInner)
            m_pWorker->Post([pInner] { pInner->Release(); });
        return hr;
    }
    *ppFolder = new CWorkerFolder(m_pWorker, pInner);
    return hr;
}

HRESULT CWorkerNamespace::OpenFolder(DWORD dwFolderId, DWORD dwReserved, IStoreFolder** ppFolder)
{
    return OpenWrapped([&](IStoreFolder** pp)
                       { return m_pInner->OpenFolder(dwFolderId, dwReserved, pp); },
                       ppFolder);
}

HRESULT CWorkerNamespace::GetFolderProps(DWORD dwFolderId, DWORD dwReserved, FOLDERPROPS* pProps)
{
    return m_pWorker->CallAgainOnce(
        [&] { return m_pInner->GetFolderProps(dwFolderId, dwReserved, pProps); });
}

HRESULT CWorkerNamespace::OpenSpecialFolder(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder)
{
    return OpenWrapped([&](IStoreFolder** pp)
                       { return m_pInner->OpenSpecialFolder(sfType, dwReserved, pp); },
                       ppFolder);
}

HRESULT CWorkerNamespace::GetLastError(CStoreError* pError)
{
    return m_pWorker->Call([&] { return m_pInner->GetLastError(pError); });
}

} // namespace vt

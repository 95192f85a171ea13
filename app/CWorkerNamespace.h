#pragma once
// A network store's namespace whose calls run on the store's own thread.

#include "app/CStoreWorker.h"
#include "store/CStoreObject.h"
#include "store/CStorePtr.h"
#include "store/IStoreNamespace.h"

#include <functional>
#include <memory>

namespace vt
{

/// Stands for a namespace (and the folders it opens, see CWorkerFolder) on the user-interface
/// thread: every call is carried out by one CStoreWorker, so that the window goes on painting
/// and its Cancel can cut a call that waits for the server. Calls that change nothing are tried
/// once more after a lost connection.
class CWorkerNamespace : public CStoreObject<IStoreNamespace>
{
public:
    /// Takes over the reference pInner carries. fnInterrupt and fnAbandon: see
    /// CStoreWorker::SetInterrupt (they become known after Initialize, through SetInterrupt).
    explicit CWorkerNamespace(IStoreNamespace* pInner);
    ~CWorkerNamespace() override;

    /// The namespace behind (for what only its own type tells, such as a refused
    /// certificate); not to be called while the worker may use it.
    IStoreNamespace* Inner() const { return m_pInner; }
    CStoreWorker& Worker() const { return *m_pWorker; }

    HRESULT Initialize(HWND hwndOwner, DWORD dwReserved) override;
    HRESULT GetFirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps, HENUMSTORE* phEnum) override;
    HRESULT GetNextSubFolder(HENUMSTORE hEnum, FOLDERPROPS* pProps) override;
    HRESULT GetSubFolderClose(HENUMSTORE hEnum) override;
    HRESULT OpenFolder(DWORD dwFolderId, DWORD dwReserved, IStoreFolder** ppFolder) override;
    HRESULT GetFolderProps(DWORD dwFolderId, DWORD dwReserved, FOLDERPROPS* pProps) override;
    HRESULT OpenSpecialFolder(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder) override;
    HRESULT GetLastError(CStoreError* pError) override;

private:
    /// Opens a folder of the inner namespace with open (on the worker) and wraps it.
    HRESULT OpenWrapped(const std::function<HRESULT(IStoreFolder**)>& open,
                        IStoreFolder** ppFolder);

    std::shared_ptr<CStoreWorker> m_pWorker;
    IStoreNamespace* m_pInner;
};

} // namespace vt

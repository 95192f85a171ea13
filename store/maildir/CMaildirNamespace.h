// The Maildir store behind IStoreNamespace.
#pragma once

#include "store/CStoreNamespaceBase.h"
#include "store/ILocalStore.h"
#include "store/IStoreNamespace.h"
#include "store/StoreNamespace.h"
#include "store/maildir/CMaildirStore.h"

#include <memory>
#include <vector>

/// A namespace over one Maildir++ tree, chosen at Initialize.
class CMaildirNamespace : public CStoreNamespaceBase, public ILocalStore
{
public:
    // The options are only kept here; nothing touches the disk until Initialize.
    explicit CMaildirNamespace(CStoreOptions options);

    HRESULT Initialize(HWND hwndOwner, DWORD dwReserved) override;
    HRESULT OpenFolder(DWORD dwFolderId, DWORD dwReserved, IStoreFolder** ppFolder) override;
    HRESULT GetFolderProps(DWORD dwFolderId, DWORD dwReserved, FOLDERPROPS* pProps) override;
    HRESULT OpenSpecialFolder(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder) override;
    HRESULT GetLastError(CStoreError* pError) override;

    // Stays empty until Initialize has opened a root.
    std::string GetRootPath() const override
    {
        return m_pStore ? m_pStore->GetRootPath() : std::string();
    }

private:
    // The children of one level as they were when listing began, and the index of the next one to
    // return.
    struct CFolderEnum : CStoreEnum
    {
        std::vector<DWORD> m_vecIds;
        size_t m_nNext = 0;
    };

    HRESULT OpenRoot(const std::string& strRoot);
    HRESULT FirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                           std::unique_ptr<CStoreEnum>* ppEnum) override;
    HRESULT NextSubFolder(CStoreEnum& storeEnum, FOLDERPROPS* pProps) override;
    // A listing starts a fresh error record, as the other public calls do.
    void BeginListing() override { CStoreErrors::Begin(); }
    // Listing failures are recorded as ListFolders on the folder being listed.
    HRESULT FailListing(HRESULT hr, DWORD dwFolderId) override
    {
        return Fail(hr, EStoreOp::ListFolders, dwFolderId);
    }
    HRESULT OpenFolderImpl(DWORD dwFolderId, IStoreFolder** ppFolder);
    HRESULT FolderProps(DWORD dwFolderId, FOLDERPROPS* pProps);
    HRESULT OpenSpecialFolderImpl(LONG sfType, IStoreFolder** ppFolder);
    /// Records a failure of a call on dwFolderId; returns hr.
    HRESULT Fail(HRESULT hr, EStoreOp op, DWORD dwFolderId);
    void FillProps(const CFolderEntry& entry, FOLDERPROPS* pProps) const;

    CStoreOptions m_options;
    // Shared with the store and every folder opened from it, so all of them report into one
    // record.
    std::shared_ptr<CStoreErrors> m_pErrors;
    // Replaced on each successful OpenRoot. Folders opened earlier keep the old store alive
    // through their own share.
    std::shared_ptr<CMaildirStore> m_pStore;
};

// The IMAP store behind IStoreNamespace.
#pragma once

#include "store/CStoreNamespaceBase.h"
#include "store/IRemoteStore.h"
#include "store/IStoreNamespace.h"
#include "store/StoreNamespace.h"
#include "store/imap/CImapAccount.h"

#include <functional>
#include <memory>
#include <vector>

/// A namespace over one IMAP account, logged in at Initialize. Folder ids are handed out in
/// the server's LIST order (Inbox is FOLDERID_INBOX) and stay stable for the lifetime.
class CImapNamespace : public CStoreNamespaceBase, public IRemoteStore
{
public:
    explicit CImapNamespace(CStoreOptions options);

    HRESULT Initialize(HWND hwndOwner, DWORD dwReserved) override;
    HRESULT OpenFolder(DWORD dwFolderId, DWORD dwReserved, IStoreFolder** ppFolder) override;
    HRESULT GetFolderProps(DWORD dwFolderId, DWORD dwReserved, FOLDERPROPS* pProps) override;
    HRESULT OpenSpecialFolder(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder) override;
    HRESULT GetLastError(CStoreError* pError) override;

    /// Runs strCommand with the shell and returns the first line it prints (without the line
    /// end) in *pstrLine; E_FAIL when it fails or prints nothing.
    static HRESULT RunPasswordCommand(const std::string& strCommand, std::string* pstrLine);

    CPeerCertificate RefusedCertificate() const override
    {
        return m_pAccount->Session().RefusedCertificate();
    }
    std::function<void()> Interrupter() const override;
    void Abandon() override;
    const CStoreOptions& OpenedOptions() const override { return m_opened; }

private:
    struct CFolderEnum : CStoreEnum
    {
        std::vector<DWORD> m_vecIds;
        size_t m_nNext = 0;
    };

    HRESULT Open(const std::string& strStore, const std::string& strPasswordCommand,
                 const std::string& strFingerprint);
    HRESULT OpenFolderImpl(DWORD dwFolderId, IStoreFolder** ppFolder);
    void FillProps(const CImapFolderEntry& entry, FOLDERPROPS* pProps) const;
    // The checks' failures and an unopened account are not recorded, a missing folder is.
    HRESULT FirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                           std::unique_ptr<CStoreEnum>* ppEnum) override;
    HRESULT NextSubFolder(CStoreEnum& storeEnum, FOLDERPROPS* pProps) override;

    CStoreOptions m_options;
    CStoreOptions m_opened;
    std::shared_ptr<CImapAccount> m_pAccount;
};

// A mail store held entirely in memory, for fast tests of everything above the store.
#pragma once

#include "store/CStoreNamespaceBase.h"
#include "store/CStorePtr.h"
#include "store/IStoreNamespace.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::test
{

class CMemoryStoreData;

/// A message as a test puts it into a memory store.
struct CMemoryMessage
{
    /// Stored as given (LF or CR LF line ends); handed out with CR LF line ends.
    std::string m_strText;
    FILETIME m_ftReceived = FileTimeFromUnix(1700000000, 0);
    /// MSG_STATE_* bits; a message with MSG_STATE_NEW keeps no other bits and no keywords, as a
    /// Maildir file in new/ carries no flags.
    DWORD m_dwState = 0;
    std::string m_strKeywords; ///< separated by spaces; listed sorted, without repeats
    std::string m_strKey;      ///< empty: the store makes one
};

/// A store namespace whose folders and messages live in memory: the root, the Inbox, any
/// sub-folders a test makes, and Deleted Items ("Trash"), made by the first delete as the Maildir
/// store makes it. Its calls give the Maildir store's results, properties (worked out from the
/// message header with the store library's own scanner), line ends and error details; what a
/// file system adds (file names and modes, other programs renaming files) it does not have.
/// Needs no Initialize (which returns S_OK). Reference counted like every store object; the
/// folders and streams opened from it share its data and may outlive it.
class CMemoryStore : public CStoreNamespaceBase
{
public:
    /// A new empty store (root and Inbox), the caller's reference.
    static CStorePtr<CMemoryStore> Create();

    HRESULT Initialize(HWND hwndOwner, DWORD dwReserved) override;
    HRESULT OpenFolder(DWORD dwFolderId, DWORD dwReserved, IStoreFolder** ppFolder) override;
    HRESULT GetFolderProps(DWORD dwFolderId, DWORD dwReserved, FOLDERPROPS* pProps) override;
    HRESULT OpenSpecialFolder(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder) override;
    HRESULT GetLastError(CStoreError* pError) override;

    /// The id of the folder at strPath (display names joined by '/': "Archive/2024"), making
    /// the levels that are missing; "" and "Inbox" give the Inbox. A top-level name such as
    /// "Sent" or "Trash" gets its special type. 0 when a level's name is empty or a folder would
    /// go below the Inbox (which a Maildir cannot hold).
    DWORD MakeFolder(const std::string& strPath);
    /// Stores a message in folder dwFolderId (0: the Inbox). Returns its id, or 0 when the folder
    /// does not exist or the key is not valid (empty is fine) or taken in that folder.
    DWORD AddMessage(DWORD dwFolderId, const CMemoryMessage& message);
    /// The same with the usual fields: received at nUnixTime (seconds since 1970).
    DWORD AddMessage(DWORD dwFolderId, std::string strText, int64_t nUnixTime = 1700000000,
                     DWORD dwState = 0, std::string strKeywords = {});

    /// Changes a message's state and keywords as another mail client would meanwhile; false when
    /// the message is gone.
    bool SetMessageState(DWORD dwMessageId, DWORD dwState, const std::string& strKeywords);
    /// Removes a message as another program would (no copy in Deleted Items); false when it was
    /// gone already.
    bool RemoveMessage(DWORD dwMessageId);
    /// The text of a message as it is stored (its own line ends), or nothing when it is gone.
    std::optional<std::string> StoredText(DWORD dwMessageId) const;
    /// The ids of a folder's messages in store order (received time, then key).
    std::vector<DWORD> MessageIds(DWORD dwFolderId) const;
    /// The id of Deleted Items, or 0 while there is none.
    DWORD DeletedFolderId() const;

private:
    struct CFolderEnum : CStoreEnum
    {
        std::vector<DWORD> m_vecIds;
        size_t m_nNext = 0;
    };

    CMemoryStore();
    HRESULT FirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                           std::unique_ptr<CStoreEnum>* ppEnum) override;
    HRESULT NextSubFolder(CStoreEnum& storeEnum, FOLDERPROPS* pProps) override;
    // As the Maildir store: the checks' failures are recorded too.
    HRESULT FailListing(HRESULT hr, DWORD dwFolderId) override;
    HRESULT FolderProps(DWORD dwFolderId, FOLDERPROPS* pProps);
    HRESULT OpenFolderImpl(DWORD dwFolderId, IStoreFolder** ppFolder);
    HRESULT OpenSpecialFolderImpl(LONG sfType, IStoreFolder** ppFolder);
    void FillProps(DWORD dwFolderId, FOLDERPROPS* pProps) const;

    std::shared_ptr<CMemoryStoreData> m_pData;
};

/// Makes a new empty memory store into *ppNamespace (refcount 1, the caller's), as
/// CreateStoreNamespace makes a Maildir one. S_OK, or E_POINTER for a null out pointer.
HRESULT CreateMemoryStore(IStoreNamespace** ppNamespace);

} // namespace vt::test

#pragma once
// The main window's store work without any widget: the namespace of the chosen identity, the
// folder shown and the message last selected, with its preview state.

#include "app/MessageRecord.h"
#include "attachments/CPreviewState.h"
#include "store/CStorePtr.h"
#include "store/IStoreNamespace.h"
#include "store/StoreNamespace.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IRemoteStore;

namespace vt
{

/// One window's session with its store. It takes no widgets and shows nothing: each operation
/// returns the store's result (and LastError() its details) for the window to show. It may run
/// on a thread other than the user interface's, one thread at a time.
class CStoreSession
{
public:
    /// Makes a new, uninitialised store namespace into *pp (the caller's reference).
    using NamespaceFactory = std::function<HRESULT(IStoreNamespace** pp)>;

    /// Replaces how namespaces are made (tests); an empty function restores the default
    /// (CreateStoreNamespace for the current identity's store).
    static void SetNamespaceFactory(NamespaceFactory factory);

    // Identities: the identities file names the identity whose store Initialize opens; for the
    // moment of opening it is rewritten to name the chosen one, then restored.

    /// Names the identity whose display name is strWanted as current in the identities file,
    /// after keeping the four values it replaces. False when the file or the identity is
    /// missing (the file is then left as it was; a restore is still due when the file was read).
    bool ApplyIdentityChoice(const std::string& strWanted);
    /// Puts back the values ApplyIdentityChoice replaced (a value that did not exist is
    /// removed); nothing when no restore is due.
    void RestoreIdentityValues();

    /// The password the next namespaces of an IMAP identity log in with ("" : the identity's
    /// password command, if any). Kept in memory only, for the twins of the open namespace.
    void SetPassword(const std::string& strPassword);
    /// Makes a new namespace, releasing the folder and namespace held. S_OK or the failure.
    HRESULT CreateNamespace();
    /// The server store pNamespace is or stands for (nullptr for a local store); only for what
    /// its own type tells, while no call runs on it.
    static IRemoteStore* RemoteStoreOf(IStoreNamespace* pNamespace);
    /// Whether the open store is on a server (its calls run on a thread of their own).
    bool IsNetworkStore() const;
    /// Initialises the namespace (dwReserved 0 at start-up, 1 on an identity change), then
    /// restores the identity values. On failure the namespace is released.
    HRESULT Initialize(DWORD dwReserved);
    /// The display name of the identity whose store the last Initialize opened ("" when the
    /// identities file names none).
    const std::string& OpenedUsername() const { return m_strOpenedUsername; }
    /// Its store as the identities file names it ("~/" expanded), for the archive's manifest.
    const std::string& OpenedStore() const { return m_strOpenedStore; }
    /// The folder where removals keep originals and attachments first (the identity's
    /// "Archive"); empty when they keep nothing.
    const std::string& ArchiveFolder() const { return m_strArchive; }
    void SetArchiveFolder(std::string strArchive) { m_strArchive = std::move(strArchive); }
    /// Releases the folder and the namespace.
    void Close();
    IStoreNamespace* Namespace() const { return m_pNamespace.Get(); }
    /// A reference of its own to the namespace, for work that must outlive a close.
    CStorePtr<IStoreNamespace> NamespaceRef() const { return m_pNamespace; }
    /// How to open another namespace over the store that is open: the function makes it
    /// initialised and may be called on any thread (store objects are never shared between
    /// threads).
    NamespaceFactory TwinFactory() const;

    /// What failed when OpenFolder fails.
    enum class EFolderStep
    {
        Open,
        Properties,
    };
    /// Opens folder dwFolderId as the folder shown and fills *pProps. On failure *pStep tells
    /// which step failed; after a failed open no folder is held.
    HRESULT OpenFolder(DWORD dwFolderId, FOLDERPROPS* pProps, EFolderStep* pStep);
    /// Releases the folder shown.
    void CloseFolder();
    IStoreFolder* Folder() const { return m_pFolder.Get(); }
    /// A reference of its own to the folder shown, for work that must outlive a folder change.
    CStorePtr<IStoreFolder> FolderRef() const { return m_pFolder; }
    /// The records of the folder's messages in store order (sfType: the folder's type, which
    /// decides the first column). Returns the enumeration's final result (S_FALSE when all were
    /// read).
    /// fnTick (may be empty) is called now and then while a long folder is read.
    HRESULT ListMessages(LONG sfType, std::vector<std::unique_ptr<MessageRecord>>* pvecOut,
                         const std::function<void()>& fnTick = {});
    /// Whether message dwMessageId of the folder shown has attachments (reads it whole).
    HRESULT HasAttachments(DWORD dwMessageId, bool* pbAttachments);

    DWORD CurrentFolderId() const { return m_dwCurrentFolderId; }
    void SetCurrentFolderId(DWORD dwId) { m_dwCurrentFolderId = dwId; }
    DWORD CurrentMessageId() const { return m_dwCurrentMessageId; }
    void SetCurrentMessageId(DWORD dwId) { m_dwCurrentMessageId = dwId; }

    /// The preview state of the current message.
    CPreviewState& Preview() { return m_preview; }
    const CPreviewState& Preview() const { return m_preview; }
    /// Loads the current message of the folder shown into the preview state.
    HRESULT LoadCurrentMessage(ELoadFailure* pFailure);

    /// The details of the store's last failure (hr S_OK when there was none).
    CStoreError LastError() const;

private:
    struct CSavedValue
    {
        std::string strValue;
        bool bFound = false;
    };

    CStorePtr<IStoreNamespace> m_pNamespace;
    CStorePtr<IStoreFolder> m_pFolder;
    DWORD m_dwCurrentFolderId = 0;
    DWORD m_dwCurrentMessageId = 0;
    CPreviewState m_preview;
    std::array<CSavedValue, 4> m_savedIdentityValues;
    bool m_bRestoreDue = false;
    std::string m_strOpenedUsername;
    std::string m_strOpenedStore;
    std::string m_strArchive;
    std::string m_strPassword;
    /// The IMAP account the last Initialize opened (no password), for its twins.
    std::optional<CStoreOptions> m_imapOpened;
};

} // namespace vt

// State shared by a Maildir namespace and the folders it opened: the root, folder and message ids.
#pragma once

#include "store/CFileHandle.h"
#include "store/CStoreErrors.h"
#include "store/StoreTypes.h"

#include <memory>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// One folder known to the namespace.
struct CFolderEntry
{
    DWORD m_dwId = 0;
    std::string m_strDir;  ///< directory under the root (".A.B"); empty for the Inbox and root
    std::string m_strName; ///< UTF-8 display name of the last level
    DWORD m_dwParent = FOLDERID_ROOT;
    LONG m_nType = FOLDER_NOTSPECIAL;
    bool m_bVirtual = false; ///< a level with sub-folders but no directory of its own
    bool m_bPresent = true;  ///< seen in the latest scan
};

/// One message id: the folder and the file's base name (before ":2,"), which flag changes
/// do not touch, plus the name it was last seen under.
struct CMessageEntry
{
    DWORD m_dwFolderId = 0;
    std::string m_strBase;
    std::string m_strName; ///< file name last seen (base + flags)
    bool m_bNew = false;   ///< last seen in new/ (else cur/)
    bool m_bLive = true;   ///< false once deleted through the store
};

/// The open store: root directory, folder registry and message id map. Ids are handed out on
/// first sight and never reused while the object lives. Not thread-safe.
class CMaildirStore
{
public:
    /// Takes over fdRoot (an open directory of a checked Maildir root); failures are recorded in
    /// pErrors, which the namespace shares.
    CMaildirStore(CFileHandle fdRoot, std::string strRoot, std::shared_ptr<CStoreErrors> pErrors);

    CStoreErrors& Errors() { return *m_pErrors; }
    const std::shared_ptr<CStoreErrors>& SharedErrors() const { return m_pErrors; }
    /// The folder's path of display names, levels joined by '/' ("Archief/2024"; "Inbox").
    std::string FolderPath(DWORD dwId) const;
    /// The folder's directory (the root for the Inbox).
    std::string FolderDirPath(DWORD dwId) const;

    const std::string& GetRootPath() const { return m_strRoot; }
    int GetRootFd() const { return m_fdRoot.Get(); }

    /// Rescans the root for Maildir++ folders; new ones get ids, vanished ones are marked absent.
    void RefreshFolders();
    /// The folder with that id (0 gives the Inbox), or null when unknown or no longer present.
    const CFolderEntry* FindFolder(DWORD dwId) const;
    /// Present direct sub-folders of dwParent in store order.
    std::vector<const CFolderEntry*> GetChildren(DWORD dwParent) const;
    /// Present folders of the given special type, in store order (top level only).
    std::vector<const CFolderEntry*> GetSpecialFolders(LONG nType) const;
    /// Opens the folder's directory (no symlinks followed). STG_E_FILENOTFOUND when gone,
    /// STG_E_PATHNOTFOUND for a virtual level.
    HRESULT OpenFolderDir(DWORD dwFolderId, CFileHandle* pfd) const;
    /// The Deleted Items folder's id, creating ".Trash" (with cur/, new/, tmp/) when the store
    /// has no folder of that type.
    HRESULT GetOrCreateDeletedFolder(DWORD* pdwId);

    /// The id of the message with that base name in the folder, assigned on first sight; the
    /// entry's last-seen name is updated.
    DWORD GetMessageId(DWORD dwFolderId, std::string_view strBase, std::string_view strName,
                       bool bNew);
    /// Makes room for nMore further message ids (a listing knows how many files it will see).
    void ReserveMessages(size_t nMore);
    /// The live message with that id, or null.
    CMessageEntry* FindMessage(DWORD dwId);
    /// Marks the id deleted; it is not handed out again.
    void ForgetMessage(DWORD dwId);

private:
    DWORD AddFolder(const std::string& strDir, DWORD dwParent, bool bVirtual);
    static std::string MessageKey(DWORD dwFolderId, std::string_view strBase);

    CFileHandle m_fdRoot;
    std::string m_strRoot;
    std::shared_ptr<CStoreErrors> m_pErrors;
    std::vector<CFolderEntry> m_vecFolders; ///< index = folder id
    std::unordered_map<std::string, DWORD> m_mapFolderByDir;
    std::vector<CMessageEntry> m_vecMessages; ///< index = message id - 1
    std::unordered_map<std::string, DWORD> m_mapMessageByKey;
    std::string m_strKey; ///< lookup buffer of GetMessageId
};

/// Special type of a top-level folder name (case-insensitive).
LONG SpecialTypeOfName(std::string_view strName);

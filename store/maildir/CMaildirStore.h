// State shared by a Maildir namespace and the folders it opened: the root, folder and message ids.
#pragma once

#include "store/CFileHandle.h"
#include "store/CStoreErrors.h"
#include "store/StoreTypes.h"
#include "store/maildir/CMaildirLayout.h"

#include <memory>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// One folder known to the namespace.
struct CFolderEntry
{
    DWORD m_dwId = 0;
    std::string m_strDir;  ///< directory under the root (".A.B", "Archive/2024"); "" is the root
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

    /// Rescans the root for folders in its layout; new ones get ids, vanished ones are marked
    /// absent.
    void RefreshFolders();
    /// The same with a scan already made (Initialize scans once to see that it is a store).
    void ApplyScan(CMaildirScan scan);
    /// The layout the last scan found.
    CMaildirScan::EKind Layout() const { return m_kind; }
    /// Whether the last scan stopped at its bounds (a hostile or foreign tree).
    bool ScanTruncated() const { return m_bTruncated; }
    /// The folder with that id (0 gives the Inbox), or null when unknown or no longer present.
    const CFolderEntry* FindFolder(DWORD dwId) const;
    /// Present direct sub-folders of dwParent in store order.
    std::vector<const CFolderEntry*> GetChildren(DWORD dwParent) const;
    /// How many GetChildren gives.
    size_t CountChildren(DWORD dwParent) const;
    /// Present folders of the given special type, in store order (top level only).
    std::vector<const CFolderEntry*> GetSpecialFolders(LONG nType) const;
    /// Opens the folder's directory (no symlinks followed). STG_E_FILENOTFOUND when gone,
    /// STG_E_PATHNOTFOUND for a virtual level.
    HRESULT OpenFolderDir(DWORD dwFolderId, CFileHandle* pfd) const;
    /// The Deleted Items folder's id, creating ".Trash" (with cur/, new/, tmp/) when a
    /// Maildir++ store has no folder of that type; S_FALSE when a store of another layout has
    /// none (its messages are deleted directly).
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
    DWORD AddFolder(const CMaildirLevel& level, DWORD dwParent, bool bVirtual);
    static std::string MessageKey(DWORD dwFolderId, std::string_view strBase);

    CFileHandle m_fdRoot;
    std::string m_strRoot;
    std::shared_ptr<CStoreErrors> m_pErrors;
    CMaildirScan::EKind m_kind = CMaildirScan::EKind::MaildirPlusPlus;
    bool m_bTruncated = false;
    std::vector<CFolderEntry> m_vecFolders; ///< index = folder id
    std::unordered_map<std::string, DWORD> m_mapFolderByDir;
    std::vector<std::vector<DWORD>> m_vecChildren; ///< index = folder id, as of the last scan
    std::vector<CMessageEntry> m_vecMessages;      ///< index = message id - 1
    std::unordered_map<std::string, DWORD> m_mapMessageByKey;
    std::string m_strKey; ///< lookup buffer of GetMessageId
};

/// Special type of a folder by its path of display names, levels joined by '/'
/// (case-insensitive): "Sent Items", "[Gmail]/Trash".
LONG SpecialTypeOfName(std::string_view strPath);

// What a memory store holds: its folder tree, its messages and its last failure, shared by the
// namespace and everything opened from it.
#pragma once

#include "store/CDisplayText.h"
#include "store/StoreTypes.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vt::test
{

/// One folder of a memory store.
struct CMemoryFolderEntry
{
    DWORD m_dwId = 0;
    DWORD m_dwParent = FOLDERID_ROOT;
    std::string m_strName; ///< display name of this level
    LONG m_nType = FOLDER_NOTSPECIAL;
};

/// One message of a memory store.
struct CMemoryMessageEntry
{
    DWORD m_dwId = 0;
    DWORD m_dwFolderId = FOLDERID_INBOX;
    std::string m_strKey;
    std::string m_strText; ///< as it was stored, line ends included
    FILETIME m_ftReceived;
    DWORD m_dwState = 0;
    std::string m_strKeywords; ///< sorted, without repeats, separated by single spaces
};

/// The folders and messages of one memory store. Ids are handed out once and never reused, as
/// the Maildir store does within one namespace. Not thread-safe.
class CMemoryStoreData
{
public:
    CMemoryStoreData();

    /// The folder with that id (0 gives the Inbox), or null.
    const CMemoryFolderEntry* FindFolder(DWORD dwId) const;
    /// Direct sub-folders of dwParent in store order: the Inbox first, then by name.
    std::vector<const CMemoryFolderEntry*> Children(DWORD dwParent) const;
    /// The sub-folder strName of dwParent, made when missing. 0 when the parent does not
    /// exist or is the Inbox (a Maildir's Inbox has no sub-folders), or the name is empty or
    /// holds '/'.
    DWORD AddFolder(DWORD dwParent, const std::string& strName);
    /// The folder's path of display names joined by '/' ("Archive/2024"); "" for an unknown id.
    std::string FolderPath(DWORD dwId) const;
    /// The first top-level folder of that special type, or null.
    const CMemoryFolderEntry* FirstSpecial(LONG nType) const;
    /// The Deleted Items folder, made as "Trash" when there is none (as the Maildir store does).
    DWORD GetOrCreateDeleted();

    /// The message with that id, or null when it is gone.
    CMemoryMessageEntry* FindMessage(DWORD dwId);
    /// The message of folder dwFolderId with that key, or null.
    CMemoryMessageEntry* FindByKey(DWORD dwFolderId, std::string_view strKey);
    /// The messages of a folder in store order: received time, then key.
    std::vector<const CMemoryMessageEntry*> FolderMessages(DWORD dwFolderId) const;
    /// A message id never handed out before.
    DWORD NewMessageId() { return m_dwNextId++; }
    /// A key no message of dwFolderId has; later keys sort after earlier ones.
    std::string NewKey(DWORD dwFolderId);
    /// Stores entry (its id set by the caller) with its state and keywords as the store keeps
    /// them; returns its id.
    DWORD Insert(CMemoryMessageEntry entry);
    /// Removes the message; false when it was gone already.
    bool Remove(DWORD dwId);

    /// Records a failure of a call on folder dwFolderId (and message dwMessageId, if any) and
    /// returns hr; success is not recorded.
    HRESULT Fail(HRESULT hr, EStoreOp op, DWORD dwFolderId, DWORD dwMessageId = 0);
    /// Records a failure that concerns no folder.
    HRESULT FailOutsideFolders(HRESULT hr, EStoreOp op);
    const CStoreError& LastError() const { return m_lastError; }

    /// The decoder of header texts, shared by the store's folders.
    CDisplayText& DisplayText() { return m_displayText; }

    /// Whether a key may name a message: not empty, no path, no Maildir info part, no leading dot
    /// (what the Maildir store accepts from GetMessageIdByKey).
    static bool IsValidKey(std::string_view strKey);
    /// The state bits a stored message keeps: the known ones, and a new message has no others
    /// (a Maildir file in new/ carries no flags).
    static DWORD KeptState(DWORD dwState);
    /// Keywords sorted and without repeats; none for a new message.
    static std::string KeptKeywords(std::string_view strKeywords, DWORD dwState);

private:
    std::vector<CMemoryFolderEntry> m_vecFolders;       ///< index = folder id
    std::map<DWORD, CMemoryMessageEntry> m_mapMessages; ///< by id, live messages only
    DWORD m_dwNextId = 1;
    unsigned long long m_nNextKey = 1;
    CStoreError m_lastError;
    CDisplayText m_displayText;
};

} // namespace vt::test

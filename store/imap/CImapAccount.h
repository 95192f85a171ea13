// What the IMAP namespace and its folders share: the connection, the folder table, the errors.
#pragma once

#include "store/CStoreErrors.h"
#include "store/imap/CImapCache.h"
#include "store/imap/CImapSession.h"

#include <memory>
#include <string>
#include <vector>

/// One folder of an IMAP account as the namespace numbers it.
struct CImapFolderEntry
{
    DWORD m_dwId = 0;
    DWORD m_dwParent = FOLDERID_ROOT;
    std::string m_strMailbox; ///< the server's name (modified UTF-7), for commands
    std::string m_strName;    ///< UTF-8 display name of this level
    std::string m_strPath;    ///< display names from the top, joined by "/"
    LONG m_nType = FOLDER_NOTSPECIAL;
    bool m_bNoSelect = false;
    size_t m_nOrder = 0; ///< place in the server's LIST reply
};

/// A logged-in account: one connection used by one thread at a time, the folders LIST gave
/// (ids stable for the account's lifetime) and the last failure.
class CImapAccount
{
public:
    CImapAccount() : m_pErrors(std::make_shared<CStoreErrors>()) {}

    /// Connects and reads the folder list.
    HRESULT Open(const CImapSettings& settings);
    /// Keeps listings in the cache database at strPath ("": no cache). Before Open.
    void SetCachePath(std::string strPath) { m_strCachePath = std::move(strPath); }
    /// The listing cache, or null when there is none (opening it may still fail: then it
    /// finds nothing and takes nothing).
    CImapCache* Cache() { return m_pCache.get(); }
    /// The account part of the cache's keys.
    const std::string& CacheAccount() const { return m_strCacheAccount; }
    /// Reads LIST again; known mailboxes keep their ids.
    HRESULT ReadFolders();

    /// Connects again when the connection was lost (a server ends idle connections); a call
    /// that fails midway is never repeated, the next call starts afresh.
    HRESULT EnsureConnected();

    CImapSession& Session() { return m_session; }
    const std::vector<CImapFolderEntry>& Folders() const { return m_vecFolders; }
    const CImapFolderEntry* FindFolder(DWORD dwId) const;
    /// The first folder of that special type, or null.
    const CImapFolderEntry* FindSpecial(LONG nType) const;
    /// The Trash folder, created ("Trash") when the account has none.
    HRESULT GetTrash(const CImapFolderEntry** ppTrash);

    /// Records a failure of the session's last command on folder dwFolderId; returns hr.
    HRESULT FailSession(HRESULT hr, DWORD dwFolderId);
    /// Records a failure with a reason of the store's own; returns hr.
    HRESULT Fail(HRESULT hr, EStoreOp op, DWORD dwFolderId, std::string strReason = {});
    const CStoreError& LastError() const { return m_pErrors->Last(); }

private:
    CImapSession m_session;
    std::shared_ptr<CStoreErrors> m_pErrors;
    std::vector<CImapFolderEntry> m_vecFolders; ///< [0] is the root
    DWORD m_dwNextId = FOLDERID_INBOX + 1;
    std::string m_strCachePath;
    std::unique_ptr<CImapCache> m_pCache;
    std::string m_strCacheAccount;
};

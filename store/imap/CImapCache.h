// The local cache of IMAP listings: an SQLite database that only ever saves fetching again.
#pragma once

#include "store/imap/CImapSession.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

/// What the cache remembers of a mailbox besides its messages.
struct CImapCacheMailbox
{
    uint32_t m_nUidValidity = 0;
    uint32_t m_nUidNext = 0;
    uint64_t m_nHighestModSeq = 0; ///< 0: the server gave none
};

/// Listing records of IMAP mailboxes keyed by account ("user@host:port"), mailbox name,
/// UIDVALIDITY and UID, and per mailbox its UIDVALIDITY, UIDNEXT and HIGHESTMODSEQ.
/// Every failure of the database (missing, locked, unwritable, corrupt) makes the calls answer
/// false and find nothing: the caller then fetches in full. A file that is not a database of
/// ours is replaced. Text from outside only ever reaches SQLite as bound values.
class CImapCache
{
public:
    /// Works on the database at strPath (created with its folders when missing).
    explicit CImapCache(std::string strPath);
    ~CImapCache();
    CImapCache(const CImapCache&) = delete;
    CImapCache& operator=(const CImapCache&) = delete;

    /// $XDG_CACHE_HOME (else ~/.cache) + /Brannick/parclip/imap-cache.sqlite; "" without a home.
    static std::string DefaultPath();
    /// The account part of the keys.
    static std::string AccountKey(const std::string& strUser, const std::string& strHost,
                                  int nPort);

    /// Opens the database (folders mode 0700, file 0600), replacing a file that is not one;
    /// false when it cannot be used now.
    bool Open();
    bool IsOpen() const { return m_pDb != nullptr; }
    const std::string& Path() const { return m_strPath; }

    /// The mailbox's cached state and its messages (ascending UIDs, of the cached UIDVALIDITY);
    /// false when nothing is cached or the database fails.
    bool Load(const std::string& strAccount, const std::string& strMailbox,
              CImapCacheMailbox* pMailbox, std::vector<CImapMessageInfo>* pvecInfo);
    /// In one transaction: with bReplaceAll everything cached for the mailbox goes first (a new
    /// UIDVALIDITY); the records of vecPut are written (replacing those of the same UID), those
    /// of vecRemove deleted, and the mailbox's state set. False (and nothing changed) on failure.
    bool Save(const std::string& strAccount, const std::string& strMailbox,
              const CImapCacheMailbox& mailbox, const std::vector<CImapMessageInfo>& vecPut,
              const std::vector<uint32_t>& vecRemove, bool bReplaceAll);
    /// Writes one record when the cache holds the mailbox at nUidValidity (the folder's own
    /// APPEND); false when not written.
    bool Put(const std::string& strAccount, const std::string& strMailbox, uint32_t nUidValidity,
             const CImapMessageInfo& info);
    /// Deletes one record (the folder's own expunge or move); false on failure.
    bool Remove(const std::string& strAccount, const std::string& strMailbox, uint32_t nUidValidity,
                uint32_t nUid);

private:
    /// Runs SQL without parameters; false on failure (a corrupt file is dropped).
    bool Exec(const char* pszSql);
    bool Prepare(const char* pszSql, struct sqlite3_stmt** ppStmt);
    /// Closes the database after a failure; a corrupt file is removed so the next Open starts
    /// afresh. Returns false, for the caller to pass on.
    bool Failed(int nResult);
    bool OpenOnce(bool* pbNotADatabase);
    void Close();
    void RemoveFiles() const;
    bool Rollback();

    std::string m_strPath;
    sqlite3* m_pDb = nullptr;
};

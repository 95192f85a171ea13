/*
 * Keeps IMAP listings in a SQLite file private to the user, so that a later session can start from
 * them. Open creates the folders and the file, switches on WAL journaling, and lays out the tables
 * when the stored schema version differs; it tries once more on a fresh file when the old one is
 * no database. Load reads a mailbox's state and its records for the stored UIDVALIDITY inside one
 * read transaction, and Save, Put and Remove write them. Most SQLite errors pass through Failed,
 * which closes and deletes a corrupt file; after that every call finds no database and returns
 * false.
 */
#include "store/imap/CImapCache.h"

#include "store/CFileHandle.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace
{
// Raised whenever the tables change; an older or newer file is emptied and laid out anew.
constexpr int SCHEMA_VERSION = 2;

// Records are keyed by account and mailbox, and messages also by UIDVALIDITY, so Load never reads
// back records from an older validity of the same mailbox.
const char* const SCHEMA =
    "CREATE TABLE mailbox(account TEXT NOT NULL, name TEXT NOT NULL,"
    " uidvalidity INTEGER NOT NULL, uidnext INTEGER NOT NULL, highestmodseq INTEGER NOT NULL,"
    " PRIMARY KEY(account, name)) WITHOUT ROWID;"
    "CREATE TABLE message(account TEXT NOT NULL, mailbox TEXT NOT NULL,"
    " uidvalidity INTEGER NOT NULL, uid INTEGER NOT NULL, state INTEGER NOT NULL,"
    " deleted INTEGER NOT NULL, keywords TEXT NOT NULL, has_date INTEGER NOT NULL,"
    " received INTEGER NOT NULL, size INTEGER NOT NULL, head BLOB NOT NULL,"
    " attachments INTEGER NOT NULL, largest INTEGER NOT NULL,"
    " PRIMARY KEY(account, mailbox, uidvalidity, uid)) WITHOUT ROWID;";

// INSERT OR REPLACE overwrites the earlier record of a repeated UID instead of failing on the
// primary key.
const char* const INSERT_MESSAGE =
    "INSERT OR REPLACE INTO message(account, mailbox, uidvalidity, uid, state, deleted, keywords,"
    " has_date, received, size, head, attachments, largest)"
    " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)";

// Finalizes its statement on every return path; Put hands out the slot for sqlite3_prepare_v2 to
// fill.
class CStatement
{
public:
    CStatement() = default;
    ~CStatement() { sqlite3_finalize(m_p); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    sqlite3_stmt** Put() { return &m_p; }
    sqlite3_stmt* Get() const { return m_p; }

private:
    sqlite3_stmt* m_p = nullptr;
};

void BindText(sqlite3_stmt* p, int nIndex, const std::string& str)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the bind; the
    // explicit length keeps embedded NULs.
    sqlite3_bind_text(p, nIndex, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
}

// Binds the values of INSERT_MESSAGE.
void BindRecord(sqlite3_stmt* p, const std::string& strAccount, const std::string& strMailbox,
                uint32_t nUidValidity, const CImapMessageInfo& info)
{
    BindText(p, 1, strAccount);
    BindText(p, 2, strMailbox);
    sqlite3_bind_int64(p, 3, nUidValidity);
    sqlite3_bind_int64(p, 4, info.m_nUid);
    // \Recent belongs to the session that saw it: a later one would not get it either.
    sqlite3_bind_int64(p, 5, info.m_dwState & ~MSG_STATE_NEW);
    sqlite3_bind_int(p, 6, info.m_bDeleted ? 1 : 0);
    BindText(p, 7, info.m_strKeywords);
    sqlite3_bind_int(p, 8, info.m_bHasDate ? 1 : 0);
    sqlite3_bind_int64(p, 9, info.m_nReceived);
    sqlite3_bind_int64(p, 10, info.m_nSize);
    // The header goes in as a blob, so its bytes are stored exactly, with no text encoding.
    sqlite3_bind_blob(p, 11, info.m_strHead.data(), static_cast<int>(info.m_strHead.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(p, 12, info.m_nAttachments);
    sqlite3_bind_int64(p, 13, info.m_cbLargestPart);
}

std::string ColumnBytes(sqlite3_stmt* p, int nColumn)
{
    const void* pData = sqlite3_column_blob(p, nColumn);
    const int cb = sqlite3_column_bytes(p, nColumn);
    // A NULL column and an empty value both give an empty string.
    return pData && cb > 0 ? std::string(static_cast<const char*>(pData), static_cast<size_t>(cb))
                           : std::string();
}

bool IsUid(int64_t n)
{
    // A UID or UIDVALIDITY must be a nonzero value that fits in 32 bits unsigned; 0 and anything
    // from 2^32 upward are refused.
    return n > 0 && n <= std::numeric_limits<uint32_t>::max();
}

// The cache's folders, made private to the user: the records hold subjects and senders.
bool MakeFolders(const std::string& strPath)
{
    const std::filesystem::path path(strPath);
    const std::filesystem::path dir = path.parent_path();
    // A bare file name has no folder to make and is refused.
    if (dir.empty())
        return false;
    std::error_code ec;
    // An existing folder is used as it is, and its mode is left alone.
    if (std::filesystem::is_directory(dir, ec))
        return true;
    // Creates the levels above with default modes, then the last two with mode 0700: for
    // ~/.cache/A/B/file these are A and B.
    std::filesystem::create_directories(dir.parent_path().parent_path(), ec);
    for (const std::filesystem::path& level : {dir.parent_path(), dir})
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    return std::filesystem::is_directory(dir, ec);
}
} // namespace

CImapCache::CImapCache(std::string strPath) : m_strPath(std::move(strPath)) {}

CImapCache::~CImapCache()
{
    Close();
}

std::string CImapCache::DefaultPath()
{
    std::string strBase;
    const char* pszCache = std::getenv("XDG_CACHE_HOME");
    // Tries an absolute XDG_CACHE_HOME first, then an absolute HOME with .cache appended;
    // otherwise the empty result means no cache.
    if (pszCache && pszCache[0] == '/')
        strBase = pszCache;
    else if (const char* pszHome = std::getenv("HOME"); pszHome && pszHome[0] == '/')
        strBase = std::string(pszHome) + "/.cache";
    else
        return {};
    return strBase + "/Brannick/parclip/imap-cache.sqlite";
}

std::string CImapCache::AccountKey(const std::string& strUser, const std::string& strHost,
                                   int nPort)
{
    // User "u", host "h" and port 993 give "u@h:993".
    return strUser + "@" + strHost + ":" + std::to_string(nPort);
}

void CImapCache::Close()
{
    if (m_pDb)
        sqlite3_close_v2(m_pDb);
    m_pDb = nullptr;
}

void CImapCache::RemoveFiles() const
{
    // Also deletes the WAL, shared-memory and journal files, so a new database picks up nothing
    // from the old one.
    for (const char* pszSuffix : {"", "-wal", "-shm", "-journal"})
        unlink((m_strPath + pszSuffix).c_str());
}

bool CImapCache::Failed(int nResult)
{
    // Masking with 0xFF reduces an extended result code to its primary code. The function always
    // returns false, so callers can write r == SQLITE_OK || Failed(r).
    const int nPrimary = nResult & 0xFF;
    if (nPrimary == SQLITE_CORRUPT || nPrimary == SQLITE_NOTADB)
    {
        // Only a cache: a damaged file is thrown away rather than repaired.
        Close();
        RemoveFiles();
    }
    return false;
}

bool CImapCache::Exec(const char* pszSql)
{
    // Returns false once the database is closed, including after Failed has dropped a corrupt
    // file.
    if (!m_pDb)
        return false;
    const int r = sqlite3_exec(m_pDb, pszSql, nullptr, nullptr, nullptr);
    return r == SQLITE_OK || Failed(r);
}

bool CImapCache::Prepare(const char* pszSql, sqlite3_stmt** ppStmt)
{
    if (!m_pDb)
        return false;
    const int r = sqlite3_prepare_v2(m_pDb, pszSql, -1, ppStmt, nullptr);
    return r == SQLITE_OK || Failed(r);
}

bool CImapCache::Rollback()
{
    if (m_pDb)
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
    // Returns false so that a failing step can end with return Rollback(); the result of ROLLBACK
    // itself is ignored.
    return false;
}

bool CImapCache::OpenOnce(bool* pbNotADatabase)
{
    *pbNotADatabase = false;
    // No path or no usable folder means no cache.
    if (m_strPath.empty() || !MakeFolders(m_strPath))
        return false;
    // Made here first so that the file (and SQLite's -wal and -shm beside it, which take its
    // mode) is the user's alone; never through a symlink.
    CFileHandle fd(open(m_strPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsValid())
        return false;
    struct stat st
    {
    };
    // Refuses anything but a regular file at that path, such as a directory or a device.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A file made earlier with a wider mode is narrowed to owner read and write.
    if ((st.st_mode & 0777) != 0600)
        fchmod(fd.Get(), 0600);
    // SQLITE_OPEN_NOFOLLOW keeps SQLite from following a symlink as well; without
    // SQLITE_OPEN_CREATE it opens only the file that already exists or was just made.
    if (sqlite3_open_v2(m_strPath.c_str(), &m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK)
    {
        Close();
        return false;
    }
    // Another process writing its listing waits a little; a longer lock means a full fetch.
    sqlite3_busy_timeout(m_pDb, 500);
    // These are the first statements that read the file, so a corrupt file or one that is no
    // database fails here or at the version read and sets the flag.
    int r = sqlite3_exec(m_pDb, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr,
                         nullptr, nullptr);
    CStatement version;
    if (r == SQLITE_OK)
        r = sqlite3_prepare_v2(m_pDb, "PRAGMA user_version", -1, version.Put(), nullptr);
    if (r == SQLITE_OK)
        r = sqlite3_step(version.Get()) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(m_pDb);
    if (r != SQLITE_OK)
    {
        *pbNotADatabase = (r & 0xFF) == SQLITE_NOTADB || (r & 0xFF) == SQLITE_CORRUPT;
        Close();
        return false;
    }
    // A matching version means the tables are already laid out.
    if (sqlite3_column_int(version.Get(), 0) == SCHEMA_VERSION)
        return true;
    sqlite3_reset(version.Get());
    // Drops and recreates both tables and sets the version in one transaction, so a failure leaves
    // the file unchanged. A new file has user_version 0 and takes this path too.
    const std::string strLayout = std::string("BEGIN IMMEDIATE;"
                                              "DROP TABLE IF EXISTS message;"
                                              "DROP TABLE IF EXISTS mailbox;") +
                                  SCHEMA + "PRAGMA user_version=" + std::to_string(SCHEMA_VERSION) +
                                  ";COMMIT;";
    r = sqlite3_exec(m_pDb, strLayout.c_str(), nullptr, nullptr, nullptr);
    if (r != SQLITE_OK)
    {
        Rollback();
        *pbNotADatabase = (r & 0xFF) == SQLITE_NOTADB || (r & 0xFF) == SQLITE_CORRUPT;
        Close();
        return false;
    }
    return true;
}

bool CImapCache::Open()
{
    // An open cache is kept; after a failure, calling Open again tries anew.
    if (m_pDb)
        return true;
    bool bNotADatabase = false;
    if (OpenOnce(&bNotADatabase))
        return true;
    // Other failures, such as a locked or unwritable file, keep the file.
    if (!bNotADatabase)
        return false;
    // A file that is no database is deleted and opening is tried once more; a second failure is
    // final.
    RemoveFiles();
    return OpenOnce(&bNotADatabase);
}

bool CImapCache::Load(const std::string& strAccount, const std::string& strMailbox,
                      CImapCacheMailbox* pMailbox, std::vector<CImapMessageInfo>* pvecInfo)
{
    *pMailbox = CImapCacheMailbox{};
    pvecInfo->clear();
    if (!m_pDb)
        return false;
    // One read transaction: the mailbox's state and its records belong together.
    if (!Exec("BEGIN"))
        return false;
    CStatement box;
    if (!Prepare("SELECT uidvalidity, uidnext, highestmodseq FROM mailbox"
                 " WHERE account=?1 AND name=?2",
                 box.Put()))
        return Rollback();
    BindText(box.Get(), 1, strAccount);
    BindText(box.Get(), 2, strMailbox);
    int r = sqlite3_step(box.Get());
    if (r != SQLITE_ROW)
    {
        Rollback();
        // No row means the mailbox was never saved: false, with no error recorded. Other results
        // go to Failed after the rollback, because Failed may close the database.
        return r == SQLITE_DONE ? false : Failed(r);
    }
    const int64_t nValidity = sqlite3_column_int64(box.Get(), 0);
    const int64_t nNext = sqlite3_column_int64(box.Get(), 1);
    const int64_t nModSeq = sqlite3_column_int64(box.Get(), 2);
    // A stored validity out of range makes the whole entry unusable.
    if (!IsUid(nValidity))
        return Rollback();
    pMailbox->m_nUidValidity = static_cast<uint32_t>(nValidity);
    // A bad UIDNEXT or modseq reads as 0 instead of rejecting the mailbox.
    pMailbox->m_nUidNext = IsUid(nNext) ? static_cast<uint32_t>(nNext) : 0;
    pMailbox->m_nHighestModSeq = nModSeq > 0 ? static_cast<uint64_t>(nModSeq) : 0;
    CStatement rows;
    if (!Prepare(
            "SELECT uid, state, deleted, keywords, has_date, received, size, head,"
            " attachments, largest FROM message WHERE account=?1 AND mailbox=?2 AND uidvalidity=?3"
            " ORDER BY uid",
            rows.Put()))
        return Rollback();
    BindText(rows.Get(), 1, strAccount);
    BindText(rows.Get(), 2, strMailbox);
    // Only records of the stored validity come back; older ones stay in the table.
    sqlite3_bind_int64(rows.Get(), 3, nValidity);
    while ((r = sqlite3_step(rows.Get())) == SQLITE_ROW)
    {
        sqlite3_stmt* p = rows.Get();
        const int64_t nUid = sqlite3_column_int64(p, 0);
        const int64_t nSize = sqlite3_column_int64(p, 6);
        const int64_t nAttachments = sqlite3_column_int64(p, 8);
        // A record that cannot be one of ours is left out: the sync fetches it again.
        if (!IsUid(nUid) || nSize < 0 || nSize > std::numeric_limits<uint32_t>::max())
            continue;
        CImapMessageInfo info;
        info.m_nUid = static_cast<uint32_t>(nUid);
        info.m_dwState = static_cast<DWORD>(sqlite3_column_int64(p, 1));
        info.m_bDeleted = sqlite3_column_int(p, 2) != 0;
        info.m_strKeywords = ColumnBytes(p, 3);
        info.m_bHasDate = sqlite3_column_int(p, 4) != 0;
        info.m_nReceived = sqlite3_column_int64(p, 5);
        info.m_nSize = static_cast<uint32_t>(nSize);
        info.m_strHead = ColumnBytes(p, 7);
        // Counts from -1 up to the maximum of LONG are kept as stored; any other value reads as
        // -1.
        info.m_nAttachments = nAttachments >= -1 && nAttachments <= std::numeric_limits<LONG>::max()
                                  ? static_cast<LONG>(nAttachments)
                                  : -1;
        const int64_t cbLargest = sqlite3_column_int64(p, 9);
        // An out-of-range largest-part size reads as UINT32_MAX.
        info.m_cbLargestPart = cbLargest >= 0 && cbLargest <= std::numeric_limits<uint32_t>::max()
                                   ? static_cast<uint32_t>(cbLargest)
                                   : UINT32_MAX;
        pvecInfo->push_back(std::move(info));
    }
    // A failed step discards the partial list, so a caller never sees half a listing.
    if (r != SQLITE_DONE)
    {
        pvecInfo->clear();
        Rollback();
        return Failed(r);
    }
    // The COMMIT result is ignored, since the records are already read.
    Exec("COMMIT");
    return true;
}

bool CImapCache::Save(const std::string& strAccount, const std::string& strMailbox,
                      const CImapCacheMailbox& mailbox, const std::vector<CImapMessageInfo>& vecPut,
                      const std::vector<uint32_t>& vecRemove, bool bReplaceAll)
{
    // Validity 0 is never stored, since Load would refuse it.
    if (!m_pDb || mailbox.m_nUidValidity == 0)
        return false;
    // BEGIN IMMEDIATE takes the write lock at the start, so the deletes and inserts below go in as
    // one unit or not at all.
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    // Resets after each step so that the same statement can be bound and run again for the next
    // record.
    auto step = [this](sqlite3_stmt* p)
    {
        const int r = sqlite3_step(p);
        sqlite3_reset(p);
        return r == SQLITE_DONE || Failed(r);
    };
    // Clears every record of the mailbox under any validity before the new ones go in.
    if (bReplaceAll)
    {
        CStatement clear;
        if (!Prepare("DELETE FROM message WHERE account=?1 AND mailbox=?2", clear.Put()))
            return Rollback();
        BindText(clear.Get(), 1, strAccount);
        BindText(clear.Get(), 2, strMailbox);
        if (!step(clear.Get()))
            return Rollback();
    }
    CStatement box;
    if (!Prepare("INSERT OR REPLACE INTO mailbox(account, name, uidvalidity, uidnext,"
                 " highestmodseq) VALUES(?1,?2,?3,?4,?5)",
                 box.Put()))
        return Rollback();
    BindText(box.Get(), 1, strAccount);
    BindText(box.Get(), 2, strMailbox);
    sqlite3_bind_int64(box.Get(), 3, mailbox.m_nUidValidity);
    sqlite3_bind_int64(box.Get(), 4, mailbox.m_nUidNext);
    // Modification sequences are 63-bit numbers (RFC 7162).
    sqlite3_bind_int64(box.Get(), 5,
                       static_cast<int64_t>(std::min<uint64_t>(
                           mailbox.m_nHighestModSeq, std::numeric_limits<int64_t>::max())));
    if (!step(box.Get()))
        return Rollback();
    CStatement insert;
    // The insert is prepared only when there are records to write.
    if (!vecPut.empty() && !Prepare(INSERT_MESSAGE, insert.Put()))
        return Rollback();
    for (const CImapMessageInfo& info : vecPut)
    {
        // Each round binds every parameter again, which replaces the previous record's values.
        BindRecord(insert.Get(), strAccount, strMailbox, mailbox.m_nUidValidity, info);
        if (!step(insert.Get()))
            return Rollback();
    }
    CStatement remove;
    // The delete is prepared only when there are UIDs to remove.
    if (!vecRemove.empty() &&
        !Prepare("DELETE FROM message WHERE account=?1 AND mailbox=?2 AND uidvalidity=?3"
                 " AND uid=?4",
                 remove.Put()))
        return Rollback();
    for (const uint32_t nUid : vecRemove)
    {
        sqlite3_stmt* p = remove.Get();
        BindText(p, 1, strAccount);
        BindText(p, 2, strMailbox);
        sqlite3_bind_int64(p, 3, mailbox.m_nUidValidity);
        sqlite3_bind_int64(p, 4, nUid);
        if (!step(p))
            return Rollback();
    }
    // A failed COMMIT rolls back, and Rollback's false becomes the result.
    return Exec("COMMIT") || Rollback();
}

bool CImapCache::Put(const std::string& strAccount, const std::string& strMailbox,
                     uint32_t nUidValidity, const CImapMessageInfo& info)
{
    // Writes only to a mailbox already saved with the same validity; otherwise it returns false
    // and writes nothing.
    if (!m_pDb || nUidValidity == 0)
        return false;
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    CStatement box;
    if (!Prepare("SELECT 1 FROM mailbox WHERE account=?1 AND name=?2 AND uidvalidity=?3",
                 box.Put()))
        return Rollback();
    BindText(box.Get(), 1, strAccount);
    BindText(box.Get(), 2, strMailbox);
    sqlite3_bind_int64(box.Get(), 3, nUidValidity);
    const int r = sqlite3_step(box.Get());
    if (r != SQLITE_ROW)
    {
        Rollback();
        return r == SQLITE_DONE ? false : Failed(r);
    }
    CStatement insert;
    if (!Prepare(INSERT_MESSAGE, insert.Put()))
        return Rollback();
    BindRecord(insert.Get(), strAccount, strMailbox, nUidValidity, info);
    // Stepped directly so that the rollback runs before Failed, which may close the database.
    const int rInsert = sqlite3_step(insert.Get());
    if (rInsert != SQLITE_DONE)
    {
        Rollback();
        return Failed(rInsert);
    }
    return Exec("COMMIT") || Rollback();
}

bool CImapCache::Remove(const std::string& strAccount, const std::string& strMailbox,
                        uint32_t nUidValidity, uint32_t nUid)
{
    if (!m_pDb)
        return false;
    // Runs without an explicit transaction, so SQLite commits the single delete on its own;
    // removing a UID that is not stored still succeeds.
    CStatement remove;
    if (!Prepare("DELETE FROM message WHERE account=?1 AND mailbox=?2 AND uidvalidity=?3"
                 " AND uid=?4",
                 remove.Put()))
        return false;
    BindText(remove.Get(), 1, strAccount);
    BindText(remove.Get(), 2, strMailbox);
    sqlite3_bind_int64(remove.Get(), 3, nUidValidity);
    sqlite3_bind_int64(remove.Get(), 4, nUid);
    const int r = sqlite3_step(remove.Get());
    return r == SQLITE_DONE || Failed(r);
}

// The IMAP listing cache against a private Dovecot: a listing brought up to date from the cache
// fetches only what changed (with QRESYNC, with CONDSTORE only, with neither) and lists what a
// full fetch lists; a renumbered folder, a damaged, locked or tampered cache and the cache of
// another account never change what is listed.
#include "tests/support/CImapTestAccount.h"
#include "tests/support/StoreTestSupport.h"

#include "store/Store.h"
#include "store/imap/CImapCache.h"
#include "store/imap/CImapListing.h"
#include "store/imap/CImapSession.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace vt::test;
using EWay = CImapListingReport::EWay;

namespace
{
// Every delivery through CAccount uses this time, so the date field of Describe matches between
// listings.
constexpr int64_t kReceived = CImapTestAccount::kReceived; // 2023-11-14 22:13:20 UTC

// What Dovecot announces, without the modification sequences or with CONDSTORE alone.
const char* const kNoModSeq = "IMAP4rev1 LITERAL+ ENABLE IDLE NAMESPACE CHILDREN UIDPLUS MOVE "
                              "SPECIAL-USE";
// Both lists leave out QRESYNC, and kNoModSeq also CONDSTORE; the QRESYNC row passes an empty
// string and expects QRESYNC, so an empty string leaves the server's own announcement.
const char* const kCondstoreOnly = "IMAP4rev1 LITERAL+ ENABLE IDLE NAMESPACE CHILDREN UIDPLUS "
                                   "MOVE SPECIAL-USE CONDSTORE";

// Builds a short plain message, or with bWithFile a multipart one with a single base64 attachment,
// which the listing shows as m_nAttachments of 1.
std::string Message(const std::string& strSubject, bool bWithFile = false)
{
    std::string str = "From: Anna <anna@example.org>\r\nTo: Bert <bert@example.org>\r\n"
                      "Subject: " +
                      strSubject + "\r\n";
    if (!bWithFile)
        return str + "\r\nJust text.\r\n";
    return str + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                 "--b1\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
                 "--b1\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
                 "Content-Disposition: attachment; filename=\"a.bin\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQF\r\n--b1--\r\n";
}

/// One Dovecot with a user, and a second client on it as another mail program would be.
class CAccount : public CImapTestAccount
{
public:
    using CImapTestAccount::CImapTestAccount;

    // The account part of every cached row; the test with a second user relies on two users of one
    // server getting different keys.
    std::string Key(const std::string& strUser) const
    {
        return CImapCache::AccountKey(strUser, "127.0.0.1", Server().ImapsPort());
    }

    /// Lists strMailbox as a folder does (SELECT, then the listing through the cache, or in
    /// full without one), on a connection of its own.
    HRESULT List(CImapCache* pCache, std::vector<CImapMessageInfo>* pvecInfo,
                 CImapListingReport* pReport = nullptr, const std::string& strMailbox = "INBOX",
                 const std::string& strUser = {}) const
    {
        // An empty user name stands for the account's own user.
        const std::string& strWho = strUser.empty() ? User() : strUser;
        CImapSession session;
        HRESULT hr = session.Connect(Settings(strWho, pCache != nullptr));
        CImapSelectInfo selected;
        if (SUCCEEDED(hr))
            hr = session.Select(strMailbox, &selected, true);
        if (SUCCEEDED(hr))
            hr = CImapListing::Read(session, pCache, Key(strWho), strMailbox, selected, pvecInfo,
                                    pReport);
        // Checked here so a failure shows the server's reason, and still returned so callers can
        // stop with ASSERT_EQ.
        EXPECT_EQ(hr, S_OK) << session.LastReason();
        return hr;
    }

    /// The other client's connection, with strMailbox selected.
    void Other(CImapSession& session, const std::string& strMailbox = "INBOX",
               const std::string& strUser = {}) const
    {
        ConnectOther(session, strUser);
        ASSERT_EQ(session.Select(strMailbox, nullptr, true), S_OK) << session.LastReason();
    }

    uint32_t Deliver(const std::string& strText, DWORD dwState = 0,
                     const std::string& strKeywords = {}, const std::string& strMailbox = "INBOX",
                     const std::string& strUser = {}) const
    {
        // Fixes every delivery's time to kReceived; the result is the new message's UID.
        return CImapTestAccount::Deliver(strMailbox, strText, dwState, strKeywords, kReceived,
                                         strUser);
    }
};

/// A record as the listing shows it, in one comparable line. \Recent is left out: it belongs
/// to the session that saw it.
std::string Describe(const CImapMessageInfo& info)
{
    // Every field the cache keeps goes into the line, so comparing vectors of these lines checks
    // both the content and the order of a listing.
    return std::to_string(info.m_nUid) +
           " state=" + std::to_string(info.m_dwState & ~MSG_STATE_NEW) +
           " kw=" + info.m_strKeywords + " del=" + std::to_string(info.m_bDeleted) +
           " date=" + std::to_string(info.m_nReceived) + " size=" + std::to_string(info.m_nSize) +
           " att=" + std::to_string(info.m_nAttachments) +
           " largest=" + std::to_string(info.m_cbLargestPart) + " head=" + info.m_strHead;
}

std::vector<std::string> Describe(const std::vector<CImapMessageInfo>& vecInfo)
{
    std::vector<std::string> vec;
    for (const CImapMessageInfo& info : vecInfo)
        vec.push_back(Describe(info));
    return vec;
}

/// Runs SQL on the cache file as another program would; false when SQLite refuses.
bool RunSql(const std::string& strPath, const std::string& strSql)
{
    // sqlite3_open can leave a handle even when it fails, and sqlite3_close accepts null, so
    // closing unconditionally covers every outcome.
    sqlite3* pDb = nullptr;
    const bool bOk = sqlite3_open(strPath.c_str(), &pDb) == SQLITE_OK &&
                     sqlite3_exec(pDb, strSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(pDb);
    return bOk;
}
} // namespace

TEST(ImapCache, ReopeningFetchesOnlyWhatChangedAndListsWhatAFullFetchListsOnEveryKindOfServer)
{
    struct CRow
    {
        const char* pszCase;
        const char* pszCapabilities;
        EWay way;
    };
    // One row per kind of server; each row gets a fresh server and cache, so nothing carries over
    // between rows.
    const CRow rows[] = {
        {"QRESYNC", "", EWay::Qresync},
        {"CONDSTORE only", kCondstoreOnly, EWay::Condstore},
        {"neither", kNoModSeq, EWay::Flags},
    };
    for (const CRow& row : rows)
    {
        SCOPED_TRACE(row.pszCase);
        CAccount account(row.pszCapabilities);
        ASSERT_TRUE(account.Server().IsRunning());
        // The three messages differ in flags, keywords and attachment, so each field of a record
        // is exercised.
        const uint32_t nFlagged = account.Deliver(Message("One"), MSG_STATE_SEEN, "$Work");
        const uint32_t nGone = account.Deliver(Message("Two", true));
        const uint32_t nStays = account.Deliver(Message("Three"), MSG_STATE_ANSWERED);
        CImapCache cache(account.Server().Dir() + "/listing.sqlite");

        std::vector<CImapMessageInfo> vecFirst;
        CImapListingReport report;
        // An empty cache means a full fetch of all three records, after which the listing is
        // saved.
        ASSERT_EQ(account.List(&cache, &vecFirst, &report), S_OK);
        EXPECT_EQ(report.m_way, EWay::Full);
        EXPECT_EQ(report.m_nFullRecords, 3u);
        EXPECT_TRUE(report.m_bSaved);
        ASSERT_EQ(vecFirst.size(), 3u);
        // The second message is the one delivered with a file.
        EXPECT_EQ(vecFirst[1].m_nAttachments, 1);

        // Nothing changed: no header field and no structure is fetched again.
        std::vector<CImapMessageInfo> vecSecond;
        // A second listing with nothing changed takes the way the server allows and fetches no
        // record in full; only the CONDSTORE way searches all UIDs.
        ASSERT_EQ(account.List(&cache, &vecSecond, &report), S_OK);
        EXPECT_EQ(report.m_way, row.way);
        EXPECT_EQ(report.m_nFullRecords, 0u);
        EXPECT_EQ(report.m_nRemoved, 0u);
        EXPECT_EQ(report.m_bSearchedAll, row.way == EWay::Condstore);
        EXPECT_EQ(Describe(vecSecond), Describe(vecFirst));

        // Another client marks one message, expunges one and delivers one.
        {
            // The other client works in its own scope, so its session is closed before the next
            // listing.
            CImapSession other;
            account.Other(other);
            // The first message is marked but not expunged, so it stays listed with m_bDeleted
            // set; the second is marked and expunged.
            ASSERT_EQ(other.MarkDeleted(nFlagged), S_OK);
            ASSERT_EQ(other.MarkDeleted(nGone), S_OK);
            ASSERT_EQ(other.ExpungeUid(nGone), S_OK);
        }
        // Delivered after the other client is gone, so the next listing meets one flag change, one
        // removal and one arrival.
        const uint32_t nNew = account.Deliver(Message("Four"), MSG_STATE_FLAGGED);
        std::vector<CImapMessageInfo> vecThird;
        ASSERT_EQ(account.List(&cache, &vecThird, &report), S_OK);
        EXPECT_EQ(report.m_way, row.way);
        EXPECT_EQ(report.m_nFullRecords, 1u) << "only the new message in full";
        // The expunged message is the one removal.
        EXPECT_EQ(report.m_nRemoved, 1u);
        // With QRESYNC the expunge came as VANISHED, not from a search of all UIDs.
        EXPECT_EQ(report.m_bSearchedAll, row.way == EWay::Condstore);
        EXPECT_TRUE(report.m_bSaved);
        std::vector<CImapMessageInfo> vecTruth;
        ASSERT_EQ(account.List(nullptr, &vecTruth), S_OK);
        EXPECT_EQ(Describe(vecThird), Describe(vecTruth));
        ASSERT_EQ(vecThird.size(), 3u);
        // Records come back in UID order: the marked one, the untouched one, then the new one.
        EXPECT_EQ(vecThird[0].m_nUid, nFlagged);
        EXPECT_TRUE(vecThird[0].m_bDeleted);
        EXPECT_EQ(vecThird[1].m_nUid, nStays);
        EXPECT_EQ(vecThird[2].m_nUid, nNew);
        EXPECT_NE(vecThird[2].m_strHead.find("Four"), std::string::npos);

        // The cache holds what was listed.
        CImapCacheMailbox cached;
        std::vector<CImapMessageInfo> vecCached;
        // Loading the cache back gives the same records as the full fetch.
        ASSERT_TRUE(cache.Load(account.Key(account.User()), "INBOX", &cached, &vecCached));
        EXPECT_EQ(Describe(vecCached), Describe(vecTruth));
        // A highest modification sequence is stored only where the server announces one; the row
        // with neither stores none.
        EXPECT_EQ(cached.m_nHighestModSeq > 0, row.way != EWay::Flags);
    }
}

TEST(ImapCache, ANewUidvalidityDropsWhatWasCachedOfTheFolder)
{
    CAccount account;
    ASSERT_TRUE(account.Server().IsRunning());
    CImapSession other;
    account.Other(other);
    ASSERT_EQ(other.Create("Work"), S_OK);
    const uint32_t nUid = account.Deliver(Message("Before"), 0, {}, "Work");
    CImapCache cache(account.Server().Dir() + "/listing.sqlite");
    std::vector<CImapMessageInfo> vecBefore;
    // This listing caches the folder's one message under the first UIDVALIDITY.
    ASSERT_EQ(account.List(&cache, &vecBefore, nullptr, "Work"), S_OK);
    ASSERT_EQ(vecBefore.size(), 1u);

    // Made anew with another message under the same UID.
    ASSERT_EQ(other.Delete("Work"), S_OK);
    ASSERT_EQ(other.Create("Work"), S_OK);
    // The remade folder's first UID equals the old one, so only the changed UIDVALIDITY tells the
    // cached record apart.
    ASSERT_EQ(account.Deliver(Message("After", true), 0, {}, "Work"), nUid);
    std::vector<CImapMessageInfo> vecAfter;
    CImapListingReport report;
    ASSERT_EQ(account.List(&cache, &vecAfter, &report, "Work"), S_OK);
    // The cached records are dropped and everything fetched in full; the "After" head and the
    // attachment show the stale record was not used.
    EXPECT_EQ(report.m_way, EWay::Full);
    ASSERT_EQ(vecAfter.size(), 1u);
    EXPECT_NE(vecAfter[0].m_strHead.find("After"), std::string::npos);
    EXPECT_EQ(vecAfter[0].m_nAttachments, 1);
    CImapCacheMailbox cached;
    std::vector<CImapMessageInfo> vecCached;
    ASSERT_TRUE(cache.Load(account.Key(account.User()), "Work", &cached, &vecCached));
    // The cache now holds just the new record, under a non-zero UIDVALIDITY.
    EXPECT_EQ(Describe(vecCached), Describe(vecAfter));
    EXPECT_NE(cached.m_nUidValidity, 0u);
}

TEST(ImapCache, ADamagedLockedOrUnwritableCacheOnlyMeansAFullFetch)
{
    CAccount account;
    ASSERT_TRUE(account.Server().IsRunning());
    account.Deliver(Message("One"), MSG_STATE_SEEN);
    account.Deliver(Message("Two", true));
    std::vector<CImapMessageInfo> vecTruth;
    // The reference every damaged case must list.
    ASSERT_EQ(account.List(nullptr, &vecTruth), S_OK);
    struct CRow
    {
        const char* pszCase;
        std::function<void(const std::string&)> damage;
        bool bSaved;  ///< the listing could be written to the cache
        bool bUsable; ///< afterwards the cache works (the file was replaced)
    };
    // Opened by the lock row and held outside the rows, so the loop can end the lock after that
    // case's first listing.
    sqlite3* pLocker = nullptr;
    const CRow rows[] = {
        {"garbage bytes",
         [](const std::string& strPath)
         { std::ofstream(strPath) << std::string(8192, '\xA5') << "garbage"; },
         true, true},
        {"an empty file", [](const std::string& strPath) { std::ofstream{strPath}; }, true, true},
        {"a database header with garbage after it",
         [](const std::string& strPath) {
             // The explicit length keeps the terminating zero of the header text; the filler after
             // it makes a file that looks like a database at first and is not one.
             std::ofstream(strPath)
                 << std::string("SQLite format 3\0", 16) << std::string(4080, '\x7F');
         },
         true, true},
        {"a folder in its place",
         [](const std::string& strPath) { std::filesystem::create_directories(strPath); }, false,
         false},
        {"locked by another program",
         [&pLocker](const std::string& strPath)
         {
             // A real database first, then an exclusive transaction on a second connection, so the
             // cache can neither read nor write it.
             ASSERT_TRUE(RunSql(strPath, "CREATE TABLE other(x)"));
             ASSERT_EQ(sqlite3_open(strPath.c_str(), &pLocker), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(pLocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                       SQLITE_OK);
         },
         false, false},
    };
    int nCase = 0;
    for (const CRow& row : rows)
    {
        SCOPED_TRACE(row.pszCase);
        // Each case gets a folder of its own, so no damage carries over to the next case.
        const std::string strPath =
            account.Server().Dir() + "/case" + std::to_string(++nCase) + "/c.sqlite";
        std::filesystem::create_directories(account.Server().Dir() + "/case" +
                                            std::to_string(nCase));
        row.damage(strPath);
        // The cache is opened only after the damage is done.
        CImapCache cache(strPath);
        std::vector<CImapMessageInfo> vecListed;
        CImapListingReport report;
        ASSERT_EQ(account.List(&cache, &vecListed, &report), S_OK);
        // Whatever the damage, the listing falls back to a full fetch and lists the same as the
        // reference.
        EXPECT_EQ(report.m_way, EWay::Full);
        EXPECT_EQ(report.m_bSaved, row.bSaved);
        EXPECT_EQ(Describe(vecListed), Describe(vecTruth));
        // The lock ends before the second listing of the same case.
        if (pLocker)
        {
            sqlite3_exec(pLocker, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(pLocker);
            pLocker = nullptr;
        }
        // A replaced file is a working cache now: the next listing fetches nothing in full.
        CImapCache again(strPath);
        // A second cache on the same path: where the file was replaced, the saved listing means
        // nothing is fetched in full; the folder and lock cases are checked only for a correct
        // listing.
        ASSERT_EQ(account.List(&again, &vecListed, &report), S_OK);
        EXPECT_EQ(Describe(vecListed), Describe(vecTruth));
        if (row.bUsable)
        {
            EXPECT_EQ(report.m_nFullRecords, 0u);
        }
    }
}

TEST(ImapCache, CachedRecordsThatCannotBeOursAreFetchedAgain)
{
    CAccount account;
    ASSERT_TRUE(account.Server().IsRunning());
    const uint32_t nFirst = account.Deliver(Message("One"));
    const uint32_t nSecond = account.Deliver(Message("Two"));
    const uint32_t nThird = account.Deliver(Message("Three"));
    const std::string strPath = account.Server().Dir() + "/listing.sqlite";
    CImapCache cache(strPath);
    std::vector<CImapMessageInfo> vecTruth;
    ASSERT_EQ(account.List(&cache, &vecTruth), S_OK);
    // Another program writes nonsense into the records.
    const std::string strSql =
        "UPDATE message SET uid=-7 WHERE uid=" + std::to_string(nFirst) +
        "; UPDATE message SET size=-1 WHERE uid=" + std::to_string(nSecond) +
        "; INSERT INTO message VALUES('" + account.Key(account.User()) +
        "', 'INBOX', (SELECT uidvalidity FROM mailbox), 5000000000, 0, 0, '', 0, 0, 1, 'x', 0, 0)";
    // Run from a separate connection: the first record's UID turns negative, the second record's
    // size becomes -1, and a record is added with UID 5000000000, more than 32 bits hold.
    ASSERT_TRUE(RunSql(strPath, strSql));
    std::vector<CImapMessageInfo> vecListed;
    CImapListingReport report;
    // A new cache object, so the altered file is read afresh.
    CImapCache again(strPath);
    ASSERT_EQ(account.List(&again, &vecListed, &report), S_OK);
    EXPECT_EQ(report.m_nFullRecords, 2u) << "the two records that were no records";
    EXPECT_TRUE(report.m_bSearchedAll) << "the cache's count did not add up";
    // The added record matches no message and does not show in the listing.
    EXPECT_EQ(Describe(vecListed), Describe(vecTruth));
    ASSERT_EQ(vecListed.size(), 3u);
    // The untouched third record is still listed last.
    EXPECT_EQ(vecListed[2].m_nUid, nThird);
}

TEST(ImapCache, TheCacheOfAnotherAccountIsNeverMixedIn)
{
    CAccount account;
    ASSERT_TRUE(account.Server().IsRunning());
    // A second user on the same server, with an INBOX of the same name as ours.
    const std::string strOtherUser = account.Server().AddUser();
    account.Deliver(Message("Mine"));
    account.Deliver(Message("Theirs"), 0, {}, "INBOX", strOtherUser);
    account.Deliver(Message("Theirs too"), 0, {}, "INBOX", strOtherUser);
    CImapCache cache(account.Server().Dir() + "/listing.sqlite");
    std::vector<CImapMessageInfo> vecMine;
    std::vector<CImapMessageInfo> vecTheirs;
    ASSERT_EQ(account.List(&cache, &vecMine), S_OK);
    // Both users are listed through one cache file.
    ASSERT_EQ(account.List(&cache, &vecTheirs, nullptr, "INBOX", strOtherUser), S_OK);
    // A third account's record under the same mailbox, UIDVALIDITY and a UID of ours.
    CImapCacheMailbox mailbox;
    std::vector<CImapMessageInfo> vecCached;
    ASSERT_TRUE(cache.Load(account.Key(account.User()), "INBOX", &mailbox, &vecCached));
    // A copy of our first cached record with another head, saved under a third account's key with
    // the same mailbox and UIDVALIDITY.
    CImapMessageInfo intruder = vecCached.front();
    intruder.m_strHead = "Subject: Intruder\r\n\r\n";
    ASSERT_TRUE(cache.Save(account.Key("intruder"), "INBOX", mailbox, {intruder}, {}, false));

    for (const std::string& strUser : {account.User(), strOtherUser})
    {
        SCOPED_TRACE(strUser);
        std::vector<CImapMessageInfo> vecCachedListing;
        std::vector<CImapMessageInfo> vecTruth;
        CImapListingReport report;
        // Each user's listing comes wholly from the cache, equals its full fetch and holds no
        // intruder head.
        ASSERT_EQ(account.List(&cache, &vecCachedListing, &report, "INBOX", strUser), S_OK);
        EXPECT_EQ(report.m_nFullRecords, 0u);
        ASSERT_EQ(account.List(nullptr, &vecTruth, nullptr, "INBOX", strUser), S_OK);
        EXPECT_EQ(Describe(vecCachedListing), Describe(vecTruth));
        for (const CImapMessageInfo& info : vecCachedListing)
            EXPECT_EQ(info.m_strHead.find("Intruder"), std::string::npos);
    }
    // Each user still sees only their own messages.
    EXPECT_EQ(vecMine.size(), 1u);
    EXPECT_EQ(vecTheirs.size(), 2u);
}

TEST(ImapCache, TheStoreKeepsItsCacheUnderTheXdgCacheFolderTrueAfterItsOwnReplace)
{
    CAccount account;
    ASSERT_TRUE(account.Server().IsRunning());
    const uint32_t nOld = account.Deliver(Message("With a file", true), MSG_STATE_SEEN, "$Work");
    account.Deliver(Message("Plain"));
    CStoreOptions options = account.Options();
    // Each call opens a new namespace, so each listing starts from whatever the cache file holds.
    auto listInbox = [](const CStoreOptions& opened)
    {
        CStorePtr<IStoreNamespace> pNamespace;
        EXPECT_EQ(CreateStoreNamespace(pNamespace.Put(), &opened), S_OK);
        EXPECT_EQ(pNamespace->Initialize(nullptr, 0), S_OK);
        auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
        return pInbox ? ListFolder(pInbox.Get()) : std::vector<CListedMessage>{};
    };
    // One line per listed message, to compare listings made with different options.
    auto describe = [](const std::vector<CListedMessage>& vec)
    {
        std::vector<std::string> vecOut;
        for (const CListedMessage& m : vec)
            vecOut.push_back(std::to_string(m.m_dwId) + " " + m.m_strSubject + " " + m.m_strFrom +
                             " " + m.m_strTo + " " + m.m_strFlags + " " + m.m_strKeywords + " " +
                             m.m_strKey + " " + std::to_string(m.m_cbSize) + " " +
                             std::to_string(m.m_nAttachments) + " " +
                             std::to_string(m.m_nReceived));
        return vecOut;
    };
    {
        CStorePtr<IStoreNamespace> pNamespace;
        ASSERT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
        ASSERT_EQ(pNamespace->Initialize(nullptr, 0), S_OK);
        auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
        ASSERT_TRUE(pInbox);
        ASSERT_EQ(ListFolder(pInbox.Get()).size(), 2u);
        // The removal's replace: the new text in, the old message out.
        const std::string strNew = "From: Anna <anna@example.org>\r\nSubject: With a file\r\n\r\n"
                                   "The file was removed.\r\n";
        CStorePtr<IStream> pStream;
        DWORD dwNewId = 0;
        // The replacement is written as a new stream whose id comes back in dwNewId.
        ASSERT_EQ(pInbox->CreateStream(nullptr, 0, pStream.Put(), &dwNewId), S_OK);
        ASSERT_EQ(pStream->Write(strNew.data(), static_cast<ULONG>(strNew.size()), nullptr), S_OK);
        STORECOMMITPROPS commit;
        // Marks the committed message as replacing the old one; the old message is deleted right
        // after.
        commit.dwReplacesId = nOld;
        ASSERT_EQ(pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, &commit),
                  S_OK);
        ASSERT_EQ(pInbox->DeleteMessage(nOld, 0, nullptr), S_OK);
    }
    // Under $XDG_CACHE_HOME (the test server's scratch folder), the user's alone.
    const std::string strPath = account.Server().CachePath();
    struct stat st
    {
    };
    ASSERT_EQ(stat(strPath.c_str(), &st), 0);
    // The file is readable and writable by its owner alone, and its folder open to its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(std::filesystem::path(strPath).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder's own replace is in the cache already: nothing to fetch in full.
    CImapCache cache(strPath);
    std::vector<CImapMessageInfo> vecListed;
    CImapListingReport report;
    ASSERT_EQ(account.List(&cache, &vecListed, &report), S_OK);
    // The store's own commit and delete were saved already, so nothing is fetched in full or
    // removed.
    EXPECT_EQ(report.m_nFullRecords, 0u);
    EXPECT_EQ(report.m_nRemoved, 0u);

    CStoreOptions noCache = options;
    noCache.m_bImapCache = false;
    // A path given while the cache is off must never be created.
    noCache.m_strImapCachePath = account.Server().Dir() + "/never.sqlite";
    const std::vector<CListedMessage> vecTruth = listInbox(noCache);
    EXPECT_FALSE(std::filesystem::exists(noCache.m_strImapCachePath));
    ASSERT_EQ(vecTruth.size(), 2u);
    // With the cache on, the store lists the same as without it.
    EXPECT_EQ(describe(listInbox(options)), describe(vecTruth));
    // Deleting the cache loses nothing: the next listing is whole again.
    std::filesystem::remove(strPath);
    EXPECT_EQ(describe(listInbox(options)), describe(vecTruth));
    EXPECT_TRUE(std::filesystem::exists(strPath));
}

// The store's small helpers: where an identity's mail is, one enumeration as an object, the
// folder walk and its depth bound.
#include "tests/support/CFaultyStore.h"
#include "tests/support/CMemoryStore.h"
#include "tests/support/CScratchMaildir.h"

#include "store/Store.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
using vt::test::CMemoryStore;

TEST(StoreLocation, ParsesPathsAndServerAddresses)
{
    struct Row
    {
        const char* pszValue;
        CStoreLocation::EKind kind;
        const char* pszPath;
        const char* pszHost;
        int nPort;
        bool bTls;
        const char* pszUser;
    };
    using K = CStoreLocation::EKind;
    // In the user part, "%40" is decoded to '@'. The host starts after the last '@', so "a@b@host"
    // keeps "a@b" as the user. Brackets around an IPv6 address are dropped, and a path, query or
    // fragment after the host is ignored.
    const Row rows[] = {
        {"/home/jan/Maildir", K::Maildir, "/home/jan/Maildir", "", 0, false, ""},
        {"relative/imap://x", K::Maildir, "relative/imap://x", "", 0, false, ""},
        {"", K::Maildir, "", "", 0, false, ""},
        {"imap://mail.example.org", K::Imap, "", "mail.example.org", 143, false, ""},
        {"IMAPS://mail.example.org", K::Imap, "", "mail.example.org", 993, true, ""},
        {"imaps://jan%40work@mail.example.org:1993/INBOX", K::Imap, "", "mail.example.org", 1993,
         true, "jan@work"},
        {"imap://a@b@host:144", K::Imap, "", "host", 144, false, "a@b"},
        {"imap://[::1]:10143", K::Imap, "", "::1", 10143, false, ""},
        {"imap://host?x=1#frag", K::Imap, "", "host", 143, false, ""},
        // Addresses that cannot be read name no server.
        {"imap://", K::Imap, "", "", 143, false, ""},
        {"imap://host:0", K::Imap, "", "", 143, false, ""},
        {"imap://host:65536", K::Imap, "", "", 143, false, ""},
        {"imap://host:99999999999999999999", K::Imap, "", "", 143, false, ""},
        {"imap://host:12a", K::Imap, "", "", 143, false, ""},
        {"imap://[::1", K::Imap, "", "", 143, false, ""},
    };
    for (const Row& row : rows)
    {
        // Labels any failure with the input text, so a failing row can be told apart from the
        // others in the loop.
        SCOPED_TRACE(row.pszValue);
        const CStoreLocation location = CStoreLocation::Parse(row.pszValue);
        EXPECT_EQ(location.kind, row.kind);
        EXPECT_EQ(location.strPath, row.pszPath);
        EXPECT_EQ(location.strHost, row.pszHost);
        // The port is compared only when a host is expected. For the rows that name no server it
        // is left unchecked, although the table gives 143.
        if (*row.pszHost)
        {
            EXPECT_EQ(location.nPort, row.nPort);
        }
        EXPECT_EQ(location.bTls, row.bTls);
        EXPECT_EQ(location.strUser, row.pszUser);
    }
}

TEST(StoreLocation, AServerStoreThatCannotBeReachedFailsWithItsOwnCode)
{
    // A port of this machine where nothing listens: refused at once, no name lookup.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cb = sizeof(addr);
    // Because sin_port is 0, the kernel picks a free ephemeral port, and getsockname reads it back
    // into addr. Closing the socket leaves that port very likely unused when the namespace
    // connects.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &cb), 0);
    const int nPort = ntohs(addr.sin_port);
    close(fd);
    CStoreOptions options;
    options.m_strStore = "imaps://jan@127.0.0.1:" + std::to_string(nPort);
    options.m_strPassword = "unused";
    CStorePtr<IStoreNamespace> pNamespace;
    // Creating the namespace does not connect yet, so it succeeds. Only Initialize reaches the
    // server, and it reports the refused connection.
    ASSERT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
    EXPECT_EQ(pNamespace->Initialize(nullptr, 0), STORE_E_CONNECTIONLOST);
    CStoreError error;
    ASSERT_EQ(pNamespace->GetLastError(&error), S_OK);
    EXPECT_EQ(error.hr, STORE_E_CONNECTIONLOST);
    EXPECT_EQ(error.op, EStoreOp::Connect);
    // The recorded path is host and port only, without scheme or user.
    EXPECT_EQ(error.strPath, "127.0.0.1:" + std::to_string(nPort));
}

// Three messages with rising times come back in the order m0, m1, m2. Result is S_OK before the
// end and S_FALSE once Next has run out, and after that Next keeps returning null.
TEST(MessageEnumerator, GivesEveryMessageOnceAndTheFinalResult)
{
    auto pStore = CMemoryStore::Create();
    for (int i = 0; i < 3; ++i)
        pStore->AddMessage(0, "Subject: m" + std::to_string(i) + "\r\n\r\nx\r\n", 1700000000 + i);
    CStorePtr<IStoreFolder> pInbox;
    ASSERT_EQ(pStore->OpenFolder(FOLDERID_INBOX, 0, pInbox.Put()), S_OK);
    std::vector<std::string> vecSubjects;
    CMessageEnumerator messages(pInbox.Get());
    EXPECT_EQ(messages.Result(), S_OK);
    while (const MESSAGEPROPS* pProps = messages.Next())
        vecSubjects.push_back(pProps->pszSubject);
    EXPECT_EQ(vecSubjects, (std::vector<std::string>{"m0", "m1", "m2"}));
    EXPECT_EQ(messages.Result(), S_FALSE);
    EXPECT_EQ(messages.Next(), nullptr); // stays at the end

    // From a given message on.
    const std::vector<DWORD> vecIds = pStore->MessageIds(FOLDERID_INBOX);
    // Starting at the second id yields that message and the one after it, so the start id itself
    // is included: 2 of the 3.
    CMessageEnumerator fromSecond(pInbox.Get(), vecIds[1]);
    int n = 0;
    while (fromSecond.Next())
        ++n;
    EXPECT_EQ(n, 2);
}

TEST(MessageEnumerator, AFailureEndsItWithThatResult)
{
    auto pStore = CMemoryStore::Create();
    for (int i = 0; i < 3; ++i)
        pStore->AddMessage(0, "Subject: m\r\n\r\nx\r\n", 1700000000 + i);
    auto pPlan = std::make_shared<CFaultPlan>();
    CStorePtr<IStoreNamespace> pFaulty;
    ASSERT_EQ(CreateFaultyNamespace(pStore.Get(), pPlan, pFaulty.Put()), S_OK);
    CStorePtr<IStoreFolder> pInbox;
    ASSERT_EQ(pFaulty->OpenFolder(FOLDERID_INBOX, 0, pInbox.Put()), S_OK);
    // With 1 as the count, two messages arrive: the first from GetFirstMessage and the second from
    // one GetNextMessage. The next call fails, so Next returns null and Result keeps
    // STG_E_READFAULT instead of S_FALSE.
    pPlan->Fail(StoreCall::GetNextMessage, STG_E_READFAULT, 1);
    CMessageEnumerator messages(pInbox.Get());
    int n = 0;
    while (messages.Next())
        ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(messages.Result(), STG_E_READFAULT);

    // A folder that cannot be listed at all.
    pPlan->Fail(StoreCall::GetFirstMessage, E_ACCESSDENIED);
    CMessageEnumerator none(pInbox.Get());
    EXPECT_EQ(none.Next(), nullptr);
    EXPECT_EQ(none.Result(), E_ACCESSDENIED);
}

// Walk visits depth first, each folder before its sub-folders, and children of the root get depth
// 0, starting with the Inbox. Only leaf paths were made, so "Archief" and "Archief/2024" exist as
// intermediate folders. The visitor returns false for "Projecten": that folder is still recorded,
// but its sub-folder Alpha is never visited.
TEST(FolderWalker, WalksDepthFirstWithPathsAndSkipsWhatTheVisitorDeclines)
{
    auto pStore = CMemoryStore::Create();
    ASSERT_NE(pStore->MakeFolder("Archief/2023"), 0u);
    ASSERT_NE(pStore->MakeFolder("Archief/2024/Q1"), 0u);
    ASSERT_NE(pStore->MakeFolder("Projecten/Alpha"), 0u);
    std::vector<std::string> vecSeen;
    ASSERT_EQ(CFolderWalker::Walk(pStore.Get(), FOLDERID_ROOT,
                                  [&](const CFolderWalker::CVisit& visit)
                                  {
                                      vecSeen.push_back(std::to_string(visit.nDepth) + " " +
                                                        visit.strPath);
                                      return visit.strPath != "Projecten";
                                  }),
              S_OK);
    EXPECT_EQ(vecSeen,
              (std::vector<std::string>{"0 Inbox", "0 Archief", "1 Archief/2023", "1 Archief/2024",
                                        "2 Archief/2024/Q1", "0 Projecten"}));

    // Children lists only the direct sub-folders of the root, in the same order as the walk:
    // Inbox, Archief, Projecten.
    std::vector<FOLDERPROPS> vecTop;
    ASSERT_EQ(CFolderWalker::Children(pStore.Get(), FOLDERID_ROOT, &vecTop), S_OK);
    ASSERT_EQ(vecTop.size(), 3u);
    EXPECT_STREQ(vecTop[1].szName, "Archief");
}

// A chain of 300 nested "d" folders. The walk stops at depth MAX_DEPTH - 1 and still returns S_OK,
// so it visits exactly MAX_DEPTH chain folders plus the Inbox.
TEST(FolderWalker, NeverGoesDeeperThanItsBoundAndPassesFailuresOn)
{
    auto pStore = CMemoryStore::Create();
    std::string strPath = "d";
    for (int i = 1; i < 300; ++i)
        strPath += "/d";
    ASSERT_NE(pStore->MakeFolder(strPath), 0u);
    int nDeepest = -1;
    size_t nVisits = 0;
    ASSERT_EQ(CFolderWalker::Walk(pStore.Get(), FOLDERID_ROOT,
                                  [&](const CFolderWalker::CVisit& visit)
                                  {
                                      nDeepest = std::max(nDeepest, visit.nDepth);
                                      ++nVisits;
                                      return true;
                                  }),
              S_OK);
    EXPECT_EQ(nDeepest, CFolderWalker::MAX_DEPTH - 1);
    EXPECT_EQ(nVisits, size_t{CFolderWalker::MAX_DEPTH} + 1); // the chain and the Inbox

    auto pPlan = std::make_shared<CFaultPlan>();
    CStorePtr<IStoreNamespace> pFaulty;
    ASSERT_EQ(CreateFaultyNamespace(pStore.Get(), pPlan, pFaulty.Put()), S_OK);
    // The injected failure of a sub-folder listing partway down the chain comes back from Walk as
    // it is. It is not turned into S_OK or a silently skipped branch.
    pPlan->Fail(StoreCall::GetFirstSubFolder, STG_E_READFAULT, 3);
    EXPECT_EQ(CFolderWalker::Walk(pFaulty.Get(), FOLDERID_ROOT,
                                  [](const CFolderWalker::CVisit&) { return true; }),
              STG_E_READFAULT);
}

} // namespace

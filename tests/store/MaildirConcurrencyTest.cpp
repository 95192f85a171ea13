// Another program changes the Maildir while the store is listing or reading it.
#include "store/maildir/CMaildirName.h"
#include "tests/support/CScratchMaildir.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace
{
using vt::test::CListedMessage;
using vt::test::CScratchMaildir;
using vt::test::ListFolder;
using vt::test::ListSubFolders;
using vt::test::OpenFolder;
using vt::test::ReadMessage;

// The text is 20 bytes, which fits the 64-byte buffer in the stream test. Its length is taken as
// sizeof minus the terminator.
const char g_szText[] = "Subject: s\r\n\r\nbody\r\n";

class MaildirConcurrency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Files m0 to m4 start in cur/ with empty flags. Tests index listing results by i as if
        // entry i were file m<i>.
        for (int i = 0; i < 5; ++i)
            m_maildir.Put("", "cur", "m" + std::to_string(i) + ".M1P1Q1.h:2,", g_szText,
                          1700000000 + i);
        m_pNamespace = m_maildir.Open();
        ASSERT_TRUE(m_pNamespace);
        m_pInbox = OpenFolder(m_pNamespace.Get(), FOLDERID_INBOX);
        ASSERT_TRUE(m_pInbox);
    }
    std::string Cur(const std::string& strName) const
    {
        return m_maildir.Root() + "/cur/" + strName;
    }

    CScratchMaildir m_maildir;
    CStorePtr<IStoreNamespace> m_pNamespace;
    CStorePtr<IStoreFolder> m_pInbox;
};

TEST_F(MaildirConcurrency, ChangesDuringAnEnumeration)
{
    const auto vecBefore = ListFolder(m_pInbox.Get());
    ASSERT_EQ(vecBefore.size(), 5u);
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    // Only the first message is taken before the folder changes on disk. The rest of the
    // enumeration runs after the changes.
    ASSERT_EQ(m_pInbox->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_OK);
    m_pInbox->FreeMessageProps(&props);
    // After the listing: one file gets a flag, one vanishes, and a new one is delivered.
    ASSERT_EQ(std::rename(Cur("m1.M1P1Q1.h:2,").c_str(), Cur("m1.M1P1Q1.h:2,S").c_str()), 0);
    ASSERT_EQ(std::remove(Cur("m2.M1P1Q1.h:2,").c_str()), 0);
    m_maildir.Put("", "new", "late.M1P1Q1.h", g_szText, 1700000100);
    std::vector<CListedMessage> vecSeen;
    while (m_pInbox->GetNextMessage(hEnum, 0, &props) == S_OK)
    {
        CListedMessage msg;
        msg.m_dwId = props.dwMessageId;
        msg.m_strSubject = props.pszSubject ? props.pszSubject : "";
        // FlagsOfState turns the listed state back into Maildir flag letters, so the rename's "S"
        // can be compared.
        msg.m_strFlags = CMaildirName::FlagsOfState(props.dwState);
        vecSeen.push_back(msg);
        m_pInbox->FreeMessageProps(&props);
    }
    m_pInbox->GetMessageClose(hEnum);
    // The renamed one is re-found under its new name with its id; the removed one is skipped.
    ASSERT_EQ(vecSeen.size(), 3u);
    EXPECT_EQ(vecSeen[0].m_dwId, vecBefore[1].m_dwId);
    EXPECT_EQ(vecSeen[0].m_strFlags, "S");
    EXPECT_EQ(vecSeen[0].m_strSubject, "s");
    EXPECT_EQ(vecSeen[1].m_dwId, vecBefore[3].m_dwId);
    EXPECT_EQ(vecSeen[2].m_dwId, vecBefore[4].m_dwId);
    // The next enumeration sees the delivery too, and all old ids are unchanged.
    const auto vecAfter = ListFolder(m_pInbox.Get());
    ASSERT_EQ(vecAfter.size(), 5u);
    EXPECT_EQ(vecAfter[0].m_dwId, vecBefore[0].m_dwId);
    EXPECT_EQ(vecAfter[1].m_dwId, vecBefore[1].m_dwId);
    // The late delivery comes last, with an id none of the old messages had.
    EXPECT_EQ(vecAfter[4].m_strSubject, "s");
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(vecAfter[4].m_dwId, vecBefore[i].m_dwId);
}

TEST_F(MaildirConcurrency, OpenAndDeleteFindAMessageRenamedSinceTheListing)
{
    const auto vec = ListFolder(m_pInbox.Get());
    ASSERT_EQ(vec.size(), 5u);
    // A mail client marks two messages as seen, one moves from cur/ back into new/ (rare, legal).
    ASSERT_EQ(std::rename(Cur("m0.M1P1Q1.h:2,").c_str(), Cur("m0.M1P1Q1.h:2,RS").c_str()), 0);
    // Moving m3 to new/ also drops its ":2," part. The store still has to find the file by id.
    ASSERT_EQ(
        std::rename(Cur("m3.M1P1Q1.h:2,").c_str(), (m_maildir.Root() + "/new/m3.M1P1Q1.h").c_str()),
        0);
    std::string strText;
    EXPECT_EQ(ReadMessage(m_pInbox.Get(), vec[0].m_dwId, &strText), S_OK);
    EXPECT_EQ(strText, g_szText);
    EXPECT_EQ(ReadMessage(m_pInbox.Get(), vec[3].m_dwId, &strText), S_OK);
    MESSAGEIDLIST list;
    list.cMsgs = 1;
    list.prgdwMsgId = &vec[0].m_dwId;
    // The copy in the trash must take its flags from the file's current name, not from the name
    // seen at listing time.
    ASSERT_EQ(m_pInbox->DeleteMessages(&list, 0, nullptr), S_OK);
    // The copy carries the flags the client set.
    const auto vecMoved = m_maildir.List("Trash", "cur");
    ASSERT_EQ(vecMoved.size(), 1u);
    EXPECT_EQ(CMaildirName::FlagsOf(vecMoved[0]), "RS");
    EXPECT_EQ(CScratchMaildir::Read(m_maildir.Root() + "/.Trash/cur/" + vecMoved[0]), g_szText);
}

TEST_F(MaildirConcurrency, AMessageRemovedByAnotherProgramIsNotFound)
{
    const auto vec = ListFolder(m_pInbox.Get());
    ASSERT_EQ(std::remove(Cur("m4.M1P1Q1.h:2,").c_str()), 0);
    std::string strText;
    EXPECT_EQ(ReadMessage(m_pInbox.Get(), vec[4].m_dwId, &strText), STG_E_FILENOTFOUND);
    MESSAGEIDLIST list;
    list.cMsgs = 1;
    list.prgdwMsgId = &vec[4].m_dwId;
    // Deleting a message that is gone fails the same way reading it does, and touches none of the
    // four remaining files.
    EXPECT_EQ(m_pInbox->DeleteMessages(&list, 0, nullptr), STG_E_FILENOTFOUND);
    EXPECT_EQ(m_maildir.List("", "cur").size(), 4u);
}

TEST_F(MaildirConcurrency, AnOpenStreamSurvivesRemovalOfItsFile)
{
    const auto vec = ListFolder(m_pInbox.Get());
    CStorePtr<IStream> pStream;
    ASSERT_EQ(m_pInbox->OpenMessage(vec[0].m_dwId, pStream.Put()), S_OK);
    ASSERT_EQ(std::remove(Cur("m0.M1P1Q1.h:2,").c_str()), 0);
    char arrBuf[64];
    ULONG cbRead = 0;
    // The text is still readable after the file is removed, because the stream already has it
    // open.
    ASSERT_EQ(pStream->Read(arrBuf, sizeof(arrBuf), &cbRead), S_OK);
    EXPECT_EQ(std::string(arrBuf, cbRead), g_szText);
    // At the end, Read returns S_OK with 0 bytes rather than an error.
    EXPECT_EQ(pStream->Read(arrBuf, sizeof(arrBuf), &cbRead), S_OK);
    EXPECT_EQ(cbRead, 0u);
}

TEST_F(MaildirConcurrency, FoldersAddedOrRemovedMeanwhile)
{
    const auto vecBefore = ListSubFolders(m_pNamespace.Get(), FOLDERID_ROOT);
    // Before anything is added, only one folder is listed at the root.
    ASSERT_EQ(vecBefore.size(), 1u);
    m_maildir.AddFolder("New");
    const auto vecAdded = ListSubFolders(m_pNamespace.Get(), FOLDERID_ROOT);
    ASSERT_EQ(vecAdded.size(), 2u);
    const DWORD dwNew = vecAdded[1].m_dwId;
    auto pNew = OpenFolder(m_pNamespace.Get(), dwNew);
    ASSERT_TRUE(pNew);
    std::filesystem::remove_all(m_maildir.Root() + "/.New");
    HRESULT hr = S_OK;
    // Listing a folder whose directory has vanished gives an empty list and STG_E_FILENOTFOUND,
    // not an empty success.
    EXPECT_TRUE(ListFolder(pNew.Get(), &hr).empty());
    EXPECT_EQ(hr, STG_E_FILENOTFOUND);
    // Known by its id still, but it cannot be opened again.
    CStorePtr<IStoreFolder> pGone;
    EXPECT_EQ(m_pNamespace->OpenFolder(dwNew, 0, pGone.Put()), STG_E_FILENOTFOUND);
    EXPECT_FALSE(pGone);
    EXPECT_EQ(ListSubFolders(m_pNamespace.Get(), FOLDERID_ROOT).size(), 1u);
    // Back again: the same id.
    m_maildir.AddFolder("New");
    const auto vecBack = ListSubFolders(m_pNamespace.Get(), FOLDERID_ROOT);
    ASSERT_EQ(vecBack.size(), 2u);
    // The re-added folder gets its old id back, so the id follows the folder's name.
    EXPECT_EQ(vecBack[1].m_dwId, dwNew);
}

TEST_F(MaildirConcurrency, TwoNamespacesWriteWithoutClashing)
{
    auto pOther = m_maildir.Open();
    auto pOtherInbox = OpenFolder(pOther.Get(), FOLDERID_INBOX);
    std::vector<std::pair<CStorePtr<IStream>, DWORD>> vecStreams;
    for (IStoreFolder* pFolder :
         {m_pInbox.Get(), pOtherInbox.Get(), m_pInbox.Get(), pOtherInbox.Get()})
    {
        CStorePtr<IStream> pStream;
        DWORD dwId = 0;
        ASSERT_EQ(pFolder->CreateStream(nullptr, 0, pStream.Put(), &dwId), S_OK);
        ASSERT_EQ(pStream->Write(g_szText, sizeof(g_szText) - 1, nullptr), S_OK);
        // Commits alternate between the two namespaces. Nine files in cur/ (five plus four) show
        // that no commit overwrote another's file.
        ASSERT_EQ(pFolder->CommitStream(nullptr, 0, 0, pStream.Get(), dwId, nullptr), S_OK);
    }
    EXPECT_EQ(m_maildir.List("", "cur").size(), 9u);
}
} // namespace

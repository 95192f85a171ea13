// Broken and hostile content in the Maildir: each case has a defined result.
#include "store/CLineEnds.h"
#include "tests/support/CScratchMaildir.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace
{
using vt::test::CScratchMaildir;
using vt::test::ListFolder;
using vt::test::ListSubFolders;
using vt::test::OpenFolder;
using vt::test::ReadMessage;

TEST(MaildirHostile, OddFilesAreListedWithWhatCanBeRead)
{
    // Each row below becomes a file in the Inbox's cur/, and the test expects every row to be
    // listed, sized, read back and opened as a MIME message, whatever its content.
    CScratchMaildir maildir;
    std::string strJunk(5000, '\0');
    // The bytes are the low 8 bits of i * 7919, so the junk is the same on every run and holds all
    // byte values, NUL among them.
    for (size_t i = 0; i < strJunk.size(); ++i)
        strJunk[i] = static_cast<char>((i * 7919) & 0xFF);
    // 3 << 20 is 3 MiB of padding in front of the Subject, so the Subject lies beyond the header
    // scan and the row expects none.
    const std::string strHugeHeader =
        "X-Pad: " + std::string(3 << 20, 'a') + "\r\nSubject: late\r\n\r\nbody";
    // Here the Subject comes first and the 2 MiB of padding follows it, so the Subject is still
    // found although the header as a whole is large.
    const std::string strBigHeaderEarly =
        "Subject: early\r\nX-Pad: " + std::string(2 << 20, 'b') + "\r\n\r\nbody";
    const struct
    {
        std::string m_strName;
        std::string m_strText;
        bool m_bHasSubject;
        std::string m_strSubject;
    } arrRows[] = {
        {"empty.M1P1Q1.h:2,", "", false, ""},
        {"junk.M1P1Q1.h:2,", strJunk, false, ""},
        {"noheader.M1P1Q1.h:2,", "just some text without a header end", false, ""},
        // a header longer than the scan limit: fields after it are not seen
        {"huge.M1P1Q1.h:2,", strHugeHeader, false, ""},
        {"early.M1P1Q1.h:2,", strBigHeaderEarly, true, "early"},
        {"nul.M1P1Q1.h:2,", std::string("Subject: a\0b\r\n\r\n", 16), true, "a b"},
        {"esc.M1P1Q1.h:2,", "Subject: \x1b[31mred\r\n\r\n", true, "[31mred"},
        {"odd name \n\xff.M1P1Q1.h:2,", "Subject: odd\r\n\r\n", true, "odd"},
        {"bin8.M1P1Q1.h:2,", "Subject: caf\xe9\r\n\r\n", true, "caf\xC3\xA9"},
    };
    // Each file gets a time one second later than the one before. The listing is compared to
    // arrRows by index, so the test relies on messages being listed in file time order, not name
    // order.
    time_t nTime = 1700000000;
    for (const auto& row : arrRows)
        maildir.Put("", "cur", row.m_strName, row.m_strText, nTime++);
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    HRESULT hr = E_FAIL;
    const auto vec = ListFolder(pInbox.Get(), &hr);
    // The listing ends with S_FALSE, not a failure, even with these files in the folder.
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_EQ(vec.size(), std::size(arrRows));
    for (size_t i = 0; i < vec.size(); ++i)
    {
        EXPECT_EQ(vec[i].m_bHasSubject, arrRows[i].m_bHasSubject) << arrRows[i].m_strName;
        EXPECT_EQ(vec[i].m_strSubject, arrRows[i].m_strSubject) << arrRows[i].m_strName;
        // The size is the raw file length, not the length after the conversion to CR LF.
        EXPECT_EQ(vec[i].m_cbSize, arrRows[i].m_strText.size());
        std::string strText;
        ASSERT_EQ(ReadMessage(pInbox.Get(), vec[i].m_dwId, &strText), S_OK);
        // Handed out with CR LF line ends: the junk holds bare LFs.
        EXPECT_EQ(strText, CLineEnds::ToCrlf(arrRows[i].m_strText)) << arrRows[i].m_strName;
        CStorePtr<IMimeMessage> pMessage;
        // Even junk and empty files must open as MIME messages.
        EXPECT_EQ(pInbox->OpenMessage(vec[i].m_dwId, pMessage.Put()), S_OK) << arrRows[i].m_strName;
    }
}

TEST(MaildirHostile, NonFilesAndSymlinksAreNotMessages)
{
    CScratchMaildir maildir;
    CScratchMaildir outside;
    const std::string strSecret = outside.Put("", "cur", "secret:2,", "Subject: secret\r\n\r\n");
    maildir.Put("", "cur", "real.M1P1Q1.h:2,", "Subject: real\r\n\r\n");
    // A symlink to a real message in another store, a FIFO, a directory and a dot-prefixed name
    // all sit in cur/. Only the regular file "real" may be listed.
    ASSERT_EQ(symlink(strSecret.c_str(), (maildir.Root() + "/cur/link.M1P1Q1.h:2,").c_str()), 0);
    ASSERT_EQ(mkfifo((maildir.Root() + "/cur/fifo.M1P1Q1.h:2,").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((maildir.Root() + "/cur/dir.M1P1Q1.h:2,").c_str(), 0700), 0);
    maildir.Put("", "cur", ".hidden-temp", "Subject: hidden\r\n\r\n");
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pInbox.Get());
    ASSERT_EQ(vec.size(), 1u);
    EXPECT_EQ(vec[0].m_strSubject, "real");
}

TEST(MaildirHostile, AMessageReplacedBySymlinkIsNotFollowed)
{
    CScratchMaildir maildir;
    CScratchMaildir outside;
    const std::string strSecret = outside.Put("", "cur", "secret:2,", "Subject: secret\r\n\r\n");
    const std::string strPath = maildir.Put("", "cur", "m.M1P1Q1.h:2,", "Subject: mine\r\n\r\n");
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pInbox.Get());
    ASSERT_EQ(vec.size(), 1u);
    // The file is swapped for a symlink to another store only after it has been listed. The id
    // stays valid, but the store must not read through the link.
    ASSERT_EQ(std::remove(strPath.c_str()), 0);
    ASSERT_EQ(symlink(strSecret.c_str(), strPath.c_str()), 0);
    std::string strText;
    // The read fails as if the file were gone and leaves the output string untouched.
    EXPECT_EQ(ReadMessage(pInbox.Get(), vec[0].m_dwId, &strText), STG_E_FILENOTFOUND);
    EXPECT_TRUE(strText.empty());
    MESSAGEIDLIST list;
    list.cMsgs = 1;
    list.prgdwMsgId = &vec[0].m_dwId;
    EXPECT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), STG_E_FILENOTFOUND);
    // The refused delete leaves the link's target as it was.
    EXPECT_EQ(CScratchMaildir::Read(strSecret), "Subject: secret\r\n\r\n");
}

TEST(MaildirHostile, FolderNamesNeverEscapeTheRoot)
{
    CScratchMaildir maildir;
    CScratchMaildir outside;
    outside.Put("", "cur", "x:2,", "Subject: outside\r\n\r\n");
    // A folder entry that is a symlink to a whole other Maildir.
    ASSERT_EQ(symlink(outside.Root().c_str(), (maildir.Root() + "/.Linked").c_str()), 0);
    // These directories have no cur/new/tmp. Their names have an empty level (leading, doubled or
    // trailing dot), or, for .NoCur, no mail directories at all. The mkdir results are not
    // checked.
    for (const char* pszDir : {"..x", ".a..b", ".trailing.", ".NoCur"})
        mkdir((maildir.Root() + "/" + pszDir).c_str(), 0700);
    maildir.AddFolder(".x");
    maildir.AddFolder("a..b");
    maildir.AddFolder("trailing.");
    maildir.AddFolder("Good");
    // A folder whose cur/ is a symlink out of the store.
    mkdir((maildir.Root() + "/.CurLink").c_str(), 0700);
    ASSERT_EQ(
        symlink((outside.Root() + "/cur").c_str(), (maildir.Root() + "/.CurLink/cur").c_str()), 0);
    auto pNamespace = maildir.Open();
    const auto vecTop = ListSubFolders(pNamespace.Get(), FOLDERID_ROOT);
    // Of all the entries set up above, only the Inbox and the plain folder "Good" may be listed at
    // the top.
    ASSERT_EQ(vecTop.size(), 2u);
    EXPECT_EQ(vecTop[0].m_strName, "Inbox");
    EXPECT_EQ(vecTop[1].m_strName, "Good");
    // Ids that were never handed out, and the biggest ones, are "not found".
    for (DWORD dwId : {DWORD{77}, DWORD{0xFFFFFFFF}})
    {
        CStorePtr<IStoreFolder> pFolder;
        EXPECT_EQ(pNamespace->OpenFolder(dwId, 0, pFolder.Put()), STG_E_FILENOTFOUND);
    }
}

TEST(MaildirHostile, AVirtualLevelHasNoMessagesAndTakesNone)
{
    CScratchMaildir maildir;
    // The dotted name gives a level "Projects" that has no directory of its own, and "Alpha" below
    // it.
    maildir.AddFolder("Projects.Alpha");
    auto pNamespace = maildir.Open();
    const auto vecTop = ListSubFolders(pNamespace.Get(), FOLDERID_ROOT);
    ASSERT_EQ(vecTop.size(), 2u);
    EXPECT_EQ(vecTop[1].m_strName, "Projects");
    const auto vecSub = ListSubFolders(pNamespace.Get(), vecTop[1].m_dwId);
    ASSERT_EQ(vecSub.size(), 1u);
    EXPECT_EQ(vecSub[0].m_strName, "Alpha");
    auto pVirtual = OpenFolder(pNamespace.Get(), vecTop[1].m_dwId);
    ASSERT_TRUE(pVirtual);
    HRESULT hr = E_FAIL;
    EXPECT_TRUE(ListFolder(pVirtual.Get(), &hr).empty());
    EXPECT_EQ(hr, S_FALSE);
    CStorePtr<IStream> pStream;
    DWORD dwId = 0;
    // Creating a message in the virtual level is refused, and the check below shows that no
    // ".Projects" directory was made as a side effect.
    EXPECT_EQ(pVirtual->CreateStream(nullptr, 0, pStream.Put(), &dwId), STG_E_PATHNOTFOUND);
    EXPECT_FALSE(std::filesystem::exists(maildir.Root() + "/.Projects"));
}

TEST(MaildirHostile, AFileNamedLikeDeletedItemsIsLeftAlone)
{
    CScratchMaildir maildir;
    // A regular file takes the name a trash folder would have.
    std::ofstream(maildir.Root() + "/.Trash") << "not a folder";
    maildir.Put("", "cur", "m.M1P1Q1.h:2,", "Subject: keep\r\n\r\n");
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pInbox.Get());
    ASSERT_EQ(vec.size(), 1u);
    MESSAGEIDLIST list;
    list.cMsgs = 1;
    list.prgdwMsgId = &vec[0].m_dwId;
    // The delete is refused rather than carried out another way. The message stays in cur/ and the
    // file keeps its content.
    EXPECT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(maildir.List("", "cur").size(), 1u);
    EXPECT_EQ(CScratchMaildir::Read(maildir.Root() + "/.Trash"), "not a folder");
}

TEST(MaildirHostile, UnreadableMessageIsListedButCannotBeOpened)
{
    // root bypasses mode bits, so chmod 0 would not make the file unreadable.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not apply to root";
    CScratchMaildir maildir;
    const std::string strPath = maildir.Put("", "cur", "m.M1P1Q1.h:2,", "Subject: secret\r\n\r\n");
    chmod(strPath.c_str(), 0);
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pInbox.Get());
    ASSERT_EQ(vec.size(), 1u);
    // The file is listed from its directory entry, but with no Subject, because its header cannot
    // be read.
    EXPECT_FALSE(vec[0].m_bHasSubject);
    std::string strText;
    EXPECT_EQ(ReadMessage(pInbox.Get(), vec[0].m_dwId, &strText), E_ACCESSDENIED);
}
} // namespace

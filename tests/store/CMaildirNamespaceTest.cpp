/*
 * Drives the store namespace over scratch Maildir trees built on disk, through its folder and
 * message interfaces. Each test builds folders and message files with CScratchMaildir, opens a
 * namespace on the root, and checks the outcome both through the interfaces and by looking at the
 * files themselves. The tests cover initialization, folder listing and types, message listing
 * order and properties, reading, deleting into Deleted Items, and writing new messages through a
 * stream that starts in tmp/ and is moved on commit. Enumerations end with S_FALSE, and a message
 * keeps the same id across listings of one open folder.
 */
#include "store/maildir/CMaildirName.h"
#include "tests/support/CScratchMaildir.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>

namespace
{
using vt::test::CScratchMaildir;
using vt::test::ListFolder;
using vt::test::ListSubFolders;
using vt::test::OpenFolder;
using vt::test::ReadMessage;

// Plain CRLF message. The listing tests expect "Ann" and "Bob" as its sender and recipient, and
// "plain" as its normal subject.
const char g_szPlain[] = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
                         "Subject: Re: plain\r\n\r\nHello\r\n";

// Multipart message whose second part is a base64 attachment; opening it as a parsed message must
// report IMF_ATTACHMENTS.
const char g_szWithAttachment[] = "From: a@x\r\nTo: b@x\r\nSubject: att\r\nMIME-Version: 1.0\r\n"
                                  "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                                  "--BB\r\nContent-Type: text/plain\r\n\r\nsee file\r\n"
                                  "--BB\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
                                  "Content-Disposition: attachment; filename=\"a.pdf\"\r\n"
                                  "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--BB--\r\n";

TEST(MaildirNamespace, InitializeFailsClearlyWithoutAMaildir)
{
    CScratchMaildir maildir;
    const std::string strFile = maildir.Root() + "/plainfile";
    std::ofstream(strFile) << "x";
    // A directory that exists but has no cur/; it must be refused rather than filled in.
    mkdir((maildir.Root() + "/nocur").c_str(), 0700);
    // A missing root gives STG_E_PATHNOTFOUND, a plain file or a directory without cur/ gives
    // STG_E_INVALIDHEADER, and only the scratch root itself opens.
    const struct
    {
        std::string m_strRoot;
        HRESULT m_hr;
    } arrRows[] = {
        {maildir.Root() + "/missing", STG_E_PATHNOTFOUND},
        {strFile, STG_E_INVALIDHEADER},
        {maildir.Root() + "/nocur", STG_E_INVALIDHEADER},
        {maildir.Root(), S_OK},
    };
    for (const auto& row : arrRows)
    {
        CStoreOptions options;
        options.m_strStore = row.m_strRoot;
        CStorePtr<IStoreNamespace> pNamespace;
        ASSERT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
        EXPECT_EQ(pNamespace->Initialize(nullptr, 0), row.m_hr) << row.m_strRoot;
    }
    // Nothing was created in the directory that is not a Maildir.
    EXPECT_TRUE(maildir.List("", "nocur").empty());
}

TEST(MaildirNamespace, CallsBeforeInitializeFail)
{
    CStorePtr<IStoreNamespace> pNamespace;
    // No options are passed here and Initialize is never called, so every call that needs the
    // store returns E_UNEXPECTED.
    ASSERT_EQ(CreateStoreNamespace(pNamespace.Put()), S_OK);
    FOLDERPROPS props;
    HENUMSTORE hEnum = nullptr;
    EXPECT_EQ(pNamespace->GetFirstSubFolder(0, &props, &hEnum), E_UNEXPECTED);
    CStorePtr<IStoreFolder> pFolder;
    EXPECT_EQ(pNamespace->OpenFolder(0, 0, pFolder.Put()), E_UNEXPECTED);
    // A null out-pointer is refused with E_POINTER.
    EXPECT_EQ(CreateStoreNamespace(nullptr), E_POINTER);
}

TEST(MaildirNamespace, FoldersHaveTypesByNameAndEnumerationEndsWithSFalse)
{
    CScratchMaildir maildir;
    // Special names at the top level, plus Archive.Trash, which becomes a sub-folder named Trash
    // under Archive.
    for (const char* pszFolder : {"Sent", "Trash", "Drafts", "Outbox", "Archive", "Archive.Trash",
                                  "sent messages", "Deleted Items"})
        maildir.AddFolder(pszFolder);
    auto pNamespace = maildir.Open();
    ASSERT_TRUE(pNamespace);
    HRESULT hr = E_FAIL;
    const auto vecTop = ListSubFolders(pNamespace.Get(), FOLDERID_ROOT, &hr);
    EXPECT_EQ(hr, S_FALSE);
    // Inbox comes first, then the rest in byte order of name, so lowercase "sent messages" comes
    // last. Type 0 is Inbox, 1 Outbox, 2 Sent, 3 Deleted Items, 4 Drafts and -1 an ordinary
    // folder. Both "Trash" and "Deleted Items" map to 3, and both "Sent" and "sent messages" map
    // to 2.
    const struct
    {
        const char* m_pszName;
        LONG m_nType;
    } arrExpected[] = {{"Inbox", 0},  {"Archive", -1}, {"Deleted Items", 3}, {"Drafts", 4},
                       {"Outbox", 1}, {"Sent", 2},     {"Trash", 3},         {"sent messages", 2}};
    ASSERT_EQ(vecTop.size(), std::size(arrExpected));
    for (size_t i = 0; i < vecTop.size(); ++i)
    {
        EXPECT_EQ(vecTop[i].m_strName, arrExpected[i].m_pszName);
        EXPECT_EQ(vecTop[i].m_nType, arrExpected[i].m_nType) << vecTop[i].m_strName;
    }
    EXPECT_EQ(vecTop[0].m_dwId, FOLDERID_INBOX);
    // A special name below the top level is an ordinary folder.
    const auto vecArchive = ListSubFolders(pNamespace.Get(), vecTop[1].m_dwId, &hr);
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_EQ(vecArchive.size(), 1u);
    EXPECT_EQ(vecArchive[0].m_strName, "Trash");
    EXPECT_EQ(vecArchive[0].m_nType, -1);
    // A folder without sub-folders: S_FALSE at once and no handle to close.
    FOLDERPROPS props;
    // Preset to a non-null value so the test can see GetFirstSubFolder clear it when it returns
    // S_FALSE.
    HENUMSTORE hEnum = reinterpret_cast<HENUMSTORE>(1);
    EXPECT_EQ(pNamespace->GetFirstSubFolder(FOLDERID_INBOX, &props, &hEnum), S_FALSE);
    EXPECT_EQ(hEnum, nullptr);
    // 999 is not the id of any folder in this tree, so the lookup fails.
    EXPECT_EQ(pNamespace->GetFirstSubFolder(999, &props, &hEnum), STG_E_FILENOTFOUND);
}

TEST(MaildirNamespace, FolderPropsAndSpecialFolders)
{
    CScratchMaildir maildir;
    maildir.AddFolder("Sent");
    // Two files go in cur/, one carrying the S flag, and one goes in new/. That makes three
    // messages, and the two without S count as unread.
    maildir.Put("", "cur", "1.M1P1Q1.h:2,S", g_szPlain);
    maildir.Put("", "cur", "2.M1P1Q1.h:2,", g_szPlain);
    maildir.Put("", "new", "3.M1P1Q1.h", g_szPlain);
    auto pNamespace = maildir.Open();
    ASSERT_TRUE(pNamespace);
    FOLDERPROPS props;
    ASSERT_EQ(pNamespace->GetFolderProps(FOLDERID_INBOX, 0, &props), S_OK);
    EXPECT_EQ(props.sfType, FOLDER_INBOX);
    EXPECT_STREQ(props.szName, "Inbox");
    EXPECT_EQ(props.cMessage, 3u);
    EXPECT_EQ(props.cUnread, 2u);
    // cbSize is checked on input, and a record size of 12 is refused with E_INVALIDARG.
    props.cbSize = 12;
    EXPECT_EQ(pNamespace->GetFolderProps(FOLDERID_INBOX, 0, &props), E_INVALIDARG);

    CStorePtr<IStoreFolder> pSent;
    EXPECT_EQ(pNamespace->OpenSpecialFolder(FOLDER_SENT, 0, pSent.Put()), S_OK);
    CStorePtr<IStoreFolder> pDeleted;
    // No Deleted Items yet: not made up by opening it.
    EXPECT_EQ(pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pDeleted.Put()), STG_E_FILENOTFOUND);
    EXPECT_FALSE(std::filesystem::exists(maildir.Root() + "/.Trash"));
    // 7 is refused as a special-folder type.
    EXPECT_EQ(pNamespace->OpenSpecialFolder(7, 0, pDeleted.Put()), E_INVALIDARG);
}

TEST(MaildirNamespace, ListsNewAndCurInStoreOrderWithDecodedTexts)
{
    CScratchMaildir maildir;
    // The last argument sets the file's time, which the listing reports as the received time.
    maildir.Put("", "cur", "b.M1P1Q1.h:2,FS", g_szPlain, 1700000300);
    maildir.Put("", "cur", "a.M1P1Q1.h:2,S", "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n\nx",
                1700000300);
    // Message with LF-only line ends and no Subject header.
    maildir.Put("", "new", "c.M1P1Q1.h", "From: x@y\n\nbody", 1700000100);
    // A file in tmp/, older than all the others, which must still not be listed.
    maildir.Put("", "tmp", "d.M1P1Q1.h", g_szPlain, 1700000000);
    auto pNamespace = maildir.Open();
    auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    ASSERT_TRUE(pFolder);
    HRESULT hr = E_FAIL;
    const auto vec = ListFolder(pFolder.Get(), &hr);
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_EQ(vec.size(), 3u); // tmp/ is never listed
    // received time first, then file name
    EXPECT_EQ(vec[0].m_strFrom, "x@y");
    // Being in new/ gives this message MSG_STATE_NEW.
    EXPECT_FALSE(vec[0].m_bHasSubject);
    EXPECT_TRUE(vec[0].m_dwState & MSG_STATE_NEW);
    // The subject's encoded word comes back decoded as UTF-8 text.
    EXPECT_EQ(vec[1].m_strSubject, "Gr\xC3\xBC\xC3\x9F"
                                   "e");
    EXPECT_EQ(vec[2].m_strSubject, "Re: plain");
    // From and To give only the display name, without the address.
    EXPECT_EQ(vec[2].m_strFrom, "Ann");
    EXPECT_EQ(vec[2].m_strTo, "Bob");
    EXPECT_EQ(vec[2].m_strFlags, "FS");
    // The key is the base name, without the ":2," flag part.
    EXPECT_EQ(vec[2].m_strKey, "b.M1P1Q1.h");
    EXPECT_EQ(vec[0].m_strKey, "c.M1P1Q1.h");
    // F and S in the file name become the flagged and seen bits, and the size is the file's byte
    // count.
    EXPECT_EQ(vec[2].m_dwState, DWORD{MSG_STATE_FLAGGED | MSG_STATE_SEEN});
    EXPECT_EQ(vec[2].m_cbSize, sizeof(g_szPlain) - 1);
    EXPECT_EQ(vec[2].m_nReceived, FileTimeToU64(FileTimeFromUnix(1700000300, 0)));
    EXPECT_EQ(vec[0].m_nReceived, FileTimeToU64(FileTimeFromUnix(1700000100, 0)));
    // Ids are distinct and do not change on a second enumeration.
    const auto vecAgain = ListFolder(pFolder.Get());
    ASSERT_EQ(vecAgain.size(), 3u);
    for (size_t i = 0; i < vec.size(); ++i)
        EXPECT_EQ(vecAgain[i].m_dwId, vec[i].m_dwId);
    EXPECT_NE(vec[0].m_dwId, vec[1].m_dwId);
    EXPECT_NE(vec[1].m_dwId, vec[2].m_dwId);
}

TEST(MaildirNamespace, NormalSubjectAndDesignSizedRecords)
{
    CScratchMaildir maildir;
    maildir.Put("", "cur", "a.M1P1Q1.h:2,", g_szPlain);
    auto pNamespace = maildir.Open();
    auto pFolder = OpenFolder(pNamespace.Get(), 0); // 0 opens the Inbox
    ASSERT_TRUE(pFolder);
    MESSAGEPROPS props;
    // 68 is accepted as the record size and is left unchanged by the call.
    props.cbSize = 68;
    HENUMSTORE hEnum = nullptr;
    ASSERT_EQ(pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_OK);
    // The "Re: " prefix is removed from "Re: plain" to give the normal subject.
    EXPECT_STREQ(props.pszNormalSubject, "plain");
    EXPECT_EQ(props.cbSize, 68u);
    // FreeMessageProps releases the strings and nulls their pointers, as pszSubject shows.
    pFolder->FreeMessageProps(&props);
    EXPECT_EQ(props.pszSubject, nullptr);
    EXPECT_EQ(pFolder->GetNextMessage(hEnum, 0, &props), S_FALSE);
    EXPECT_EQ(pFolder->GetMessageClose(hEnum), S_OK);
    // Once closed, the handle is rejected with E_HANDLE.
    EXPECT_EQ(pFolder->GetNextMessage(hEnum, 0, &props), E_HANDLE);
    // A record size of 20 is refused before any enumeration starts.
    props.cbSize = 20;
    EXPECT_EQ(pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), E_INVALIDARG);
}

TEST(MaildirNamespace, EnumerationCanStartAtAGivenId)
{
    CScratchMaildir maildir;
    // Times one second apart fix the listing order as 0, 1, 2, 3.
    for (int i = 0; i < 4; ++i)
        maildir.Put("", "cur", std::to_string(i) + ".M1P1Q1.h:2,", g_szPlain, 1700000000 + i);
    auto pNamespace = maildir.Open();
    auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pFolder.Get());
    ASSERT_EQ(vec.size(), 4u);
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    // Starting at the third message's id returns that message first.
    ASSERT_EQ(pFolder->GetFirstMessage(0, 0, vec[2].m_dwId, &props, &hEnum), S_OK);
    EXPECT_EQ(props.dwMessageId, vec[2].m_dwId);
    pFolder->FreeMessageProps(&props);
    pFolder->GetMessageClose(hEnum);
    // 12345 is not one of the ids just listed, so the start fails.
    EXPECT_EQ(pFolder->GetFirstMessage(0, 0, 12345, &props, &hEnum), STG_E_FILENOTFOUND);
}

TEST(MaildirNamespace, OpensMessagesAsStreamAndAsParsedMessage)
{
    CScratchMaildir maildir;
    maildir.Put("", "cur", "a.M1P1Q1.h:2,", g_szPlain, 1700000000);
    maildir.Put("", "cur", "b.M1P1Q1.h:2,", g_szWithAttachment, 1700000001);
    // A 300000-byte body checks that a large message is read back whole.
    std::string strBig(300000, 'x');
    maildir.Put("", "cur", "c.M1P1Q1.h:2,", "Subject: big\r\n\r\n" + strBig, 1700000002);
    auto pNamespace = maildir.Open();
    auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pFolder.Get());
    ASSERT_EQ(vec.size(), 3u);
    const struct
    {
        std::string m_strText;
        DWORD m_dwFlags;
    } arrExpected[] = {{g_szPlain, 0},
                       {g_szWithAttachment, IMF_ATTACHMENTS},
                       {"Subject: big\r\n\r\n" + strBig, 0}};
    for (size_t i = 0; i < vec.size(); ++i)
    {
        std::string strText;
        ASSERT_EQ(ReadMessage(pFolder.Get(), vec[i].m_dwId, &strText), S_OK);
        EXPECT_EQ(strText, arrExpected[i].m_strText);
        CStorePtr<IMimeMessage> pMessage;
        ASSERT_EQ(pFolder->OpenMessage(vec[i].m_dwId, pMessage.Put()), S_OK);
        // Preset so that GetFlags must write the value; only the message with the attachment gets
        // IMF_ATTACHMENTS.
        DWORD dwFlags = 0xFF;
        EXPECT_EQ(pMessage->GetFlags(&dwFlags), S_OK);
        EXPECT_EQ(dwFlags, arrExpected[i].m_dwFlags) << i;
    }
    CStorePtr<IStream> pStream;
    EXPECT_EQ(pFolder->OpenMessage(99999, pStream.Put()), STG_E_FILENOTFOUND);
    ASSERT_EQ(pFolder->OpenMessage(vec[0].m_dwId, pStream.Put()), S_OK);
    // Preset to 7 so the test can see the refused write reset the count to 0; a stream opened on a
    // stored message takes no writes.
    ULONG cbWritten = 7;
    EXPECT_EQ(pStream->Write("x", 1, &cbWritten), E_ACCESSDENIED);
    EXPECT_EQ(cbWritten, 0u);
    // A message id of another folder is not found in this one.
    maildir.AddFolder("Other");
    const auto vecFolders = ListSubFolders(pNamespace.Get(), FOLDERID_ROOT);
    // Inbox and the new Other folder, in that order.
    ASSERT_EQ(vecFolders.size(), 2u);
    auto pOther = OpenFolder(pNamespace.Get(), vecFolders[1].m_dwId);
    EXPECT_EQ(pOther->OpenMessage(vec[0].m_dwId, pStream.Put()), STG_E_FILENOTFOUND);
}

TEST(MaildirNamespace, DeleteMovesToDeletedItemsKeepingTimeAndPurgesThere)
{
    CScratchMaildir maildir;
    // Seen, with a fixed old time so the moved file's time can be compared.
    maildir.Put("", "cur", "a.M1P1Q1.h:2,S", g_szPlain, 1600000123);
    maildir.Put("", "cur", "b.M1P1Q1.h:2,", g_szPlain, 1600000200);
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pInbox.Get());
    ASSERT_EQ(vec.size(), 2u);
    const DWORD dwId = vec[0].m_dwId;
    MESSAGEIDLIST list;
    // A list holding one id.
    list.cbSize = 12;
    list.cMsgs = 1;
    list.prgdwMsgId = &dwId;
    ASSERT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), S_OK);
    // Only b is left in the Inbox's cur/.
    EXPECT_EQ(maildir.List("", "cur"), std::vector<std::string>{"b.M1P1Q1.h:2,"});
    // Deleted Items appeared with the file under a base name of its own, its flags and time.
    const auto vecMoved = maildir.List("Trash", "cur");
    ASSERT_EQ(vecMoved.size(), 1u);
    EXPECT_NE(CMaildirName::BaseOf(vecMoved[0]), "a.M1P1Q1.h");
    EXPECT_EQ(CMaildirName::FlagsOf(vecMoved[0]), "S");
    struct stat st
    {
    };
    // stat reads the moved file's modification time, which must still be 1600000123.
    ASSERT_EQ(stat((maildir.Root() + "/.Trash/cur/" + vecMoved[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000123);
    EXPECT_EQ(CScratchMaildir::Read(maildir.Root() + "/.Trash/cur/" + vecMoved[0]), g_szPlain);
    // The old id is gone; deleting it again fails and changes nothing.
    std::string strText;
    EXPECT_EQ(ReadMessage(pInbox.Get(), dwId, &strText), STG_E_FILENOTFOUND);
    EXPECT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), STG_E_FILENOTFOUND);

    CStorePtr<IStoreFolder> pDeleted;
    ASSERT_EQ(pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pDeleted.Put()), S_OK);
    const auto vecDeleted = ListFolder(pDeleted.Get());
    ASSERT_EQ(vecDeleted.size(), 1u);
    // The received time shown in Deleted Items equals the one the Inbox showed.
    EXPECT_EQ(vecDeleted[0].m_nReceived, vec[0].m_nReceived);
    const DWORD dwDeletedId = vecDeleted[0].m_dwId;
    list.prgdwMsgId = &dwDeletedId;
    // Deleting inside Deleted Items removes the file instead of moving it again.
    ASSERT_EQ(pDeleted->DeleteMessages(&list, 0, nullptr), S_OK);
    EXPECT_TRUE(maildir.List("Trash", "cur").empty());
    EXPECT_TRUE(ListFolder(pDeleted.Get()).empty());
}

TEST(MaildirNamespace, DeleteWithABadListChangesNothing)
{
    CScratchMaildir maildir;
    maildir.Put("", "cur", "a.M1P1Q1.h:2,", g_szPlain);
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pInbox.Get());
    ASSERT_EQ(vec.size(), 1u);
    // One real id and 4242, which no message has. The whole call fails, and even the real message
    // stays where it is.
    const DWORD arrIds[] = {vec[0].m_dwId, 4242};
    MESSAGEIDLIST list;
    list.cMsgs = 2;
    list.prgdwMsgId = arrIds;
    EXPECT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), STG_E_FILENOTFOUND);
    // A record size of 5 is refused, and a null list gives E_POINTER.
    list.cbSize = 5;
    EXPECT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(pInbox->DeleteMessages(nullptr, 0, nullptr), E_POINTER);
    EXPECT_EQ(maildir.List("", "cur").size(), 1u);
    // None of the failed calls created the Trash folder.
    EXPECT_FALSE(std::filesystem::exists(maildir.Root() + "/.Trash"));
}

TEST(MaildirNamespace, DeleteNeverOverwritesAFileInDeletedItems)
{
    CScratchMaildir maildir;
    maildir.AddFolder("Trash");
    // Trash already holds a file whose name matches the Inbox message exactly.
    maildir.Put("Trash", "cur", "same.M1P1Q1.h:2,S", "older copy");
    maildir.Put("", "cur", "same.M1P1Q1.h:2,S", g_szPlain);
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pInbox.Get());
    ASSERT_EQ(vec.size(), 1u);
    MESSAGEIDLIST list;
    list.cMsgs = 1;
    list.prgdwMsgId = &vec[0].m_dwId;
    // The move must not replace the older file, so both end up in Trash/cur/.
    ASSERT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), S_OK);
    const auto vecTrash = maildir.List("Trash", "cur");
    ASSERT_EQ(vecTrash.size(), 2u);
    EXPECT_EQ(CScratchMaildir::Read(maildir.Root() + "/.Trash/cur/same.M1P1Q1.h:2,S"),
              "older copy");
    // Two files, two keys: each is its own message to a reader of Deleted Items.
    CStorePtr<IStoreFolder> pDeleted;
    ASSERT_EQ(pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pDeleted.Put()), S_OK);
    const auto vecListed = ListFolder(pDeleted.Get());
    ASSERT_EQ(vecListed.size(), 2u);
    EXPECT_NE(vecListed[0].m_dwId, vecListed[1].m_dwId);
    std::vector<std::string> vecTexts(2);
    ASSERT_EQ(ReadMessage(pDeleted.Get(), vecListed[0].m_dwId, &vecTexts[0]), S_OK);
    ASSERT_EQ(ReadMessage(pDeleted.Get(), vecListed[1].m_dwId, &vecTexts[1]), S_OK);
    // Sorted so the check does not depend on listing order.
    std::sort(vecTexts.begin(), vecTexts.end());
    EXPECT_EQ(vecTexts, (std::vector<std::string>{g_szPlain, "older copy"}));
}

TEST(MaildirNamespace, KeywordsKeepTheirNamesInDeletedItems)
{
    // Each folder letters its keywords by its own file; a name Deleted Items has no letter for
    // is dropped rather than given one that means something else there.
    CScratchMaildir maildir;
    maildir.AddFolder("Trash");
    maildir.Put("", "", "dovecot-keywords", "0 $Label1\n1 todo\n2 later\n");
    maildir.Put("Trash", "", "dovecot-keywords", "0 todo\n1 other\n");
    maildir.Put("", "cur", "k.M1P1Q1.h:2,Sabcz", g_szPlain);
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pInbox.Get());
    ASSERT_EQ(vec.size(), 1u);
    // z has no entry in the Inbox file and is listed as the bare letter, and the names come in
    // letter order.
    EXPECT_EQ(vec[0].m_strKeywords, "$Label1 todo later z");
    STOREDELETERESULT result;
    // result.dwCopyId gives the message's id in Deleted Items.
    ASSERT_EQ(pInbox->DeleteMessage(vec[0].m_dwId, 0, &result), S_OK);
    CStorePtr<IStoreFolder> pDeleted;
    ASSERT_EQ(pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pDeleted.Put()), S_OK);
    MESSAGEPROPS props;
    ASSERT_EQ(pDeleted->GetMessageProps(result.dwCopyId, &props), S_OK);
    EXPECT_STREQ(props.pszKeywords, "todo z");
    EXPECT_EQ(props.dwState, DWORD{MSG_STATE_SEEN});
    pDeleted->FreeMessageProps(&props);
}

TEST(MaildirNamespace, CreateAndCommitGiveACompleteMessageUnderTheReturnedId)
{
    CScratchMaildir maildir;
    maildir.AddFolder("Sent");
    auto pNamespace = maildir.Open();
    const auto vecFolders = ListSubFolders(pNamespace.Get(), FOLDERID_ROOT);
    ASSERT_EQ(vecFolders.size(), 2u);
    auto pSent = OpenFolder(pNamespace.Get(), vecFolders[1].m_dwId);
    CStorePtr<IStream> pStream;
    DWORD dwId = 0;
    // CreateStream hands out the final message id at once.
    ASSERT_EQ(pSent->CreateStream(nullptr, 0, pStream.Put(), &dwId), S_OK);
    EXPECT_NE(dwId, 0u);
    // Before the commit nothing is visible, the text sits in tmp/.
    EXPECT_TRUE(ListFolder(pSent.Get()).empty());
    EXPECT_EQ(maildir.List("Sent", "tmp").size(), 1u);
    ULONG cbWritten = 0;
    ASSERT_EQ(pStream->Write(g_szWithAttachment, sizeof(g_szWithAttachment) - 1, &cbWritten), S_OK);
    EXPECT_EQ(cbWritten, sizeof(g_szWithAttachment) - 1);
    // Commit checks the id against the stream. dwId + 1 is refused, and the stream can still be
    // committed with the right id.
    EXPECT_EQ(pSent->CommitStream(nullptr, 0, 0, pStream.Get(), dwId + 1, nullptr), E_INVALIDARG);
    ASSERT_EQ(pSent->CommitStream(nullptr, 0, 0, pStream.Get(), dwId, nullptr), S_OK);
    // After a commit the stream is spent: a second commit and any further write both give
    // STG_E_REVERTED.
    EXPECT_EQ(pSent->CommitStream(nullptr, 0, 0, pStream.Get(), dwId, nullptr), STG_E_REVERTED);
    EXPECT_EQ(pStream->Write("x", 1, &cbWritten), STG_E_REVERTED);
    pStream.Reset();
    // Once the stream is released, tmp/ is empty and the message sits in cur/ with an empty flag
    // part.
    EXPECT_TRUE(maildir.List("Sent", "tmp").empty());
    const auto vecCur = maildir.List("Sent", "cur");
    ASSERT_EQ(vecCur.size(), 1u);
    EXPECT_TRUE(vecCur[0].ends_with(":2,"));
    std::string strText;
    // The committed message is read back under the id that CreateStream returned.
    ASSERT_EQ(ReadMessage(pSent.Get(), dwId, &strText), S_OK);
    EXPECT_EQ(strText, g_szWithAttachment);
    const auto vec = ListFolder(pSent.Get());
    ASSERT_EQ(vec.size(), 1u);
    EXPECT_EQ(vec[0].m_dwId, dwId);
    EXPECT_EQ(vec[0].m_strSubject, "att");
}

TEST(MaildirNamespace, CommitKeepsTheGivenTimeStateAndKeywords)
{
    CScratchMaildir maildir;
    // Dovecot names the folder's keyword letters in this file.
    std::ofstream(maildir.Root() + "/dovecot-keywords") << "0 $Label1\n1 Junk\n2 todo\n";
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const struct
    {
        DWORD m_dwState;
        const char* m_pszKeywords;
        const char* m_pszSuffix; ///< of the stored file's name
        const char* m_pszListed; ///< keywords as the listing gives them
    } arrRows[] = {
        {MSG_STATE_SEEN | MSG_STATE_ANSWERED | MSG_STATE_FLAGGED, "", ":2,FRS", ""},
        {0, "", ":2,", ""},
        {MSG_STATE_SEEN, "todo $Label1", ":2,Sac", "$Label1 todo"},
        // a name the folder does not know is dropped; a bare letter stands for itself
        {MSG_STATE_DRAFT | MSG_STATE_PASSED, "unknown x", ":2,DPx", "x"},
        // new: into new/, without an info part
        {MSG_STATE_NEW | MSG_STATE_SEEN, "Junk", "", ""},
    };
    for (const auto& row : arrRows)
    {
        CStorePtr<IStream> pStream;
        DWORD dwId = 0;
        ASSERT_EQ(pInbox->CreateStream(nullptr, 0, pStream.Put(), &dwId), S_OK);
        ASSERT_EQ(pStream->Write(g_szPlain, sizeof(g_szPlain) - 1, nullptr), S_OK);
        STORECOMMITPROPS commit;
        commit.bHasReceived = true;
        // Half a second past a whole second, to check that the received time keeps sub-second
        // ticks.
        commit.ftReceived = FileTimeFromUnix(1500000000, 500000000);
        commit.dwState = row.m_dwState;
        commit.strKeywords = row.m_pszKeywords;
        ASSERT_EQ(pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwId, nullptr, &commit), S_OK)
            << row.m_pszSuffix;
        bool bFound = false;
        for (const auto& msg : ListFolder(pInbox.Get()))
            if (msg.m_dwId == dwId)
            {
                bFound = true;
                EXPECT_EQ(msg.m_strKeywords, row.m_pszListed);
                // For the new/ row only MSG_STATE_NEW is expected back; for the other rows every
                // bit except MSG_STATE_NEW is expected.
                EXPECT_EQ(msg.m_dwState,
                          row.m_dwState & (row.m_dwState & MSG_STATE_NEW ? DWORD{MSG_STATE_NEW}
                                                                         : ~DWORD{MSG_STATE_NEW}));
                EXPECT_EQ(msg.m_nReceived, FileTimeToU64(commit.ftReceived));
                EXPECT_TRUE(msg.m_strKey.size() > 10);
            }
        EXPECT_TRUE(bFound) << row.m_pszSuffix;
    }
    std::vector<std::string> vecNames = maildir.List("", "cur");
    // The single file in new/ is tagged "@new" so the last row can be matched like the others.
    vecNames.push_back(maildir.List("", "new").at(0) + "@new");
    for (const auto& row : arrRows)
    {
        const std::string strWant = *row.m_pszSuffix ? row.m_pszSuffix : "@new";
        // Each expected suffix must end exactly one stored name. ":2," matches only the file with
        // an empty flag part, since every other name ends in a letter.
        EXPECT_EQ(std::count_if(vecNames.begin(), vecNames.end(),
                                [&](const std::string& str) { return str.ends_with(strWant); }),
                  1)
            << strWant;
    }
    EXPECT_TRUE(maildir.List("", "tmp").empty());
}

TEST(MaildirNamespace, ReleasingAnUncommittedStreamStoresNothing)
{
    CScratchMaildir maildir;
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    CStorePtr<IStream> pStream;
    DWORD dwId = 0;
    ASSERT_EQ(pInbox->CreateStream(nullptr, 0, pStream.Put(), &dwId), S_OK);
    ASSERT_EQ(pStream->Write("partial", 7, nullptr), S_OK);
    // Releasing the stream without a commit removes its tmp/ file, and its id never becomes
    // readable.
    pStream.Reset();
    EXPECT_TRUE(maildir.List("", "tmp").empty());
    EXPECT_TRUE(maildir.List("", "cur").empty());
    std::string strText;
    EXPECT_EQ(ReadMessage(pInbox.Get(), dwId, &strText), STG_E_FILENOTFOUND);
}

TEST(MaildirNamespace, AFailedWriteIsNeverCommitted)
{
    CScratchMaildir maildir;
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    CStorePtr<IStream> pStream;
    DWORD dwId = 0;
    ASSERT_EQ(pInbox->CreateStream(nullptr, 0, pStream.Put(), &dwId), S_OK);
    // A real short write: the file size limit stands in for a full disk.
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // SIGXFSZ is ignored so that the over-limit write returns an error instead of ending the
    // process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = oldLimit;
    // 10 bytes is less than the length of g_szPlain, so the write stops short.
    limit.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    ULONG cbWritten = 0;
    const HRESULT hrWrite = pStream->Write(g_szPlain, sizeof(g_szPlain) - 1, &cbWritten);
    // The old limit and the default signal action are put back right after the write, before any
    // check.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_TRUE(FAILED(hrWrite));
    EXPECT_LT(cbWritten, sizeof(g_szPlain) - 1);
    // The stream remembers the failed write: commit refuses with STG_E_WRITEFAULT, and the partial
    // file is gone from tmp/.
    EXPECT_EQ(pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwId, nullptr), STG_E_WRITEFAULT);
    EXPECT_TRUE(maildir.List("", "cur").empty());
    EXPECT_TRUE(maildir.List("", "tmp").empty());
}
} // namespace

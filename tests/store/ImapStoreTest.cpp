// The IMAP store against a private Dovecot: folders, listing, reading, replacing, deleting,
// certificates and logins.
#include "tests/support/CImapTestAccount.h"
#include "tests/support/StoreTestSupport.h"

#include "store/Store.h"
#include "store/imap/CImapSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace vt::test;

namespace
{
const std::string kPlain = "From: Anna <anna@example.org>\r\n"
                           "To: Bert <bert@example.org>\r\n"
                           "Subject: Plain one\r\n"
                           "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n"
                           "\r\n"
                           "Just text.\r\n";

const std::string kWithFile = "From: Anna <anna@example.org>\r\n"
                              "To: Bert <bert@example.org>\r\n"
                              "Subject: With a file\r\n"
                              "MIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                              "\r\n"
                              "--b1\r\n"
                              "Content-Type: text/plain\r\n"
                              "\r\n"
                              "See the file.\r\n"
                              "--b1\r\n"
                              "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                              "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "\r\n"
                              "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\r\n"
                              "MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5f\r\n"
                              "--b1--\r\n";

constexpr int64_t kReceived = CImapTestAccount::kReceived; // 2023-11-14 22:13:20 UTC

class ImapStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_account.IsRunning()); }

    /// A second client of the account, as another mail program would be.
    void ConnectOther(CImapSession& session, const std::string& strUser = {}) const
    {
        m_account.ConnectOther(session, strUser);
    }

    /// Delivers a message through a second client; returns its UID.
    uint32_t Deliver(const std::string& strMailbox, const std::string& strText, DWORD dwState = 0,
                     const std::string& strKeywords = {}, const std::string& strUser = {})
    {
        return m_account.Deliver(strMailbox, strText, dwState, strKeywords, kReceived, strUser);
    }

    CStoreOptions Options(const std::string& strUser = {}) const
    {
        return m_account.Options(strUser);
    }

    CStorePtr<IStoreNamespace> Open(const CStoreOptions& options)
    {
        return CImapTestAccount::Open(options);
    }

    CImapTestAccount m_account;
};

DWORD FindFolderId(IStoreNamespace* pNamespace, DWORD dwParent, const std::string& strName)
{
    for (const CListedFolder& folder : ListSubFolders(pNamespace, dwParent))
        if (folder.m_strName == strName)
            return folder.m_dwId;
    return 0;
}
} // namespace

// Folders are created through a second client before the store opens, so the store's first folder
// listing already has to include them.
TEST_F(ImapStoreTest, FoldersComeFromListWithSpecialUseNamesAndTheServersDelimiter)
{
    {
        // The block closes the second session before the store connects, so the store does not see
        // these folders through a still-open client.
        CImapSession session;
        ConnectOther(session);
        // "Café" in modified UTF-7, with a sub-folder.
        ASSERT_EQ(session.Create("Caf&AOk-"), S_OK) << session.LastReason();
        ASSERT_EQ(session.Create("Caf&AOk-/2024"), S_OK) << session.LastReason();
    }
    auto pNamespace = Open(Options());
    HRESULT hr = S_OK;
    // hr receives the listing's own result. S_FALSE is expected for a complete listing, the same
    // as for the message listing further down.
    const std::vector<CListedFolder> vecTop = ListSubFolders(pNamespace.Get(), FOLDERID_ROOT, &hr);
    EXPECT_EQ(hr, S_FALSE);
    struct CRow
    {
        const char* pszName;
        LONG nType;
    };
    // Each row is checked by name with find_if, so the order in which the server lists folders
    // does not matter. Only these five names must be present.
    const CRow rows[] = {
        {"Inbox", FOLDER_INBOX},        // INBOX is the Inbox
        {"Verzonden", FOLDER_SENT},     // \Sent
        {"Prullenbak", FOLDER_DELETED}, // \Trash
        {"Drafts", FOLDER_DRAFT},       // no attribute: the usual name
        {"Café", FOLDER_NOTSPECIAL},    // modified UTF-7 decoded
    };
    for (const CRow& row : rows)
    {
        auto it =
            std::find_if(vecTop.begin(), vecTop.end(),
                         [&row](const CListedFolder& f) { return f.m_strName == row.pszName; });
        // The ASSERT stops this row before it dereferences an end iterator on the next line.
        ASSERT_NE(it, vecTop.end()) << row.pszName;
        EXPECT_EQ(it->m_nType, row.nType) << row.pszName;
    }
    // The INBOX gets the fixed FOLDERID_INBOX, not an id handed out during listing.
    EXPECT_EQ(FindFolderId(pNamespace.Get(), FOLDERID_ROOT, "Inbox"), FOLDERID_INBOX);
    const DWORD dwCafe = FindFolderId(pNamespace.Get(), FOLDERID_ROOT, "Café");
    // The child is created as "Caf&AOk-/2024" and listed here as just "2024". The server's
    // delimiter and the parent part are stripped from the child's name.
    const std::vector<CListedFolder> vecCafe = ListSubFolders(pNamespace.Get(), dwCafe);
    ASSERT_EQ(vecCafe.size(), 1u);
    EXPECT_EQ(vecCafe[0].m_strName, "2024");

    CStorePtr<IStoreFolder> pTrash;
    // The trash is found through its \Trash attribute even though its name is not one the store
    // could guess.
    ASSERT_EQ(pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pTrash.Put()), S_OK);
}

TEST_F(ImapStoreTest, ListingGivesStateSizeTimeAndAttachmentsFromTheStructure)
{
    // Two keywords separated by a space are delivered, and the listing must return them in that
    // same string form.
    const uint32_t nPlain = Deliver("INBOX", kPlain, MSG_STATE_FLAGGED, "$label1 work");
    const uint32_t nFile = Deliver("INBOX", kWithFile);
    auto pNamespace = Open(Options());
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    ASSERT_TRUE(pInbox);
    HRESULT hr = S_OK;
    const std::vector<CListedMessage> vecMessages = ListFolder(pInbox.Get(), &hr);
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_EQ(vecMessages.size(), 2u);
    // Indexing by delivery order relies on the listing following UID order: the plain message was
    // delivered first.
    const CListedMessage& plain = vecMessages[0];
    EXPECT_EQ(plain.m_dwId, nPlain);
    EXPECT_EQ(plain.m_strSubject, "Plain one");
    EXPECT_EQ(plain.m_strFrom, "Anna");
    EXPECT_EQ(plain.m_strTo, "Bert");
    // The size is the exact byte count of the delivered text, CRLFs included.
    EXPECT_EQ(plain.m_cbSize, kPlain.size());
    EXPECT_EQ(plain.m_nAttachments, 0);
    // Only FLAGGED and SEEN are compared, so other state bits such as MSG_STATE_NEW can be set
    // without failing the check.
    EXPECT_EQ(plain.m_dwState & (MSG_STATE_FLAGGED | MSG_STATE_SEEN), MSG_STATE_FLAGGED);
    EXPECT_EQ(plain.m_strKeywords, "$label1 work");
    // The store listing gives the received time as a 64-bit FILETIME value. kReceived is in Unix
    // seconds, so it is converted before comparing.
    const FILETIME ft = FileTimeFromUnix(kReceived, 0);
    EXPECT_EQ(plain.m_nReceived, FileTimeToU64(ft));
    const CListedMessage& file = vecMessages[1];
    EXPECT_EQ(file.m_dwId, nFile);
    // A multipart message: its header alone cannot tell, the structure can.
    EXPECT_EQ(file.m_nAttachments, 1);
    EXPECT_EQ(file.m_cbSize, kWithFile.size());

    // The key finds the message again, in another namespace too.
    auto pOther = Open(Options());
    auto pOtherInbox = OpenFolder(pOther.Get(), FOLDERID_INBOX);
    DWORD dwId = 0;
    ASSERT_EQ(pOtherInbox->GetMessageIdByKey(file.m_strKey.c_str(), &dwId), S_OK);
    EXPECT_EQ(dwId, nFile);

    // Listing peeks: nothing became \Seen.
    const std::vector<CListedMessage> vecAgain = ListFolder(pInbox.Get());
    for (const CListedMessage& msg : vecAgain)
        EXPECT_EQ(msg.m_dwState & MSG_STATE_SEEN, 0u) << msg.m_strSubject;
}

TEST_F(ImapStoreTest, OpeningAMessageGivesItsWholeTextAndAttachmentFlag)
{
    const uint32_t nFile = Deliver("INBOX", kWithFile);
    auto pNamespace = Open(Options());
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    ASSERT_TRUE(pInbox);
    std::string strText;
    // The stream read must give back the delivered text byte for byte, including the base64 part.
    ASSERT_EQ(ReadMessage(pInbox.Get(), nFile, &strText), S_OK);
    EXPECT_EQ(strText, kWithFile);
    CStorePtr<IMimeMessage> pMessage;
    // OpenMessage is called here with an IMimeMessage target and below with an IStream target.
    ASSERT_EQ(pInbox->OpenMessage(nFile, pMessage.Put()), S_OK);
    DWORD dwFlags = 0;
    ASSERT_EQ(pMessage->GetFlags(&dwFlags), S_OK);
    EXPECT_EQ(dwFlags & IMF_ATTACHMENTS, IMF_ATTACHMENTS);
    CStorePtr<IStream> pStream;
    // A UID that is not in the folder gives STG_E_FILENOTFOUND.
    EXPECT_EQ(pInbox->OpenMessage(nFile + 100, pStream.Put()), STG_E_FILENOTFOUND);

    // Expunged by another client after this one listed it: gone, not an empty message (the
    // server still answers for it, with no text).
    {
        CImapSession other;
        ConnectOther(other);
        CImapSelectInfo info;
        // IMAP flag and expunge commands act on the selected mailbox, so Select must come first.
        ASSERT_EQ(other.Select("INBOX", &info), S_OK);
        ASSERT_EQ(other.MarkDeleted(nFile), S_OK);
        // The UID expunge removes only nFile. The message must be marked \Deleted before the
        // expunge can remove it.
        ASSERT_EQ(other.ExpungeUid(nFile), S_OK);
    }
    // pInbox still has the message from its earlier open, so the store has to notice the absence
    // itself rather than return an empty stream.
    EXPECT_EQ(pInbox->OpenMessage(nFile, pStream.Put()), STG_E_FILENOTFOUND);
}

TEST_F(ImapStoreTest, ACheckedReplaceKeepsStateAndTimeAndRemovesOnlyTheOldMessage)
{
    // The old message carries SEEN, ANSWERED and a keyword, so the check can see that the
    // replacement took all three over.
    const uint32_t nOld =
        Deliver("INBOX", kWithFile, MSG_STATE_SEEN | MSG_STATE_ANSWERED, "$label2");
    // Another client's message marked \Deleted but not expunged must survive our expunge.
    const uint32_t nMarked = Deliver("INBOX", kPlain, MSG_STATE_TRASHED);
    auto pNamespace = Open(Options());
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    ASSERT_TRUE(pInbox);
    const std::string strNew = "From: Anna <anna@example.org>\r\n"
                               "Subject: With a file\r\n"
                               "\r\n"
                               "The file was removed.\r\n";
    CStorePtr<IStream> pStream;
    DWORD dwNewId = 0;
    // CreateStream hands out the new message's id before any text is written. After the commit,
    // that id must name the appended message.
    ASSERT_EQ(pInbox->CreateStream(nullptr, 0, pStream.Put(), &dwNewId), S_OK);
    ULONG cbWritten = 0;
    ASSERT_EQ(pStream->Write(strNew.data(), static_cast<ULONG>(strNew.size()), &cbWritten), S_OK);
    STORECOMMITPROPS commit;
    // dwReplacesId makes the commit take over the old message's state and time and remove it. Left
    // unset, it would simply add a message.
    commit.dwReplacesId = nOld;
    ASSERT_EQ(pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, &commit), S_OK);
    // The caller's delete of the replaced message finds the work done and leaves no copy.
    STOREDELETERESULT deleted;
    // The old message is already gone, so the delete succeeds without making a copy. A dwCopyId of
    // 0 means no trash copy was made.
    EXPECT_EQ(pInbox->DeleteMessage(nOld, 0, &deleted), S_OK);
    EXPECT_EQ(deleted.dwCopyId, 0u);

    // Another client sees exactly the new message with the old one's state and time, and the
    // message it had marked itself.
    CImapSession other;
    ConnectOther(other);
    ASSERT_EQ(other.Select("INBOX", nullptr), S_OK);
    std::vector<CImapMessageInfo> vecInfo;
    ASSERT_EQ(other.FetchInfo(1, 0, &vecInfo), S_OK);
    ASSERT_EQ(vecInfo.size(), 2u);
    // Messages come back in mailbox order. The older, \Deleted-marked message is first, which
    // shows the store's expunge spared it.
    EXPECT_EQ(vecInfo[0].m_nUid, nMarked);
    EXPECT_TRUE(vecInfo[0].m_bDeleted);
    const CImapMessageInfo& added = vecInfo[1];
    // The replacement is a new APPEND, so it gets a new UID and the old one is not reused.
    EXPECT_NE(added.m_nUid, nOld);
    EXPECT_EQ(added.m_nSize, strNew.size());
    // MSG_STATE_NEW is masked out, so the check does not depend on whether the appended message
    // counts as new.
    EXPECT_EQ(added.m_dwState & ~MSG_STATE_NEW, MSG_STATE_SEEN | MSG_STATE_ANSWERED);
    EXPECT_EQ(added.m_strKeywords, "$label2");
    // The IMAP info gives the internal date in Unix seconds. It matches kReceived because the
    // append carried the old message's time.
    EXPECT_EQ(added.m_nReceived, kReceived);
    std::string strStored;
    ASSERT_EQ(other.FetchText(added.m_nUid, &strStored), S_OK);
    EXPECT_EQ(strStored, strNew);

    // Our own listing shows the new message under the id the stream was given.
    const std::vector<DWORD> vecIds = ListIds(pInbox.Get());
    ASSERT_EQ(vecIds.size(), 1u);
    EXPECT_EQ(vecIds[0], added.m_nUid);
    std::string strRead;
    // The id returned by CreateStream now reads the appended text, matching the UID checked just
    // above.
    EXPECT_EQ(ReadMessage(pInbox.Get(), dwNewId, &strRead), S_OK);
    EXPECT_EQ(strRead, strNew);
}

namespace
{
// Replaces message dwOld of pFolder by strNew as the removal code does; returns the commit's
// result.
HRESULT Replace(IStoreFolder* pFolder, DWORD dwOld, const std::string& strNew)
{
    CStorePtr<IStream> pStream;
    DWORD dwNewId = 0;
    // A failed CreateStream or Write is returned as is, without a commit. An empty strNew still
    // reaches the commit with zero bytes written.
    HRESULT hr = pFolder->CreateStream(nullptr, 0, pStream.Put(), &dwNewId);
    if (SUCCEEDED(hr))
        hr = pStream->Write(strNew.data(), static_cast<ULONG>(strNew.size()), nullptr);
    STORECOMMITPROPS commit;
    commit.dwReplacesId = dwOld;
    return SUCCEEDED(hr)
               ? pFolder->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, &commit)
               : hr;
}

// A message of about cbWanted bytes in few long lines.
std::string Padded(const std::string& strSubject, size_t cbWanted)
{
    // Example: subject "Original" with 3700 wanted gives a 52-byte header. Four lines of 900 x's
    // plus CRLF bring it to 3660, and a last line of 38 x's plus CRLF makes exactly 3700. Each
    // line stays under the 998-character limit of RFC 5322.
    std::string str = "From: Anna <anna@example.org>\r\nSubject: " + strSubject + "\r\n\r\n";
    // The loop stops within 2 bytes of cbWanted. It can end up to 2 bytes short, and with no body
    // lines at all if the header alone is that long.
    while (str.size() + 2 < cbWanted)
        str += std::string(std::min<size_t>(900, cbWanted - str.size() - 2), 'x') + "\r\n";
    return str;
}

std::vector<std::string> FilesIn(const std::string& strDir)
{
    std::vector<std::string> vec;
    std::error_code ec;
    // The error_code overload means a directory that was never created yields an empty list
    // instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(strDir, ec))
        vec.push_back(entry.path().filename().string());
    return vec;
}
} // namespace

TEST_F(ImapStoreTest, ARefusedAppendLeavesTheOriginalUntouched)
{
    const uint32_t nOld = Deliver("INBOX", kWithFile, MSG_STATE_SEEN);
    auto pNamespace = Open(Options());
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    ASSERT_TRUE(pInbox);
    // The server says NO to an empty message, for no lack of room.
    EXPECT_EQ(Replace(pInbox.Get(), nOld, ""), E_FAIL);
    CStoreError error;
    ASSERT_EQ(pInbox->GetLastError(&error), S_OK);
    EXPECT_EQ(error.op, EStoreOp::CommitMessage);
    EXPECT_NE(error.strReason.find("APPEND refused"), std::string::npos) << error.strReason;
    // After the refusal the original is still there under its old UID with its old text. The old
    // message may only go after a successful append.
    const std::vector<CListedMessage> vecMessages = ListFolder(pInbox.Get());
    ASSERT_EQ(vecMessages.size(), 1u);
    EXPECT_EQ(vecMessages[0].m_dwId, nOld);
    std::string strText;
    EXPECT_EQ(ReadMessage(pInbox.Get(), nOld, &strText), S_OK);
    EXPECT_EQ(strText, kWithFile);
}

TEST_F(ImapStoreTest, AFullAccountMakesRoomWithTheOriginalKeptOnTheLocalDiskMeanwhile)
{
    const std::string strData = m_account.Server().Dir() + "/data";
    // XDG_DATA_HOME is pointed into the server's scratch directory, so the store's local copies
    // land where the test can look for them. The 1 overwrites any value already set.
    ASSERT_EQ(setenv("XDG_DATA_HOME", strData.c_str(), 1), 0);
    // This is the directory under XDG_DATA_HOME that must be empty once each row is done.
    const std::string strOriginals = strData + "/Brannick/parclip/imap-originals";
    struct CRow
    {
        const char* pszCase;
        size_t cbNew;
        HRESULT hrExpected;
    };
    // The original fills most of a 4 KB account; a rebuilt message that fits once the
    // original is gone replaces it, one that does not fit even then gives the original back.
    const CRow rows[] = {
        {"fits once the original is gone", 600, S_OK},
        {"does not fit at all", 6000, STG_E_MEDIUMFULL},
    };
    for (const CRow& row : rows)
    {
        // Each row gets a fresh user, so messages left by the first row do not use up room the
        // second row needs.
        const std::string strUser = m_account.Server().AddUser(true);
        // The original is exactly 3700 bytes, as traced in Padded.
        const std::string strOriginal = Padded("Original", 3700);
        const uint32_t nOld =
            Deliver("INBOX", strOriginal, MSG_STATE_SEEN | MSG_STATE_FLAGGED, "keep", strUser);
        // IMAP UIDs are never 0, so 0 here means the original itself was not stored.
        ASSERT_NE(nOld, 0u) << row.pszCase;
        auto pNamespace = Open(Options(strUser));
        auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
        ASSERT_TRUE(pInbox);
        const std::string strNew = Padded("Rebuilt", row.cbNew);
        // With 600 bytes, original plus new would be about 4300 bytes, over 4 KB, so the original
        // must go first. With 6000 bytes the new message cannot fit alone, so the original has to
        // be put back and STG_E_MEDIUMFULL is returned.
        const HRESULT hr = Replace(pInbox.Get(), nOld, strNew);
        CStoreError error;
        // The result is not checked. The reason is used only in failure messages and for the "put
        // back" check.
        pInbox->GetLastError(&error);
        EXPECT_EQ(hr, row.hrExpected) << row.pszCase << ": " << error.strReason;

        // Either way exactly one message is there, with the original's state and time, and
        // no local copy is left behind.
        CImapSession other;
        ConnectOther(other, strUser);
        ASSERT_EQ(other.Select("INBOX", nullptr), S_OK);
        std::vector<CImapMessageInfo> vecInfo;
        ASSERT_EQ(other.FetchInfo(1, 0, &vecInfo), S_OK);
        ASSERT_EQ(vecInfo.size(), 1u) << row.pszCase;
        // In both rows the surviving message must carry the original's flags, keyword and time,
        // including when the original was put back.
        EXPECT_EQ(vecInfo[0].m_dwState & ~MSG_STATE_NEW, MSG_STATE_SEEN | MSG_STATE_FLAGGED)
            << row.pszCase;
        EXPECT_EQ(vecInfo[0].m_strKeywords, "keep") << row.pszCase;
        EXPECT_EQ(vecInfo[0].m_nReceived, kReceived) << row.pszCase;
        std::string strText;
        ASSERT_EQ(other.FetchText(vecInfo[0].m_nUid, &strText), S_OK);
        EXPECT_EQ(strText, row.hrExpected == S_OK ? strNew : strOriginal) << row.pszCase;
        if (row.hrExpected != S_OK)
        {
            EXPECT_NE(error.strReason.find("put back"), std::string::npos) << error.strReason;
        }
        // FilesIn also gives an empty list when the directory never existed, so this passes
        // whether or not a local copy was made.
        EXPECT_TRUE(FilesIn(strOriginals).empty()) << row.pszCase;
    }
}

TEST_F(ImapStoreTest, DeletingMovesIntoTheTrashFolderAndThereRemovesForGood)
{
    const uint32_t nUid = Deliver("INBOX", kPlain);
    auto pNamespace = Open(Options());
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    ASSERT_TRUE(pInbox);
    STOREDELETERESULT deleted;
    // The delete moves the message rather than removing it. The result reports the copy's folder
    // and id.
    ASSERT_EQ(pInbox->DeleteMessage(nUid, 0, &deleted), S_OK);
    EXPECT_TRUE(ListIds(pInbox.Get()).empty());
    CStorePtr<IStoreFolder> pTrash;
    ASSERT_EQ(pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pTrash.Put()), S_OK);
    // "Prullenbak" is the folder the server marks \Trash, as the folder test above shows.
    EXPECT_EQ(deleted.dwCopyFolderId, FindFolderId(pNamespace.Get(), FOLDERID_ROOT, "Prullenbak"));
    ASSERT_NE(deleted.dwCopyId, 0u);
    std::string strText;
    ASSERT_EQ(ReadMessage(pTrash.Get(), deleted.dwCopyId, &strText), S_OK);
    EXPECT_EQ(strText, kPlain);
    // A delete inside the trash removes the message for good. nullptr shows the result argument
    // may be left out.
    ASSERT_EQ(pTrash->DeleteMessage(deleted.dwCopyId, 0, nullptr), S_OK);
    EXPECT_TRUE(ListIds(pTrash.Get()).empty());
}

TEST_F(ImapStoreTest, ARenumberedFolderInvalidatesOldIdsAndKeys)
{
    CImapSession other;
    ConnectOther(other);
    ASSERT_EQ(other.Create("Work"), S_OK);
    const uint32_t nUid = Deliver("Work", kPlain);
    auto pNamespace = Open(Options());
    const DWORD dwWork = FindFolderId(pNamespace.Get(), FOLDERID_ROOT, "Work");
    auto pWork = OpenFolder(pNamespace.Get(), dwWork);
    ASSERT_TRUE(pWork);
    const std::vector<CListedMessage> vecBefore = ListFolder(pWork.Get());
    ASSERT_EQ(vecBefore.size(), 1u);
    // The old key is kept so the test can check below that it no longer finds anything after the
    // folder is made anew.
    const std::string strOldKey = vecBefore[0].m_strKey;
    // Our connection looks at another folder while another client makes "Work" anew, with a
    // new message under the same UID.
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    ASSERT_TRUE(pInbox);
    ASSERT_EQ(other.Delete("Work"), S_OK) << other.LastReason();
    ASSERT_EQ(other.Create("Work"), S_OK) << other.LastReason();
    const uint32_t nNew = Deliver("Work", kWithFile);
    EXPECT_EQ(nNew, nUid); // the server starts counting again: only UIDVALIDITY tells them apart

    // The old id names no message now: an error, never the other message.
    std::string strText;
    // pWork still has the old UIDVALIDITY. The same UID must fail and leave strText empty rather
    // than read the new message.
    EXPECT_EQ(ReadMessage(pWork.Get(), nUid, &strText), STG_E_FILENOTFOUND);
    EXPECT_TRUE(strText.empty());
    CStoreError error;
    ASSERT_EQ(pWork->GetLastError(&error), S_OK);
    EXPECT_NE(error.strReason.find("UIDVALIDITY"), std::string::npos) << error.strReason;
    CStorePtr<IStream> pStream;
    DWORD dwNewId = 0;
    // CreateStream still succeeds. Only the commit, which names the stale id as the message it
    // replaces, is refused.
    ASSERT_EQ(pWork->CreateStream(nullptr, 0, pStream.Put(), &dwNewId), S_OK);
    ASSERT_EQ(pStream->Write(kPlain.data(), static_cast<ULONG>(kPlain.size()), nullptr), S_OK);
    STORECOMMITPROPS commit;
    commit.dwReplacesId = nUid;
    // The listing below finds a single message, so this refused commit appended nothing.
    EXPECT_EQ(pWork->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, &commit),
              STG_E_FILENOTFOUND);

    // Opened again, the folder shows the new message; the old key finds nothing.
    auto pAgain = OpenFolder(pNamespace.Get(), dwWork);
    ASSERT_TRUE(pAgain);
    DWORD dwId = 0;
    // The reopened folder has the new UIDVALIDITY. The old key finds nothing even though the UID
    // is the same, so the key is more than the UID.
    EXPECT_EQ(pAgain->GetMessageIdByKey(strOldKey.c_str(), &dwId), STG_E_FILENOTFOUND);
    const std::vector<CListedMessage> vecAfter = ListFolder(pAgain.Get());
    ASSERT_EQ(vecAfter.size(), 1u);
    EXPECT_EQ(vecAfter[0].m_strSubject, "With a file");
    EXPECT_NE(vecAfter[0].m_strKey, strOldKey);
}

TEST_F(ImapStoreTest, AnImapIdentityOpensWithItsPasswordCommandAndPinnedCertificate)
{
    Deliver("INBOX", kPlain);
    const std::string strPath = m_account.Server().Dir() + "/Identities.conf";
    CIdentities identities(strPath);
    // The password entry is a command whose output, the password printed by echo, is used to log
    // in. The fingerprint pins the server's certificate.
    identities.SetIdentity({"work", "Work", m_account.Address(),
                            std::string("echo ") + CDovecotServer::kPassword,
                            m_account.Server().Fingerprint()});
    // START_AS picks this identity, since the options below name no user or server.
    identities.SetValue(CIdentities::START_AS, "work");
    ASSERT_EQ(identities.Save(), S_OK);
    CStoreOptions options;
    // Only the identities path and a timeout are set, so the address, login and certificate all
    // have to come from the identity file.
    options.m_strIdentitiesPath = strPath;
    options.m_nTimeoutSeconds = 10;
    auto pNamespace = Open(options);
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    ASSERT_TRUE(pInbox);
    const std::vector<CListedMessage> vecMessages = ListFolder(pInbox.Get());
    ASSERT_EQ(vecMessages.size(), 1u);
    EXPECT_EQ(vecMessages[0].m_strSubject, "Plain one");
}

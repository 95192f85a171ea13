// Maildir files with LF line ends are read like CR LF ones; a message stored in place of
// another takes that message's state at the moment of the commit.
#include "store/CLineEnds.h"
#include "tests/support/CScratchMaildir.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
using vt::test::CScratchMaildir;
using vt::test::ListFolder;
using vt::test::OpenFolder;

// The CR LF reference form: a multipart message with a base64 PDF part, so that the attachment
// flag can be checked on every variant.
const std::string kWithAttachment =
    "From: a@example.org\r\nSubject: lf\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
    "--b\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--b--\r\n";

// Reads the whole message stream cbChunk bytes at a time. It stops at the first failure or at the
// first read that returns 0 bytes and returns that read's result, so a clean end of stream yields
// S_OK.
HRESULT ReadInChunks(IStoreFolder* pFolder, DWORD dwId, ULONG cbChunk, std::string* pstrText)
{
    CStorePtr<IStream> pStream;
    HRESULT hr = pFolder->OpenMessage(dwId, pStream.Put());
    if (FAILED(hr))
        return hr;
    pstrText->clear();
    std::vector<char> vecBuf(cbChunk);
    for (;;)
    {
        ULONG cbRead = 0;
        hr = pStream->Read(vecBuf.data(), cbChunk, &cbRead);
        if (FAILED(hr) || cbRead == 0)
            return hr;
        pstrText->append(vecBuf.data(), cbRead);
    }
}

// Returns 0xFFFFFFFF when the message cannot be opened or give its flags, so that a failure cannot
// pass for "no attachments" (0).
DWORD AttachmentFlag(IStoreFolder* pFolder, DWORD dwId)
{
    CStorePtr<IMimeMessage> pMessage;
    DWORD dwFlags = 0;
    if (FAILED(pFolder->OpenMessage(dwId, pMessage.Put())) || FAILED(pMessage->GetFlags(&dwFlags)))
        return 0xFFFFFFFF;
    return dwFlags & IMF_ATTACHMENTS;
}

TEST(MaildirLineEnds, LfCrlfAndMixedFilesReadAlike)
{
    CScratchMaildir maildir;
    // Long enough that line ends fall on the read stream's buffer edges.
    std::string strBig = kWithAttachment;
    // Adds 20000 short CR LF lines, which makes the file far larger than any chunk size used
    // below.
    for (int i = 0; i < 20000; ++i)
        strBig.insert(strBig.size() - 6, "line " + std::to_string(i) + "\r\n");
    // Everything is LF except one leading CR LF line. The test expects this file not to be flagged
    // as LF.
    std::string strMixed = CLineEnds::ToLf(kWithAttachment);
    strMixed.insert(0, "X-Early: crlf\r\n");
    maildir.Put("", "cur", "crlf.M1P1Q1.h:2,S", kWithAttachment, 1700000001);
    maildir.Put("", "cur", "lf.M1P1Q1.h:2,S", CLineEnds::ToLf(kWithAttachment), 1700000002);
    maildir.Put("", "cur", "mixed.M1P1Q1.h:2,S", strMixed, 1700000003);
    // Placed in new/ without the ":2," info part; it is still listed with the cur/ files.
    maildir.Put("", "new", "biglf.M1P1Q1.h", CLineEnds::ToLf(strBig), 1700000004);
    auto pNamespace = maildir.Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const auto vec = ListFolder(pInbox.Get());
    ASSERT_EQ(vec.size(), 4u);
    // Every variant reads back in CR LF form. The mixed file is expected to read back as its own
    // text with every line end made CR LF.
    const std::string arrWant[] = {kWithAttachment, kWithAttachment, CLineEnds::ToCrlf(strMixed),
                                   strBig};
    // Expected MSGPROP_LF_LINE_ENDS for each of the four files, in the order they were put (times
    // ...01 to ...04).
    const bool arrLf[] = {false, true, false, true};
    // The listing reports the size on disk: for LF files, the smaller LF length, not the length
    // that is read back.
    const size_t arrFileSize[] = {kWithAttachment.size(), CLineEnds::ToLf(kWithAttachment).size(),
                                  strMixed.size(), CLineEnds::ToLf(strBig).size()};
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = pInbox->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum);
    for (size_t i = 0; i < vec.size(); ++i)
    {
        ASSERT_EQ(hr, S_OK);
        // The listing gives the size on disk and the file's form.
        EXPECT_EQ(props.cbMessage, arrFileSize[i]) << i;
        EXPECT_EQ((props.dwFlags & MSGPROP_LF_LINE_ENDS) != 0, arrLf[i]) << i;
        // Chunks of 1 to 3 bytes split CR LF pairs and the added CRs across reads; 65535 reads in
        // large blocks.
        for (ULONG cbChunk : {1u, 2u, 3u, 4096u, 65535u})
        {
            std::string strText;
            ASSERT_EQ(ReadInChunks(pInbox.Get(), props.dwMessageId, cbChunk, &strText), S_OK);
            EXPECT_EQ(strText, arrWant[i]) << i << " in chunks of " << cbChunk;
        }
        EXPECT_EQ(AttachmentFlag(pInbox.Get(), props.dwMessageId), IMF_ATTACHMENTS) << i;
        pInbox->FreeMessageProps(&props);
        hr = pInbox->GetNextMessage(hEnum, 0, &props);
    }
    pInbox->GetMessageClose(hEnum);
}

struct CReplaceFixture
{
    CScratchMaildir maildir;
    CStorePtr<IStoreNamespace> pNamespace;
    CStorePtr<IStoreFolder> pInbox;
    DWORD dwOld = 0;

    void Open()
    {
        pNamespace = maildir.Open();
        pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
        // at(0) throws if the Inbox lists nothing, so the fixture's callers must put one message
        // before calling Open.
        dwOld = ListFolder(pInbox.Get()).at(0).m_dwId;
    }
    // Stores a new message in place of dwOld; the flags and time given are to be ignored.
    HRESULT Replace(DWORD* pdwNew)
    {
        CStorePtr<IStream> pStream;
        HRESULT hr = pInbox->CreateStream(nullptr, 0, pStream.Put(), pdwNew);
        if (FAILED(hr))
            return hr;
        // 19 bytes: "Subject: new" (12), CR LF (14), the blank line (16), "x" (17), CR LF (19).
        pStream->Write("Subject: new\r\n\r\nx\r\n", 19, nullptr);
        STORECOMMITPROPS commit;
        // A received time of 1 second after the epoch and the trashed state are set on purpose:
        // the replacement must take the old message's time and flags instead.
        commit.bHasReceived = true;
        commit.ftReceived = FileTimeFromUnix(1, 0);
        commit.dwState = MSG_STATE_TRASHED;
        commit.dwReplacesId = dwOld;
        return pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), *pdwNew, nullptr, &commit);
    }
};

timespec MTime(const std::string& strPath)
{
    struct stat st
    {
    };
    // If stat fails, st stays zeroed and the returned time is 0, so the checks on it fail visibly.
    stat(strPath.c_str(), &st);
    return st.st_mtim;
}

TEST(MaildirLineEnds, ReplacementTakesPlaceFlagsTimeAndModeOfTheOldMessage)
{
    struct CRow
    {
        const char* m_pszSub;
        const char* m_pszName;
        mode_t m_mode;
        const char*
            m_pszFlagsLater; ///< flags another client gives the old message before the commit
        const char* m_pszWantSub;
        const char* m_pszWantFlags;
    } arrRows[] = {
        {"new", "m.M1P1Q1.h", 0644, nullptr, "new", nullptr},
        {"cur", "m.M1P1Q1.h:2,S", 0600, nullptr, "cur", "S"},
        {"cur", "m.M1P1Q1.h:2,S", 0640, "FRS", "cur", "FRS"},
        // moved from new/ to cur/ by a client meanwhile
        {"new", "m.M1P1Q1.h", 0644, "S", "cur", "S"},
    };
    for (const CRow& row : arrRows)
    {
        CReplaceFixture f;
        const std::string strOld =
            f.maildir.Put("", row.m_pszSub, row.m_pszName, "Subject: old\n\nx\n");
        // The same atime and mtime, with nanoseconds, so that the check can tell a copied mtime
        // from the time of the commit.
        const timespec times[2] = {{1650000000, 123456789}, {1650000000, 123456789}};
        utimensat(AT_FDCWD, strOld.c_str(), times, 0);
        chmod(strOld.c_str(), row.m_mode);
        f.Open();
        // Renames the old file after the store has listed it and before the commit, as another
        // client would. The replacement must follow the name on disk at commit time, not the one
        // listed.
        if (row.m_pszFlagsLater)
        {
            const std::string strNew =
                f.maildir.Root() + "/cur/m.M1P1Q1.h:2," + row.m_pszFlagsLater;
            ASSERT_EQ(rename(strOld.c_str(), strNew.c_str()), 0);
        }
        DWORD dwNew = 0;
        ASSERT_EQ(f.Replace(&dwNew), S_OK) << row.m_pszName;
        // The new file is the one whose name lacks the old base name, which the rename keeps.
        std::vector<std::string> vecFiles = f.maildir.List("", row.m_pszWantSub);
        std::string strNewName;
        for (const std::string& str : vecFiles)
            if (str.find("m.M1P1Q1") == std::string::npos)
                strNewName = str;
        ASSERT_FALSE(strNewName.empty()) << row.m_pszName;
        const std::string strWantTail =
            row.m_pszWantFlags ? std::string(":2,") + row.m_pszWantFlags : "";
        // With no flags expected, the name must have no info part at all, as in new/.
        if (row.m_pszWantFlags)
            EXPECT_TRUE(strNewName.ends_with(strWantTail)) << strNewName;
        else
            EXPECT_EQ(strNewName.find(':'), std::string::npos) << strNewName;
        const std::string strPath = f.maildir.Dir("") + "/" + row.m_pszWantSub + "/" + strNewName;
        const timespec t = MTime(strPath);
        EXPECT_EQ(t.tv_sec, 1650000000);
        EXPECT_EQ(t.tv_nsec, 123456789);
        struct stat st
        {
        };
        stat(strPath.c_str(), &st);
        // 07777 drops the file-type bits and keeps the permission bits, including setuid, setgid
        // and sticky.
        EXPECT_EQ(st.st_mode & 07777, row.m_mode) << row.m_pszName;
    }
}

TEST(MaildirLineEnds, ReplacingAMessageThatIsGoneStoresNothing)
{
    CReplaceFixture f;
    const std::string strOld = f.maildir.Put("", "cur", "m.M1P1Q1.h:2,", "Subject: old\n\nx\n");
    f.Open();
    // The old message is removed after it has been listed, so its id is stale at commit.
    ASSERT_EQ(unlink(strOld.c_str()), 0);
    DWORD dwNew = 0;
    EXPECT_EQ(f.Replace(&dwNew), STG_E_FILENOTFOUND);
    EXPECT_TRUE(f.maildir.List("", "cur").empty());
    EXPECT_TRUE(f.maildir.List("", "new").empty());
    // The failed commit leaves nothing behind, not even the stream's file in tmp/.
    EXPECT_TRUE(f.maildir.List("", "tmp").empty());
}
} // namespace

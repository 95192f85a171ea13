// Replacing a message in a real Maildir: order, kept time and flags, the purge of the deleted
// copy, and a store that fails at each step in turn.
#include "attachments/CBatchRemover.h"
#include "tests/attachments/StripTestSupport.h"
#include "tests/support/CFaultyStore.h"
#include "tests/support/CScratchMaildir.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include "store/CLineEnds.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace vt::test
{
namespace
{

// Shared header block; its Message-ID line is looked for in the replacement to show that the old
// header is carried over.
const std::string kTop = "From: a@example.org\r\nTo: b@example.org\r\nSubject: test\r\n"
                         "Message-ID: <m1@example.org>\r\n";

// Builds a message with one text part and a 3000-byte attachment named big.bin, which is the part
// each test expects to be removed and reported with a size of 3000.
std::string WithAttachment(const std::string& strBody)
{
    return MixedMessage(kTop,
                        {TextPart(strBody), AttachmentPart("big.bin", std::string(3000, 'Z'))});
}

// Body of the first text leaf of a message text.
std::string FirstText(const std::string& strText)
{
    // Only leaf parts are searched, so a text part nested inside another multipart is found as
    // well; the first leaf whose Content-Type contains text/plain wins.
    CMimeMessage msg = Parse(strText);
    std::vector<CMimeBody*> leaves;
    msg.CollectLeafParts(leaves);
    for (CMimeBody* pPart : leaves)
    {
        // A leaf without a Content-Type field counts as an empty type and is passed over.
        std::string strType =
            pPart->FindField("Content-Type") ? pPart->FindField("Content-Type")->m_strValue : "";
        if (strType.find("text/plain") != std::string::npos)
        {
            std::string str;
            pPart->GetContent(str);
            return str;
        }
    }
    // No text leaf gives an empty string, which fails the caller's comparison instead of crashing.
    return {};
}

TEST(MessageReplacer, StoresTheNewMessageWithTimeAndFlagsAndPurgesOnlyTheCopy)
{
    CScratchMaildir maildir;
    const std::string strOld = WithAttachment("hello");
    // The Inbox message gets flags F and S and a fixed modification time, and both must reach the
    // replacement file.
    maildir.Add("", strOld, 1600000000, "FS");
    // Bystanders in Deleted Items: same time, other size; same time and size, other text.
    maildir.AddFolder("Trash");
    maildir.Add("Trash", "Subject: other\r\n\r\nx\r\n", 1600000000);
    std::string strTwin = strOld;
    // Swapping one letter keeps the length, so this twin has the same time and size as the old
    // message but other text; the purge must tell them apart by content.
    strTwin[strTwin.find("hello")] = 'j';
    maildir.Add("Trash", strTwin, 1600000000);

    auto pNamespace = maildir.Open();
    auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    CBatchRemover remover(pNamespace.Get(), pFolder.Get());
    std::vector<std::string> vecLog;
    remover.SetLogger([&](const std::string& s) { vecLog.push_back(s); });
    std::vector<std::string> vecReports;
    remover.SetReporter([&](const CRemovalFailure& f) { vecReports.push_back(FailureText(f)); });
    // The message's id before replacement; the new message is stored anew, so its id must differ.
    const DWORD dwOld = ListIds(pFolder.Get()).at(0);
    CStripResult result;
    ASSERT_EQ(remover.ProcessMessage(dwOld, &result), S_OK);
    EXPECT_TRUE(vecReports.empty());
    EXPECT_TRUE(result.bProcessed);
    EXPECT_NE(result.dwIdAfter, dwOld);
    EXPECT_EQ(result.cbBefore, strOld.size());
    ASSERT_EQ(result.vecRemoved.size(), 1u);
    EXPECT_EQ(result.vecRemoved[0].strName, "big.bin");
    EXPECT_EQ(result.vecRemoved[0].cbSize, 3000u);
    // This log line shows the remover opened the deleted-items folder to purge the copy that
    // deleting the old message left there.
    EXPECT_NE(std::find(vecLog.begin(), vecLog.end(), "Opened 'Deleted' folder\n"), vecLog.end());

    const auto vecFiles = maildir.Files();
    ASSERT_EQ(vecFiles.size(), 1u);
    // The Maildir info suffix carries the flags, so ":2,FS" shows they survived.
    EXPECT_NE(vecFiles[0].find(":2,FS"), std::string::npos);
    // Zero-initialised buffer for stat.
    struct stat st
    {
    };
    ASSERT_EQ(stat(vecFiles[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
    // The size in the result must be the size of the file actually stored.
    EXPECT_EQ(static_cast<DWORD>(st.st_size), result.cbAfter);
    const std::string strNew = CScratchMaildir::Read(vecFiles[0]);
    // The removal note comes first in the text body, then a blank line, then the original body.
    EXPECT_EQ(FirstText(strNew), "*** Bijlage 'big.bin' verwijderd. ***\r\n\r\nhello");
    EXPECT_NE(strNew.find("Message-ID: <m1@example.org>"), std::string::npos);

    // The two bystanders are still there; the copy is gone.
    const auto vecTrash = maildir.Files("Trash");
    // Trash held the two bystanders plus the deleted copy; exactly two remain and neither is the
    // old text.
    ASSERT_EQ(vecTrash.size(), 2u);
    for (const std::string& strPath : vecTrash)
        EXPECT_NE(CScratchMaildir::Read(strPath), strOld);
}

// When the message already lives in Deleted Items, purging the deleted copy must not take the
// freshly stored replacement in the same folder with it.
TEST(MessageReplacer, ReplacingInDeletedItemsKeepsTheNewMessage)
{
    CScratchMaildir maildir;
    maildir.AddFolder("Trash");
    maildir.Add("Trash", WithAttachment("in the bin"), 1600000000, "S");
    auto pNamespace = maildir.Open();
    CStorePtr<IStoreFolder> pFolder;
    // Opening the special deleted folder reaches the Trash directory the message was added to.
    ASSERT_EQ(pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pFolder.Put()), S_OK);
    CBatchRemover remover(pNamespace.Get(), pFolder.Get());
    CStripResult result;
    ASSERT_EQ(remover.ProcessMessage(ListIds(pFolder.Get()).at(0), &result), S_OK);
    const auto vecTrash = maildir.Files("Trash");
    // One file: the old message went and the replacement stayed.
    ASSERT_EQ(vecTrash.size(), 1u);
    EXPECT_EQ(FirstText(CScratchMaildir::Read(vecTrash[0])),
              "*** Bijlage 'big.bin' verwijderd. ***\r\n\r\nin the bin");
}

// One fault scenario: the store call that fails, the error it returns, how many calls of it
// succeed first, and the count passed on to the fault plan.
struct CFaultRow
{
    const char* pszCase;
    StoreCall call;
    HRESULT hr;
    // The purge row sets 1 so the first DeleteMessages, removing the old message, goes through and
    // the next one fails.
    int nSucceedFirst;
    int nTimes;
    std::string strWantReport; // empty: no report
    bool bReplaced;            // the Inbox holds the new form (else the old one)
};

TEST(MessageReplacer, AFailureAtEachStepKeepsTheMessageAndShowsItsMessage)
{
    // Steps in processing order. A failure up to and including the delete leaves the old form and
    // a failed result. A failure after it, opening Deleted Items or purging, leaves the new form
    // and a successful result.
    const std::vector<CFaultRow> rows{
        {"open", StoreCall::OpenMessageStream, E_ACCESSDENIED, 0, -1,
         "Error opening message: 0x80070005\n", false},
        {"read", StoreCall::Read, STG_E_READFAULT, 0, -1, "Error reading message: 0x8003001e\n",
         false},
        {"properties", StoreCall::GetFirstMessage, E_FAIL, 0, -1,
         "Error opening message: 0x80004005\n", false},
        {"create", StoreCall::CreateStream, E_FAIL, 0, -1, "Error creating stream: 0x80004005\n",
         false},
        {"write", StoreCall::Write, STG_E_WRITEFAULT, 0, -1,
         "Error writing to stream: 0x8003001d\n", false},
        {"disk full", StoreCall::Write, STG_E_MEDIUMFULL, 0, -1,
         "Error writing to stream: 0x80030070\n", false},
        {"commit", StoreCall::CommitStream, STG_E_WRITEFAULT, 0, -1,
         "Error committing stream: 0x8003001d\n", false},
        {"delete, taken back", StoreCall::DeleteMessages, E_ACCESSDENIED, 0, 1,
         "Error deleting message: 0x80070005\n", false},
        {"delete, both stay", StoreCall::DeleteMessages, E_ACCESSDENIED, 0, -1,
         "Error deleting message: 0x80070005\n", false},
        {"open Deleted Items", StoreCall::OpenSpecialFolder, E_FAIL, 0, -1,
         "Error opening folder with deleted messages: 0x80004005\n", true},
        {"purge", StoreCall::DeleteMessages, E_ACCESSDENIED, 1, -1,
         "Error deleting message %d: 0x80070005\n", true},
    };
    for (const CFaultRow& row : rows)
    {
        SCOPED_TRACE(row.pszCase);
        CScratchMaildir maildir;
        // The case name goes into the body, so each row's expected new text can be built and its
        // old text told apart.
        const std::string strOld = WithAttachment(std::string("body of ") + row.pszCase);
        maildir.Add("", strOld, 1600000000, "S");
        maildir.AddFolder("Trash");
        auto pInner = maildir.Open();
        auto pPlan = std::make_shared<CFaultPlan>();
        CStorePtr<IStoreNamespace> pNamespace;
        // The faulty namespace wraps the real one, and the shared plan is armed only later, so
        // opening the folder and listing ids run unhurt.
        ASSERT_EQ(CreateFaultyNamespace(pInner.Get(), pPlan, pNamespace.Put()), S_OK);
        auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
        const DWORD dwOld = ListIds(pFolder.Get()).at(0);

        CBatchRemover remover(pNamespace.Get(), pFolder.Get());
        std::vector<std::string> vecReports;
        remover.SetReporter([&](const CRemovalFailure& f)
                            { vecReports.push_back(FailureText(f)); });
        // Faults are active only for the ProcessMessage call and disarmed as soon as it returns.
        pPlan->Fail(row.call, row.hr, row.nSucceedFirst, row.nTimes);
        CStripResult result;
        const HRESULT hr = remover.ProcessMessage(dwOld, &result);
        pPlan->Clear();
        EXPECT_EQ(SUCCEEDED(hr), row.bReplaced);
        // Each failure gives exactly one report.
        ASSERT_EQ(vecReports.size(), 1u);
        std::string strWant = row.strWantReport;
        // The purge report names an id the store handed out, so only the part before %d and the
        // part from the first colon are compared. For example, "Error deleting message 7:
        // 0x80070005\n" matches on "Error deleting message " and ": 0x80070005\n".
        if (strWant.find("%d") != std::string::npos)
        {
            // The purge names the copy's id, which the store handed out.
            const size_t nPos = strWant.find("%d");
            EXPECT_EQ(vecReports[0].substr(0, nPos), strWant.substr(0, nPos));
            EXPECT_EQ(vecReports[0].substr(vecReports[0].find(':')),
                      strWant.substr(strWant.find(':')));
        }
        else
        {
            EXPECT_EQ(vecReports[0], strWant);
        }

        // The Inbox holds the message once, whole, in its old or its new form; nothing partial
        // anywhere (tmp/ is empty).
        const auto vecTexts = ListTexts(OpenFolder(pInner.Get(), FOLDERID_INBOX).Get());
        ASSERT_GE(vecTexts.size(), 1u);
        if (row.bReplaced)
        {
            ASSERT_EQ(vecTexts.size(), 1u);
            EXPECT_EQ(FirstText(vecTexts[0]),
                      "*** Bijlage 'big.bin' verwijderd. ***\r\n\r\nbody of " +
                          std::string(row.pszCase));
        }
        else
        {
            // The old form is present; after a refused delete the new form may sit beside it.
            EXPECT_NE(std::find(vecTexts.begin(), vecTexts.end(), strOld), vecTexts.end());
        }
        // Only the delete row that fails every time may leave two messages; every other row must
        // leave exactly one.
        if (row.nTimes == 1 || row.call != StoreCall::DeleteMessages || row.bReplaced)
        {
            EXPECT_EQ(vecTexts.size(), 1u);
        }
        // Whatever step failed, no half-written file is left in tmp/.
        EXPECT_TRUE(std::filesystem::is_empty(maildir.Root() + "/tmp"));
    }
}

// A run stopped after the rebuilt message was stored and before the old one went leaves both
// (here: every delete refused, as a kill at that moment leaves the folder). The next run, and its
// dry run, recognise the pair by the rebuilt message's marker and only remove the old one.
TEST(MessageReplacer, ARunStoppedAfterStoringIsFinishedByTheNextRunWithoutADuplicate)
{
    // Runs with CR LF and with LF files, since the marker records the stored size.
    for (const bool bLf : {false, true})
    {
        SCOPED_TRACE(bLf ? "LF files" : "CR LF files");
        CScratchMaildir maildir;
        const std::string strOld = WithAttachment("stopped");
        const std::string strOther = WithAttachment("the other one");
        maildir.Add("", bLf ? CLineEnds::ToLf(strOld) : strOld, 1600000000, "S");
        // A later received time places this message after the old one and its rebuilt copy in the
        // listing.
        maildir.Add("", bLf ? CLineEnds::ToLf(strOther) : strOther, 1600000001);
        maildir.AddFolder("Trash");
        {
            auto pInner = maildir.Open();
            auto pPlan = std::make_shared<CFaultPlan>();
            CStorePtr<IStoreNamespace> pNamespace;
            ASSERT_EQ(CreateFaultyNamespace(pInner.Get(), pPlan, pNamespace.Put()), S_OK);
            auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
            CBatchRemover remover(pNamespace.Get(), pFolder.Get());
            // Every DeleteMessages fails, so old and rebuilt message both stay, as after a stop
            // between storing and deleting.
            pPlan->Fail(StoreCall::DeleteMessages, E_ACCESSDENIED);
            CStripResult result;
            EXPECT_TRUE(FAILED(remover.ProcessMessage(ListIds(pFolder.Get()).at(0), &result)));
        }
        auto pNamespace = maildir.Open();
        auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
        const auto vecListed = ListFolder(pFolder.Get());
        // The old message, the rebuilt one stored with its received time, the other one.
        ASSERT_EQ(vecListed.size(), 3u);
        const auto vecTexts = ListTexts(pFolder.Get());
        // The marker carries the old message's listed size and key. An old message of 4000 bytes
        // with key K gives "X-Trimlet-Replaces: 4000 K" followed by CR LF, searched for in both
        // line-end forms.
        const std::string strMarker =
            "X-Trimlet-Replaces: " + std::to_string(vecListed[0].m_cbSize) + " " +
            vecListed[0].m_strKey + "\r\n";
        ASSERT_NE(vecTexts[1].find(strMarker), std::string::npos) << vecTexts[1];
        // One snapshot of ids serves both runs, so the dry run must leave every one of them valid.
        const std::vector<DWORD> vecIds = ListIds(pFolder.Get());

        // The dry run goes first and must change nothing, so the real run afterwards still finds
        // the pair.
        for (const bool bDryRun : {true, false})
        {
            SCOPED_TRACE(bDryRun ? "dry run" : "run");
            CBatchRemover remover(pNamespace.Get(), pFolder.Get());
            remover.SetDryRun(bDryRun);
            std::vector<std::string> vecReports;
            remover.SetReporter([&](const CRemovalFailure& f)
                                { vecReports.push_back(FailureText(f)); });
            CBatchSummary summary;
            ASSERT_EQ(remover.Run(vecIds, nullptr, &summary), S_OK);
            EXPECT_TRUE(vecReports.empty());
            // Three results: the old message recognised as finished, the rebuilt one with nothing
            // to remove, and the other one stripped.
            ASSERT_EQ(summary.vecResults.size(), 3u);
            const CStripResult& finished = summary.vecResults[0];
            EXPECT_TRUE(finished.bProcessed);
            EXPECT_TRUE(finished.bFinishedEarlierRun);
            EXPECT_TRUE(finished.vecRemoved.empty());
            EXPECT_EQ(finished.cbAfter, vecListed[1].m_cbSize);
            EXPECT_NE(finished.strNote.find("stopped run"), std::string::npos);
            // The dry run deletes nothing and keeps the old id; the real run reports the rebuilt
            // message's id.
            EXPECT_EQ(finished.dwIdAfter, bDryRun ? vecIds[0] : vecIds[1]);
            EXPECT_EQ(summary.vecResults[1].strSkipReason, "no attachments");
            EXPECT_EQ(summary.vecResults[2].vecRemoved.size(), 1u); // stripped as usual
        }
        // The rebuilt message of the stopped run stays as it was stored; the original is gone
        // for good (nothing left in Trash), and nothing holds the attachment any more.
        const auto vecAfter = ListTexts(OpenFolder(maildir.Open().Get(), FOLDERID_INBOX).Get());
        ASSERT_EQ(vecAfter.size(), 2u);
        // The rebuilt message is kept byte for byte, not rebuilt a second time.
        EXPECT_EQ(std::count(vecAfter.begin(), vecAfter.end(), vecTexts[1]), 1);
        for (const std::string& strText : vecAfter)
            EXPECT_EQ(strText.find("Content-Disposition: attachment"), std::string::npos);
        // The old message's deleted copy was purged as well.
        EXPECT_TRUE(maildir.Files("Trash").empty());
    }
}

// A check that refuses the rebuilt text stops the replacement before anything is stored.
TEST(MessageReplacer, AFailedCheckChangesNothing)
{
    CScratchMaildir maildir;
    const std::string strOld = WithAttachment("checked");
    maildir.Add("", strOld);
    auto pNamespace = maildir.Open();
    auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    CMessageReplacer replacer(pNamespace.Get(), pFolder.Get());
    std::vector<std::string> vecReports;
    replacer.SetReporter([&](const CRemovalFailure& f) { vecReports.push_back(FailureText(f)); });
    COldMessage old;
    const DWORD dwOld = ListIds(pFolder.Get()).at(0);
    // GetOldMessage captures the old message's state that ReplaceMessageInStore works from.
    ASSERT_EQ(replacer.GetOldMessage(dwOld, &old), S_OK);
    CMimeMessage msg;
    msg.SetFieldValue("Subject", "new");
    msg.SetContent("x", 1);
    CReplaceResult result;
    // The check receives the rebuilt text and a reason to fill; returning false rejects it.
    auto refuse = [](std::string_view, std::string* pstrWhy)
    {
        *pstrWhy = "text body differs";
        return false;
    };
    EXPECT_EQ(replacer.ReplaceMessageInStore(msg, old, refuse, &result), VT_E_CHECKFAILED);
    // The reason is kept for the caller and also goes into the report.
    EXPECT_EQ(replacer.LastCheckFailure(), "text body differs");
    ASSERT_EQ(vecReports.size(), 1u);
    EXPECT_NE(vecReports[0].find("text body differs"), std::string::npos);
    // The folder still holds only the old text.
    EXPECT_EQ(ListTexts(pFolder.Get()), std::vector<std::string>{strOld});
}

// Another client marks the message while it is being rebuilt: the new message has that mark,
// not the flags it had when it was read.
TEST(MessageReplacer, FlagsSetMeanwhileAreKept)
{
    CScratchMaildir maildir;
    // Add returns the file's path, which the test renames below.
    const std::string strPath = maildir.Add("", WithAttachment("flags"), 1600000000, "S");
    auto pNamespace = maildir.Open();
    auto pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    CMessageReplacer replacer(pNamespace.Get(), pFolder.Get());
    COldMessage old;
    // The flags read here are S alone.
    ASSERT_EQ(replacer.GetOldMessage(ListIds(pFolder.Get()).at(0), &old), S_OK);
    // Dropping the trailing S and appending FRS turns ":2,S" into ":2,FRS", as another client
    // marking the message would.
    ASSERT_EQ(std::rename(strPath.c_str(), (strPath.substr(0, strPath.size() - 1) + "FRS").c_str()),
              0);
    CMimeMessage msg;
    msg.SetFieldValue("Subject", "new");
    msg.SetContent("x", 1);
    CReplaceResult result;
    ASSERT_EQ(replacer.ReplaceMessageInStore(msg, old, {}, &result), S_OK);
    const auto vecFiles = maildir.Files();
    ASSERT_EQ(vecFiles.size(), 1u);
    // The replacement takes the flags on disk at storing time, not those read before.
    EXPECT_TRUE(vecFiles[0].ends_with(":2,FRS")) << vecFiles[0];
}

} // namespace
} // namespace vt::test

// The batch over a folder: counts, skips, cancel, messages delivered meanwhile, hostile input.
#include "attachments/CBatchRemover.h"
#include "tests/attachments/StripTestSupport.h"
#include "tests/support/CScratchMaildir.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vt::test
{
namespace
{

// Tests CBatchRemover::Run over a scratch Maildir inbox. Each test adds built messages, opens the
// folder through CBatchFixture, lists the ids and runs the batch. It then compares the
// CBatchSummary, the log or report lines and the folder's texts with what is expected. CProgress
// records the number passed to each OnMessageStart call and can stop the batch by returning false.
// The logger and reporter callbacks collect what the remover emits, so the tests can check skip,
// cancel and failure lines. The later tests add deliveries and renames during the run, and hostile
// MIME.
const std::string kTop = "From: a@example.org\r\nTo: b@example.org\r\nSubject: batch\r\n";

// Progress sink that keeps every number it is given; when m_onStart is set, its answer decides
// whether the batch goes on.
class CProgress : public IBatchProgress
{
public:
    // Receives the message number and the index; returning false makes Run mark the summary
    // cancelled before that message is processed.
    std::function<bool(int, size_t)> m_onStart;
    // Numbers in call order; the first test pins the exact sequence Run passes for its four
    // messages.
    std::vector<int> m_vecNumbers;
    bool OnMessageStart(int nNumber, size_t nIndex, size_t) override
    {
        m_vecNumbers.push_back(nNumber);
        // Without a callback every message proceeds.
        return m_onStart ? m_onStart(nNumber, nIndex) : true;
    }
    void OnMessageDone(const CStripResult&) override {}
};

// Members are destroyed in reverse order, so the folder and the namespace are released before the
// maildir object.
struct CBatchFixture
{
    CScratchMaildir maildir;
    CStorePtr<IStoreNamespace> pNamespace;
    CStorePtr<IStoreFolder> pFolder;
    // Call only after every Add, so the opened folder lists the added messages; the folder is
    // opened through the namespace, so that comes first.
    void Open()
    {
        pNamespace = maildir.Open();
        pFolder = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    }
};

// Gives a multipart/mixed message with a text part holding strBody, then nCount attachments
// file0.bin, file1.bin, and so on. Each attachment holds 100 copies of one letter: 'a' for the
// first, 'b' for the second. nCount 0 still gives a multipart message with only the text part.
std::string WithAttachments(const std::string& strBody, int nCount)
{
    std::vector<CTestPart> parts{TextPart(strBody)};
    for (int i = 0; i < nCount; ++i)
        parts.push_back(
            AttachmentPart("file" + std::to_string(i) + ".bin", std::string(100, 'a' + i)));
    return MixedMessage(kTop, parts);
}

// Four messages hold 2, 0 and 1 attachments, plus one plain non-MIME message; nMessages counts
// rewritten messages (2) and nAttachments the attachments removed (2 + 1 = 3).
TEST(BatchRemover, RewritesOnlyMessagesWithAttachmentsAndCountsThem)
{
    CBatchFixture f;
    f.maildir.Add("", WithAttachments("one", 2), 1600000001);
    f.maildir.Add("", WithAttachments("two", 0), 1600000002);
    f.maildir.Add("", WithAttachments("three", 1), 1600000003);
    f.maildir.Add("", "Subject: no type\r\n\r\nplain old text\r\n", 1600000004);
    f.Open();
    const auto vecIds = ListIds(f.pFolder.Get());
    const auto vecBefore = ListTexts(f.pFolder.Get());
    CBatchRemover remover(f.pNamespace.Get(), f.pFolder.Get());
    std::vector<std::string> vecLog;
    remover.SetLogger([&](const std::string& s) { vecLog.push_back(s); });
    CProgress progress;
    CBatchSummary summary;
    ASSERT_EQ(remover.Run(vecIds, &progress, &summary), S_OK);
    EXPECT_EQ(summary.nMessages, 2);
    EXPECT_EQ(summary.nAttachments, 3);
    EXPECT_EQ(progress.m_vecNumbers, (std::vector<int>{1, 2, 2, 3}));
    // The summary holds one result per listed id, in the order of the list, including the skipped
    // messages.
    ASSERT_EQ(summary.vecResults.size(), 4u);
    EXPECT_EQ(summary.vecResults[1].strSkipReason, "no attachments");
    EXPECT_EQ(summary.vecResults[3].strSkipReason, "no attachments");

    const auto vecAfter = ListTexts(f.pFolder.Get());
    ASSERT_EQ(vecAfter.size(), 4u);
    // Skipped messages are compared with their text from before the run.
    EXPECT_EQ(vecAfter[1], vecBefore[1]); // untouched, byte for byte
    EXPECT_EQ(vecAfter[3], vecBefore[3]);
    // The first message keeps a single leaf with one note per removed attachment, file1 before
    // file0, above the original body "one".
    CMimeMessage first = Parse(vecAfter[0]);
    EXPECT_EQ(LeafContents(first),
              std::vector<std::string>{"*** Bijlage 'file1.bin' verwijderd. ***\r\n\r\n"
                                       "*** Bijlage 'file0.bin' verwijderd. ***\r\n\r\none"});
    // The logger receives a skip line naming the message id and the reason, ending in "\n".
    EXPECT_NE(std::find(vecLog.begin(), vecLog.end(),
                        "Skipped message " + std::to_string(vecIds[1]) + ": no attachments\n"),
              vecLog.end());
}

// A signed multipart, an S/MIME body and a mixed message whose only non-attachment part is an
// image; each must be skipped with its own reason, and none is rewritten.
TEST(BatchRemover, LeavesEncryptedSignedAndLossyMessagesAlone)
{
    CBatchFixture f;
    const std::vector<std::string> vecTexts{
        "Subject: s\r\nContent-Type: multipart/signed; boundary=\"S\"\r\n\r\n--S\r\n"
        "Content-Type: text/plain\r\n\r\nhi\r\n--S\r\nContent-Type: application/octet-stream; "
        "name=\"a.bin\"\r\n\r\nX\r\n--S--\r\n",
        "Subject: e\r\nContent-Type: application/pkcs7-mime; name=\"smime.p7m\"\r\n\r\nAAAA\r\n",
        MixedMessage(kTop, {{"Content-Type: image/png\r\n", "PNG"}, AttachmentPart("a.pdf", "1")}),
    };
    for (size_t i = 0; i < vecTexts.size(); ++i)
        f.maildir.Add("", vecTexts[i], static_cast<std::time_t>(1600000000 + i));
    f.Open();
    CBatchRemover remover(f.pNamespace.Get(), f.pFolder.Get());
    CBatchSummary summary;
    // Progress may be null; the summary is still filled.
    ASSERT_EQ(remover.Run(ListIds(f.pFolder.Get()), nullptr, &summary), S_OK);
    EXPECT_EQ(summary.nMessages, 0);
    ASSERT_EQ(summary.vecResults.size(), 3u);
    EXPECT_EQ(summary.vecResults[0].strSkipReason, "signed");
    EXPECT_EQ(summary.vecResults[1].strSkipReason, "encrypted");
    EXPECT_EQ(summary.vecResults[2].strSkipReason, "body would be lost");
    // Nothing was written: the folder's texts equal the inputs, in the same order.
    EXPECT_EQ(ListTexts(f.pFolder.Get()), vecTexts);
}

TEST(BatchRemover, CancelFinishesTheCurrentMessageAndDryRunWritesNothing)
{
    CBatchFixture f;
    for (int i = 0; i < 5; ++i)
        f.maildir.Add("", WithAttachments("m" + std::to_string(i), 1), 1600000000 + i);
    f.Open();
    const auto vecBefore = ListTexts(f.pFolder.Get());
    {
        // A dry run counts and sizes each message as if rewritten but must leave every file as it
        // was.
        CBatchRemover dry(f.pNamespace.Get(), f.pFolder.Get());
        dry.SetDryRun(true);
        CBatchSummary summary;
        ASSERT_EQ(dry.Run(ListIds(f.pFolder.Get()), nullptr, &summary), S_OK);
        EXPECT_EQ(summary.nMessages, 5);
        // Even without writing, the result reports a smaller size after removal.
        EXPECT_LT(summary.vecResults[0].cbAfter, summary.vecResults[0].cbBefore);
        EXPECT_EQ(ListTexts(f.pFolder.Get()), vecBefore);
    }
    CBatchRemover remover(f.pNamespace.Get(), f.pFolder.Get());
    std::vector<std::string> vecLog;
    remover.SetLogger([&](const std::string& s) { vecLog.push_back(s); });
    CProgress progress;
    // Cancel pressed while the second message is processed: noticed before the third.
    progress.m_onStart = [](int, size_t nIndex) { return nIndex < 2; };
    CBatchSummary summary;
    ASSERT_EQ(remover.Run(ListIds(f.pFolder.Get()), &progress, &summary), S_OK);
    EXPECT_TRUE(summary.bCancelled);
    EXPECT_EQ(summary.nMessages, 2);
    // The last log line marks the cancel.
    EXPECT_EQ(vecLog.back(), "Cancelled\r\n");
    const auto vecAfter = ListTexts(f.pFolder.Get());
    // Counts the texts still identical to one from before the run; the three that were not reached
    // should match.
    int nUnchanged = 0;
    for (const std::string& str : vecAfter)
        nUnchanged += std::find(vecBefore.begin(), vecBefore.end(), str) != vecBefore.end();
    EXPECT_EQ(nUnchanged, 3);
}

TEST(BatchRemover, MessagesDeliveredDuringTheBatchAreUntouched)
{
    CBatchFixture f;
    for (int i = 0; i < 4; ++i)
        f.maildir.Add("", WithAttachments("old" + std::to_string(i), 1), 1600000000 + i);
    f.Open();
    std::vector<std::string> vecDelivered;
    CProgress progress;
    // Each OnMessageStart writes a complete new message file into new/, so four calls deliver four
    // messages that were not in the listed ids.
    progress.m_onStart = [&](int, size_t nIndex)
    {
        // Another program delivers into new/ while the batch runs.
        const std::string strText = WithAttachments("delivered" + std::to_string(nIndex), 1);
        // The index in the name keeps each delivered file distinct.
        const std::string strPath =
            f.maildir.Root() + "/new/17000000" + std::to_string(nIndex) + ".X.host";
        FILE* pFile = std::fopen(strPath.c_str(), "wb");
        std::fwrite(strText.data(), 1, strText.size(), pFile);
        std::fclose(pFile);
        vecDelivered.push_back(strText);
        return true;
    };
    CBatchRemover remover(f.pNamespace.Get(), f.pFolder.Get());
    CBatchSummary summary;
    ASSERT_EQ(remover.Run(ListIds(f.pFolder.Get()), &progress, &summary), S_OK);
    // Only the four listed messages are rewritten; the folder then holds 4 rewritten and 4
    // delivered texts.
    EXPECT_EQ(summary.nMessages, 4);
    const auto vecAfter = ListTexts(f.pFolder.Get());
    EXPECT_EQ(vecAfter.size(), 8u);
    for (const std::string& str : vecDelivered)
        EXPECT_NE(std::find(vecAfter.begin(), vecAfter.end(), str), vecAfter.end());
}

// Another mail client keeps changing flags (renaming files) while the batch runs: every message
// is still found under its new name, and none is lost or reported as an error.
TEST(BatchRemover, FilesRenamedUnderTheBatchAreTheSameMessages)
{
    CBatchFixture f;
    // Sixty messages with one attachment each, so every one should be rewritten.
    constexpr int kCount = 60;
    for (int i = 0; i < kCount; ++i)
        f.maildir.Add("", WithAttachments("m" + std::to_string(i), 1), 1600000000 + i);
    f.Open();
    std::atomic<bool> bStop{false};
    // Background thread that renames every file in the maildir on each pass until bStop is set.
    std::thread renamer(
        [&]
        {
            const std::string strCur = f.maildir.Root() + "/cur/";
            while (!bStop)
            {
                for (const std::string& strPath : f.maildir.Files())
                {
                    // Toggle the flagged mark, as a client does when the user clicks it.
                    const bool bFlagged = strPath.ends_with("F");
                    const std::string strTo =
                        bFlagged ? strPath.substr(0, strPath.size() - 1) : strPath + "F";
                    std::rename(strPath.c_str(), strTo.c_str());
                }
            }
        });
    CBatchRemover remover(f.pNamespace.Get(), f.pFolder.Get());
    std::vector<std::string> vecReports;
    // Every report becomes a test failure below, so a message lost to a rename fails with its
    // text.
    remover.SetReporter([&](const CRemovalFailure& f) { vecReports.push_back(FailureText(f)); });
    CBatchSummary summary;
    const HRESULT hr = remover.Run(ListIds(f.pFolder.Get()), nullptr, &summary);
    // Stop and join the renamer before the checks, so the listing below sees no rename in
    // progress.
    bStop = true;
    renamer.join();
    EXPECT_EQ(hr, S_OK);
    for (const std::string& strReport : vecReports)
        ADD_FAILURE() << strReport;
    EXPECT_EQ(summary.nMessages, kCount);
    const auto vecTexts = ListTexts(f.pFolder.Get());
    ASSERT_EQ(vecTexts.size(), static_cast<size_t>(kCount));
    for (const std::string& strText : vecTexts)
        EXPECT_NE(strText.find("verwijderd"), std::string::npos);
}

// Hostile messages: the result parses and keeps everything that was not removed.
TEST(BatchRemover, HostileMessagesKeepEverythingNotRemoved)
{
    // 2000 attachments that share one name and differ only in content.
    std::vector<CTestPart> many{TextPart("many")};
    for (int i = 0; i < 2000; ++i)
        many.push_back(AttachmentPart("same.bin", std::to_string(i)));
    // A mixed message holding a text and HTML alternative and a nested mixed part with a PDF; the
    // PDF goes and both bodies must remain.
    const std::string strNested =
        "Subject: nested\r\nContent-Type: multipart/mixed; boundary=\"A\"\r\n\r\n--A\r\n"
        "Content-Type: multipart/alternative; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: "
        "text/plain\r\n\r\nplain\r\n"
        "--B\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n--B--\r\n--A\r\n"
        "Content-Type: multipart/mixed; boundary=\"C\"\r\n\r\n--C\r\nContent-Type: "
        "application/pdf; name=\"deep.pdf\"\r\n\r\nPDF\r\n--C--\r\n--A--\r\n";
    struct Row
    {
        const char* pszCase;
        std::string strText;
        std::vector<std::string> vecWantBodies; // text then HTML after the notes
    };
    // Cases: path-like names, control bytes in a name, a 300-character name, 2000 attachments,
    // nesting, invalid base64 and a body line that looks like a delimiter.
    const std::vector<Row> rows{
        {"path parts",
         MixedMessage(kTop, {TextPart("t"), AttachmentPart("../../etc/passwd", "x"),
                             AttachmentPart("a/b:c", "y")}),
         {"t"}},
        {"control bytes",
         MixedMessage(kTop, {TextPart("t"), AttachmentPart("a\tb\x01.bin", "x")}),
         {"t"}},
        {"300 characters",
         MixedMessage(kTop, {TextPart("t"), AttachmentPart(std::string(300, 'n') + ".bin", "x")}),
         {"t"}},
        {"2000 attachments", MixedMessage(kTop, many), {"many"}},
        {"nested", strNested, {"plain", "<b>html</b>"}},
        {"broken base64",
         MixedMessage(kTop, {TextPart("t"),
                             {"Content-Type: application/pdf; name=\"b.pdf\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n",
                              "!!@@##$$ not base64 ==="}}),
         {"t"}},
        {"fixed delimiter in the body",
         MixedMessage(kTop, {TextPart("a\r\n--embedded_multipart_boundary\r\nb"),
                             AttachmentPart("x.bin", "x")}),
         {"a\r\n--embedded_multipart_boundary\r\nb"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.pszCase);
        CBatchFixture f;
        // Added without a time; each row gets a fresh fixture, so it is the only message.
        f.maildir.Add("", row.strText);
        f.Open();
        CBatchRemover remover(f.pNamespace.Get(), f.pFolder.Get());
        std::vector<std::string> vecReports;
        remover.SetReporter([&](const CRemovalFailure& f)
                            { vecReports.push_back(FailureText(f)); });
        CBatchSummary summary;
        ASSERT_EQ(remover.Run(ListIds(f.pFolder.Get()), nullptr, &summary), S_OK);
        // Streams the first report when any was made.
        EXPECT_TRUE(vecReports.empty()) << (vecReports.empty() ? "" : vecReports[0]);
        ASSERT_EQ(summary.nMessages, 1);
        const auto vecAfter = ListTexts(f.pFolder.Get());
        ASSERT_EQ(vecAfter.size(), 1u);
        CMimeMessage msg = Parse(vecAfter[0]);
        const auto vecLeaves = LeafContents(msg);
        // The notes sit before each kept body, so only the end of each leaf is compared with the
        // wanted body.
        ASSERT_EQ(vecLeaves.size(), row.vecWantBodies.size());
        for (size_t i = 0; i < vecLeaves.size(); ++i)
        {
            const std::string& strWant = row.vecWantBodies[i];
            ASSERT_GE(vecLeaves[i].size(), strWant.size());
            EXPECT_EQ(vecLeaves[i].substr(vecLeaves[i].size() - strWant.size()), strWant);
        }
        // The Subject field survives the rewrite unchanged.
        EXPECT_EQ(msg.FindField("Subject")->m_strValue,
                  Parse(row.strText).FindField("Subject")->m_strValue);
    }
}

} // namespace
} // namespace vt::test

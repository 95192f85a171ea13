// trimlet-cli on an IMAP account of a private Dovecot: folders, list, show and strip, and the
// failures a user meets (wrong password, unknown certificate, no server).
#include "attachments/CBatchRemover.h"
#include "attachments/CCleanupRules.h"
#include "tests/support/CFaultyStore.h"
#include "tests/support/CImapTestAccount.h"
#include "tests/support/StoreTestSupport.h"

#include "cli/CCliApp.h"
#include "store/imap/CImapSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace vt::test;

namespace
{
// A multipart/mixed message with CR LF line ends: a short text part and a base64 image attachment
// named beach.jpg. The attachment body is 200 lines of 70 bytes each (68 base64 characters plus CR
// LF), 14,000 bytes in all, so stripping it frees well over the 10,000 bytes the strip test
// demands.
const std::string kWithFile = "From: Anna <anna@example.org>\r\n"
                              "To: Bert <bert@example.org>\r\n"
                              "Subject: Holiday pictures\r\n"
                              "MIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                              "\r\n"
                              "--b1\r\n"
                              "Content-Type: text/plain; charset=us-ascii\r\n"
                              "\r\n"
                              "Here they are.\r\n"
                              "--b1\r\n"
                              "Content-Type: image/jpeg; name=\"beach.jpg\"\r\n"
                              "Content-Disposition: attachment; filename=\"beach.jpg\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "\r\n" +
                              []
{
    // Built by a lambda called at once, so the repeated attachment lines can be part of a single
    // const string initializer.
    std::string str;
    for (int i = 0; i < 200; ++i)
        str += "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgF"
               "BQQEBQoHBwYI\r\n";
    return str;
}() + "--b1--\r\n";

// A message without MIME parts, so no attachment to remove; the tests expect strip, clean and
// restore to leave it as it is.
const std::string kPlain = "From: Bert <bert@example.org>\r\n"
                           "To: Anna <anna@example.org>\r\n"
                           "Subject: Thanks\r\n"
                           "\r\n"
                           "Lovely.\r\n";

// The received time the account gives delivered messages; strip and restore must carry it over to
// the new message, and the list test expects its formatted form in the second column.
constexpr int64_t kReceived = CImapTestAccount::kReceived;

class ImapCliTest : public ::testing::Test
{
protected:
    // Each test starts with two messages in INBOX: the one with the file (seen, flagged, keyword
    // $label1) and the plain one, received 60 seconds later. Their UIDs are kept so tests can tell
    // which message survived or was replaced.
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before any delivery when the server is not up.
        ASSERT_TRUE(m_account.IsRunning());
        m_nFileUid = m_account.Deliver("INBOX", kWithFile, MSG_STATE_SEEN | MSG_STATE_FLAGGED,
                                       "$label1", kReceived);
        // A UID of 0 means the delivery failed.
        ASSERT_NE(m_nFileUid, 0u);
        m_nPlainUid = m_account.Deliver("INBOX", kPlain, 0, "", kReceived + 60);
        ASSERT_NE(m_nPlainUid, 0u);
    }

    // A session of the test's own, apart from the CLI's connections, used to check the server's
    // state after a run.
    void ConnectOther(CImapSession& session) const { m_account.ConnectOther(session); }

    /// The store options every command gets, then the command's own words.
    std::vector<std::string> Args(std::vector<std::string> vecWords, bool bTls = true) const
    {
        // The password comes from a command that echoes it, and the server's fingerprint is pinned
        // so its certificate is accepted. bTls picks the address: true the implicit TLS port,
        // false the plain port with STARTTLS.
        std::vector<std::string> vecArgs = {"--store", m_account.Address(bTls),
                                            "--password-command",
                                            std::string("echo ") + CDovecotServer::kPassword,
                                            "--fingerprint=" + m_account.Server().Fingerprint()};
        // Global store options go first, the command and its arguments after them.
        vecArgs.insert(vecArgs.end(), vecWords.begin(), vecWords.end());
        return vecArgs;
    }

    // Runs the command line in this process; both output pointers must be non-null and are
    // overwritten. Returns the exit code.
    int Run(const std::vector<std::string>& vecArgs, std::string* pstrOut, std::string* pstrErr)
    {
        std::ostringstream out, err;
        const int nExit = CCliApp().Run(vecArgs, out, err);
        *pstrOut = out.str();
        *pstrErr = err.str();
        return nExit;
    }

    CImapTestAccount m_account;
    uint32_t m_nFileUid = 0;
    uint32_t m_nPlainUid = 0;
};
} // namespace

TEST_F(ImapCliTest, FoldersListAndShowWorkOnTheAccount)
{
    std::string strOut, strErr;
    // The folders output is tab-separated with the folder's name last; only the presence of each
    // expected line is checked.
    ASSERT_EQ(Run(Args({"folders"}), &strOut, &strErr), CCliApp::EXIT_OK) << strErr;
    EXPECT_NE(strOut.find("1\t0\tInbox\n"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("\t2\tVerzonden\n"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("\t3\tPrullenbak\n"), std::string::npos) << strOut;

    // STARTTLS on the plain port gives the same.
    std::string strOutStartTls;
    // The same command over the plain port must print exactly the same listing.
    ASSERT_EQ(Run(Args({"folders"}, false), &strOutStartTls, &strErr), CCliApp::EXIT_OK) << strErr;
    EXPECT_EQ(strOutStartTls, strOut);

    ASSERT_EQ(Run(Args({"list", "INBOX"}), &strOut, &strErr), CCliApp::EXIT_OK) << strErr;
    std::istringstream lines(strOut);
    std::vector<std::string> vecLines;
    for (std::string strLine; std::getline(lines, strLine);)
        vecLines.push_back(strLine);
    // One line per message, in the order the server holds them.
    ASSERT_EQ(vecLines.size(), 2u) << strOut;
    // The columns checked are UID, received time, size in bytes (the exact length of kWithFile),
    // attachment count, sender name, recipient name and subject; more columns follow.
    EXPECT_TRUE(vecLines[0].starts_with(std::to_string(m_nFileUid) + "\t2023-11-14T22:13:20Z\t" +
                                        std::to_string(kWithFile.size()) +
                                        "\t1\tAnna\tBert\t"
                                        "Holiday pictures\t"))
        << vecLines[0];
    EXPECT_TRUE(vecLines[1].starts_with(std::to_string(m_nPlainUid) + "\t")) << vecLines[1];
    EXPECT_NE(vecLines[1].find("\t0\tBert\tAnna\tThanks\t"), std::string::npos) << vecLines[1];

    // The last tab-separated field of a list line is the key that show takes.
    const std::string strKey = vecLines[1].substr(vecLines[1].rfind('\t') + 1);
    ASSERT_EQ(Run(Args({"show", "Inbox", strKey}), &strOut, &strErr), CCliApp::EXIT_OK) << strErr;
    // show prints the message's raw text, so it must equal kPlain byte for byte.
    EXPECT_EQ(strOut, kPlain);
}

// Runs the built binary through the shell, not CCliApp in process.
TEST_F(ImapCliTest, StripFreesTheBytesAndKeepsFlagsKeywordsAndReceivedTime)
{
    // The real program, as a user runs it; in the C locale it writes its own Dutch notes.
    std::string strCommand = std::string("LC_ALL=C ") + VT_TRIMLET_CLI;
    // Each argument is wrapped in single quotes so the shell passes it as one word.
    for (const std::string& strArg : Args({"strip", "INBOX", "--all"}))
        strCommand += " '" + strArg + "'";
    // 2>&1 merges stderr into the pipe, so a failure shows all the program wrote.
    FILE* pPipe = popen((strCommand + " 2>&1").c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    std::string strOut;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), pPipe)) > 0;)
        strOut.append(buf, n);
    // pclose returns the program's exit status; 0 means it succeeded.
    ASSERT_EQ(pclose(pPipe), 0) << strOut;

    CImapSession session;
    ConnectOther(session);
    ASSERT_EQ(session.Select("INBOX", nullptr), S_OK);
    std::vector<CImapMessageInfo> vecInfo;
    ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
    ASSERT_EQ(vecInfo.size(), 2u);
    // The message without attachments is untouched; the other is a new, smaller message.
    EXPECT_EQ(vecInfo[0].m_nUid, m_nPlainUid);
    // The stripped message is appended as a new message, so it gets a UID above the plain one and
    // sorts after it.
    const CImapMessageInfo& stripped = vecInfo[1];
    EXPECT_GT(stripped.m_nUid, m_nPlainUid);
    // The stripped message must be more than 10,000 bytes smaller than the original, which only
    // holds if the 14,000-byte attachment is gone.
    EXPECT_LT(stripped.m_nSize + 10000, kWithFile.size());
    EXPECT_EQ(stripped.m_nAttachments, 0);
    // MSG_STATE_NEW is masked out, so only seen and flagged must carry over.
    EXPECT_EQ(stripped.m_dwState & ~MSG_STATE_NEW, MSG_STATE_SEEN | MSG_STATE_FLAGGED);
    EXPECT_EQ(stripped.m_strKeywords, "$label1");
    EXPECT_EQ(stripped.m_nReceived, kReceived);
    std::string strText;
    ASSERT_EQ(session.FetchText(stripped.m_nUid, &strText), S_OK);
    EXPECT_NE(strText.find("Here they are."), std::string::npos);
    EXPECT_NE(strText.find("beach.jpg"), std::string::npos); // named in the note left behind
    // The start of each attachment line must no longer appear anywhere in the text.
    EXPECT_EQ(strText.find("/9j/4AAQ"), std::string::npos);
    // Nothing went to the Trash folder.
    ASSERT_EQ(session.Select("Prullenbak", nullptr), S_OK);
    ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
    EXPECT_TRUE(vecInfo.empty());
}

TEST_F(ImapCliTest, CleanPreviewIsWhatTheRunFreesOnTheServer)
{
    std::string strOut, strErr;
    // No message has a PDF, so the total reports zero messages.
    ASSERT_EQ(Run(Args({"clean", "--all-folders", "--type", "*.pdf", "--json"}), &strOut, &strErr),
              CCliApp::EXIT_OK)
        << strErr;
    EXPECT_NE(strOut.find("\"total\": {\"messages\": 0,"), std::string::npos) << strOut;

    std::string strPreview;
    // Without --yes the command only previews, and its JSON says dry_run is true.
    ASSERT_EQ(Run(Args({"clean", "--older-than", "30d", "--type", "image/*", "--json"}),
                  &strPreview, &strErr),
              CCliApp::EXIT_OK)
        << strErr;
    EXPECT_NE(strPreview.find("\"total\": {\"messages\": 1, \"attachments\": 1,"),
              std::string::npos)
        << strPreview;
    std::string strRun;
    ASSERT_EQ(Run(Args({"clean", "--older-than", "30d", "--type", "image/*", "--json", "--yes"}),
                  &strRun, &strErr),
              CCliApp::EXIT_OK)
        << strErr;
    // 15 is the length of "dry_run": true; after swapping in false, the preview must equal the
    // real run's output in every other byte.
    strPreview.replace(strPreview.find("\"dry_run\": true"), 15, "\"dry_run\": false");
    EXPECT_EQ(strRun, strPreview);

    CImapSession session;
    ConnectOther(session);
    ASSERT_EQ(session.Select("INBOX", nullptr), S_OK);
    std::vector<CImapMessageInfo> vecInfo;
    ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
    ASSERT_EQ(vecInfo.size(), 2u);
    // The rebuilt message has no attachment left but kept its keyword.
    EXPECT_EQ(vecInfo[1].m_nAttachments, 0);
    EXPECT_EQ(vecInfo[1].m_strKeywords, "$label1");
    // Run again: nothing is left to take.
    ASSERT_EQ(Run(Args({"clean", "--older-than", "30d", "--type", "image/*", "--json", "--yes"}),
                  &strOut, &strErr),
              CCliApp::EXIT_OK)
        << strErr;
    // The attachment is gone, so a second run matches no message.
    EXPECT_NE(strOut.find("\"total\": {\"messages\": 0,"), std::string::npos) << strOut;
}

TEST_F(ImapCliTest, NetworkLoginAndCertificateFailuresSayWhatAndExitNonZero)
{
    struct CRow
    {
        const char* pszCase;
        std::vector<std::string> vecArgs;
        const char* pszSays;
    };
    // Each row is a failure the user can meet, with the text stderr must contain.
    const std::string strAddress = m_account.Address();
    // The unknown-certificate row gives no fingerprint, so the server's certificate is not pinned.
    // The no-server row uses port 1, where nothing listens. The wrong-password row expects stderr
    // to name the step that failed.
    const CRow rows[] = {
        {"wrong password",
         {"--store", strAddress, "--password-command", "echo wrong", "--fingerprint",
          m_account.Server().Fingerprint(), "list", "INBOX"},
         "Logging in"},
        {"unknown certificate",
         {"--store", strAddress, "--password-command", "echo secret", "folders"},
         "certificate of 127.0.0.1 refused"},
        {"no server",
         {"--store", "imaps://x@127.0.0.1:1/", "--password-command", "echo secret", "strip",
          "INBOX", "--all"},
         "127.0.0.1:1"},
        {"no such folder",
         {"--store", strAddress, "--password-command", "echo secret", "--fingerprint",
          m_account.Server().Fingerprint(), "list", "Nowhere"},
         "Error finding folder 'Nowhere'"},
    };
    for (const CRow& row : rows)
    {
        std::string strOut, strErr;
        // All four must exit with the store error code, not success.
        EXPECT_EQ(Run(row.vecArgs, &strOut, &strErr), CCliApp::EXIT_STORE_ERROR) << row.pszCase;
        EXPECT_NE(strErr.find(row.pszSays), std::string::npos) << row.pszCase << ": " << strErr;
    }
    // The failed attempts changed nothing.
    CImapSession session;
    ConnectOther(session);
    ASSERT_EQ(session.Select("INBOX", nullptr), S_OK);
    std::vector<CImapMessageInfo> vecInfo;
    ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
    ASSERT_EQ(vecInfo.size(), 2u);
    // The file message is still first with its old UID, so no strip happened.
    EXPECT_EQ(vecInfo[0].m_nUid, m_nFileUid);
}

TEST_F(ImapCliTest, AStripStoppedAfterStoringIsFinishedByTheNextRunWithoutADuplicate)
{
    // What a strip killed after its APPEND leaves: the rebuilt message, whose marker names the
    // original by key and size, beside the original, which is untouched or (killed between
    // STORE and EXPUNGE) marked \Deleted and hidden.
    for (const bool bMarked : {false, true})
    {
        // Pass one leaves the original as it is; pass two marks it \Deleted, as a kill between
        // STORE and EXPUNGE would.
        SCOPED_TRACE(bMarked ? "original marked deleted" : "original untouched");
        if (bMarked)
        {
            // Pass two needs the account as SetUp leaves it, so the user is replaced and both
            // messages delivered again.
            m_account.FreshUser(); // a fresh account
            SetUp();
        }
        CImapSession session;
        ConnectOther(session);
        CImapSelectInfo selected;
        ASSERT_EQ(session.Select("INBOX", &selected), S_OK);
        // The marker header gives the original's size, then the folder's UID validity and the
        // original's UID joined by a colon.
        const std::string strRebuilt =
            "From: Anna <anna@example.org>\r\nTo: Bert <bert@example.org>\r\n"
            "Subject: Holiday pictures\r\nX-Trimlet-Replaces: " +
            std::to_string(kWithFile.size()) + " " + std::to_string(selected.m_nUidValidity) + ":" +
            std::to_string(m_nFileUid) +
            "\r\n\r\n*** Bijlage 'beach.jpg' verwijderd. ***\r\n\r\nHere they are.\r\n";
        uint32_t nRebuiltUid = 0;
        uint32_t nValidity = 0;
        // The rebuilt message is appended beside the original, which is left as it is.
        ASSERT_EQ(session.Append("INBOX", strRebuilt, MSG_STATE_SEEN, "", true, kReceived,
                                 &nRebuiltUid, &nValidity),
                  S_OK);
        if (bMarked)
        {
            ASSERT_EQ(session.MarkDeleted(m_nFileUid), S_OK);
        }

        std::string strOut, strErr;
        ASSERT_EQ(Run(Args({"strip", "INBOX", "--all", "--json"}), &strOut, &strErr),
                  CCliApp::EXIT_OK)
            << strErr;
        // Only when the original is still unmarked does the listing show it, so only then does the
        // run report finishing the stopped job and give the rebuilt message's UID as id_after.
        if (!bMarked)
        {
            // The listing showed the original: the run says it only finished the job.
            EXPECT_NE(strErr.find("stopped run had stored its rebuilt message already"),
                      std::string::npos)
                << strErr;
            EXPECT_NE(strOut.find("\"id_after\": " + std::to_string(nRebuiltUid)),
                      std::string::npos)
                << strOut;
        }
        // The Inbox holds the plain message and the rebuilt one, unchanged; the original is
        // expunged, and nothing went to the Trash folder.
        std::vector<CImapMessageInfo> vecInfo;
        // Selecting again shows the folder as the CLI run left it.
        ASSERT_EQ(session.Select("INBOX", nullptr, true), S_OK);
        ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
        ASSERT_EQ(vecInfo.size(), 2u);
        EXPECT_EQ(vecInfo[0].m_nUid, m_nPlainUid);
        EXPECT_EQ(vecInfo[1].m_nUid, nRebuiltUid);
        std::string strText;
        ASSERT_EQ(session.FetchText(nRebuiltUid, &strText), S_OK);
        // The rebuilt message is unchanged, so the run did not strip it again or make a second
        // copy.
        EXPECT_EQ(strText, strRebuilt);
        ASSERT_EQ(session.Select("Prullenbak", nullptr), S_OK);
        ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
        EXPECT_TRUE(vecInfo.empty());
    }
}

TEST_F(ImapCliTest, AMarkedOriginalWithoutItsRebuiltMessageIsLeftAlone)
{
    // Marked \Deleted by the user in another client, with no rebuilt message naming it: not ours
    // to expunge.
    CImapSession session;
    ConnectOther(session);
    ASSERT_EQ(session.Select("INBOX", nullptr), S_OK);
    // A deletion mark set with no rebuilt message naming the original.
    ASSERT_EQ(session.MarkDeleted(m_nFileUid), S_OK);
    std::string strOut, strErr;
    ASSERT_EQ(Run(Args({"list", "INBOX"}), &strOut, &strErr), CCliApp::EXIT_OK) << strErr;
    std::vector<CImapMessageInfo> vecInfo;
    ASSERT_EQ(session.Select("INBOX", nullptr, true), S_OK);
    ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
    ASSERT_EQ(vecInfo.size(), 2u);
    EXPECT_EQ(vecInfo[0].m_nUid, m_nFileUid);
    // The message is still there and still marked, so the run did not expunge it.
    EXPECT_TRUE(vecInfo[0].m_bDeleted);
}

TEST_F(ImapCliTest, ACleanupReadsOnlyMessagesWithAPartAsLargeAsTheRulesWant)
{
    // The listing's structure tells the largest part; a rule on attachment sizes that no part
    // reaches is decided without the message's text, and the same way in a dry run and a run.
    const CStoreOptions options = m_account.Options();
    // The IMAP namespace is wrapped in a faulty namespace whose plan counts calls, so the test can
    // see how often a message's text is opened.
    CStorePtr<IStoreNamespace> pImap;
    ASSERT_EQ(CreateStoreNamespace(pImap.Put(), &options), S_OK);
    ASSERT_EQ(pImap->Initialize(nullptr, 0), S_OK);
    auto pPlan = std::make_shared<CFaultPlan>();
    CStorePtr<IStoreNamespace> pNamespace;
    ASSERT_EQ(CreateFaultyNamespace(pImap.Get(), pPlan, pNamespace.Put()), S_OK);
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    ASSERT_TRUE(pInbox);
    const std::vector<DWORD> vecIds = ListIds(pInbox.Get());
    ASSERT_EQ(vecIds.size(), 2u);

    struct CRow
    {
        uint64_t cbMinAttachment;
        bool bDryRun;
        int nReads; ///< messages whose text was fetched
        int nProcessed;
    };
    // beach.jpg is about 12 KB encoded, the whole message about 13 KB.
    const CRow rows[] = {
        {1 << 20, true, 0, 0}, {20000, false, 0, 0}, {1000, true, 1, 1}, {1000, false, 1, 1}};
    for (const CRow& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.cbMinAttachment) + (row.bDryRun ? " dry run" : " run"));
        vt::CCleanupRules rules;
        rules.m_cbMinAttachment = row.cbMinAttachment;
        // A fresh remover for each row, over the same wrapped namespace and INBOX.
        vt::CBatchRemover remover(pNamespace.Get(), pInbox.Get());
        remover.SetRules(&rules, INT64_MAX);
        remover.SetDryRun(row.bDryRun);
        // Parsed and stream opens both fetch the text, so their sum before and after the run gives
        // the number of reads.
        const int nBefore = pPlan->GetCallCount(StoreCall::OpenMessageParsed) +
                            pPlan->GetCallCount(StoreCall::OpenMessageStream);
        vt::CBatchSummary summary;
        ASSERT_EQ(remover.Run(ListIds(pInbox.Get()), nullptr, &summary), S_OK);
        EXPECT_EQ(pPlan->GetCallCount(StoreCall::OpenMessageParsed) +
                      pPlan->GetCallCount(StoreCall::OpenMessageStream) - nBefore,
                  row.nReads);
        EXPECT_EQ(summary.nMessages, row.nProcessed);
        // Each message gets a result, processed or skipped.
        ASSERT_EQ(summary.vecResults.size(), 2u);
        if (row.nProcessed == 0)
        {
            // The first result belongs to the file message, which this row skips because no part
            // reaches the size.
            EXPECT_EQ(summary.vecResults[0].strSkipReason, "no attachment matches the rules");
        }
    }
}

TEST_F(ImapCliTest, RestoreFromTheArchivePutsBackTheOriginalWithFlagsKeywordsAndDate)
{
    // The account's user name keeps each test's archive directory apart in the temp directory.
    const std::string strArchive = testing::TempDir() + "imap-archive-" + m_account.User();
    std::string strOut, strErr;
    ASSERT_EQ(Run(Args({"strip", "INBOX", "--all", "--archive", strArchive}), &strOut, &strErr),
              CCliApp::EXIT_OK)
        << strErr;
    // The server holds the stripped message in the original's place.
    CImapSession session;
    ConnectOther(session);
    ASSERT_EQ(session.Select("INBOX", nullptr), S_OK);
    std::vector<CImapMessageInfo> vecInfo;
    ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
    ASSERT_EQ(vecInfo.size(), 2u);
    // After the strip the second message is smaller than the original.
    ASSERT_NE(vecInfo[1].m_nSize, kWithFile.size());

    ASSERT_EQ(Run(Args({"restore", "--all", "--archive", strArchive}), &strOut, &strErr),
              CCliApp::EXIT_OK)
        << strErr;
    EXPECT_NE(strOut.find("Restored 1 of 1 messages"), std::string::npos) << strOut;
    ASSERT_EQ(session.Select("INBOX", nullptr, true), S_OK);
    ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
    ASSERT_EQ(vecInfo.size(), 2u);
    EXPECT_EQ(vecInfo[0].m_nUid, m_nPlainUid);
    const CImapMessageInfo& restored = vecInfo[1];
    // The restored message has the original's exact size and text, not a re-encoded copy.
    EXPECT_EQ(restored.m_nSize, kWithFile.size());
    EXPECT_EQ(restored.m_dwState & ~MSG_STATE_NEW, MSG_STATE_SEEN | MSG_STATE_FLAGGED);
    EXPECT_EQ(restored.m_strKeywords, "$label1");
    EXPECT_EQ(restored.m_nReceived, kReceived);
    std::string strText;
    ASSERT_EQ(session.FetchText(restored.m_nUid, &strText), S_OK);
    EXPECT_EQ(strText, kWithFile);
    // Neither the stripped message nor a copy of it went to the Trash folder.
    ASSERT_EQ(session.Select("Prullenbak", nullptr), S_OK);
    ASSERT_EQ(session.FetchInfo(1, 0, &vecInfo), S_OK);
    EXPECT_TRUE(vecInfo.empty());
    // A second restore finds nothing left to do.
    ASSERT_EQ(Run(Args({"restore", "--all", "--archive", strArchive}), &strOut, &strErr),
              CCliApp::EXIT_OK);
    EXPECT_NE(strOut.find("Restored 0 of 0 messages"), std::string::npos) << strOut;
    // The archive lies outside the account, so the test removes it itself.
    std::filesystem::remove_all(strArchive);
}

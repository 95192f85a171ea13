/*
 * Drives CCliApp in-process through RunCli, which returns the exit status and the stdout and
 * stderr text of one run. The CliApp fixture builds the same small Maildir for every test: two
 * Inbox messages, one with a zip attachment, plus Sent and Archive.2024. The tests pin usage
 * errors, store errors and their detail line, and the exact text and JSON output of folders, list
 * and show. The last test checks CCliFormat's JSON string escaping and time format directly.
 */
#include "cli/CCliApp.h"
#include "cli/CCliFormat.h"

#include "tests/support/CScratchMaildir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using vt::test::CScratchMaildir;

// Subject holds a quote, a backslash and a tab, From holds an encoded display name, and To holds a
// quoted name with a comma. All of them test the escaping in list.
const char g_szMessage[] = "From: =?UTF-8?Q?Ren=C3=A9?= <r@example.fr>\r\nTo: \"Doe, J\" <j@x>\r\n"
                           "Subject: \"quoted\" \\ tab\there\r\n\r\nbody\r\n";
// Its part has Content-Disposition attachment, so list must report has_attachments true for it.
const char g_szAttachment[] =
    "From: a@x\r\nSubject: att\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
    "--B\r\nContent-Type: text/plain\r\n\r\nt\r\n--B\r\nContent-Type: application/zip\r\n"
    "Content-Disposition: attachment; filename=z.zip\r\n\r\nPK\r\n--B--\r\n";

struct CRun
{
    int m_nStatus;
    std::string m_strOut, m_strErr;
};

CRun RunCli(std::vector<std::string> vecArgs)
{
    std::ostringstream out, err;
    // A new app per call, so no state carries over from one run to the next.
    CCliApp app;
    const int nStatus = app.Run(vecArgs, out, err);
    return {nStatus, out.str(), err.str()};
}

class CliApp : public ::testing::Test
{
protected:
    // Put takes folder, subfolder, file name, text and modification time. The time becomes the
    // received value that list prints, and the file name before the colon becomes the message key.
    void SetUp() override
    {
        m_maildir.AddFolder("Sent");
        m_maildir.AddFolder("Archive.2024");
        m_maildir.Put("", "cur", "a.M1P1Q1.h:2,S", g_szMessage, 1700000000);
        m_maildir.Put("", "new", "b.M1P1Q1.h", g_szAttachment, 1700000060);
        m_maildir.Put("Archive.2024", "cur", "c.M1P1Q1.h:2,", "Subject: old\r\n\r\nx", 1600000000);
    }
    CScratchMaildir m_maildir;
};

TEST_F(CliApp, BadArgumentsExitWithStatusTwo)
{
    // Missing command, unknown command, unknown option, --store without a value or with an empty
    // one, list without a folder, an extra argument, show without an ID, and an ID too large to
    // accept. None of these may write to stdout.
    const std::vector<std::vector<std::string>> vecRows = {
        {},
        {"bogus"},
        {"--frobnicate", "folders"},
        {"--store"},
        {"--store="},
        {"list"},
        {"folders", "extra"},
        {"show", "Inbox"},
        {"show", "Inbox", "99999999999"},
    };
    for (const auto& vecArgs : vecRows)
    {
        const CRun run = RunCli(vecArgs);
        EXPECT_EQ(run.m_nStatus, CCliApp::EXIT_USAGE) << ::testing::PrintToString(vecArgs);
        EXPECT_NE(run.m_strErr.find("trimlet-cli: "), std::string::npos);
        EXPECT_TRUE(run.m_strOut.empty());
    }
}

TEST_F(CliApp, HelpDescribesCommandsAndJson)
{
    const CRun run = RunCli({"--help"});
    EXPECT_EQ(run.m_nStatus, 0);
    for (const char* psz : {"folders", "list FOLDER", "show FOLDER ID", "--store DIR", "--json",
                            "has_attachments", "Exit status"})
        EXPECT_NE(run.m_strOut.find(psz), std::string::npos) << psz;
}

TEST_F(CliApp, StoreFailuresPrintTheCodeAndExitWithOne)
{
    // The first line as it always was; the store's details, when it gave any, on a second.
    const struct
    {
        std::vector<std::string> m_vecArgs;
        std::string m_strError;
    } arrRows[] = {
        {{"--store", m_maildir.Root() + "/missing", "folders"},
         "Error initializing IStoreNamespace: 0x80030003\nOpening the store failed (path " +
             m_maildir.Root() + "/missing): the folder does not exist."},
        {{"--store", m_maildir.Root() + "/cur", "folders"},
         "Error initializing IStoreNamespace: 0x800300fb\nOpening the store failed (path " +
             m_maildir.Root() + "/cur): not a Maildir (it lacks the folders cur, new and tmp)."},
        // A name or message that is not there is no failure of the store: no second line.
        {{"--store", m_maildir.Root(), "list", "Nope"}, "Error finding folder 'Nope': 0x80030002"},
        {{"--store", m_maildir.Root(), "list", "77"}, "Error finding folder '77': 0x80030002"},
        {{"--store", m_maildir.Root(), "show", "Inbox", "77"},
         "Error opening message 77: 0x80030002"},
        {{"--store", m_maildir.Root(), "show", "Inbox", "zz.M9P9.h"},
         "Error opening message zz.M9P9.h: 0x80030002"},
    };
    for (const auto& row : arrRows)
    {
        const CRun run = RunCli(row.m_vecArgs);
        EXPECT_EQ(run.m_nStatus, CCliApp::EXIT_STORE_ERROR);
        EXPECT_EQ(run.m_strErr, row.m_strError + "\n");
    }
}

TEST_F(CliApp, StoreFailureDetailsAreOneLineOfPlainText)
{
    // A store path holding line breaks and a terminal's escape sequence, and a very long one.
    const std::string strHostile = m_maildir.Root() + "/x\n\x1b[2J\ry";
    CRun run = RunCli({"--store", strHostile, "list", "Inbox"});
    EXPECT_EQ(run.m_nStatus, CCliApp::EXIT_STORE_ERROR);
    EXPECT_EQ(run.m_strErr,
              "Error initializing IStoreNamespace: 0x80030003\nOpening the store "
              "failed (path " +
                  m_maildir.Root() +
                  "/x\xEF\xBF\xBD\xEF\xBF\xBD[2J\xEF\xBF\xBDy): the folder does not exist.\n");

    std::string strLong = m_maildir.Root();
    // Builds a path of over 3000 characters. The detail line must stay under 300 bytes with a
    // single trailing newline. It keeps the start and the end of the path, with the marker bytes
    // between them.
    while (strLong.size() < 3000)
        strLong += "/a-long-folder-name";
    run = RunCli({"--store", strLong + "/end", "folders"});
    EXPECT_EQ(run.m_nStatus, CCliApp::EXIT_STORE_ERROR);
    const size_t nBreak = run.m_strErr.find('\n');
    ASSERT_NE(nBreak, std::string::npos);
    const std::string strSecond = run.m_strErr.substr(nBreak + 1);
    EXPECT_LT(strSecond.size(), 300u) << strSecond;
    EXPECT_EQ(strSecond.find('\n'), strSecond.size() - 1);
    EXPECT_NE(strSecond.find("(path " + m_maildir.Root().substr(0, 20)), std::string::npos);
    EXPECT_NE(strSecond.find("\xE2\x80\xA6"), std::string::npos) << strSecond;
    EXPECT_NE(strSecond.find("/a-long-folder-name/end): the folder does not exist.\n"),
              std::string::npos)
        << strSecond;
}

TEST_F(CliApp, FoldersAsTextAndJson)
{
    CRun run = RunCli({"--store", m_maildir.Root(), "folders"});
    ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
    // Text columns are ID, type, parent ID and path. Archive exists only as the parent of
    // Archive.2024, yet it gets ID 2, and 2024 is listed as Archive/2024.
    EXPECT_EQ(run.m_strOut, "1\t0\tInbox\n2\t-1\tArchive\n3\t-1\tArchive/2024\n4\t2\tSent\n");
    run = RunCli({"folders", "--json", "--store=" + m_maildir.Root()});
    ASSERT_EQ(run.m_nStatus, 0);
    // In JSON, name is only the last part of the path, and the tree is given through parent.
    EXPECT_EQ(run.m_strOut, "{\"folders\": [\n"
                            "  {\"id\": 1, \"name\": \"Inbox\", \"type\": 0, \"parent\": 0},\n"
                            "  {\"id\": 2, \"name\": \"Archive\", \"type\": -1, \"parent\": 0},\n"
                            "  {\"id\": 3, \"name\": \"2024\", \"type\": -1, \"parent\": 2},\n"
                            "  {\"id\": 4, \"name\": \"Sent\", \"type\": 2, \"parent\": 0}\n"
                            "]}\n");
}

TEST_F(CliApp, ListAsJsonWithEscapedTexts)
{
    // The name, the ID 1 and the ID 0 all list the Inbox. The folder field repeats 0 when 0 was
    // asked for, and 1 otherwise.
    for (const char* pszFolder : {"Inbox", "1", "0"})
    {
        const CRun run = RunCli({"--json", "--store", m_maildir.Root(), "list", pszFolder});
        ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
        EXPECT_EQ(
            run.m_strOut,
            std::string("{\"folder\": ") + (pszFolder[0] == '0' ? "0" : "1") +
                ", \"messages\": [\n"
                "  {\"id\": 1, \"key\": \"a.M1P1Q1.h\", \"size\": " +
                std::to_string(sizeof(g_szMessage) - 1) +
                ", \"received\": \"2023-11-14T22:13:20Z\", \"subject\": \"\\\"quoted\\\" \\\\ tab "
                "here\", "
                "\"from\": \"Ren\xC3\xA9\", \"to\": \"Doe, J\", \"has_attachments\": false},\n"
                "  {\"id\": 2, \"key\": \"b.M1P1Q1.h\", \"size\": " +
                std::to_string(sizeof(g_szAttachment) - 1) +
                ", \"received\": \"2023-11-14T22:14:20Z\", \"subject\": \"att\", \"from\": "
                "\"a@x\", "
                "\"to\": \"\", \"has_attachments\": true}\n"
                "]}\n");
    }
    const CRun run = RunCli({"--json", "--store", m_maildir.Root(), "list", "Sent"});
    EXPECT_EQ(run.m_strOut, "{\"folder\": 4, \"messages\": []}\n");
}

TEST_F(CliApp, ListByPathAsText)
{
    const CRun run = RunCli({"--store", m_maildir.Root(), "list", "Archive/2024"});
    ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
    // Columns are ID, received, size, attachment flag, from, to, subject and key. Size 17 counts
    // "Subject: old", two CRLF pairs and "x".
    EXPECT_EQ(run.m_strOut, "1\t2020-09-13T12:26:40Z\t17\t0\t\t\told\tc.M1P1Q1.h\n");
    EXPECT_EQ(RunCli({"--store", m_maildir.Root(), "list", "Archive/2025"}).m_nStatus,
              CCliApp::EXIT_STORE_ERROR);
    EXPECT_EQ(RunCli({"--store", m_maildir.Root(), "list", "Archive/"}).m_nStatus,
              CCliApp::EXIT_STORE_ERROR);
}

TEST_F(CliApp, ShowWritesTheRawText)
{
    // Message 2 lies in new/, yet show finds it and writes its text unchanged.
    CRun run = RunCli({"--store", m_maildir.Root(), "show", "Inbox", "2"});
    ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
    EXPECT_EQ(run.m_strOut, g_szAttachment);
    // By the stable key 'list' prints, in any later run; a key that is not there is an error.
    run = RunCli({"--store", m_maildir.Root(), "show", "Inbox", "b.M1P1Q1.h"});
    ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
    EXPECT_EQ(run.m_strOut, g_szAttachment);
    // An unknown name, a key with its flags suffix, a path leaving the folder, and a hidden name
    // are all rejected as messages that are not there.
    for (const char* pszKey : {"twelve", "b.M1P1Q1.h:2,", "../cur/b.M1P1Q1.h", ".hidden"})
        EXPECT_EQ(RunCli({"--store", m_maildir.Root(), "show", "Inbox", pszKey}).m_nStatus,
                  CCliApp::EXIT_STORE_ERROR)
            << pszKey;
    run = RunCli({"--store", m_maildir.Root(), "--json", "show", "Inbox", "1"});
    ASSERT_EQ(run.m_nStatus, 0);
    EXPECT_EQ(run.m_strOut.rfind("{\"folder\": 1, \"id\": 1, \"size\": ", 0), 0u);
    // In JSON the raw text is one escaped string, ending with the body.
    EXPECT_NE(run.m_strOut.find("\\r\\nbody\\r\\n\"}"), std::string::npos);
}

TEST(CliFormat, JsonStringsAreValidUtf8)
{
    const struct
    {
        const char* m_pszIn;
        const char* m_pszOut;
    } arrRows[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"caf\xE9", "\"caf\xC3\xA9\""},
    };
    for (const auto& row : arrRows)
        EXPECT_EQ(CCliFormat::JsonString(row.m_pszIn), row.m_pszOut);
    EXPECT_EQ(CCliFormat::IsoTime(FileTimeFromUnix(0, 0)), "1970-01-01T00:00:00Z");
    // The nanoseconds are dropped, not rounded: 999999999 does not move the second.
    EXPECT_EQ(CCliFormat::IsoTime(FileTimeFromUnix(1700000000, 999999999)), "2023-11-14T22:13:20Z");
}
} // namespace

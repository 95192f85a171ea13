// trimlet-cli strip run in-process: arguments, the JSON report, dry runs and chosen ids.
#include "cli/CCliProgress.h"
#include "tests/cli/CliRun.h"
#include "tests/cli/StripTestMessages.h"
#include "tests/support/CScratchMaildir.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace vt::test
{
namespace
{

// The stable key (base name) of the message file holding strText.
std::string KeyOf(const CScratchMaildir& maildir, const std::string& strText)
{
    // Reads each file in cur and then in new, and compares its bytes with strText. For the first
    // file that matches, it returns the name up to the first ':'. A name without ':' comes back
    // whole, because find gives npos and substr then takes all of it.
    for (const char* pszSub : {"/cur", "/new"})
        for (const auto& entry : std::filesystem::directory_iterator(maildir.Root() + pszSub))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string strFile((std::istreambuf_iterator<char>(in)), {});
            if (strFile == strText)
                return entry.path().filename().string().substr(
                    0, entry.path().filename().string().find(':'));
        }
    // No file matches: the empty key then fails the caller's comparison of the whole report.
    return {};
}

// Strip lines that must be usage errors even with a real store, plus a well-formed line naming a
// missing folder that must be a store error.
TEST(StripCommand, BadArgumentsAreUsageErrors)
{
    CScratchMaildir maildir;
    maildir.Add("", Numbered(1, 1), 1600000000, "S");
    // A subset of the command-line table's strip rows, here run with a working --store.
    const std::vector<std::vector<std::string>> rows{
        {"strip", "Inbox"},
        {"strip", "Inbox", "--all", "--ids", "1"},
        {"strip", "Inbox", "--ids", "1,,2"},
        {"strip", "Inbox", "--ids", "99999999999"},
        {"strip", "Inbox", "--ids"},
        {"strip", "Inbox", "--all", "--min-size", "-5"},
        {"strip", "Inbox", "--all", "--frobnicate"},
        {"strip", "--all"},
    };
    for (auto row : rows)
    {
        // The store goes in front of each row. Every row has at least two words, so after the two
        // inserted ones row[3] exists for the failure label.
        row.insert(row.begin(), {"--store", maildir.Root()});
        const CRun run = RunCli(row);
        EXPECT_EQ(run.nStatus, CCliApp::EXIT_USAGE) << row[3];
        // Each failure points the user to --help.
        EXPECT_NE(run.strErr.find("--help"), std::string::npos);
    }
    // None of the bad lines reached the store: its one message is unchanged.
    EXPECT_EQ(maildir.Texts(), std::vector<std::string>{Numbered(1, 1)});
    // A well-formed line for a folder the store lacks gives EXIT_STORE_ERROR, not EXIT_USAGE. The
    // two statuses separate reading the line from using the store.
    EXPECT_EQ(RunCli({"--store", maildir.Root(), "strip", "Nowhere", "--all"}).nStatus,
              CCliApp::EXIT_STORE_ERROR);
}

// Two messages: the first has attachments to strip, and the second has none, so it lands in
// "skipped" with its id and key.
TEST(StripCommand, JsonReportHasExactlyTheKeysAndTheRealSizes)
{
    CScratchMaildir maildir;
    const std::string strFirst = Numbered(1, 2);
    const std::string strSecond = Numbered(2, 0);
    maildir.Add("", strFirst, 1600000001, "S");
    maildir.Add("", strSecond, 1600000002, "S");
    // Not a dry run, so the first message is rewritten in the store.
    const CRun run = RunCli({"--store", maildir.Root(), "--json", "strip", "Inbox", "--all"});
    ASSERT_EQ(run.nStatus, CCliApp::EXIT_OK) << run.strErr;
    const auto vecTexts = maildir.Texts();
    ASSERT_EQ(vecTexts.size(), 2u);
    // The order of Texts is not relied on: the rewritten message is whichever text is not
    // strSecond.
    const std::string& strNew = vecTexts[0] == strSecond ? vecTexts[1] : vecTexts[0];
    // The whole report as one string, so no extra or missing key can pass. The rewritten message
    // gets id 3 after ids 1 and 2. Its new key is read from the store, and its byte counts come
    // from the real texts before and after.
    const std::string strWant =
        "{\"messages\": 1, \"attachments\": 2, \"skipped\": [{\"id\": 2, \"key\": "
        "\"1600000002.N2.test\", "
        "\"reason\": \"no attachments\"}], "
        "\"results\": [\n  {\"id_before\": 1, \"id_after\": 3, \"key_before\": "
        "\"1600000001.N1.test\", "
        "\"key_after\": \"" +
        KeyOf(maildir, strNew) + "\", \"bytes_before\": " + std::to_string(strFirst.size()) +
        ", \"bytes_after\": " + std::to_string(strNew.size()) + ", \"note\": \"\"" +
        ", \"removed\": [{\"name\": \"f0.bin\", \"size\": 114}, {\"name\": \"f1.bin\", \"size\": "
        "114}]}\n]}\n";
    EXPECT_EQ(run.strOut, strWant);
    // The rewritten text carries a note for each removed attachment, with f1.bin's note before
    // f0.bin's.
    EXPECT_NE(strNew.find("*** Bijlage 'f1.bin' verwijderd. ***\r\n\r\n*** Bijlage 'f0.bin'"),
              std::string::npos);
    // Not a terminal: nothing per message.
    EXPECT_EQ(run.strErr, "");
}

// Keys from an earlier run name the same messages: strip takes them in --ids.
TEST(StripCommand, IdsTakeStableKeys)
{
    CScratchMaildir maildir;
    maildir.Add("", Numbered(1, 1), 1600000001, "S");
    maildir.Add("", Numbered(2, 2), 1600000002, "S");
    // One key of a stored message and one key that names nothing in the store.
    const CRun run = RunCli({"--store", maildir.Root(), "--json", "strip", "Inbox", "--ids",
                             "1600000002.N2.test,1600000009.N9.test"});
    ASSERT_EQ(run.nStatus, CCliApp::EXIT_OK) << run.strErr;
    // The unknown key is skipped with only its key, no id, and just one message is processed.
    EXPECT_EQ(run.strOut.rfind("{\"messages\": 1, \"attachments\": 2, \"skipped\": [{\"key\": "
                               "\"1600000009.N9.test\", \"reason\": \"no such message\"}]",
                               0),
              0u)
        << run.strOut;
    // The processed message is reported under the key it was asked for by.
    EXPECT_NE(run.strOut.find("\"key_before\": \"1600000002.N2.test\""), std::string::npos);
    // The other message is as it was.
    const auto vecTexts = maildir.Texts();
    // The message not named in --ids is still present byte for byte.
    EXPECT_NE(std::find(vecTexts.begin(), vecTexts.end(), Numbered(1, 1)), vecTexts.end());
}

TEST(StripCommand, VerboseGivesALinePerMessageAndInboxIsAnyCase)
{
    CScratchMaildir maildir;
    maildir.Add("", Numbered(1, 2), 1600000001, "S");
    maildir.Add("", Numbered(2, 0), 1600000002, "S");
    // Three spellings of the inbox, all of which must reach the same folder.
    for (const char* pszInbox : {"INBOX", "inbox", "InBoX"})
    {
        const CRun run = RunCli(
            {"--store", maildir.Root(), "strip", pszInbox, "--all", "--dry-run", "--verbose"});
        ASSERT_EQ(run.nStatus, CCliApp::EXIT_OK) << pszInbox << run.strErr;
        // Verbose progress goes to stderr as "[n/total]" lines, one for each message, including
        // the skipped one.
        EXPECT_NE(run.strErr.find("[1/2] message 1: would remove 2 attachment(s)"),
                  std::string::npos);
        EXPECT_NE(run.strErr.find("[2/2] message 2: skipped (no attachments)"), std::string::npos);
        // list accepts the same spellings as strip.
        EXPECT_EQ(RunCli({"--store", maildir.Root(), "list", pszInbox}).nStatus, CCliApp::EXIT_OK);
    }
    // Only the name itself is case-insensitive: "INBOXES" is not the inbox and gives a store
    // error.
    EXPECT_EQ(RunCli({"--store", maildir.Root(), "list", "INBOXES"}).nStatus,
              CCliApp::EXIT_STORE_ERROR);
}

// Names come out as UTF-8 whatever charset they were written in.
TEST(StripCommand, ReportNamesAreUtf8)
{
    CScratchMaildir maildir;
    // A test message read from the test data directory, whose attachment names are in a non-UTF-8
    // charset.
    std::ifstream in(std::string(VT_TEST_DATA) + "/removal/koi8-name.eml", std::ios::binary);
    const std::string strText((std::istreambuf_iterator<char>(in)), {});
    maildir.Add("", strText, 1600000001, "S");
    const CRun run = RunCli({"--store", maildir.Root(), "--json", "strip", "Inbox", "--all"});
    ASSERT_EQ(run.nStatus, CCliApp::EXIT_OK) << run.strErr;
    // The expected names are written as UTF-8 bytes. The check covers the first name with its size
    // and the start of the second.
    EXPECT_NE(
        run.strOut.find(
            "\"removed\": [{\"name\": \"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.pdf\", "
            "\"size\": 9}, {\"name\": \"Gr\xC3\xBC\xC3\x9F"
            "e.txt\""),
        std::string::npos)
        << run.strOut;
}

TEST(StripCommand, DryRunChangesNothingAndIdsAndMinSizeChoose)
{
    CScratchMaildir maildir;
    maildir.Add("", Numbered(1, 1), 1600000001, "S");
    maildir.Add("", Numbered(2, 3), 1600000002, "S");
    maildir.Add("", Numbered(3, 1), 1600000003, "S");
    const auto vecBefore = maildir.Texts();

    // With --all and --dry-run all three messages are counted, yet the store must be left byte for
    // byte as it was.
    CRun run = RunCli({"--store", maildir.Root(), "strip", "Inbox", "--all", "--dry-run"});
    ASSERT_EQ(run.nStatus, CCliApp::EXIT_OK) << run.strErr;
    // The totals line adds up attachments across messages: 1 + 3 + 1 = 5.
    EXPECT_EQ(run.strOut,
              "3 mailtjes verwerkt, 5 bijlagen verwijderd (dry run, nothing changed)\n");
    EXPECT_EQ(maildir.Texts(), vecBefore);

    // Id 9 does not exist, so it is skipped with "no such message". Only id 3 is processed, and it
    // keeps id 3 because this is a dry run.
    run = RunCli(
        {"--store", maildir.Root(), "--json", "strip", "Inbox", "--ids", "3,9", "--dry-run"});
    ASSERT_EQ(run.nStatus, CCliApp::EXIT_OK);
    EXPECT_EQ(run.strOut.rfind("{\"messages\": 1, \"attachments\": 1, \"skipped\": [{\"id\": 9, "
                               "\"reason\": \"no such message\"}], \"results\": [\n  "
                               "{\"id_before\": 3, \"id_after\": 3,",
                               0),
              0u)
        << run.strOut;

    // Only the big one (three attachments) is at least this size.
    const std::string strMin = std::to_string(Numbered(2, 3).size());
    // A minimum exactly equal to message 2's size still chooses it, so the bound is "at least".
    // The smaller messages 1 and 3 stay out.
    run = RunCli({"--store", maildir.Root(), "strip", "Inbox", "--all", "--min-size", strMin});
    ASSERT_EQ(run.nStatus, CCliApp::EXIT_OK);
    EXPECT_EQ(run.strOut, "1 mailtjes verwerkt, 3 bijlagen verwijderd\n");
    const auto vecAfter = maildir.Texts();
    int nUnchanged = 0;
    for (const std::string& str : vecAfter)
        nUnchanged += std::find(vecBefore.begin(), vecBefore.end(), str) != vecBefore.end();
    // Messages 1 and 3 are the two texts found unchanged. Message 2 was rewritten.
    EXPECT_EQ(nUnchanged, 2);
}

TEST(StripCommand, StoreFailuresGiveTheirDetailsOnASecondLine)
{
    CScratchMaildir maildir;
    maildir.AddFolder("Archief");
    maildir.Add("Archief", Numbered(1, 2), 1600000000, "S");
    // A root that does not exist: the error is two lines, a code line and then a sentence naming
    // the path.
    CRun run = RunCli({"--store", maildir.Root() + "/gone", "strip", "Archief", "--all"});
    EXPECT_EQ(run.nStatus, CCliApp::EXIT_STORE_ERROR);
    EXPECT_EQ(run.strErr,
              "Error initializing IStoreNamespace: 0x80030003\nOpening the store failed "
              "(path " +
                  maildir.Root() + "/gone): the folder does not exist.\n");

    // The folder's tmp/ is a file: no new message can be written there.
    std::filesystem::remove(maildir.Root() + "/.Archief/tmp");
    // tmp is replaced by a plain file, so writing the new message must fail.
    std::ofstream(maildir.Root() + "/.Archief/tmp") << "x";
    const auto vecBefore = maildir.Texts("Archief");
    run = RunCli({"--store", maildir.Root(), "strip", "Archief", "--all"});
    EXPECT_EQ(run.nStatus, CCliApp::EXIT_STORE_ERROR);
    // The second line names the folder and its path and says why the write failed.
    EXPECT_EQ(run.strErr, "Error creating stream: 0x80030002\nWriting the new message failed "
                          "(folder 'Archief', path " +
                              maildir.Root() +
                              "/.Archief): a part of the path is not a directory.\n");
    // A failed write leaves the folder's messages as they were.
    EXPECT_EQ(maildir.Texts("Archief"), vecBefore);
}

TEST(StripCommand, AnInterruptionStopsBeforeTheNextMessage)
{
    CScratchMaildir maildir;
    maildir.Add("", Numbered(1, 1), 1600000000, "S");
    maildir.Add("", Numbered(2, 1), 1600000001, "S");
    const auto vecBefore = maildir.Texts();
    // The cancel flag is set before the run, so the interruption is already pending before the
    // first message and none is processed.
    g_nCliCancel = 1; // as Ctrl-C leaves it
    const CRun run = RunCli({"--store", maildir.Root(), "strip", "Inbox", "--all"});
    // Reset at once, because the flag is global and would stop every later run in this process.
    g_nCliCancel = 0;
    // An interruption ends with status 0, not an error status, and says "Stopped: " on stderr.
    EXPECT_EQ(run.nStatus, 0);
    EXPECT_NE(run.strErr.find("Stopped: "), std::string::npos) << run.strErr;
    EXPECT_NE(run.strOut.find("0 mailtjes verwerkt"), std::string::npos) << run.strOut;
    EXPECT_EQ(maildir.Texts(), vecBefore);
}

TEST(StripCommand, TheArchiveKeepsEachOriginalAndAttachmentBeforeTheMessageChanges)
{
    namespace fs = std::filesystem;
    CScratchMaildir maildir;
    // LF and CR LF files; one attachment with a name that tries to leave the archive.
    std::string strLf = Numbered(1, 2);
    // Turns each CR LF into LF by erasing the CR, so this message has LF line ends only.
    for (size_t n; (n = strLf.find("\r\n")) != std::string::npos;)
        strLf.erase(n, 1);
    std::string strHostile = Numbered(2, 1);
    // The 13 characters replaced are exactly name="f0.bin": 4 for name, 1 for =, 2 quotes and 6
    // for f0.bin.
    strHostile.replace(strHostile.find("name=\"f0.bin\""), 13, "name=\"../../../evil.sh\"");
    maildir.Add("", strLf, 1600000000, "S");
    maildir.Add("", strHostile, 1600000001, "RS");
    // The archive is a sibling of the store's root, outside it.
    const std::string strArchive = maildir.Root() + "-archive";
    const CRun run =
        RunCli({"--store", maildir.Root(), "strip", "Inbox", "--all", "--archive", strArchive});
    ASSERT_EQ(run.nStatus, 0) << run.strErr;

    std::vector<std::string> vecOriginals;
    std::set<std::string> setKept;
    for (const auto& entry : fs::recursive_directory_iterator(strArchive))
    {
        // Only kept files are checked: directories and the manifest are passed over.
        if (!entry.is_regular_file() || entry.path().filename() == "manifest.jsonl")
            continue;
        // Everything stays inside the archive folder.
        EXPECT_EQ(fs::canonical(entry.path()).string().rfind(fs::canonical(strArchive).string(), 0),
                  0u);
        const std::string strBytes = CScratchMaildir::Read(entry.path().string());
        // Files other than the compressed original are the saved attachments.
        if (entry.path().filename() != "original.eml.zst")
        {
            setKept.insert(entry.path().filename().string());
            std::string strDecoded; // what 76 'Q's and 76 'U's in base64 stand for
            // 19 groups of 3 bytes make 57 bytes, which base64 writes as 76 characters. The two
            // halves give 114 bytes, the size the JSON report shows for each attachment.
            for (int i = 0; i < 19; ++i)
                strDecoded += std::string("A\x04\x10", 3);
            for (int i = 0; i < 19; ++i)
                strDecoded += std::string("QE\x14", 3);
            EXPECT_EQ(strBytes, strDecoded);
            continue;
        }
        // The buffer is sized from the frame header's content size, then the original is
        // decompressed into it.
        std::string strOriginal(ZSTD_getFrameContentSize(strBytes.data(), strBytes.size()), '\0');
        ZSTD_decompress(strOriginal.data(), strOriginal.size(), strBytes.data(), strBytes.size());
        vecOriginals.push_back(strOriginal);
    }
    // The originals byte for byte, line ends included.
    std::sort(vecOriginals.begin(), vecOriginals.end());
    std::vector<std::string> vecWant{strLf, strHostile};
    std::sort(vecWant.begin(), vecWant.end());
    EXPECT_EQ(vecOriginals, vecWant);
    // The hostile name is kept only as its base name "evil.sh", inside the archive.
    EXPECT_EQ(setKept, (std::set<std::string>{"f0.bin", "f1.bin", "evil.sh"}));

    // The notes name the kept files; the manifest has a line before and after each message.
    for (std::string strText : maildir.Texts())
    {
        // The text body is quoted-printable: join its soft line breaks (LF or CR LF).
        for (size_t nAt; (nAt = strText.find("=\n")) != std::string::npos;)
            strText.erase(nAt, 2);
        // The CR LF form of the soft line break, for the message that kept CR LF line ends.
        for (size_t nAt; (nAt = strText.find("=\r\n")) != std::string::npos;)
            strText.erase(nAt, 3);
        // Each message's note gives the absolute archive path where its attachment was saved.
        EXPECT_NE(strText.find("*** Bijlage opgeslagen als '" + fs::absolute(strArchive).string()),
                  std::string::npos)
            << strText;
    }
    const std::string strManifest = CScratchMaildir::Read(strArchive + "/manifest.jsonl");
    // Two messages, each with one line before and one after, make 4 lines.
    EXPECT_EQ(std::count(strManifest.begin(), strManifest.end(), '\n'), 4);
    // The manifest records the attachment's name as it was written, "../" parts included.
    EXPECT_NE(strManifest.find("\"name\": \"../../../evil.sh\""), std::string::npos);
    // Each message is also recorded by its Message-ID.
    EXPECT_NE(strManifest.find("\"message_id\": \"<n2@example.org>\""), std::string::npos);
}

TEST(StripCommand, AnArchiveThatCannotBeWrittenStopsBeforeAnythingChanges)
{
    CScratchMaildir maildir;
    maildir.Add("", Numbered(1, 1), 1600000000, "S");
    const auto vecBefore = maildir.Texts();
    // The archive folder's place is taken by a file.
    const std::string strArchive = maildir.Root() + "-archive";
    // A plain file takes the archive folder's place, so no archive can be made there.
    std::ofstream(strArchive) << "x";
    const CRun run =
        RunCli({"--store", maildir.Root(), "strip", "Inbox", "--all", "--archive", strArchive});
    // Removed right after the run, before any check, so the file is gone whatever the checks find.
    std::filesystem::remove(strArchive);
    EXPECT_EQ(run.nStatus, CCliApp::EXIT_STORE_ERROR);
    // The error names the message that could not be kept.
    EXPECT_NE(run.strErr.find("Error keeping message 1 in the archive: 0x8003001d\n"),
              std::string::npos)
        << run.strErr;
    // stderr also says that the message was not changed.
    EXPECT_NE(run.strErr.find("the message was not changed"), std::string::npos);
    // Keeping the archive comes before the rewrite, so a failed archive leaves the store as it
    // was.
    EXPECT_EQ(maildir.Texts(), vecBefore);
}

} // namespace
} // namespace vt::test

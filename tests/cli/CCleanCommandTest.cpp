// trimlet-cli clean run in-process over a small store: which rules take what, the preview
// against the run, pictures the HTML shows, and bad arguments.
#include "cli/CCliProgress.h"
#include "tests/cli/CliRun.h"
#include "tests/support/CScratchMaildir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>

namespace vt::test
{
namespace
{

// Runs the clean command in-process through RunClean against a fresh CCleanStore and checks its
// JSON report, the message texts left in the Maildir, and the archive folder. CCleanStore builds
// every message with Message, so attachment sizes, Content-IDs and ages are fixed and known to
// each test. Runs without --yes are previews and must leave the store unchanged. A later run sees
// what an earlier --yes run wrote, so the order of steps inside a test matters. kOld dates the old
// messages well before any one-year cutoff; the one recent message is dated a day back from now.
constexpr std::time_t kOld = 1577836800; // 2020-01-01

// trimlet-cli --store STORE clean ARGS...
CRun RunClean(std::vector<std::string> vecArgs, const std::string& strStore)
{
    vecArgs.insert(vecArgs.begin(), {"--store", strStore, "clean"});
    return RunCli(vecArgs);
}

// One attachment for Message: its MIME type, file name, decoded size in bytes and optional
// Content-ID.
struct CPart
{
    std::string strType;
    std::string strName;
    size_t cb;
    std::string strContentId; // "" for none
};

// A message with a text and an HTML body, and the given parts as attachments (base64 of 'A's).
std::string Message(const std::string& strSubject, const std::string& strHtml,
                    const std::vector<CPart>& parts)
{
    std::string strText =
        "From: Anna <anna@example.org>\r\nTo: jij@example.org\r\nSubject: " + strSubject +
        "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
        "boundary=\"B1\"\r\n\r\n--B1\r\nContent-Type: multipart/alternative; "
        "boundary=\"B2\"\r\n\r\n--B2\r\nContent-Type: text/plain\r\n\r\ntekst "
        "van " +
        strSubject + "\r\n--B2\r\nContent-Type: text/html\r\n\r\n" + strHtml + "\r\n--B2--\r\n";
    for (const CPart& part : parts)
    {
        // Each part carries name= in Content-Type, which the tests search for to see whether the
        // attachment is still there.
        strText += "--B1\r\nContent-Type: " + part.strType + "; name=\"" + part.strName +
                   "\"\r\nContent-Transfer-Encoding: base64\r\n";
        // Only a non-empty Content-ID is written, and only such a part can be the inline picture
        // the HTML refers to.
        if (!part.strContentId.empty())
            strText += "Content-ID: <" + part.strContentId + ">\r\n";
        strText += "\r\n";
        // One base64 group per three bytes, rounded up: 20000 bytes give 6667 groups. Each group
        // becomes four characters, and lines hold 19 groups (76 characters), so that part has 350
        // full lines and a last one of 68.
        const std::string strGroups((part.cb + 2) / 3, 'x');
        for (size_t i = 0; i < strGroups.size(); i += 19)
            strText += std::string(std::min<size_t>(19, strGroups.size() - i) * 4, 'Q') + "\r\n";
    }
    return strText + "--B1--\r\n";
}

// The store of these tests: old and new mail in the Inbox, an HTML mail with a picture it
// shows, a signed one, an archive folder below another, and Sent.
struct CCleanStore
{
    CScratchMaildir maildir;
    // Inbox holds m1 (old), m2 (one day old), m3 (old, with the logo its HTML refers to by
    // Content-ID) and a signed message with m6.bin. Archief is empty, and its child Archief.2024
    // holds m4.zip. Sent holds m5.pdf.
    CCleanStore()
    {
        maildir.Add(
            "",
            Message("een", "<p>een</p>",
                    {{"application/pdf", "m1.pdf", 20000, ""}, {"image/png", "m1.png", 60, ""}}),
            kOld);
        maildir.Add("", Message("twee", "<p>twee</p>", {{"application/pdf", "m2.pdf", 20000, ""}}),
                    std::time(nullptr) - 86400);
        maildir.Add("",
                    Message("drie", "<p><img src=\"CID:logo@example.org\"></p>",
                            {{"image/png", "m3-logo.png", 5000, "logo@example.org"},
                             {"application/pdf", "m3.pdf", 5000, ""}}),
                    kOld);
        // The attachment sits inside multipart/signed, so the runs must count the message as
        // signed and leave m6.bin alone.
        maildir.Add("",
                    "From: b@example.org\r\nSubject: ondertekend\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/signed; boundary=\"S\"\r\n\r\n--S\r\n"
                    "Content-Type: multipart/mixed; boundary=\"M\"\r\n\r\n--M\r\n"
                    "Content-Type: text/plain\r\n\r\ngetekend\r\n--M\r\nContent-Type: "
                    "application/octet-stream; name=\"m6.bin\"\r\n\r\nXXXX\r\n--M--\r\n--S\r\n"
                    "Content-Type: application/pgp-signature\r\n\r\nSIG\r\n--S--\r\n",
                    kOld);
        maildir.AddFolder("Archief");
        maildir.AddFolder("Archief.2024");
        maildir.Add("Archief.2024",
                    Message("vier", "<p>vier</p>", {{"application/zip", "m4.zip", 30000, ""}}),
                    kOld);
        maildir.AddFolder("Sent");
        maildir.Add("Sent",
                    Message("vijf", "<p>vijf</p>", {{"application/pdf", "m5.pdf", 9000, ""}}),
                    kOld);
    }
};

// True when the JSON report lists an attachment with exactly this file name.
bool Names(const std::string& strJson, const std::string& strName)
{
    return strJson.find("\"name\": \"" + strName + "\"") != std::string::npos;
}

// Each row lists options and the attachments the preview must choose. The default is the Inbox
// only, without inline pictures or signed messages, so m1.pdf, m1.png, m2.pdf and m3.pdf.
// --min-size 1K drops the 60-byte m1.png, and --older-than 1y drops the day-old m2.
// --min-message-size 25K keeps m1 and m2, whose 20000-byte PDFs take about 26.7K encoded, and
// drops m3 at about 13.4K. *.ZIP matches m4.zip regardless of case. Excluding Archief also
// excludes its child, which is why m4.zip is missing from that row.
TEST(CleanCommand, RulesChooseTheAttachments)
{
    const std::vector<std::string> all{"m1.pdf", "m1.png", "m2.pdf", "m3-logo.png",
                                       "m3.pdf", "m4.zip", "m5.pdf", "m6.bin"};
    const struct
    {
        std::vector<std::string> vecArgs;
        std::vector<std::string> vecWant;
    } rows[] = {
        {{}, {"m1.pdf", "m1.png", "m2.pdf", "m3.pdf"}},
        {{"--folder", "INBOX", "--min-size", "1K"}, {"m1.pdf", "m2.pdf", "m3.pdf"}},
        {{"--older-than", "1y"}, {"m1.pdf", "m1.png", "m3.pdf"}},
        {{"--before", "2019-12-31"}, {}},
        {{"--min-message-size", "25K"}, {"m1.pdf", "m1.png", "m2.pdf"}},
        {{"--all-folders", "--type", "*.ZIP"}, {"m4.zip"}},
        {{"--type", "image/*", "--remove-inline"}, {"m1.png", "m3-logo.png"}},
        {{"--folder", "Archief"}, {}},
        {{"--folder", "Archief", "--recursive"}, {"m4.zip"}},
        {{"--all-folders", "--exclude-folder", "Sent", "--exclude-folder", "Archief",
          "--exclude-type", "application/pdf"},
         {"m1.png"}},
        {{"--all-folders", "--type", "application/*", "--exclude-type", "m2*"},
         {"m1.pdf", "m3.pdf", "m4.zip", "m5.pdf"}},
    };
    for (const auto& row : rows)
    {
        // Each row gets its own store, so no row depends on another.
        CCleanStore store;
        std::vector<std::string> vecArgs = row.vecArgs;
        vecArgs.push_back("--json");
        const CRun run = RunClean(vecArgs, store.maildir.Root());
        const std::string strCase = ::testing::PrintToString(row.vecArgs);
        ASSERT_EQ(run.nStatus, 0) << strCase << run.strErr;
        for (const std::string& strName : all)
        {
            const bool bWant =
                std::find(row.vecWant.begin(), row.vecWant.end(), strName) != row.vecWant.end();
            EXPECT_EQ(Names(run.strOut, strName), bWant) << strCase << " " << strName;
        }
        // Checks the count in the totals. The search relies on "attachments" being followed
        // directly by "bytes_freed" in the JSON.
        EXPECT_NE(run.strOut.find("\"attachments\": " + std::to_string(row.vecWant.size()) +
                                  ", \"bytes_freed\""),
                  std::string::npos)
            << strCase << run.strOut;
    }
}

// Every folder but Sent and only old mail: m1's two attachments, m3.pdf (its logo stays inline)
// and m4.zip, so 3 messages and 4 attachments. The signed message is reported, not changed.
TEST(CleanCommand, ThePreviewIsWhatTheRunDoesAndASecondRunFindsNothing)
{
    CCleanStore store;
    const std::vector<std::string> vecRules{
        "--all-folders", "--exclude-folder", "Sent", "--older-than", "1y", "--json"};
    const auto before = store.maildir.Texts();
    const auto sentBefore = store.maildir.Texts("Sent");
    const CRun preview = RunClean(vecRules, store.maildir.Root());
    ASSERT_EQ(preview.nStatus, 0) << preview.strErr;
    EXPECT_EQ(store.maildir.Texts(), before); // without --yes nothing is written
    EXPECT_NE(preview.strOut.find("\"signed\": 1"), std::string::npos) << preview.strOut;

    std::vector<std::string> vecYes = vecRules;
    vecYes.push_back("--yes");
    const CRun run = RunClean(vecYes, store.maildir.Root());
    ASSERT_EQ(run.nStatus, 0) << run.strErr;
    std::string strExpected = preview.strOut;
    // 15 is the length of "dry_run": true. Apart from that flag, the report of the real run must
    // equal the preview byte for byte.
    strExpected.replace(strExpected.find("\"dry_run\": true"), 15, "\"dry_run\": false");
    EXPECT_EQ(run.strOut, strExpected);
    EXPECT_NE(run.strOut.find("\"total\": {\"messages\": 3, \"attachments\": 4"), std::string::npos)
        << run.strOut;

    // The picture the HTML shows stayed, with its reference; the PDF beside it went.
    bool bSeenHtmlMail = false;
    for (const std::string& strText : store.maildir.Texts())
    {
        if (strText.find("Subject: drie") == std::string::npos)
            continue;
        bSeenHtmlMail = true;
        EXPECT_NE(strText.find("Content-ID: <logo@example.org>"), std::string::npos);
        EXPECT_NE(strText.find("CID:logo@example.org"), std::string::npos);
        EXPECT_EQ(strText.find("name=\"m3.pdf\""), std::string::npos);
        // The file name is still present, in the note that replaces the removed part.
        EXPECT_NE(strText.find("m3.pdf"), std::string::npos); // its note
    }
    EXPECT_TRUE(bSeenHtmlMail);

    // With --remove-inline the picture goes too, and its note takes the place of the <img>.
    const CRun pictures =
        RunClean({"--type", "image/*", "--remove-inline", "--yes"}, store.maildir.Root());
    ASSERT_EQ(pictures.nStatus, 0) << pictures.strErr;
    for (std::string strText : store.maildir.Texts())
    {
        if (strText.find("Subject: drie") == std::string::npos)
            continue;
        // The HTML is quoted-printable: join its soft line breaks.
        for (size_t nAt; (nAt = strText.find("=\r\n")) != std::string::npos;)
            strText.erase(nAt, 3);
        EXPECT_EQ(strText.find("Content-ID"), std::string::npos);
        EXPECT_EQ(strText.find("<img"), std::string::npos);
        EXPECT_NE(strText.find("<p><i>Bijlage 'm3-logo.png' verwijderd.</i><br><br></p>"),
                  std::string::npos)
            << strText;
    }
    EXPECT_EQ(store.maildir.Texts("Sent"), sentBefore);

    // Run again: nothing is left to do, nothing is done twice.
    const auto after = store.maildir.Texts();
    // The same rules again, with --yes, on the store the earlier runs already cleaned.
    const CRun again = RunClean(vecYes, store.maildir.Root());
    ASSERT_EQ(again.nStatus, 0) << again.strErr;
    EXPECT_NE(again.strOut.find("\"total\": {\"messages\": 0, \"attachments\": 0"),
              std::string::npos)
        << again.strOut;
    EXPECT_EQ(store.maildir.Texts(), after);
}

// Each usage row must fail with the usage status and the program's prefix on stderr. None of the
// runs in this test may change a message.
TEST(CleanCommand, BadArgumentsAndAnInterruptionChangeNothing)
{
    CCleanStore store;
    const auto before = store.maildir.Texts();
    const std::vector<std::vector<std::string>> usage{
        {"--min-size", "1.5M"},          {"--min-size"},          {"--older-than", "2"},
        {"--before", "31-12-2024"},      {"--dry-run", "--yes"},  {"--frobnicate"},
        {"--rules", "../../etc/passwd"}, {"--save-rules", "a/b"}, {"extra"},
    };
    for (const auto& row : usage)
    {
        const CRun run = RunClean(row, store.maildir.Root());
        EXPECT_EQ(run.nStatus, CCliApp::EXIT_USAGE) << ::testing::PrintToString(row);
        EXPECT_NE(run.strErr.find("trimlet-cli: "), std::string::npos);
    }
    // Ctrl-C before the first message: nothing is done, and the run says it stopped.
    g_nCliCancel = 1;
    const CRun stopped = RunClean({"--all-folders", "--yes"}, store.maildir.Root());
    g_nCliCancel = 0;
    EXPECT_EQ(stopped.nStatus, 0);
    EXPECT_NE(stopped.strErr.find("Stopped: "), std::string::npos) << stopped.strErr;
    // A folder that does not exist is a store error, not a usage error.
    const CRun missing = RunClean({"--folder", "Nergens", "--yes"}, store.maildir.Root());
    EXPECT_EQ(missing.nStatus, CCliApp::EXIT_STORE_ERROR);
    EXPECT_NE(missing.strErr.find("Error finding folder 'Nergens'"), std::string::npos);
    EXPECT_EQ(store.maildir.Texts(), before);
}

// Every folder with *.pdf: m1, m2, m3 and m5, the last in Sent. m4 is a zip file. A preview must
// not create the manifest.
TEST(CleanCommand, TheArchiveKeepsWhatTheRunRemovesAndADryRunKeepsNothing)
{
    CCleanStore store;
    const std::string strArchive = store.maildir.Root() + "-archive";
    const std::vector<std::string> vecRules{"--all-folders", "--type", "*.pdf", "--archive",
                                            strArchive};
    const CRun preview = RunClean(vecRules, store.maildir.Root());
    ASSERT_EQ(preview.nStatus, 0) << preview.strErr;
    EXPECT_FALSE(std::filesystem::exists(strArchive + "/manifest.jsonl"));

    std::vector<std::string> vecYes = vecRules;
    vecYes.push_back("--yes");
    const CRun run = RunClean(vecYes, store.maildir.Root());
    ASSERT_EQ(run.nStatus, 0) << run.strErr;
    // m1, m2, m3 and m5 (the signed message is skipped): a line before and after each change.
    const std::string strManifest = CScratchMaildir::Read(strArchive + "/manifest.jsonl");
    size_t nArchived = 0, nStored = 0;
    // Each search restarts one character past the last hit, so every occurrence is counted once.
    // There are four of each state, one pair per changed message.
    for (size_t n = 0; (n = strManifest.find("\"state\": \"archived\"", n)) != std::string::npos;
         ++n)
        ++nArchived;
    for (size_t n = 0; (n = strManifest.find("\"state\": \"stored\"", n)) != std::string::npos; ++n)
        ++nStored;
    EXPECT_EQ(nArchived, 4u) << strManifest;
    EXPECT_EQ(nStored, 4u);
    // Each PDF is in the archive, and its note says where.
    size_t nKept = 0;
    // Counts the PDF files stored anywhere below the archive folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(strArchive))
        nKept += entry.path().extension() == ".pdf" ? 1 : 0;
    EXPECT_EQ(nKept, 4u);
    // The empty name is the Inbox. Any message there or in Sent that still mentions a PDF must
    // carry the note telling where it was stored.
    for (const std::string& strFolder : {std::string(), std::string("Sent")})
        for (const std::string& strText : store.maildir.Texts(strFolder))
        {
            if (strText.find(".pdf") != std::string::npos)
            {
                EXPECT_NE(strText.find("opgeslagen als"), std::string::npos) << strText;
            }
        }
}

} // namespace
} // namespace vt::test

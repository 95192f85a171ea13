// Failure details in words: the Dutch line of the window, the English line of trimlet-cli,
// the removal's texts, and hostile paths and names in them.
#include "attachments/CErrorWording.h"
#include "attachments/CRemovalFailure.h"
#include "resources/StringTable.h"
#include "tests/support/CScratchMaildir.h"

#include "store/CStorePtr.h"
#include "store/StoreNamespace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace vt
{
namespace
{

// Tests CErrorWording, which turns a CStoreError or a file action into one line in Dutch or
// English. A CStoreError carries a result code, an operation, a folder, a path, an errno and a
// reason. The tests also cover the failure texts built from a CRemovalFailure for the window and
// the command line. Record fills an error record field by field. CountChars counts UTF-8
// characters, so length limits are checked in characters rather than bytes. The tests fix the
// exact lines and which of errno, result code or server reason supplies the reason. They also
// check that a record whose code differs from the failure shown gives no line, and how control
// characters, percent signs, non-UTF-8 bytes and very long paths come out. The last test opens
// real stores through CreateStoreNamespace and words the error GetLastError returns.
const CErrorWording kDutch;
const CErrorWording kEnglish(CErrorWording::ELanguage::English);

// nErrno 0 and an empty reason mean that none was given.
CStoreError Record(HRESULT hr, EStoreOp op, std::string strFolder, std::string strPath,
                   int nErrno = 0, std::string strReason = {})
{
    CStoreError error;
    error.hr = hr;
    error.op = op;
    error.strFolder = std::move(strFolder);
    error.strPath = std::move(strPath);
    error.nErrno = nErrno;
    error.strReason = std::move(strReason);
    return error;
}

// Skips UTF-8 continuation bytes (10xxxxxx), so the two bytes C3 A9 count as one character.
size_t CountChars(const std::string& str)
{
    size_t n = 0;
    for (char c : str)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

TEST(ErrorWording, DutchLineSaysWhatWhereAndWhy)
{
    // A line is the operation's words, then the folder in quotes and the path in parentheses, then
    // a colon, the reason and a period.
    EXPECT_EQ(kDutch.StoreLine(Record(E_ACCESSDENIED, EStoreOp::OpenFolder, "Archief/2024",
                                      "/home/jan/Maildir/.Archief.2024", EACCES)),
              "Openen van de map mislukt (map 'Archief/2024', pad "
              "/home/jan/Maildir/.Archief.2024): geen toestemming (onvoldoende rechten).");
    // An empty folder leaves out the folder part of the parentheses.
    EXPECT_EQ(kDutch.StoreLine(
                  Record(STG_E_PATHNOTFOUND, EStoreOp::OpenStore, "", "/home/jan/Maildir", ENOENT)),
              "Openen van de mailopslag mislukt (pad /home/jan/Maildir): bestand of map bestaat "
              "niet.");
    EXPECT_EQ(kDutch.StoreLine(Record(STG_E_MEDIUMFULL, EStoreOp::WriteMessage, "Inbox",
                                      "tmp/1700.M1P2.host", ENOSPC)),
              "Schrijven van het nieuwe bericht mislukt (map 'Inbox', pad tmp/1700.M1P2.host): de "
              "schijf is vol.");
}

TEST(ErrorWording, EveryOperationHasItsOwnDutchWords)
{
    std::set<std::string> setLines;
    for (EStoreOp op :
         {EStoreOp::None, EStoreOp::OpenStore, EStoreOp::ListFolders, EStoreOp::OpenFolder,
          EStoreOp::ListMessages, EStoreOp::ReadMessage, EStoreOp::WriteMessage,
          EStoreOp::CommitMessage, EStoreOp::DeleteMessage, EStoreOp::Connect, EStoreOp::Login})
    {
        // An empty path and no errno leave out the path part and the colon, so the line ends just
        // after the parentheses.
        const std::string strLine = kDutch.StoreLine(Record(E_FAIL, op, "F", ""));
        EXPECT_NE(strLine.find(" mislukt (map 'F')."), std::string::npos) << strLine;
        setLines.insert(strLine);
    }
    // Each of the 11 operations, None included, words its line differently.
    EXPECT_EQ(setLines.size(), 11u);
    // With neither folder nor path, the parentheses go as well.
    EXPECT_EQ(kDutch.StoreLine(Record(E_FAIL, EStoreOp::DeleteMessage, "", "")),
              "Verwijderen van het bericht mislukt.");
}

TEST(ErrorWording, CommonSystemErrorsInDutchOthersInTheSystemsWords)
{
    // Errnos with their own Dutch wording; EPERM shares the wording of EACCES.
    const std::pair<int, const char*> rows[] = {
        {EACCES, "geen toestemming (onvoldoende rechten)"},
        {EPERM, "geen toestemming (onvoldoende rechten)"},
        {ENOENT, "bestand of map bestaat niet"},
        {ENOTDIR, "een deel van het pad is geen map"},
        {ENOSPC, "de schijf is vol"},
        {EDQUOT, "het schijfquotum is op"},
        {EROFS, "het bestandssysteem is alleen-lezen"},
        {EIO, "lees- of schrijffout van het apparaat"},
        {EEXIST, "het bestand bestaat al"},
        {ELOOP, "te veel symbolische koppelingen"},
        {ENAMETOOLONG, "de naam is te lang"},
        {EMFILE, "te veel bestanden tegelijk open"},
    };
    for (const auto& [nErrno, pszDutch] : rows)
    {
        EXPECT_EQ(kDutch.ErrnoReason(nErrno), pszDutch) << nErrno;
        EXPECT_EQ(kDutch.StoreLine(Record(E_FAIL, EStoreOp::ReadMessage, "", "/p", nErrno)),
                  std::string("Lezen van het bericht mislukt (pad /p): ") + pszDutch + ".");
    }
    // Not in the list: the system's own text, whatever it is in the current locale.
    char szBuf[256];
    // An errno outside the table takes the system's text in the current locale.
    EXPECT_EQ(kDutch.ErrnoReason(EBUSY), std::string(strerror_r(EBUSY, szBuf, sizeof szBuf)));
    // Errno 0 gives no reason at all.
    EXPECT_EQ(kDutch.ErrnoReason(0), "");
}

TEST(ErrorWording, ResultCodesWithoutSystemErrorGiveTheirOwnReason)
{
    // Without an errno, the result code gives its own reason.
    EXPECT_EQ(kDutch.StoreLine(Record(STG_E_FILENOTFOUND, EStoreOp::ReadMessage, "Inbox", "")),
              "Lezen van het bericht mislukt (map 'Inbox'): de map of het bericht bestaat niet "
              "(meer).");
    EXPECT_EQ(kDutch.StoreLine(Record(STG_E_INVALIDHEADER, EStoreOp::OpenStore, "", "/m")),
              "Openen van de mailopslag mislukt (pad /m): dit is geen Maildir (de mappen cur, new "
              "en tmp ontbreken).");
    EXPECT_EQ(kDutch.StoreLine(Record(STG_E_PATHNOTFOUND, EStoreOp::OpenStore, "", "/m")),
              "Openen van de mailopslag mislukt (pad /m): de map bestaat niet.");
    EXPECT_EQ(kDutch.StoreLine(Record(STORE_E_UNSUPPORTED, EStoreOp::OpenStore, "",
                                      "imaps://jan@mail.example.org")),
              "Openen van de mailopslag mislukt (pad imaps://jan@mail.example.org): dit soort "
              "mailopslag kan dit programma niet openen.");
    // These result codes give the same reason as the matching errno.
    EXPECT_EQ(kDutch.ResultReason(E_ACCESSDENIED), kDutch.ErrnoReason(EACCES));
    EXPECT_EQ(kDutch.ResultReason(STG_E_MEDIUMFULL), kDutch.ErrnoReason(ENOSPC));
    EXPECT_EQ(kDutch.ResultReason(STG_E_WRITEFAULT), kDutch.ErrnoReason(EIO));
    // The window's own reasons for an account's failures are Dutch, not an English text quoted
    // as the server's; trimlet-cli keeps the details.
    const CStoreError refused = Record(STORE_E_CERTIFICATE, EStoreOp::Connect, "", "127.0.0.1", 0,
                                       "certificate of 127.0.0.1 refused: self-signed certificate");
    EXPECT_EQ(
        kDutch.StoreLine(refused),
        "Verbinden met de mailserver mislukt (pad 127.0.0.1): het certificaat van de server wordt "
        "niet vertrouwd.");
    EXPECT_NE(kEnglish.StoreLine(refused).find("self-signed certificate"), std::string::npos);
    EXPECT_EQ(kDutch.StoreLine(Record(STORE_E_NOPASSWORD, EStoreOp::Login, "", "mail.example.org")),
              "Aanmelden bij de mailserver mislukt (pad mail.example.org): er is geen wachtwoord "
              "gegeven.");
    // A server's own words are still quoted as the server's.
    EXPECT_NE(kDutch
                  .StoreLine(Record(STORE_E_LOGONFAILED, EStoreOp::Login, "", "h", 0,
                                    "[AUTHENTICATIONFAILED] Invalid credentials"))
                  .find("de server meldt: '[AUTHENTICATIONFAILED] Invalid credentials'"),
              std::string::npos);
    // Each of these codes has a reason, so its line never stops at the parentheses.
    for (HRESULT hr : {E_OUTOFMEMORY, STORE_E_LOGONFAILED, STORE_E_TIMEOUT, STORE_E_CONNECTIONLOST})
        EXPECT_FALSE(kDutch.ResultReason(hr).empty()) << std::hex << hr;
    // A code that says nothing to a user: the line tells what and where only.
    EXPECT_EQ(kDutch.StoreLine(Record(E_INVALIDARG, EStoreOp::CommitMessage, "Inbox", "")),
              "Opslaan van het nieuwe bericht in de map mislukt (map 'Inbox').");
    // The system's reason wins over the code's.
    EXPECT_EQ(
        kDutch.StoreLine(Record(STG_E_FILENOTFOUND, EStoreOp::OpenFolder, "", "/m/.A", ENOTDIR)),
        "Openen van de map mislukt (pad /m/.A): een deel van het pad is geen map.");
}

TEST(ErrorWording, NoDetailsNoLine)
{
    // An empty record, or the None operation with no folder or path, gives an empty line.
    EXPECT_EQ(kDutch.StoreLine(CStoreError{}), "");
    EXPECT_EQ(kDutch.StoreLine(Record(E_FAIL, EStoreOp::None, "", "")), "");
    // A record of an earlier failure, or none at all, is not the failure shown.
    const CStoreError error = Record(E_ACCESSDENIED, EStoreOp::OpenFolder, "A", "/m/.A", EACCES);
    // StoreDetailLine words the record only when its hr equals the failure's code and it holds
    // details; otherwise it gives an empty line.
    EXPECT_EQ(StoreDetailLine(STG_E_FILENOTFOUND, error), "");
    EXPECT_EQ(StoreDetailLine(E_ACCESSDENIED, CStoreError{}), "");
    EXPECT_EQ(StoreDetailLine(E_ACCESSDENIED, error), kDutch.StoreLine(error));
}

TEST(ErrorWording, ServerReasonIsQuotedAsPlainText)
{
    // The server's text is quoted in single quotes, exactly as given.
    EXPECT_EQ(kDutch.StoreLine(Record(STORE_E_LOGONFAILED, EStoreOp::Login, "", "mail.example.org",
                                      0, "[AUTHENTICATIONFAILED] nope")),
              "Aanmelden bij de mailserver mislukt (pad mail.example.org): de server meldt: "
              "'[AUTHENTICATIONFAILED] nope'.");
}

TEST(ErrorWording, FileLinesForTheSavedAttachmentAndTheLog)
{
    // FileLine follows the same form: the action, the path in parentheses, then the errno's
    // reason.
    EXPECT_EQ(kDutch.FileLine(EFileAction::SaveAttachment, "/home/jan/weg/a.pdf", ENOENT),
              "Opslaan van de bijlage mislukt (pad /home/jan/weg/a.pdf): bestand of map bestaat "
              "niet.");
    EXPECT_EQ(kDutch.FileLine(EFileAction::WriteLog, "/d/TRIMLET_LOG.MDM", EROFS),
              "Schrijven van het logbestand mislukt (pad /d/TRIMLET_LOG.MDM): het bestandssysteem "
              "is alleen-lezen.");
    // Errno 0 ends the line after the parentheses.
    EXPECT_EQ(kDutch.FileLine(EFileAction::SaveAttachment, "/x", 0),
              "Opslaan van de bijlage mislukt (pad /x).");
}

TEST(ErrorWording, EnglishForTheCommandLine)
{
    // The English lines follow the same form as the Dutch ones.
    EXPECT_EQ(kEnglish.StoreLine(
                  Record(STG_E_PATHNOTFOUND, EStoreOp::OpenStore, "", "/home/jan/Maildir", ENOENT)),
              "Opening the store failed (path /home/jan/Maildir): no such file or directory.");
    EXPECT_EQ(kEnglish.StoreLine(Record(STG_E_INVALIDHEADER, EStoreOp::OpenStore, "", "/m")),
              "Opening the store failed (path /m): not a Maildir (it lacks the folders cur, new "
              "and tmp).");
    EXPECT_EQ(kEnglish.StoreLine(Record(E_ACCESSDENIED, EStoreOp::CommitMessage, "Archief",
                                        "/m/.Archief", EACCES)),
              "Storing the new message in its folder failed (folder 'Archief', path "
              "/m/.Archief): permission denied.");
    // Never the Dutch table's words, and never a translated system text.
    EXPECT_EQ(kEnglish.ErrnoReason(EBUSY), std::string(strerrordesc_np(EBUSY)));
    // Every errno with a Dutch wording also has English words that differ from it.
    for (int nErrno :
         {EACCES, ENOENT, ENOTDIR, ENOSPC, EDQUOT, EROFS, EIO, EEXIST, ELOOP, ENAMETOOLONG, EMFILE})
        EXPECT_NE(kEnglish.ErrnoReason(nErrno), kDutch.ErrnoReason(nErrno)) << nErrno;
}

TEST(ErrorWording, ControlCharactersNeverReachTheLine)
{
    // The folder holds control bytes and two multibyte sequences that the line must not carry
    // through.
    const std::string strFolder = "Ar\x1b[31mchief\nTweede regel\r\t\x7f\xc2\x85\xe2\x80\xae";
    const std::string strPath = "/m/.Ar\x1b[31mchief\n/cur/x";
    const std::string strLine =
        kDutch.StoreLine(Record(E_ACCESSDENIED, EStoreOp::OpenFolder, strFolder, strPath, EACCES));
    // No byte below 0x20 and no 0x7f may appear in the line.
    for (char c : strLine)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << strLine;
    EXPECT_EQ(strLine.find("\xc2\x85"), std::string::npos);
    EXPECT_EQ(strLine.find("\xe2\x80\xae"), std::string::npos);
    // Each control byte becomes the replacement character (EF BF BD), so the folder stays readable
    // on one line.
    EXPECT_NE(strLine.find("map 'Ar\xEF\xBF\xBD[31mchief\xEF\xBF\xBDTweede regel"),
              std::string::npos)
        << strLine;
    // Percent signs are text, not a format.
    EXPECT_EQ(kDutch.StoreLine(Record(E_FAIL, EStoreOp::OpenFolder, "100%s %n %x", "")),
              "Openen van de map mislukt (map '100%s %n %x').");
    // A path that is no UTF-8 is read as Windows-1252.
    EXPECT_EQ(CErrorWording::OneLine("/m/.caf\xe9", 100), "/m/.caf\xC3\xA9");
}

TEST(ErrorWording, LongPathsAndNamesAreCutInTheMiddle)
{
    std::string strPath = "/home/jan/Maildir";
    // Repeats a segment holding two 2-byte characters until the path passes 5000 bytes, then ends
    // it in a message file name.
    while (strPath.size() < 5000)
        strPath += "/.heel-lange-mapnaam-\xC3\xA9\xC3\xA9n";
    strPath += "/cur/1700000000.M1P2.host:2,S";
    const std::string strFolder(300, 'x');
    const std::string strLine =
        kDutch.StoreLine(Record(E_FAIL, EStoreOp::ReadMessage, strFolder, strPath, EIO));
    // However long the folder and path, the whole line stays under 300 characters.
    EXPECT_LT(CountChars(strLine), 300u) << strLine;
    // The beginning says where, the end which file.
    EXPECT_NE(strLine.find("(map 'xxxx"), std::string::npos);
    EXPECT_NE(strLine.find("pad /home/jan/Maildir/.heel"), std::string::npos);
    EXPECT_NE(strLine.find("/cur/1700000000.M1P2.host:2,S): lees-"), std::string::npos) << strLine;
    // OneLine cuts to exactly kMaxPathChars characters and puts an ellipsis (E2 80 A6) in the
    // middle, keeping the start and the file name at the end.
    const std::string strCut = CErrorWording::OneLine(strPath, CErrorWording::kMaxPathChars);
    EXPECT_EQ(CountChars(strCut), CErrorWording::kMaxPathChars);
    EXPECT_NE(strCut.find("\xE2\x80\xA6"), std::string::npos);
    // Cut at character boundaries only: the result is valid UTF-8 of whole characters.
    for (size_t n = 2; n < 40; ++n)
    {
        const std::string str = CErrorWording::OneLine(
            std::string(30, 'a') + "\xC3\xA9\xC3\xA9" + std::string(30, 'b'), n);
        EXPECT_EQ(CountChars(str), n);
        EXPECT_EQ(CErrorWording::OneLine(str, 1000), str) << n; // valid UTF-8 passes unchanged
    }
    // Text within the limit is returned unchanged.
    EXPECT_EQ(CErrorWording::OneLine("short", 120), "short");
}

TEST(ErrorWording, CheckReasonsInDutch)
{
    const char* reasons[] = {"unexpected nesting",
                             "header fields differ in number",
                             "parts differ in number",
                             "content differs",
                             "empty or oversized text",
                             "text cannot be parsed",
                             "no body part",
                             "bodies differ in number",
                             "text body differs",
                             "HTML body differs",
                             "a kept attachment is missing",
                             "a kept attachment's name differs",
                             "a kept attachment's content differs",
                             "unexpected parts",
                             "a header value differs",
                             "kept header fields differ in number",
                             "a kept header field differs",
                             "no reason given"};
    // Every known English check reason has a Dutch form different from it.
    for (const char* pszReason : reasons)
    {
        const std::string strDutch = CErrorWording::DutchCheckReason(pszReason);
        EXPECT_FALSE(strDutch.empty()) << pszReason;
        EXPECT_NE(strDutch, pszReason);
    }
    // Reasons about a field keep its quoted name; "cannot be written" is worded the same as
    // "differs".
    EXPECT_EQ(CErrorWording::DutchCheckReason("header field 'X-Test' differs"),
              "kopregel 'X-Test' wijkt af");
    EXPECT_EQ(CErrorWording::DutchCheckReason("header field 'Subject' cannot be written"),
              "kopregel 'Subject' wijkt af");
    EXPECT_EQ(CErrorWording::DutchCheckReason("header field 'To' holds a bare line end or NUL"),
              "kopregel 'To' bevat een los regeleinde of een NUL-teken");
    // A field name with a line break stays on its line.
    EXPECT_EQ(CErrorWording::DutchCheckReason("header field 'A\nB' differs"),
              "kopregel 'A\xEF\xBF\xBD"
              "B' wijkt af");
    // A reason it does not know stays as it is rather than being lost.
    EXPECT_EQ(CErrorWording::DutchCheckReason("something new"), "something new");
}

TEST(ErrorWording, StringTableHoldsEveryText)
{
    // Every ID in this range must load a non-empty text with at most one '%'.
    for (int nId = 2450; nId <= 2498; ++nId)
    {
        const std::string strText = LoadResString(nId);
        EXPECT_FALSE(strText.empty()) << nId;
        // A format takes at most one value.
        const size_t nFirst = strText.find('%');
        if (nFirst != std::string::npos)
        {
            EXPECT_EQ(strText.find('%', nFirst + 1), std::string::npos) << nId;
        }
    }
}

TEST(RemovalFailureText, WindowKeepsTheStoreFormatAndAddsDutchDetails)
{
    CRemovalFailure failure;
    failure.step = ERemovalStep::CommitStream;
    failure.hr = STG_E_MEDIUMFULL;
    // The window keeps the first line, with hr in hex, and adds the Dutch detail line only when
    // the store record belongs to this failure.
    EXPECT_EQ(WindowFailureText(failure), "Error committing stream: 0x80030070\n");
    failure.store = Record(STG_E_MEDIUMFULL, EStoreOp::CommitMessage, "Inbox", "/m/cur/x", EDQUOT);
    EXPECT_EQ(WindowFailureText(failure),
              "Error committing stream: 0x80030070\nOpslaan van het nieuwe bericht in de map "
              "mislukt (map 'Inbox', pad /m/cur/x): het schijfquotum is op.\n");
    // trimlet-cli: its first line as ever, then the same details in English.
    EXPECT_EQ(FailureText(failure), "Error committing stream: 0x80030070\n");
    EXPECT_EQ(CliFailureText(failure),
              "Error committing stream: 0x80030070\nStoring the new message in its folder failed "
              "(folder 'Inbox', path /m/cur/x): the disk quota is used up.\n");
    // A record of another failure is not shown.
    failure.store.hr = E_ACCESSDENIED;
    EXPECT_EQ(WindowFailureText(failure), "Error committing stream: 0x80030070\n");
    EXPECT_EQ(CliFailureText(failure), "Error committing stream: 0x80030070\n");
}

TEST(RemovalFailureText, BuildingAndCheckingAreDutchInTheWindowOnly)
{
    CRemovalFailure failure;
    failure.step = ERemovalStep::BuildMessage;
    failure.hr = E_OUTOFMEMORY;
    // For the build step, only the window's first line is in Dutch; FailureText stays English.
    EXPECT_EQ(WindowFailureText(failure), "Fout bij het opbouwen van het bericht: 0x8007000e\n");
    EXPECT_EQ(FailureText(failure), "Error building message: 0x8007000e\n");

    failure.step = ERemovalStep::CheckMessage;
    failure.hr = E_FAIL;
    // The percent sign in strWhy stays literal, and the window translates the reason inside its
    // sentence.
    failure.strWhy = "header field 'X-%s' holds a bare line end or NUL";
    EXPECT_EQ(WindowFailureText(failure),
              "Het opnieuw opgebouwde bericht bevat niet wat het moet bevatten (kopregel 'X-%s' "
              "bevat een los regeleinde of een NUL-teken); het bericht is niet gewijzigd.\n");
    EXPECT_EQ(FailureText(failure),
              "The rebuilt message does not hold what it must (header field 'X-%s' holds a bare "
              "line end or NUL); the message was not changed.\n");
}

TEST(ErrorWordingOnMaildir, AMissingOrForeignStoreSaysWhereAndWhy)
{
    test::CScratchMaildir maildir;
    // A missing directory, and a directory that lacks cur, new and tmp (cur itself has none of
    // them).
    for (const auto& [strRoot, pszReason] :
         {std::pair<std::string, const char*>{maildir.Root() + "/missing", "de map bestaat niet"},
          {maildir.Root() + "/cur", "de mappen cur, new en tmp ontbreken"}})
    {
        CStoreOptions options;
        options.m_strStore = strRoot;
        CStorePtr<IStoreNamespace> pNamespace;
        // Creating the namespace succeeds; only Initialize fails, and GetLastError then holds the
        // record to word.
        ASSERT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
        const HRESULT hr = pNamespace->Initialize(nullptr, 0);
        ASSERT_TRUE(FAILED(hr));
        CStoreError error;
        pNamespace->GetLastError(&error);
        const std::string strLine = StoreDetailLine(hr, error);
        // rfind from position 0 returns 0 only when the line starts with the prefix.
        EXPECT_EQ(strLine.rfind("Openen van de mailopslag mislukt (pad " + strRoot + "): ", 0), 0u)
            << strLine;
        EXPECT_NE(strLine.find(pszReason), std::string::npos) << strLine;
    }
}

} // namespace
} // namespace vt

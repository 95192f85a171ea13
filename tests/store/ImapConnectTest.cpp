// Reaching an IMAP server: certificates checked or pinned, refused logins, and servers that
// misbehave (a scripted responder) giving errors rather than crashes or hangs.
#include "tests/support/CDovecotServer.h"
#include "tests/support/CScratchMaildir.h"
#include "tests/support/CScriptedImapServer.h"
#include "tests/support/StoreTestSupport.h"

#include "store/Store.h"
#include "store/imap/CCertificateCheck.h"
#include "store/imap/CImapNamespace.h"
#include "store/imap/CImapSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

using namespace vt::test;

namespace
{
// One case of the certificate table. bTls chooses both the scheme and the port: "imaps" on
// ImapsPort, or "imap" on ImapPort, where the STARTTLS rows still expect certificate checks.
// bCaFile chooses whether the server's CA file is passed. pszPin is resolved when the row runs.
struct CConnectRow
{
    const char* pszCase;
    const char* pszHost;
    bool bTls;
    bool bCaFile;       ///< trust the test CA
    const char* pszPin; ///< "" none, "right" the server's fingerprint, else this text
    HRESULT hrExpected;
};

// Builds a namespace from the options and runs Initialize, which is where these tests see connect,
// certificate and login failures. The last error is copied out whatever Initialize returned, so
// callers can read op and strReason after a failure. A failed CreateStoreNamespace returns E_FAIL
// and leaves pError as it was.
HRESULT OpenStore(const CStoreOptions& options, CStoreError* pError)
{
    CStorePtr<IStoreNamespace> pNamespace;
    if (CreateStoreNamespace(pNamespace.Put(), &options) != S_OK)
        return E_FAIL;
    // The namespace's own code is returned rather than a generic failure, so tests can tell
    // STORE_E_CERTIFICATE, STORE_E_LOGONFAILED and STORE_E_TIMEOUT apart.
    const HRESULT hr = pNamespace->Initialize(nullptr, 0);
    pNamespace->GetLastError(pError);
    return hr;
}
} // namespace

TEST(ImapConnect, TheCertificateIsVerifiedByChainAndNameOrTakenWhenPinned)
{
    CDovecotServer server;
    ASSERT_TRUE(server.IsRunning());
    // AddUser returns the name that goes into each row's URL. Every row logs in with kPassword, so
    // only the certificate decides the outcome.
    const std::string strUser = server.AddUser();
    // The server's certificate is signed by the test CA for the name "localhost" only.
    const CConnectRow rows[] = {
        {"unknown issuer", "127.0.0.1", true, false, "", STORE_E_CERTIFICATE},
        {"unknown issuer, pinned", "127.0.0.1", true, false, "right", S_OK},
        {"unknown issuer, other pin", "127.0.0.1", true, false, "ab:cd", STORE_E_CERTIFICATE},
        {"trusted, right name", "localhost", true, true, "", S_OK},
        {"trusted, wrong name", "127.0.0.1", true, true, "", STORE_E_CERTIFICATE},
        {"STARTTLS, unknown issuer", "127.0.0.1", false, false, "", STORE_E_CERTIFICATE},
        {"STARTTLS, pinned", "127.0.0.1", false, false, "right", S_OK},
        {"STARTTLS, trusted", "localhost", false, true, "", S_OK},
    };
    // Expected results follow from the row. For example, "trusted, wrong name" passes the CA file
    // but connects to 127.0.0.1. The chain is then accepted while the name does not match
    // "localhost", so STORE_E_CERTIFICATE is expected.
    for (const CConnectRow& row : rows)
    {
        CStoreOptions options;
        options.m_strStore = std::string(row.bTls ? "imaps://" : "imap://") + strUser + "@" +
                             row.pszHost + ":" +
                             std::to_string(row.bTls ? server.ImapsPort() : server.ImapPort());
        options.m_strPassword = CDovecotServer::kPassword;
        options.m_strCaFile = row.bCaFile ? server.CaFile() : "";
        // Only the literal text "right" is swapped for the running server's fingerprint. Any other
        // text, such as "ab:cd", is passed through unchanged as the pin.
        options.m_strFingerprint =
            std::string(row.pszPin) == "right" ? server.Fingerprint() : row.pszPin;
        // Bounds each attempt so that a stalled handshake fails the row instead of blocking the
        // test.
        options.m_nTimeoutSeconds = 10;
        CStoreError error;
        EXPECT_EQ(OpenStore(options, &error), row.hrExpected)
            << row.pszCase << ": " << error.strReason;
        // Rows expected to succeed only check the code. Only refusals have their error contents
        // inspected.
        if (row.hrExpected == STORE_E_CERTIFICATE)
        {
            // The refusal names the server and the reason, and gives the fingerprint to pin.
            EXPECT_EQ(error.op, EStoreOp::Connect) << row.pszCase;
            EXPECT_NE(error.strReason.find(row.pszHost), std::string::npos) << error.strReason;
            // This also holds for the "other pin" row, so the reason carries the server's actual
            // fingerprint, not the pin that was configured.
            EXPECT_NE(error.strReason.find(server.Fingerprint()), std::string::npos)
                << error.strReason;
        }
    }
}

// Calls CCertificateCheck::Check directly on a freshly made self-signed certificate, without any
// server. The table covers pin, CA file and host name, plus missing and unparsable chains.
TEST(CertificateCheck, TrustsByChainAndNameOrPinAndSaysWhyNot)
{
    // A certificate for "localhost", signed by itself, as DER and as a CA file.
    CScratchMaildir scratch;
    // The generated files are written next to the scratch maildir root, not inside it, and go away
    // with the scratch folder.
    const std::string strDir = scratch.Root() + "/..";
    // Needs openssl on the PATH, and a nonzero exit stops the test here. The certificate is
    // written as DER, the form Check takes in a chain, then converted to PEM for use as the CA
    // file.
    ASSERT_EQ(std::system(("cd " + strDir +
                           " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
                           " -nodes -keyout key.pem -subj /CN=localhost -days 2"
                           " -addext subjectAltName=DNS:localhost -outform DER -out cert.der"
                           " 2>/dev/null && openssl x509 -inform DER -in cert.der -out cert.pem")
                              .c_str()),
              0);
    const std::string strCert = CScratchMaildir::Read(strDir + "/cert.der");
    ASSERT_FALSE(strCert.empty());
    // The pin is the hex SHA-256 of the DER bytes, the same form the rows below pass as strPin.
    const std::string strPin = CCertificateCheck::Sha256Hex(
        reinterpret_cast<const unsigned char*>(strCert.data()), strCert.size());
    // The same certificate cut short: what does not parse.
    const std::string strBroken = strCert.substr(0, strCert.size() / 2);
    // The pin as a user may paste it: upper case, with colons.
    std::string strPastedPin;
    // Cuts the 64-character hex pin into 32 pairs joined by 31 colons, so "ab12..." becomes
    // "ab:12:...". The next line upper-cases it to "AB:12:...", and the "pinned as pasted" row
    // expects Check to accept that form.
    for (size_t i = 0; i < strPin.size(); i += 2)
        strPastedPin += (i ? ":" : "") + strPin.substr(i, 2);
    std::transform(strPastedPin.begin(), strPastedPin.end(), strPastedPin.begin(), ::toupper);
    struct CRow
    {
        const char* pszCase;
        std::vector<std::string> vecChain;
        std::string strHost;
        std::string strPin;
        bool bCaFile;
        HRESULT hrExpected;
        // Compared only for rows that are refused.
        ECertificateProblem problem; // when refused
    };
    // Placeholder for rows that succeed. Their problem field is never compared, so any value would
    // do.
    const ECertificateProblem kNone = ECertificateProblem::Other;
    // "another certificate's pin" shows that a non-matching pin falls back to judging the chain,
    // which with no CA file is refused as SelfSigned. "none sent" is refused even with a matching
    // pin and a CA. The two unreadable rows show that the first entry is judged as the server's
    // certificate, whatever follows it.
    const CRow rows[] = {
        {"pinned", {strCert}, "localhost", strPin, false, S_OK, kNone},
        {"pinned as pasted", {strCert}, "localhost", strPastedPin, false, S_OK, kNone},
        {"trusted", {strCert}, "localhost", "", true, S_OK, kNone},
        {"self-signed, neither pinned nor trusted",
         {strCert},
         "localhost",
         "",
         false,
         STORE_E_CERTIFICATE,
         ECertificateProblem::SelfSigned},
        {"trusted, but for another host",
         {strCert},
         "mail.example.org",
         "",
         true,
         STORE_E_CERTIFICATE,
         ECertificateProblem::WrongHost},
        {"another certificate's pin",
         {strCert},
         "localhost",
         std::string(64, 'a'),
         false,
         STORE_E_CERTIFICATE,
         ECertificateProblem::SelfSigned},
        {"none sent",
         {},
         "localhost",
         strPin,
         true,
         STORE_E_CERTIFICATE,
         ECertificateProblem::NotSent},
        {"unreadable first, the pinned one second",
         {strBroken, strCert},
         "localhost",
         strPin,
         false,
         STORE_E_CERTIFICATE,
         ECertificateProblem::Unreadable},
        {"unreadable first, a trusted one second",
         {strBroken, strCert},
         "localhost",
         "",
         true,
         STORE_E_CERTIFICATE,
         ECertificateProblem::Unreadable},
    };
    for (const CRow& row : rows)
    {
        // Tags every failure inside this iteration with the row's case name.
        SCOPED_TRACE(row.pszCase);
        std::string strReason;
        CPeerCertificate refused;
        // The PEM path is passed only when bCaFile is set; otherwise the CA path is an empty
        // string.
        EXPECT_EQ(CCertificateCheck::Check(row.vecChain, row.strHost,
                                           row.bCaFile ? strDir + "/cert.pem" : "", row.strPin,
                                           &strReason, &refused),
                  row.hrExpected);
        // Accepted rows are done here; their reason and refused output are not checked.
        if (row.hrExpected == S_OK)
            continue;
        // The refusal records both the kind of problem and the host it was judged for.
        EXPECT_EQ(refused.problem, row.problem);
        EXPECT_EQ(refused.strHost, row.strHost);
        EXPECT_NE(strReason.find(row.strHost), std::string::npos) << strReason;
        // The remaining checks apply only to the two rows whose first certificate does not parse.
        if (row.problem != ECertificateProblem::Unreadable)
            continue;
        // Refused as unreadable; the certificate behind it is not taken for the server's.
        EXPECT_NE(strReason.find("cannot be read"), std::string::npos) << strReason;
        // The parsable second certificate's fingerprint must not appear in the reason or in
        // strSha256. Otherwise a user copying the reported fingerprint would pin a certificate
        // that was never the one judged.
        EXPECT_EQ(strReason.find(strPin), std::string::npos) << strReason;
        EXPECT_NE(refused.strSha256, strPin);
    }
}

// Each row ends in STORE_E_LOGONFAILED with op Login and a non-empty reason. The last call then
// shows that a password command can succeed.
TEST(ImapConnect, AWrongPasswordIsARefusedLoginWithTheServersWords)
{
    CDovecotServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string strUser = server.AddUser();
    struct CRow
    {
        const char* pszCase;
        const char* pszPassword;
        const char* pszCommand;
    };
    // In the second row only the first output line, "nope", is the password; the "secret" on the
    // next line is not used. In the third row a failing command also ends as a refused login, not
    // as some other error.
    const CRow rows[] = {
        {"wrong password", "not-the-password", ""},
        {"command prints a wrong one", "", "echo nope; echo secret"},
        {"command fails", "", "false"},
    };
    for (const CRow& row : rows)
    {
        CStoreOptions options;
        options.m_strStore = server.Address(strUser);
        options.m_strPassword = row.pszPassword;
        options.m_strPasswordCommand = row.pszCommand;
        // Pinning the server's fingerprint lets the certificate check pass, so only the login can
        // fail.
        options.m_strFingerprint = server.Fingerprint();
        options.m_nTimeoutSeconds = 10;
        CStoreError error;
        EXPECT_EQ(OpenStore(options, &error), STORE_E_LOGONFAILED) << row.pszCase;
        EXPECT_EQ(error.op, EStoreOp::Login) << row.pszCase;
        EXPECT_FALSE(error.strReason.empty()) << row.pszCase;
    }
    // The first line of the command's output is the password.
    CStoreOptions options;
    options.m_strStore = server.Address(strUser);
    // Prints "secret" then "ignored". Success shows that the first line alone is taken, and that
    // "secret" is what this server accepts.
    options.m_strPasswordCommand = "printf 'secret\\nignored\\n'";
    options.m_strFingerprint = server.Fingerprint();
    CStoreError error;
    EXPECT_EQ(OpenStore(options, &error), S_OK) << error.strReason;
}

// Runs RunPasswordCommand alone and checks that large or endless output does not hang it. It also
// checks that the exit status decides the result.
TEST(ImapConnect, APasswordCommandThatPrintsMuchIsReadToItsEnd)
{
    struct CRow
    {
        const char* pszCase;
        const char* pszCommand;
        HRESULT hrExpected;
        const char* pszLine;
    };
    // The first row writes 5,000,000 bytes of "y" lines and exits 0: S_OK with "y". The second
    // writes the same and exits 3: E_FAIL with an emptied line, so the status counts even after
    // the whole output was read. The third never ends on its own, yet must still return E_FAIL.
    const CRow rows[] = {
        {"megabytes after the password", "yes | head -c 5000000", S_OK, "y"},
        {"megabytes, then a failure", "yes | head -c 5000000; exit 3", E_FAIL, ""},
        {"no end", "yes", E_FAIL, ""},
    };
    for (const CRow& row : rows)
    {
        auto run = [&row]
        {
            // Preset to a non-empty value, so the comparison shows whether a failing call clears
            // the out parameter.
            std::string strLine = "not cleared";
            const HRESULT hr = CImapNamespace::RunPasswordCommand(row.pszCommand, &strLine);
            return std::make_pair(hr, strLine);
        };
        // Runs on its own thread so that a hang shows up as a timed-out wait instead of blocking
        // the test.
        std::future<std::pair<HRESULT, std::string>> result = std::async(std::launch::async, run);
        // A generous bound, only so that a hang is reported: the call itself must return.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << row.pszCase;
        // get() hands back the pair built in run, with the result code and the line as the call
        // left it.
        const auto [hr, strLine] = result.get();
        EXPECT_EQ(hr, row.hrExpected) << row.pszCase;
        EXPECT_EQ(strLine, row.pszLine) << row.pszCase;
    }
}

namespace
{
// Connects to the scripted server on loopback with a one-second timeout, initializes and opens the
// inbox. Any failure along the way returns an empty pointer, which callers check with ASSERT_TRUE.
// The namespace is handed back through ppNamespace so the caller holds it for as long as the
// folder is used.
CStorePtr<IStoreFolder> OpenScriptedInbox(const CScriptedImapServer& server,
                                          CStorePtr<IStoreNamespace>* ppNamespace)
{
    CStoreOptions options;
    options.m_strStore = "imap://jan@127.0.0.1:" + std::to_string(server.Port());
    options.m_strPassword = "secret";
    // Keeps the "silent" row and other stalls to about a second each.
    options.m_nTimeoutSeconds = 1;
    // The scripts answer the full listing; the cache is tested against Dovecot.
    options.m_bImapCache = false;
    CStorePtr<IStoreFolder> pInbox;
    // Codes from the three calls are not reported separately; only the null folder shows that
    // something failed.
    if (CreateStoreNamespace(ppNamespace->Put(), &options) == S_OK &&
        (*ppNamespace)->Initialize(nullptr, 0) == S_OK)
        (*ppNamespace)->OpenFolder(FOLDERID_INBOX, 0, pInbox.Put());
    return pInbox;
}

// Stores strText as the message that replaces dwReplaces; the commit's result (E_FAIL when the
// stream could not be made or written).
HRESULT CommitReplacing(IStoreFolder* pFolder, const std::string& strText, DWORD dwReplaces)
{
    CStorePtr<IStream> pStream;
    DWORD dwNewId = 0;
    // Creating or writing the stream can fail, and that is folded into E_FAIL. This keeps it apart
    // from the STORE_ codes the tests compare against.
    if (pFolder->CreateStream(nullptr, 0, pStream.Put(), &dwNewId) != S_OK ||
        pStream->Write(strText.data(), static_cast<ULONG>(strText.size()), nullptr) != S_OK)
        return E_FAIL;
    STORECOMMITPROPS commit;
    // Asks the commit to replace the message with UID dwReplaces; the other commit fields keep
    // their defaults.
    commit.dwReplacesId = dwReplaces;
    return pFolder->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, &commit);
}
} // namespace

// The responder gives each row's reply to UID FETCH, which the listing sends, and "TAG BAD
// unknown" to anything else. It closes the connection when the row says so. Each row must end in
// its code, an empty listing, a recorded error with op ListMessages, and a later call that fails
// instead of crashing.
TEST(ImapConnect, HostileRepliesGiveErrorsNeverACrashOrAHang)
{
    struct CRow
    {
        const char* pszCase;
        const char* pszReply;
        bool bClose;
        HRESULT hrExpected;
    };
    // "oversized literal" announces the largest 32-bit unsigned length but sends one short line
    // and closes. "malformed reply" ends with a tagged OK after an unparsable item, which must
    // still be E_FAIL. "silent" sends nothing, so the one-second timeout decides.
    const CRow rows[] = {
        {"oversized literal",
         "* 1 FETCH (UID 1 RFC822.SIZE 10 BODY[HEADER.FIELDS (SUBJECT)] {4294967295}\r\n"
         "Subject: x\r\n",
         true, STORE_E_CONNECTIONLOST},
        {"malformed reply", "* 1 FETCH (UID 1 FLAGS (\\Seen) RFC822.SIZE ]]]\r\nTAG OK done\r\n",
         false, E_FAIL},
        {"closed mid-reply", "* 1 FETCH (UID 1 RFC822.SI", true, STORE_E_CONNECTIONLOST},
        {"server says bye", "* BYE going away\r\n", true, STORE_E_CONNECTIONLOST},
        {"refused with NO", "TAG NO [SERVERBUG] broken index\r\n", false, E_FAIL},
        {"silent", "", false, STORE_E_TIMEOUT},
    };
    for (const CRow& row : rows)
    {
        CScriptedImapServer server("IMAP4rev1 UIDPLUS",
                                   [&row](const std::string& strCommand, bool* pbClose)
                                   {
                                       *pbClose = row.bClose;
                                       return strCommand.starts_with("UID FETCH")
                                                  ? std::string(row.pszReply)
                                                  : std::string("TAG BAD unknown\r\n");
                                   });
        // Port 0 means the scripted server could not start listening.
        ASSERT_NE(server.Port(), 0);
        CStorePtr<IStoreNamespace> pNamespace;
        CStorePtr<IStoreFolder> pInbox = OpenScriptedInbox(server, &pNamespace);
        ASSERT_TRUE(pInbox) << row.pszCase;
        CStoreError error;
        HRESULT hr = S_OK;
        // ListFolder reports the listing's code through hr.
        const std::vector<CListedMessage> vecMessages = ListFolder(pInbox.Get(), &hr);
        EXPECT_EQ(hr, row.hrExpected) << row.pszCase;
        EXPECT_TRUE(vecMessages.empty()) << row.pszCase;
        // The folder keeps the error of the failed listing, with the same code as the call
        // returned.
        ASSERT_EQ(pInbox->GetLastError(&error), S_OK);
        EXPECT_EQ(error.hr, row.hrExpected) << row.pszCase;
        EXPECT_EQ(error.op, EStoreOp::ListMessages) << row.pszCase;
        EXPECT_FALSE(error.strReason.empty()) << row.pszCase;
        // The store stays usable as an object: a further call fails cleanly too.
        std::string strText;
        // UID 1 is read on the same folder after the failure; any failing code passes, but the
        // call must return.
        EXPECT_TRUE(FAILED(ReadMessage(pInbox.Get(), 1, &strText))) << row.pszCase;
    }
}

TEST(ImapConnect, WithoutUidplusAReplacedMessageIsOnlyMarkedDeletedNeverExpunged)
{
    const std::string strHead = "Subject: x\r\n\r\n";
    // A listing reply for UID 5 with the flags \Seen and $Work, a received time and a header
    // literal. The literal count comes from strHead's size: "Subject: x" is 10 bytes, plus two
    // CRLFs makes 14. So "{14}" matches the bytes that follow.
    const std::string strFetch =
        "* 1 FETCH (UID 5 FLAGS (\\Seen $Work) INTERNALDATE \"14-Nov-2023 22:13:20 +0000\" "
        "RFC822.SIZE 20 BODYSTRUCTURE (\"TEXT\" \"PLAIN\" (\"CHARSET\" \"us-ascii\") NIL NIL "
        "\"7BIT\" 6 1 NIL NIL NIL NIL) BODY[HEADER.FIELDS (SUBJECT FROM TO CONTENT-TYPE "
        "CONTENT-DISPOSITION)] {" +
        std::to_string(strHead.size()) + "}\r\n" + strHead + ")\r\nTAG OK done\r\n";
    // Announces only IMAP4rev1, without UIDPLUS, and answers every command other than the fetch
    // for UID 5 with a tagged OK.
    CScriptedImapServer server("IMAP4rev1",
                               [&strFetch](const std::string& strCommand, bool*)
                               {
                                   if (strCommand.starts_with("UID FETCH 5"))
                                       return strFetch;
                                   return std::string("TAG OK done\r\n");
                               });
    ASSERT_NE(server.Port(), 0);
    {
        CStorePtr<IStoreNamespace> pNamespace;
        CStorePtr<IStoreFolder> pInbox = OpenScriptedInbox(server, &pNamespace);
        ASSERT_TRUE(pInbox);
        const std::string strNew = "Subject: x\r\n\r\nshorter\r\n";
        CStorePtr<IStream> pStream;
        DWORD dwNewId = 0;
        ASSERT_EQ(pInbox->CreateStream(nullptr, 0, pStream.Put(), &dwNewId), S_OK);
        ASSERT_EQ(pStream->Write(strNew.data(), static_cast<ULONG>(strNew.size()), nullptr), S_OK);
        STORECOMMITPROPS commit;
        // Replace the message with UID 5 by the shorter text.
        commit.dwReplacesId = 5;
        // Stored, and the caller learns that the old message is only marked.
        EXPECT_EQ(pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, &commit),
                  STORE_S_OLDMARKEDONLY);
        // Deleting UID 5 succeeds as well. Together with the loop below, this shows that no
        // EXPUNGE is sent for the delete either.
        EXPECT_EQ(pInbox->DeleteMessage(5, 0, nullptr), S_OK);
    }
    // Waits for the server thread to finish, so Commands is complete before it is read.
    server.Join();
    const std::vector<std::string>& vecCommands = server.Commands();
    auto has = [&vecCommands](const std::string& strStart)
    {
        return std::any_of(vecCommands.begin(), vecCommands.end(),
                           [&strStart](const std::string& str)
                           { return str.starts_with(strStart); });
    };
    // The rebuilt message went in with the old one's flags, keywords and received time.
    EXPECT_TRUE(has("APPEND INBOX (\\Seen $Work) \"14-Nov-2023 22:13:20 +0000\" {"));
    // The old message is marked \Deleted by UID, with .SILENT so that no untagged FETCH is asked
    // for.
    EXPECT_TRUE(has("UID STORE 5 +FLAGS.SILENT (\\Deleted)"));
    // Checks every command for EXPUNGE anywhere in it, which covers both the plain and the UID
    // form.
    for (const std::string& strCommand : vecCommands)
        EXPECT_EQ(strCommand.find("EXPUNGE"), std::string::npos) << strCommand;
    // A MOVE would show that the old message went to another folder; none is allowed.
    EXPECT_FALSE(has("MOVE")) << "nothing goes to the Trash folder";
}

// The one message listed has a text part and a PDF attachment. The listing must count the
// attachment from BODYSTRUCTURE alone, using a single fetch for the whole folder.
TEST(ImapConnect, ListingIsOneFetchThatAsksForNoBody)
{
    const std::string strHead = "Subject: with a file\r\n\r\n";
    // A multipart/mixed structure: a text/plain part and an application/pdf part with an
    // ATTACHMENT disposition, with RFC822.SIZE 5000. Again the literal count is derived from
    // strHead.
    const std::string strFetch =
        "* 1 FETCH (UID 3 FLAGS () INTERNALDATE \"14-Nov-2023 22:13:20 +0000\" RFC822.SIZE 5000 "
        "BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 6 1 NIL NIL NIL NIL)"
        "(\"APPLICATION\" \"PDF\" (\"NAME\" \"a.pdf\") NIL NIL \"BASE64\" 4000 NIL "
        "(\"ATTACHMENT\" (\"FILENAME\" \"a.pdf\")) NIL NIL) \"MIXED\" (\"BOUNDARY\" \"b\") NIL NIL "
        "NIL) BODY[HEADER.FIELDS (SUBJECT FROM TO CONTENT-TYPE CONTENT-DISPOSITION)] {" +
        std::to_string(strHead.size()) + "}\r\n" + strHead + ")\r\nTAG OK done\r\n";
    CScriptedImapServer server(
        "IMAP4rev1 UIDPLUS", [&strFetch](const std::string& strCommand, bool*)
        { return strCommand.starts_with("UID FETCH") ? strFetch : "TAG BAD unknown\r\n"; });
    ASSERT_NE(server.Port(), 0);
    {
        CStorePtr<IStoreNamespace> pNamespace;
        CStorePtr<IStoreFolder> pInbox = OpenScriptedInbox(server, &pNamespace);
        ASSERT_TRUE(pInbox);
        HRESULT hr = S_OK;
        const std::vector<CListedMessage> vecMessages = ListFolder(pInbox.Get(), &hr);
        // A completed listing reports S_FALSE here, not S_OK; the later reconnect test expects the
        // same.
        EXPECT_EQ(hr, S_FALSE);
        ASSERT_EQ(vecMessages.size(), 1u);
        EXPECT_EQ(vecMessages[0].m_dwId, 3u);
        EXPECT_EQ(vecMessages[0].m_cbSize, 5000u);
        // The attachment count comes from the structure; no body text was fetched.
        EXPECT_EQ(vecMessages[0].m_nAttachments, 1);
        // The key is "<UIDVALIDITY>:<UID>": 7 is the scripted folder's UIDVALIDITY, as the
        // APPENDUID rows elsewhere use, and 3 is the UID from the fetch.
        EXPECT_EQ(vecMessages[0].m_strKey, "7:3");
    }
    server.Join();
    std::vector<std::string> vecFetches;
    for (const std::string& strCommand : server.Commands())
        if (strCommand.starts_with("UID FETCH"))
            vecFetches.push_back(strCommand);
    // Exactly one UID FETCH for the whole listing, not one per message.
    ASSERT_EQ(vecFetches.size(), 1u);
    // The range 1:* covers every UID in the folder in a single command.
    EXPECT_TRUE(vecFetches[0].starts_with("UID FETCH 1:* (")) << vecFetches[0];
    // Header fields and the structure only: no BODY[] or BODY[TEXT], no RFC822 text.
    EXPECT_NE(vecFetches[0].find("BODY.PEEK[HEADER.FIELDS ("), std::string::npos);
    EXPECT_NE(vecFetches[0].find("BODYSTRUCTURE"), std::string::npos);
    // The entries "RFC822 " and "RFC822)" catch the bare RFC822 item while still allowing
    // RFC822.SIZE.
    for (const char* pszBody : {"BODY[]", "BODY.PEEK[]", "BODY[TEXT]", "RFC822 ", "RFC822)"})
        EXPECT_EQ(vecFetches[0].find(pszBody), std::string::npos) << pszBody;
}

TEST(ImapConnect, AConnectionLostAtAnyStepOfTheReplaceLosesNothing)
{
    const std::string strNew = "Subject: x\r\n\r\nshorter\r\n";
    // The command at which the server goes away, in the order the replace sends them.
    const char* const steps[] = {"UID FETCH 5", "APPEND", "UID FETCH 6", "UID STORE 5",
                                 "UID EXPUNGE 5"};
    // One run per step. The server closes without a reply at the first command that starts with
    // that step.
    for (const char* pszStep : steps)
    {
        const std::string strStep = pszStep;
        // Without a cut the replace would go: fetch UID 5 (2000 bytes), then APPEND. The APPEND
        // answer's APPENDUID 7 6 gives the new message UID 6. The replace then fetches UID 6 to
        // check it, marks UID 5, and finally sends UID EXPUNGE 5.
        CScriptedImapServer server("IMAP4rev1 UIDPLUS",
                                   [&](const std::string& strCommand, bool* pbClose)
                                   {
                                       // An empty reply with *pbClose set: the connection ends
                                       // right after this command is recorded.
                                       if (strCommand.starts_with(strStep))
                                       {
                                           *pbClose = true;
                                           return std::string();
                                       }
                                       if (strCommand.starts_with("UID FETCH 5"))
                                           return ListingReply(5, 2000);
                                       if (strCommand.starts_with("UID FETCH 6"))
                                           return ListingReply(6, strNew.size());
                                       if (strCommand.starts_with("APPEND"))
                                           return std::string("TAG OK [APPENDUID 7 6] done\r\n");
                                       if (strCommand.starts_with("UID EXPUNGE"))
                                           return std::string("* 1 EXPUNGE\r\nTAG OK done\r\n");
                                       return std::string("TAG OK done\r\n");
                                   });
        ASSERT_NE(server.Port(), 0);
        {
            CStorePtr<IStoreNamespace> pNamespace;
            CStorePtr<IStoreFolder> pInbox = OpenScriptedInbox(server, &pNamespace);
            ASSERT_TRUE(pInbox);
            // Every step, including the final UID EXPUNGE 5, must surface as
            // STORE_E_CONNECTIONLOST from the commit.
            EXPECT_EQ(CommitReplacing(pInbox.Get(), strNew, 5), STORE_E_CONNECTIONLOST) << strStep;
            // A later call tries a new connection, which the server no longer takes.
            EXPECT_EQ(pInbox->DeleteMessage(5, 0, nullptr), STORE_E_CONNECTIONLOST) << strStep;
        }
        server.Join();
        // The old message is touched only after the new one was stored and checked.
        const std::vector<std::string>& vecCommands = server.Commands();
        // Returns the position of the first command starting with strStart, or -1 when none was
        // sent.
        auto indexOf = [&vecCommands](const std::string& strStart)
        {
            for (size_t i = 0; i < vecCommands.size(); ++i)
                if (vecCommands[i].starts_with(strStart))
                    return static_cast<long>(i);
            return -1L;
        };
        // If UID 5 was marked, that came after the check of UID 6, which came after the APPEND.
        // When the cut comes earlier, no STORE is sent and only the loop below applies.
        const long nStore = indexOf("UID STORE 5");
        if (nStore >= 0)
        {
            EXPECT_GT(nStore, indexOf("UID FETCH 6")) << strStep;
            EXPECT_GT(indexOf("UID FETCH 6"), indexOf("APPEND")) << strStep;
        }
        for (const std::string& strCommand : vecCommands)
        {
            // A plain EXPUNGE would remove every \Deleted message in the mailbox, not only UID 5.
            EXPECT_FALSE(strCommand.starts_with("EXPUNGE")) << strStep; // never the plain one
            // Reached only when everything before it succeeded.
            if (strCommand.starts_with("UID EXPUNGE"))
            {
                // UID EXPUNGE is sent only in the run that is cut at it, which is the run where
                // every earlier step was answered.
                EXPECT_EQ(strStep, "UID EXPUNGE 5");
            }
        }
    }
}

// An 8 MiB message is committed while the server leaves during the upload. The commit must come
// back as STORE_E_CONNECTIONLOST instead of ending the process.
TEST(ImapConnect, AServerThatGoesAwayWhileAMessageIsSentIsAnErrorNotAKilledProgram)
{
    CScriptedImapServer server("IMAP4rev1 UIDPLUS", [](const std::string&, bool*)
                               { return std::string("TAG OK done\r\n"); });
    // With this set, the test expects APPEND to be the last command the server records.
    server.CloseAfterContinuation();
    ASSERT_NE(server.Port(), 0);
    {
        CStorePtr<IStoreNamespace> pNamespace;
        CStorePtr<IStoreFolder> pInbox = OpenScriptedInbox(server, &pNamespace);
        ASSERT_TRUE(pInbox);
        // Far more than the connection's buffers hold: writing goes on after the server left.
        const std::string strText = "Subject: big\r\n\r\n" + std::string(8 << 20, 'x') + "\r\n";
        CStorePtr<IStream> pStream;
        DWORD dwNewId = 0;
        ASSERT_EQ(pInbox->CreateStream(nullptr, 0, pStream.Put(), &dwNewId), S_OK);
        ASSERT_EQ(pStream->Write(strText.data(), static_cast<ULONG>(strText.size()), nullptr),
                  S_OK);
        // Passes only if the write to a closed socket does not end the process, which on POSIX is
        // what SIGPIPE does by default. The commit must report the lost connection instead.
        EXPECT_EQ(pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, nullptr),
                  STORE_E_CONNECTIONLOST);
    }
    server.Join();
    EXPECT_TRUE(server.Commands().back().starts_with("APPEND"));
}

// Uses a raw listening socket that never calls accept. The TCP connect completes through the
// backlog, but no TLS handshake or greeting ever comes.
TEST(ImapConnect, AServerThatNeverGreetsIsATimeOut)
{
    // Connections are taken by the system's backlog, but nobody ever answers them.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cb = sizeof(addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), cb), 0);
    // A backlog of 4 is enough for the client's single connection to complete in the kernel.
    ASSERT_EQ(listen(fd, 4), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &cb), 0);
    CStoreOptions options;
    // imaps makes the client wait for a TLS handshake that never comes; the one-second timeout
    // must end it as STORE_E_TIMEOUT during Connect.
    options.m_strStore = "imaps://jan@127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    options.m_strPassword = "secret";
    options.m_nTimeoutSeconds = 1;
    CStoreError error;
    EXPECT_EQ(OpenStore(options, &error), STORE_E_TIMEOUT) << error.strReason;
    EXPECT_EQ(error.op, EStoreOp::Connect);
    EXPECT_NE(error.strReason.find("127.0.0.1"), std::string::npos) << error.strReason;
    // The socket stays open until after the checks, so the connection is held and does not fail by
    // being refused.
    close(fd);
}

TEST(ImapConnect, AfterALostConnectionTheNextCallConnectsAgainAndSelectsAnew)
{
    const std::string strHead = "Subject: x\r\n\r\n";
    const std::string strFetch =
        "* 1 FETCH (UID 3 FLAGS () INTERNALDATE \"14-Nov-2023 22:13:20 +0000\" RFC822.SIZE 20 "
        "BODYSTRUCTURE (\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 6 1 NIL NIL NIL NIL) "
        "BODY[HEADER.FIELDS (SUBJECT FROM TO CONTENT-TYPE CONTENT-DISPOSITION)] {" +
        std::to_string(strHead.size()) + "}\r\n" + strHead + ")\r\nTAG OK done\r\n";
    // Counts UID FETCH over both connections. Only the first gets BYE and a close.
    int nFetches = 0;
    CScriptedImapServer server(
        "IMAP4rev1 UIDPLUS",
        [&](const std::string& strCommand, bool* pbClose)
        {
            if (!strCommand.starts_with("UID FETCH"))
                return std::string("TAG BAD unknown\r\n");
            // The first connection ends as an idle one would; the second answers.
            *pbClose = ++nFetches == 1;
            return *pbClose ? std::string("* BYE idle for too long\r\n") : strFetch;
        },
        2);
    ASSERT_NE(server.Port(), 0);
    {
        CStorePtr<IStoreNamespace> pNamespace;
        CStorePtr<IStoreFolder> pInbox = OpenScriptedInbox(server, &pNamespace);
        ASSERT_TRUE(pInbox);
        HRESULT hr = S_OK;
        // The first listing meets the BYE, giving an empty result and STORE_E_CONNECTIONLOST.
        EXPECT_TRUE(ListFolder(pInbox.Get(), &hr).empty());
        EXPECT_EQ(hr, STORE_E_CONNECTIONLOST);
        // The same folder object is used again, and it must reconnect on its own to give the full
        // listing.
        const std::vector<CListedMessage> vecMessages = ListFolder(pInbox.Get(), &hr);
        EXPECT_EQ(hr, S_FALSE);
        ASSERT_EQ(vecMessages.size(), 1u);
        EXPECT_EQ(vecMessages[0].m_strKey, "7:3");
    }
    server.Join();
    const std::vector<std::string>& vecCommands = server.Commands();
    // Exactly two LOGIN and two SELECT commands: the second connection logs in and selects again,
    // and nothing more is sent.
    EXPECT_EQ(std::count_if(vecCommands.begin(), vecCommands.end(),
                            [](const std::string& str) { return str.starts_with("LOGIN"); }),
              2);
    EXPECT_EQ(std::count_if(vecCommands.begin(), vecCommands.end(),
                            [](const std::string& str) { return str.starts_with("SELECT"); }),
              2);
}

// Each row runs a replace where neither message fits the account, so the original is put back. It
// checks whether the local copy made beforehand is removed or kept, depending on whether the
// put-back can be confirmed on the server.
TEST(ImapConnect, AnOriginalPutBackThatCannotBeFoundOnTheServerIsKeptOnTheLocalDisk)
{
    // The original has a 300-byte body, so it is clearly longer than strNew.
    const std::string strOriginal = "Subject: x\r\n\r\n" + std::string(300, 'o') + "\r\n";
    const std::string strNew = "Subject: x\r\n\r\nshorter\r\n";
    struct CRow
    {
        const char* pszCase;
        const char* pszPutBack; ///< the answer to the APPEND that puts the original back
        bool bStored;           ///< whether the server then has it as UID 9
        bool bKept;             ///< whether the local copy must stay
    };
    // The account is full: the original is kept on the disk, removed, the rebuilt message does
    // not fit either, and the original goes back. The server says OK to that APPEND.
    const CRow rows[] = {
        {"APPENDUID, but nothing there", "TAG OK [APPENDUID 7 9] done\r\n", false, true},
        {"no APPENDUID", "TAG OK done\r\n", false, true},
        {"APPENDUID of another UIDVALIDITY", "TAG OK [APPENDUID 8 9] done\r\n", true, true},
        {"stored", "TAG OK [APPENDUID 7 9] done\r\n", true, false},
    };
    // The local copies go to a scratch folder; the old value comes back after the test.
    struct CDataHome
    {
        // Reads XDG_DATA_HOME once at construction. The destructor restores it, or unsets it when
        // it was absent, even when an ASSERT leaves the test early.
        const char* pszOld = std::getenv("XDG_DATA_HOME");
        std::string strOld = pszOld ? pszOld : "";
        ~CDataHome()
        {
            if (pszOld)
                setenv("XDG_DATA_HOME", strOld.c_str(), 1);
            else
                unsetenv("XDG_DATA_HOME");
        }
    } dataHome;
    for (const CRow& row : rows)
    {
        CScratchMaildir scratch;
        const std::string strData = scratch.Root() + "/../data";
        // Each row gets its own data home next to a fresh scratch root, so the originals folder
        // starts empty.
        ASSERT_EQ(setenv("XDG_DATA_HOME", strData.c_str(), 1), 0);
        int nAppends = 0;
        CScriptedImapServer server(
            "IMAP4rev1 UIDPLUS",
            [&](const std::string& strCommand, bool*)
            {
                // A fetch of UID 5 that asks for BODY.PEEK[] gets the full original as a literal;
                // any other fetch of UID 5 gets the listing reply.
                if (strCommand.starts_with("UID FETCH 5") &&
                    strCommand.find("BODY.PEEK[]") != std::string::npos)
                    return "* 1 FETCH (UID 5 BODY[] {" + std::to_string(strOriginal.size()) +
                           "}\r\n" + strOriginal + ")\r\nTAG OK done\r\n";
                if (strCommand.starts_with("UID FETCH 5"))
                    return ListingReply(5, strOriginal.size());
                // UID 9 exists only in rows where bStored is set; otherwise the fetch gets a bare
                // tagged OK and finds nothing.
                if (strCommand.starts_with("UID FETCH 9") && row.bStored)
                    return ListingReply(9, strOriginal.size());
                if (strCommand.starts_with("APPEND"))
                    return ++nAppends < 3 ? std::string("TAG NO [OVERQUOTA] over quota\r\n")
                                          : std::string(row.pszPutBack);
                if (strCommand.starts_with("UID EXPUNGE"))
                    return std::string("* 1 EXPUNGE\r\nTAG OK done\r\n");
                return std::string("TAG OK done\r\n");
            });
        ASSERT_NE(server.Port(), 0);
        CStoreError error;
        {
            CStorePtr<IStoreNamespace> pNamespace;
            CStorePtr<IStoreFolder> pInbox = OpenScriptedInbox(server, &pNamespace);
            ASSERT_TRUE(pInbox) << row.pszCase;
            // Every row ends as STG_E_MEDIUMFULL, whether or not the put-back is confirmed.
            EXPECT_EQ(CommitReplacing(pInbox.Get(), strNew, 5), STG_E_MEDIUMFULL) << row.pszCase;
            ASSERT_EQ(pInbox->GetLastError(&error), S_OK);
        }
        server.Join();
        ASSERT_EQ(nAppends, 3) << row.pszCase;
        std::vector<std::string> vecKept;
        std::error_code ec;
        // Passing ec means a missing folder yields no entries instead of throwing, so an empty
        // vecKept covers both the removed and the never-made cases.
        for (const auto& entry :
             std::filesystem::directory_iterator(strData + "/Brannick/parclip/imap-originals", ec))
            vecKept.push_back(entry.path().string());
        // Only "stored" confirms the put-back. APPENDUID 7 9 matches the folder's UIDVALIDITY 7,
        // and UID 9 answers the fetch. The "APPENDUID 8 9" row has UID 9 on the server too, but
        // the UIDVALIDITY differs, so the copy stays.
        if (!row.bKept)
        {
            // Found back as it was: the local copy has done its work.
            EXPECT_TRUE(vecKept.empty()) << row.pszCase;
            EXPECT_NE(error.strReason.find("put back (now UID 9)"), std::string::npos)
                << error.strReason;
            continue;
        }
        // Not found where the server said, or not said where: the original stays on the disk
        // and the reason names the file.
        EXPECT_EQ(vecKept.size(), 1u) << row.pszCase;
        // Stops here when the count is wrong, so vecKept[0] is never read from an empty vector.
        if (vecKept.size() != 1)
            continue;
        // The kept file holds the original's bytes exactly, and the error's reason names that
        // file's path.
        EXPECT_EQ(CScratchMaildir::Read(vecKept[0]), strOriginal) << row.pszCase;
        EXPECT_NE(error.strReason.find(vecKept[0]), std::string::npos)
            << row.pszCase << ": " << error.strReason;
    }
}

// Reaching an IMAP server: certificates checked or pinned, refused logins, and servers that
// misbehave (a scripted responder) giving errors rather than crashes or hangs.
#include "CDovecotServer.h"
#include "StoreTestSupport.h"

#include "store/Store.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <thread>

using namespace vt::test;

namespace
{
struct CConnectRow
{
    const char* pszCase;
    const char* pszHost;
    bool bTls;
    bool bCaFile;       ///< trust the test CA
    const char* pszPin; ///< "" none, "right" the server's fingerprint, else this text
    HRESULT hrExpected;
};

HRESULT OpenStore(const CStoreOptions& options, CStoreError* pError)
{
    CStorePtr<IStoreNamespace> pNamespace;
    if (CreateStoreNamespace(pNamespace.Put(), &options) != S_OK)
        return E_FAIL;
    const HRESULT hr = pNamespace->Initialize(nullptr, 0);
    pNamespace->GetLastError(pError);
    return hr;
}
} // namespace

TEST(ImapConnect, TheCertificateIsVerifiedByChainAndNameOrTakenWhenPinned)
{
    CDovecotServer server;
    ASSERT_TRUE(server.IsRunning());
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
    for (const CConnectRow& row : rows)
    {
        CStoreOptions options;
        options.m_strStore = std::string(row.bTls ? "imaps://" : "imap://") + strUser + "@" +
                             row.pszHost + ":" +
                             std::to_string(row.bTls ? server.ImapsPort() : server.ImapPort());
        options.m_strPassword = CDovecotServer::kPassword;
        options.m_strCaFile = row.bCaFile ? server.CaFile() : "";
        options.m_strFingerprint =
            std::string(row.pszPin) == "right" ? server.Fingerprint() : row.pszPin;
        options.m_nTimeoutSeconds = 10;
        CStoreError error;
        EXPECT_EQ(OpenStore(options, &error), row.hrExpected)
            << row.pszCase << ": " << error.strReason;
        if (row.hrExpected == STORE_E_CERTIFICATE)
        {
            // The refusal names the server and the reason, and gives the fingerprint to pin.
            EXPECT_EQ(error.op, EStoreOp::Connect) << row.pszCase;
            EXPECT_NE(error.strReason.find(row.pszHost), std::string::npos) << error.strReason;
            EXPECT_NE(error.strReason.find(server.Fingerprint()), std::string::npos)
                << error.strReason;
        }
    }
}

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
    options.m_strPasswordCommand = "printf 'secret\\nignored\\n'";
    options.m_strFingerprint = server.Fingerprint();
    CStoreError error;
    EXPECT_EQ(OpenStore(options, &error), S_OK) << error.strReason;
}

namespace
{
/// A one-connection IMAP server on 127.0.0.1 that answers the store's opening commands
/// properly and its first UID FETCH with a scripted reply.
class CScriptedServer
{
public:
    /// strFetchReply: sent for the UID FETCH ("TAG" is replaced by the command's tag); bClose:
    /// close the connection right after it.
    CScriptedServer(std::string strFetchReply, bool bClose)
        : m_strFetchReply(std::move(strFetchReply)), m_bClose(bClose)
    {
        m_fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t cb = sizeof(addr);
        if (m_fdListen >= 0 && bind(m_fdListen, reinterpret_cast<sockaddr*>(&addr), cb) == 0 &&
            listen(m_fdListen, 1) == 0 &&
            getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&addr), &cb) == 0)
            m_nPort = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CScriptedServer()
    {
        m_thread.join();
        if (m_fdListen >= 0)
            close(m_fdListen);
    }
    int Port() const { return m_nPort; }

private:
    void Send(int fd, const std::string& str) { (void)!write(fd, str.data(), str.size()); }

    // Reads one command line; false when the client is gone or silent for long.
    static bool ReadLine(int fd, std::string* pstrLine)
    {
        pstrLine->clear();
        for (;;)
        {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 20000) <= 0)
                return false;
            char c = 0;
            if (read(fd, &c, 1) != 1)
                return false;
            if (c == '\n')
                return true;
            if (c != '\r')
                *pstrLine += c;
        }
    }

    void Serve()
    {
        pollfd pfd{m_fdListen, POLLIN, 0};
        if (m_nPort == 0 || poll(&pfd, 1, 20000) <= 0)
            return;
        const int fd = accept(m_fdListen, nullptr, nullptr);
        if (fd < 0)
            return;
        Send(fd, "* OK scripted server ready\r\n");
        std::string strLine;
        while (ReadLine(fd, &strLine))
        {
            const size_t nSpace = strLine.find(' ');
            const std::string strTag = strLine.substr(0, nSpace);
            std::string strCommand = nSpace == std::string::npos ? "" : strLine.substr(nSpace + 1);
            for (char& c : strCommand)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (strCommand.starts_with("CAPABILITY"))
                Send(fd, "* CAPABILITY IMAP4rev1 UIDPLUS\r\n" + strTag + " OK done\r\n");
            else if (strCommand.starts_with("LOGIN"))
                Send(fd, strTag + " OK logged in\r\n");
            else if (strCommand.starts_with("LIST"))
                Send(fd, "* LIST () \"/\" INBOX\r\n" + strTag + " OK done\r\n");
            else if (strCommand.starts_with("SELECT"))
                Send(fd, "* 1 EXISTS\r\n* OK [UIDVALIDITY 7] v\r\n* OK [UIDNEXT 2] n\r\n" + strTag +
                             " OK [READ-WRITE] done\r\n");
            else if (strCommand.starts_with("UID FETCH"))
            {
                std::string strReply = m_strFetchReply;
                for (size_t n = strReply.find("TAG"); n != std::string::npos;
                     n = strReply.find("TAG"))
                    strReply.replace(n, 3, strTag);
                Send(fd, strReply);
                if (m_bClose)
                    break;
            }
            else if (strCommand.starts_with("LOGOUT"))
            {
                Send(fd, "* BYE bye\r\n" + strTag + " OK done\r\n");
                break;
            }
            else
                Send(fd, strTag + " BAD unknown\r\n");
        }
        close(fd);
    }

    std::string m_strFetchReply;
    bool m_bClose;
    int m_fdListen = -1;
    int m_nPort = 0;
    std::thread m_thread;
};
} // namespace

TEST(ImapConnect, HostileRepliesGiveErrorsNeverACrashOrAHang)
{
    struct CRow
    {
        const char* pszCase;
        const char* pszReply;
        bool bClose;
        HRESULT hrExpected;
    };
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
        CScriptedServer server(row.pszReply, row.bClose);
        ASSERT_NE(server.Port(), 0);
        CStoreOptions options;
        // Plain text is allowed to this machine only, and the responder offers no STARTTLS.
        options.m_strStore = "imap://jan@127.0.0.1:" + std::to_string(server.Port());
        options.m_strPassword = "secret";
        options.m_nTimeoutSeconds = 1;
        CStorePtr<IStoreNamespace> pNamespace;
        ASSERT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
        CStoreError error;
        ASSERT_EQ(pNamespace->Initialize(nullptr, 0), S_OK) << row.pszCase;
        CStorePtr<IStoreFolder> pInbox;
        ASSERT_EQ(pNamespace->OpenFolder(FOLDERID_INBOX, 0, pInbox.Put()), S_OK) << row.pszCase;
        HRESULT hr = S_OK;
        const std::vector<CListedMessage> vecMessages = ListFolder(pInbox.Get(), &hr);
        EXPECT_EQ(hr, row.hrExpected) << row.pszCase;
        EXPECT_TRUE(vecMessages.empty()) << row.pszCase;
        ASSERT_EQ(pInbox->GetLastError(&error), S_OK);
        EXPECT_EQ(error.hr, row.hrExpected) << row.pszCase;
        EXPECT_EQ(error.op, EStoreOp::ListMessages) << row.pszCase;
        EXPECT_FALSE(error.strReason.empty()) << row.pszCase;
        // The store stays usable as an object: a further call fails cleanly too.
        std::string strText;
        EXPECT_TRUE(FAILED(ReadMessage(pInbox.Get(), 1, &strText))) << row.pszCase;
    }
}

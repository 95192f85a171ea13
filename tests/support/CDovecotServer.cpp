/*
 * Runs a private Dovecot IMAP server for tests inside a scratch directory under /tmp. Start makes
 * a CA and a localhost server certificate with openssl, and keeps the certificate's SHA-256
 * fingerprint. It then picks two free loopback ports, writes a passwd-file and configuration,
 * forks dovecot in the foreground, and waits until both ports accept connections. The constructor
 * saves XDG_CACHE_HOME before Start points it into the scratch directory; the destructor stops the
 * server, restores the variable and deletes the directory. AddUser hands out fixed ordinary or
 * quota-limited accounts, and Address, CachePath and Doveadm refer to this one instance.
 */
#include "tests/support/CDovecotServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vt::test
{

namespace
{
// Users of each kind in the passwd-file: enough for a test that takes a fresh account per case.
constexpr int kUsersOfAKind = 16;

// A port nobody listens on now; the small race with other programs is accepted in tests.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cb = sizeof(addr);
    int nPort = 0;
    // The port stays 0 when the socket, bind or getsockname fails, and Start treats 0 as failure.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &cb) == 0)
        nPort = ntohs(addr.sin_port);
    if (fd >= 0)
        close(fd);
    return nPort;
}

bool CanConnect(int nPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    // Returns true only when a plain TCP connect to the loopback port succeeds. The socket is
    // closed either way.
    const bool bOk = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return bOk;
}

// Runs a shell command quietly; true when it succeeded.
bool Shell(const std::string& strCommand)
{
    // Output is discarded; only an exit status of 0 from the shell counts as success.
    return std::system((strCommand + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellOutput(const std::string& strCommand)
{
    std::string strOut;
    // Collects everything the command writes to standard output. If popen fails the result is
    // empty, and the command's exit status is not examined.
    if (FILE* p = popen(strCommand.c_str(), "r"))
    {
        char buf[256];
        size_t n = 0;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
            strOut.append(buf, n);
        pclose(p);
    }
    return strOut;
}

std::string FindDovecot()
{
    // Returns the first executable one of the two usual install paths, or an empty string so that
    // Start can report a missing install.
    for (const char* psz : {"/usr/sbin/dovecot", "/usr/local/sbin/dovecot"})
        if (access(psz, X_OK) == 0)
            return psz;
    return {};
}
} // namespace

CDovecotServer::CDovecotServer(std::string strCapabilities, bool bSpecialFolders)
    : m_strCapabilities(std::move(strCapabilities)), m_bSpecialFolders(bSpecialFolders)
{
    // The old value is saved before Start overwrites it. When the variable was absent, the
    // optional stays empty and the destructor unsets the variable instead of setting it to "".
    if (const char* pszOld = std::getenv("XDG_CACHE_HOME"))
        m_strOldCacheHome = pszOld;
    // A failed Start is reported through ADD_FAILURE, not thrown. Stop then ends a forked server
    // that never became reachable.
    if (!Start())
    {
        ADD_FAILURE() << "the private Dovecot did not start (scratch folder " << m_strDir << ")";
        Stop();
    }
}

CDovecotServer::~CDovecotServer()
{
    Stop();
    if (m_strOldCacheHome)
        setenv("XDG_CACHE_HOME", m_strOldCacheHome->c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    // m_strDir stays empty when mkdtemp failed, so there is nothing to remove.
    if (!m_strDir.empty())
    {
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
    }
}

bool CDovecotServer::Start()
{
    char szDir[] = "/tmp/vt-dovecot-XXXXXX";
    if (!mkdtemp(szDir))
        return false;
    m_strDir = szDir;
    // Dovecot's own processes run as other users and must reach the folder.
    chmod(szDir, 0755);
    // CachePath assumes this location, which puts the cache database inside the scratch directory,
    // where the destructor removes it.
    setenv("XDG_CACHE_HOME", (m_strDir + "/cache").c_str(), 1);
    const std::string strDovecot = FindDovecot();
    if (strDovecot.empty())
    {
        ADD_FAILURE() << "dovecot is not installed (scripts/install-deps.sh installs it)";
        return false;
    }
    // A CA of the run and a server certificate it signed for "localhost" alone, so that an
    // address by number fails the name check while the chain is good.
    const std::string d = m_strDir;
    // P-256 keys written without a passphrase (-nodes), so dovecot can read key.pem unattended.
    // Each command runs after a cd into the scratch directory, so every file lands there.
    const std::string strCurve = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    if (!Shell("cd " + d + " && openssl req -x509" + strCurve +
               " -keyout ca.key -out ca.pem -days 2 -subj /CN=Velotrim-Test-CA"
               " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign") ||
        !Shell("cd " + d + " && openssl req" + strCurve +
               " -keyout key.pem -out req.pem -subj /CN=localhost") ||
        !Shell("cd " + d +
               " && printf 'subjectAltName=DNS:localhost\\n"
               "extendedKeyUsage=serverAuth\\n' > ext.cnf && "
               "openssl x509 -req -in req.pem -CA ca.pem -CAkey ca.key "
               "-CAcreateserial -days 2 -extfile ext.cnf -out cert.pem"))
    {
        ADD_FAILURE() << "openssl could not make the test certificates";
        return false;
    }
    std::string strFp =
        ShellOutput("openssl x509 -in " + d + "/cert.pem -noout -fingerprint -sha256");
    // openssl prints a line such as "sha256 Fingerprint=AB:0F:..."; only the hex digits after '='
    // are kept, lowercased. For example, "AB:0F" becomes "ab0f", with colons and the newline
    // dropped.
    for (char c : strFp.substr(strFp.find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c)))
            m_strFingerprint += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    m_nImapPort = FreePort();
    m_nImapsPort = FreePort();
    // Both ports must be known before WriteConfig, because the configuration embeds them.
    if (!m_nImapPort || !m_nImapsPort || !WriteConfig())
        return false;

    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        // The server goes when the test process goes, even when it crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The child's standard streams go to /dev/null so the server prints nothing into the test
        // output; its log goes to the file named in the configuration.
        const int fdNull = open("/dev/null", O_RDWR);
        dup2(fdNull, 0);
        dup2(fdNull, 1);
        dup2(fdNull, 2);
        const std::string strConf = d + "/dovecot.conf";
        // -F keeps dovecot in the foreground, so the forked pid is the server itself and Stop's
        // kill and waitpid reach it.
        execl(strDovecot.c_str(), "dovecot", "-F", "-c", strConf.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves the parent's atexit handlers and copied stdio
        // buffers untouched.
        _exit(127);
    }
    m_pid = pid;
    // Polls up to 500 times at 20 ms intervals, roughly 10 s. A child that has already exited is
    // reaped and m_pid cleared, so Stop does not signal a reused pid. On timeout m_pid stays set,
    // so the constructor's Stop ends the process.
    for (int i = 0; i < 500; ++i)
    {
        if (CanConnect(m_nImapPort) && CanConnect(m_nImapsPort))
            return true;
        int nStatus = 0;
        if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid)
        {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool CDovecotServer::WriteConfig()
{
    const std::string d = m_strDir;
    // Dovecot refuses root for its login processes and for mail users: as root, its own
    // unprivileged users log in and the mail belongs to "nobody"; otherwise all is ours.
    const bool bRoot = geteuid() == 0;
    const passwd* pwNobody = getpwnam("nobody");
    const passwd* pwMe = getpwuid(geteuid());
    if (!pwMe || (bRoot && !pwNobody))
        return false;
    const uid_t uid = bRoot ? pwNobody->pw_uid : geteuid();
    const gid_t gid = bRoot ? pwNobody->pw_gid : getegid();
    std::filesystem::create_directories(d + "/mail");
    if (bRoot && chown((d + "/mail").c_str(), uid, gid) != 0)
        return false;
    std::ofstream passwd(d + "/passwd");
    // Writes kUsersOfAKind "user" and as many "small" accounts, all with kPassword and the same
    // uid and gid, each with a home under mail/. Only small accounts get a storage quota of
    // kSmallAccountKb kilobytes.
    for (int i = 1; i <= kUsersOfAKind; ++i)
        for (const bool bSmall : {false, true})
            passwd << (bSmall ? "small" : "user") << i << ":{PLAIN}" << kPassword << ":" << uid
                   << ":" << gid << "::" << d << "/mail/" << (bSmall ? "small" : "user") << i
                   << "::nodelay=yes"
                   << (bSmall
                           ? " userdb_quota_rule=*:storage=" + std::to_string(kSmallAccountKb) + "K"
                           : std::string())
                   << "\n";
    // The stream state is checked once after all lines; any failed write leaves it not good.
    if (!passwd.good())
        return false;
    std::ofstream conf(d + "/dovecot.conf");
    conf << "base_dir = " << d << "/run\n"
         << "state_dir = " << d << "/state\n"
         << "log_path = " << d << "/dovecot.log\n"
         << "protocols = imap\n"
         << "listen = 127.0.0.1\n"
         << "ssl = yes\n"
         << "ssl_cert = <" << d << "/cert.pem\n"
         << "ssl_key = <" << d << "/key.pem\n"
         << "default_login_user = " << (bRoot ? "dovenull" : pwMe->pw_name) << "\n"
         << "default_internal_user = " << (bRoot ? "dovecot" : pwMe->pw_name) << "\n"
         << "first_valid_uid = " << uid << "\n"
         << "last_valid_uid = " << uid << "\n"
         << "disable_plaintext_auth = no\n"
         << "auth_mechanisms = plain login\n"
         // A refused login is answered at once, not after the usual delay and penalty.
         << "auth_failure_delay = 0\n"
         << "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n"
         << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << d
         << "/passwd\n}\n"
         << "userdb {\n  driver = passwd-file\n  args = username_format=%u " << d << "/passwd\n}\n"
         << "mail_location = maildir:~/Maildir\n"
         << "mail_plugins = quota\n"
         << "protocol imap {\n  mail_plugins = $mail_plugins imap_quota\n"
         << (m_strCapabilities.empty() ? std::string()
                                       : "  imap_capability = " + m_strCapabilities + "\n")
         << "}\n"
         << "plugin {\n  quota = maildir:User quota\n}\n"
         // Special use by attribute for Sent and Trash under names that say nothing; Drafts
         // only by its name.
         << "namespace inbox {\n  inbox = yes\n  separator = /\n"
         << (m_bSpecialFolders
                 ? "  mailbox Verzonden {\n    special_use = \\Sent\n    auto = create\n  }\n"
                   "  mailbox Prullenbak {\n    special_use = \\Trash\n    auto = create\n  }\n"
                   "  mailbox Drafts {\n    auto = create\n  }\n"
                 : "")
         << "}\n"
         << "service imap-login {\n"
         << "  inet_listener imap {\n    address = 127.0.0.1\n    port = " << m_nImapPort
         << "\n  }\n"
         << "  inet_listener imaps {\n    address = 127.0.0.1\n    port = " << m_nImapsPort
         << "\n    ssl = yes\n  }\n}\n";
    return conf.good();
}

std::string CDovecotServer::CachePath() const
{
    // The cache database path under the XDG_CACHE_HOME that Start set; it is meaningful only after
    // Start has set m_strDir.
    return m_strDir + "/cache/Brannick/parclip/imap-cache.sqlite";
}

std::string CDovecotServer::AddUser(bool bSmall)
{
    // Numbers start at 1 and match the passwd-file names: two calls with bSmall give "small1",
    // then "small2". After kUsersOfAKind of one kind, the call fails the test and returns an empty
    // name.
    int& nUsed = bSmall ? m_nSmallUsers : m_nUsers;
    if (nUsed >= kUsersOfAKind)
    {
        ADD_FAILURE() << "the test server has no more users";
        return {};
    }
    return (bSmall ? "small" : "user") + std::to_string(++nUsed);
}

std::string CDovecotServer::Address(const std::string& strUser, bool bTls) const
{
    return std::string(bTls ? "imaps://" : "imap://") + strUser +
           "@127.0.0.1:" + std::to_string(bTls ? m_nImapsPort : m_nImapPort) + "/";
}

void CDovecotServer::Stop()
{
    if (m_pid <= 0)
        return;
    // SIGTERM first, then up to 250 polls at 20 ms (about 5 s). If the process has not exited by
    // then, SIGKILL and a blocking wait follow. m_pid is reset on both paths, so a second call
    // does nothing.
    kill(m_pid, SIGTERM);
    int nStatus = 0;
    for (int i = 0; i < 250; ++i)
    {
        if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid)
        {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &nStatus, 0);
    m_pid = -1;
}

bool CDovecotServer::Doveadm(const std::string& strArgs) const
{
    // Runs doveadm with this instance's configuration, so commands act on its users and mail.
    // Returns false when doveadm is not found or the command fails.
    for (const char* psz : {"/usr/bin/doveadm", "/usr/local/bin/doveadm"})
        if (access(psz, X_OK) == 0)
            return Shell(std::string(psz) + " -c " + m_strDir + "/dovecot.conf " + strArgs);
    return false;
}

} // namespace vt::test

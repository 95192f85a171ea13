#pragma once
// A private Dovecot IMAP server on 127.0.0.1 for the tests of the IMAP store.

#include <optional>
#include <string>
#include <sys/types.h>

namespace vt::test
{

/// A Dovecot started with its own configuration in a fresh scratch folder: a passwd-file of
/// users (password "secret"), Maildirs in the scratch folder, a certificate made for the run
/// (signed by a throw-away CA, valid for the name "localhost" only), an IMAP port with
/// STARTTLS and an IMAPS port on free ports of 127.0.0.1. Stopped and removed with the object;
/// should the test process die, the server is told to stop as well. While it runs,
/// XDG_CACHE_HOME points into the scratch folder, so the IMAP listing cache of the tests (and
/// of the programs they start) never touches the user's own.
class CDovecotServer
{
public:
    static constexpr const char* kPassword = "secret";

    /// strCapabilities: what the server announces after the login instead of all it can
    /// (e.g. without CONDSTORE and QRESYNC), or "" for its own list. bSpecialFolders: every
    /// account has "Verzonden" (\Sent), "Prullenbak" (\Trash) and "Drafts" from the start;
    /// without, an account holds only its Inbox, as a fresh Maildir does.
    explicit CDovecotServer(std::string strCapabilities = {}, bool bSpecialFolders = true);
    ~CDovecotServer();
    CDovecotServer(const CDovecotServer&) = delete;
    CDovecotServer& operator=(const CDovecotServer&) = delete;

    /// Whether the server runs and takes connections (a failure is recorded in the test).
    bool IsRunning() const { return m_pid > 0; }
    int ImapPort() const { return m_nImapPort; }
    int ImapsPort() const { return m_nImapsPort; }
    /// Kilobytes of a small account.
    static constexpr int kSmallAccountKb = 4;
    /// A user of an empty account not handed out before (bSmall: one that holds only
    /// kSmallAccountKb KB). The users are made before the server starts: the server reads its
    /// passwd-file again only when its time stamp changes, which a quick addition may not do.
    std::string AddUser(bool bSmall = false);
    /// "imaps://USER@127.0.0.1:PORT/" (bTls) or "imap://USER@127.0.0.1:PORT/".
    std::string Address(const std::string& strUser, bool bTls = true) const;
    /// SHA-256 fingerprint of the server certificate, lower-case hex.
    const std::string& Fingerprint() const { return m_strFingerprint; }
    /// The throw-away CA's certificate (PEM) that signed the server certificate.
    std::string CaFile() const { return m_strDir + "/ca.pem"; }
    const std::string& Dir() const { return m_strDir; }
    /// The listing cache's database the IMAP store uses by default while the server runs.
    std::string CachePath() const;
    /// Runs doveadm with the server's configuration and strArgs (shell words, quoted by the
    /// caller), as another program on the server would change mail; true when it succeeded.
    bool Doveadm(const std::string& strArgs) const;

private:
    bool Start();
    void Stop();
    bool WriteConfig();

    std::string m_strDir;
    std::string m_strCapabilities;
    bool m_bSpecialFolders = true;
    std::optional<std::string> m_strOldCacheHome; ///< XDG_CACHE_HOME before, if it was set
    std::string m_strFingerprint;
    int m_nImapPort = 0;
    int m_nImapsPort = 0;
    int m_nUsers = 0;
    int m_nSmallUsers = 0;
    pid_t m_pid = -1;
};

} // namespace vt::test

#pragma once
// An IMAP account on a private Dovecot for the tests: the server, a user with its password,
// messages delivered as another mail program would, and the store opened on it.

#include "tests/support/CDovecotServer.h"

#include "store/Store.h"
#include "store/imap/CImapSession.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vt::test
{

/// A fresh, empty account of a private Dovecot. It starts a server of its own, or takes a
/// further user of a server it shares with other accounts (a test that needs many accounts
/// then starts one server only). The server stops with the last account on it.
class CImapTestAccount
{
public:
    /// INTERNALDATE the messages get unless a test says otherwise (2023-11-14 22:13:20 UTC).
    static constexpr int64_t kReceived = 1700000000;
    /// Longest wait for the server at any step.
    static constexpr int kTimeoutSeconds = 10;

    /// An account on a server of its own (strCapabilities as CDovecotServer takes them).
    explicit CImapTestAccount(std::string strCapabilities = {});
    /// A further account on pServer.
    explicit CImapTestAccount(std::shared_ptr<CDovecotServer> pServer);
    CImapTestAccount(const CImapTestAccount&) = delete;
    CImapTestAccount& operator=(const CImapTestAccount&) = delete;

    /// Whether the server runs and the account has a user (a failure is recorded in the test).
    bool IsRunning() const { return m_pServer->IsRunning() && !m_strUser.empty(); }
    CDovecotServer& Server() const { return *m_pServer; }
    const std::shared_ptr<CDovecotServer>& SharedServer() const { return m_pServer; }
    const std::string& User() const { return m_strUser; }
    /// Moves to a user not handed out before: an empty account on the same server.
    void FreshUser() { m_strUser = m_pServer->AddUser(); }
    /// "imaps://USER@127.0.0.1:PORT/" (bTls) or the STARTTLS address.
    std::string Address(bool bTls = true) const { return m_pServer->Address(m_strUser, bTls); }

    /// How another mail client reaches the account of strUser ("": this account's user).
    CImapSettings Settings(const std::string& strUser = {}, bool bModSeq = false) const;
    /// Connects session as another mail client (the current test records a failure).
    void ConnectOther(CImapSession& session, const std::string& strUser = {}) const;
    /// Delivers strText into strMailbox as another mail client; returns its UID (0 on failure,
    /// which the current test records).
    uint32_t Deliver(const std::string& strMailbox, const std::string& strText, DWORD dwState = 0,
                     const std::string& strKeywords = {}, int64_t nReceived = kReceived,
                     const std::string& strUser = {}) const;

    /// The options that open the store on the account of strUser with the password given.
    CStoreOptions Options(const std::string& strUser = {}) const;
    /// A namespace made and initialized with options (the current test records a failure).
    static CStorePtr<IStoreNamespace> Open(const CStoreOptions& options);
    /// A namespace on this account.
    CStorePtr<IStoreNamespace> Open() const { return Open(Options()); }

private:
    std::shared_ptr<CDovecotServer> m_pServer;
    std::string m_strUser;
};

} // namespace vt::test

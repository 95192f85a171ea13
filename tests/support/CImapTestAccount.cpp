/*
 * Builds the settings and store options for one user from the shared Dovecot's IMAPS port,
 * certificate fingerprint and common password. It uses them to deliver mail through a separate
 * IMAP session or to open the store. Failures are recorded through gtest checks rather than
 * thrown.
 */
#include "tests/support/CImapTestAccount.h"

#include <gtest/gtest.h>

#include <utility>

namespace vt::test
{

CImapTestAccount::CImapTestAccount(std::string strCapabilities)
    : CImapTestAccount(std::make_shared<CDovecotServer>(std::move(strCapabilities)))
{
}

CImapTestAccount::CImapTestAccount(std::shared_ptr<CDovecotServer> pServer)
    : m_pServer(std::move(pServer))
{
    // When the server did not start, no user is made, so User() stays empty and IsRunning()
    // reports false.
    if (m_pServer->IsRunning())
        m_strUser = m_pServer->AddUser();
}

CImapSettings CImapTestAccount::Settings(const std::string& strUser, bool bModSeq) const
{
    CImapSettings settings;
    settings.m_strHost = "127.0.0.1";
    // The IMAPS port, so the session talks TLS from the start, with the fingerprint of the run's
    // certificate.
    settings.m_nPort = m_pServer->ImapsPort();
    settings.m_strUser = strUser.empty() ? m_strUser : strUser;
    settings.m_strPassword = CDovecotServer::kPassword;
    settings.m_strFingerprint = m_pServer->Fingerprint();
    settings.m_nTimeoutSeconds = kTimeoutSeconds;
    settings.m_bModSeq = bModSeq;
    return settings;
}

void CImapTestAccount::ConnectOther(CImapSession& session, const std::string& strUser) const
{
    // A failed ASSERT returns from this helper only; the caller goes on with an unconnected
    // session.
    ASSERT_EQ(session.Connect(Settings(strUser)), S_OK) << session.LastReason();
}

uint32_t CImapTestAccount::Deliver(const std::string& strMailbox, const std::string& strText,
                                   DWORD dwState, const std::string& strKeywords, int64_t nReceived,
                                   const std::string& strUser) const
{
    // Each delivery opens its own session, so it shares no state with the test's store.
    CImapSession session;
    const HRESULT hrConnect = session.Connect(Settings(strUser));
    EXPECT_EQ(hrConnect, S_OK) << session.LastReason();
    if (FAILED(hrConnect))
        return 0;
    // Starts at 0, so a failure that leaves it unset returns 0.
    uint32_t nUid = 0;
    uint32_t nValidity = 0;
    EXPECT_EQ(session.Append(strMailbox, strText, dwState, strKeywords, true, nReceived, &nUid,
                             &nValidity),
              S_OK)
        << session.LastReason();
    return nUid;
}

CStoreOptions CImapTestAccount::Options(const std::string& strUser) const
{
    CStoreOptions options;
    options.m_strStore = m_pServer->Address(strUser.empty() ? m_strUser : strUser);
    options.m_strPassword = CDovecotServer::kPassword;
    options.m_strFingerprint = m_pServer->Fingerprint();
    options.m_nTimeoutSeconds = kTimeoutSeconds;
    return options;
}

CStorePtr<IStoreNamespace> CImapTestAccount::Open(const CStoreOptions& options)
{
    CStorePtr<IStoreNamespace> pNamespace;
    EXPECT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
    if (!pNamespace)
        return pNamespace;
    // GetLastError is read whatever hr is, so a failing Initialize shows the store's reason; the
    // namespace is returned even then.
    const HRESULT hr = pNamespace->Initialize(nullptr, 0);
    CStoreError error;
    pNamespace->GetLastError(&error);
    EXPECT_EQ(hr, S_OK) << error.strReason;
    return pNamespace;
}

} // namespace vt::test

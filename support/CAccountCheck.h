#pragma once
// Connects to an IMAP account and logs in once, to tell the user whether its settings work.

#include "store/CPeerCertificate.h"
#include "store/StoreTypes.h"

#include <string>

namespace vt
{

/// What one login attempt gave.
struct CAccountCheckResult
{
    HRESULT hr = E_FAIL;
    CStoreError error;            ///< the store's details when hr failed
    CPeerCertificate certificate; ///< the refused certificate on STORE_E_CERTIFICATE
};

/// One login to an account, with no widget: safe to run on any thread (it makes its own store
/// objects and shares none).
class CAccountCheck
{
public:
    /// Opens the account strStore ("imaps://USER@HOST:PORT/") with that password and pinned
    /// fingerprint (may be ""), with the listing cache off and at most nTimeoutSeconds per wait.
    static CAccountCheckResult Run(const std::string& strStore, const std::string& strPassword,
                                   const std::string& strFingerprint, int nTimeoutSeconds = 20);
    /// The result in one or two Dutch sentences for the user.
    static std::string Describe(const CAccountCheckResult& result);
    /// The reason a certificate was refused, in Dutch.
    static std::string DescribeProblem(ECertificateProblem problem);
};

} // namespace vt

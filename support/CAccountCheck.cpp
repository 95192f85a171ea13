/*
 * Account checks and their messages. Run builds a store namespace from the given settings and
 * initializes it; on failure it records the namespace's last error and, for remote stores, the
 * certificate the connection refused. Describe and DescribeProblem turn that result into a message
 * from the string table, picking text by result code and certificate problem.
 */
#include "support/CAccountCheck.h"

#include "resources/StringTable.h"
#include "store/CStorePtr.h"
#include "store/IRemoteStore.h"
#include "store/StoreNamespace.h"

namespace vt
{

CAccountCheckResult CAccountCheck::Run(const std::string& strStore, const std::string& strPassword,
                                       const std::string& strFingerprint, int nTimeoutSeconds)
{
    CAccountCheckResult result;
    CStoreOptions options;
    options.m_strStore = strStore;
    options.m_strPassword = strPassword;
    options.m_strFingerprint = strFingerprint;
    options.m_nTimeoutSeconds = nTimeoutSeconds;
    // A check must leave no listing behind.
    options.m_bImapCache = false;
    CStorePtr<IStoreNamespace> pNamespace;
    result.hr = CreateStoreNamespace(pNamespace.Put(), &options);
    // Initialize runs only when creation succeeded, so hr keeps the first failure.
    if (SUCCEEDED(result.hr))
        result.hr = pNamespace->Initialize(nullptr, 0);
    // Without a namespace object there is nothing to ask, and error and certificate keep their
    // defaults.
    if (FAILED(result.hr) && pNamespace)
    {
        pNamespace->GetLastError(&result.error);
        // Only a store that implements IRemoteStore reports a refused certificate; for any other
        // store the field stays at its default.
        if (const auto* pImap = dynamic_cast<const IRemoteStore*>(pNamespace.Get()))
            result.certificate = pImap->RefusedCertificate();
    }
    return result;
}

std::string CAccountCheck::DescribeProblem(ECertificateProblem problem)
{
    switch (problem)
    {
    case ECertificateProblem::NotSent:
        return LoadResString(IDS_CERT_NOT_SENT);
    case ECertificateProblem::Unreadable:
        return LoadResString(IDS_CERT_UNREADABLE);
    case ECertificateProblem::UnknownIssuer:
        return LoadResString(IDS_CERT_UNKNOWN_ISSUER);
    case ECertificateProblem::SelfSigned:
        return LoadResString(IDS_CERT_SELF_SIGNED);
    case ECertificateProblem::Expired:
        return LoadResString(IDS_CERT_EXPIRED);
    case ECertificateProblem::NotYetValid:
        return LoadResString(IDS_CERT_NOT_YET_VALID);
    case ECertificateProblem::WrongHost:
        return LoadResString(IDS_CERT_WRONG_HOST);
    // None, Other and any value not listed here all get the generic certificate text.
    case ECertificateProblem::None:
    case ECertificateProblem::Other:
        break;
    }
    return LoadResString(IDS_CERT_OTHER);
}

std::string CAccountCheck::Describe(const CAccountCheckResult& result)
{
    // Any success code counts, S_FALSE included.
    if (SUCCEEDED(result.hr))
        return LoadResString(IDS_CHECK_OK);
    switch (result.hr)
    {
    case STORE_E_LOGONFAILED:
        return LoadResString(IDS_CHECK_LOGON_FAILED);
    case STORE_E_CONNECTIONLOST:
    case STORE_E_TIMEOUT:
        return LoadResString(IDS_CHECK_UNREACHABLE);
    case STORE_E_CERTIFICATE:
        // No certificate at all: the server offered no encryption.
        if (result.certificate.problem == ECertificateProblem::None)
            return LoadResString(IDS_CHECK_NO_TLS);
        return LoadResString(IDS_CHECK_CERTIFICATE) + " " +
               DescribeProblem(result.certificate.problem);
    case STORE_E_UNSUPPORTED:
    // An invalid argument is shown with the same bad-address text as an unsupported store.
    case E_INVALIDARG:
        return LoadResString(IDS_CHECK_BAD_ADDRESS);
    default:
        // Unmapped failures append the reason the namespace recorded to the generic text.
        return LoadResString(IDS_CHECK_OTHER) + " " + result.error.strReason;
    }
}

} // namespace vt

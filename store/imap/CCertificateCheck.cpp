/*
 * Decides with OpenSSL whether a TLS server's certificate chain is acceptable. Check parses the
 * DER chain, taking the first certificate as the leaf and the rest as untrusted intermediates. It
 * verifies the leaf for server use against the system's trust anchors, plus an optional CA file,
 * and against the requested host name or IP address. When verification fails, a pinned SHA-256
 * fingerprint equal to the leaf's still accepts it. Otherwise the reason and the leaf's subject,
 * issuer and dates are filled in for the caller to show. The helpers wrap OpenSSL objects in
 * owning pointers and format names, times and fingerprints.
 */
#include "store/imap/CCertificateCheck.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cctype>
#include <ctime>
#include <memory>

namespace
{
// Frees what OpenSSL made, with its own function.
template <class T, void (*F)(T*)> struct CFreeWith
{
    // Lets unique_ptr release an OpenSSL object through the library function given as the template
    // argument.
    void operator()(T* p) const { F(p); }
};
void FreeChain(STACK_OF(X509) * p)
{
    // Frees every certificate in the stack, then the stack itself.
    sk_X509_pop_free(p, X509_free);
}
using CX509Ptr = std::unique_ptr<X509, CFreeWith<X509, X509_free>>;
using CStorePtrX509 = std::unique_ptr<X509_STORE, CFreeWith<X509_STORE, X509_STORE_free>>;
using CStoreCtxPtr =
    std::unique_ptr<X509_STORE_CTX, CFreeWith<X509_STORE_CTX, X509_STORE_CTX_free>>;
using CChainPtr = std::unique_ptr<STACK_OF(X509), CFreeWith<STACK_OF(X509), FreeChain>>;

bool IsIpAddress(const std::string& strHost)
{
    // Sixteen bytes hold either an IPv4 or an IPv6 address. Only whether parsing succeeds matters;
    // the parsed bytes are not used.
    unsigned char buf[16];
    return inet_pton(AF_INET, strHost.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, strHost.c_str(), buf) == 1;
}

// ASN.1 time as "YYYY-MM-DD HH:MM:SS UTC"; "" when it cannot be read.
std::string FormatAsn1Time(const ASN1_TIME* pTime)
{
    struct tm t = {};
    if (!pTime || ASN1_TIME_to_tm(pTime, &t) != 1)
        return {};
    char sz[32];
    if (std::strftime(sz, sizeof(sz), "%Y-%m-%d %H:%M:%S UTC", &t) == 0)
        return {};
    return sz;
}

// A distinguished name on one line, UTF-8 kept as it is (no escapes of non-ASCII).
std::string FormatName(const X509_NAME* pName)
{
    std::unique_ptr<BIO, CFreeWith<BIO, BIO_free_all>> pBio(BIO_new(BIO_s_mem()));
    if (!pName || !pBio ||
        X509_NAME_print_ex(pBio.get(), pName, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    char* p = nullptr;
    // A memory BIO's data is not NUL-terminated, so the length comes from BIO_get_mem_data.
    const long n = BIO_get_mem_data(pBio.get(), &p);
    return n > 0 && p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

ECertificateProblem ProblemOf(int nError)
{
    // Maps OpenSSL verification error codes to the categories the caller shows. Any code not
    // listed becomes Other.
    switch (nError)
    {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return ECertificateProblem::SelfSigned;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return ECertificateProblem::UnknownIssuer;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return ECertificateProblem::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return ECertificateProblem::NotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return ECertificateProblem::WrongHost;
    default:
        return ECertificateProblem::Other;
    }
}

// Keeps only hex digits, lower-cased, so "AB:cd 01" becomes "abcd01" and compares directly with
// the output of Sha256Hex.
std::string NormalFingerprint(const std::string& str)
{
    std::string strOut;
    for (char c : str)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            strOut += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return strOut;
}

} // namespace

std::string CCertificateCheck::Sha256Hex(const unsigned char* pDer, size_t cbDer)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int cbDigest = 0;
    if (EVP_Digest(pDer, cbDer, digest, &cbDigest, EVP_sha256(), nullptr) != 1)
        return {};
    static const char HEX[] = "0123456789abcdef";
    std::string str;
    for (unsigned int i = 0; i < cbDigest; ++i)
    {
        // Each digest byte becomes two characters, high nibble first: 0x3F gives "3f". A 32-byte
        // SHA-256 digest gives 64 characters.
        str += HEX[digest[i] >> 4];
        str += HEX[digest[i] & 0xF];
    }
    return str;
}

HRESULT CCertificateCheck::Check(const std::vector<std::string>& vecDer, const std::string& strHost,
                                 const std::string& strCaFile, const std::string& strPin,
                                 std::string* pstrReason, CPeerCertificate* pRefused)
{
    if (vecDer.empty())
    {
        *pstrReason = "certificate of " + strHost + " refused: none was sent";
        // With no certificate sent, only the problem and host are set; the other fields of
        // *pRefused are left untouched.
        pRefused->problem = ECertificateProblem::NotSent;
        pRefused->strHost = strHost;
        return STORE_E_CERTIFICATE;
    }
    CX509Ptr pLeaf;
    // If this allocation fails, intermediates are freed as they are read and verification goes on
    // with the leaf alone.
    CChainPtr pUntrusted(sk_X509_new_null());
    std::string strFingerprint;
    for (const std::string& strDer : vecDer)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(strDer.data());
        // d2i_X509 advances p. A certificate that fails to parse after the leaf is simply skipped.
        X509* pCert = d2i_X509(nullptr, &p, static_cast<long>(strDer.size()));
        // The server's own comes first: when it cannot be read, none behind it may stand in
        // for it in the name check or the pin.
        if (!pCert && !pLeaf)
            break;
        if (!pCert)
            continue;
        if (!pLeaf)
        {
            pLeaf.reset(pCert);
            // The fingerprint covers the raw DER bytes as received, the same bytes a pinned value
            // was taken from.
            strFingerprint =
                Sha256Hex(reinterpret_cast<const unsigned char*>(strDer.data()), strDer.size());
        }
        else if (!pUntrusted || !sk_X509_push(pUntrusted.get(), pCert))
            X509_free(pCert);
    }
    std::string strWhy = "its certificate cannot be read";
    // These defaults remain when no leaf could be parsed, so the pin cannot match and the refusal
    // reports an unreadable certificate.
    ECertificateProblem problem = ECertificateProblem::Unreadable;
    if (pLeaf)
    {
        CStorePtrX509 pStore(X509_STORE_new());
        CStoreCtxPtr pCtx(X509_STORE_CTX_new());
        // Any failure while building the trust store or the context keeps the problem at
        // Unreadable, with the trust-store reason below.
        if (pStore && pCtx && X509_STORE_set_default_paths(pStore.get()) == 1 &&
            (strCaFile.empty() || X509_STORE_load_file(pStore.get(), strCaFile.c_str()) == 1) &&
            X509_STORE_CTX_init(pCtx.get(), pStore.get(), pLeaf.get(), pUntrusted.get()) == 1)
        {
            X509_VERIFY_PARAM* pParam = X509_STORE_CTX_get0_param(pCtx.get());
            X509_VERIFY_PARAM_set_purpose(pParam, X509_PURPOSE_SSL_SERVER);
            // An IP literal is matched against the certificate's IP address entries; any other
            // host is matched against its DNS names.
            if (IsIpAddress(strHost))
                X509_VERIFY_PARAM_set1_ip_asc(pParam, strHost.c_str());
            else
                X509_VERIFY_PARAM_set1_host(pParam, strHost.c_str(), 0);
            // A verified chain is accepted at once, without looking at the pin.
            if (X509_verify_cert(pCtx.get()) == 1)
                return S_OK;
            const int nError = X509_STORE_CTX_get_error(pCtx.get());
            strWhy = X509_verify_cert_error_string(nError);
            problem = ProblemOf(nError);
        }
        else
            strWhy = "the trust store cannot be loaded";
    }
    // The user may have accepted exactly this certificate before.
    if (!strFingerprint.empty() && !strPin.empty() && NormalFingerprint(strPin) == strFingerprint)
        return S_OK;
    *pstrReason =
        "certificate of " + strHost + " refused: " + strWhy +
        (strFingerprint.empty() ? std::string() : " (SHA-256 fingerprint " + strFingerprint + ")");
    // Kept as values, so that the user can be shown what to trust or not.
    pRefused->problem = problem;
    pRefused->strHost = strHost;
    pRefused->strProblem = strWhy;
    pRefused->strSha256 = strFingerprint;
    // Subject, issuer and validity dates are filled only when the leaf parsed; otherwise those
    // fields keep their previous values.
    if (pLeaf)
    {
        pRefused->strSubject = FormatName(X509_get_subject_name(pLeaf.get()));
        pRefused->strIssuer = FormatName(X509_get_issuer_name(pLeaf.get()));
        pRefused->strNotBefore = FormatAsn1Time(X509_get0_notBefore(pLeaf.get()));
        pRefused->strNotAfter = FormatAsn1Time(X509_get0_notAfter(pLeaf.get()));
    }
    return STORE_E_CERTIFICATE;
}

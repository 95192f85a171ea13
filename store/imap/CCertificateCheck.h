#pragma once
// Whether to trust a server's certificates: a pure function of the chain the TLS handshake gave,
// the host asked for, the extra trust anchors and the fingerprint the user accepted.

#include "store/CPeerCertificate.h"
#include "store/StoreTypes.h"

#include <cstddef>
#include <string>
#include <vector>

/// The certificate check of the IMAP store.
class CCertificateCheck
{
public:
    /// SHA-256 of DER bytes as lower-case hex without separators.
    static std::string Sha256Hex(const unsigned char* pDer, size_t cbDer);
    /// Checks vecDer (DER, the server's own first) against strHost, the system's trust anchors
    /// and those of strCaFile ("" for none), and the accepted fingerprint strPin (hex, colons
    /// allowed; "" for none): S_OK, or STORE_E_CERTIFICATE with *pstrReason and *pRefused filled.
    static HRESULT Check(const std::vector<std::string>& vecDer, const std::string& strHost,
                         const std::string& strCaFile, const std::string& strPin,
                         std::string* pstrReason, CPeerCertificate* pRefused);
};

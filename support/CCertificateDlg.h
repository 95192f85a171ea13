#pragma once
// Shows a server certificate that failed verification (template "CERTIFICATE").

#include "store/CPeerCertificate.h"

#include <QDialog>

namespace vt
{

/// Modal: host, reason, subject, issuer, validity and SHA-256 fingerprint; "Weigeren" (the
/// default, Rejected) or "Vertrouwen" (Accepted).
class CCertificateDlg : public QDialog
{
public:
    explicit CCertificateDlg(const CPeerCertificate& certificate, QWidget* pParent = nullptr);

    /// The fingerprint as people read it: upper-case byte pairs separated by colons.
    static QString GroupedFingerprint(const std::string& strHex);
};

} // namespace vt

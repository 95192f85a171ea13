/*
 * Shows a certificate that failed verification, using the CERTIFICATE template. The intro names
 * the host and the reason, worded by CAccountCheck::DescribeProblem. The details go into
 * read-only, selectable labels. Refuse maps to reject and Trust to accept, and Refuse is the
 * default button.
 */
#include "support/CCertificateDlg.h"

#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "support/CAccountCheck.h"

#include <QLabel>
#include <QPushButton>

namespace vt
{
namespace
{
void SetValue(QWidget* pDlg, int nId, const QString& strText)
{
    // Ids that are missing or not labels are skipped silently.
    auto* pLabel = qobject_cast<QLabel*>(GetDlgItem(pDlg, nId));
    if (!pLabel)
        return;
    // The values come from the server: plain text only, and selectable so they can be compared.
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An empty value shows "-" so a row never looks blank.
    pLabel->setText(strText.isEmpty() ? QStringLiteral("-") : strText);
}
} // namespace

// Example: "ab01ff" gives "AB:01:FF"; an odd final digit forms a group alone, and empty input
// gives an empty string.
QString CCertificateDlg::GroupedFingerprint(const std::string& strHex)
{
    QString str;
    for (size_t i = 0; i < strHex.size(); i += 2)
    {
        if (!str.isEmpty())
            str += QLatin1Char(':');
        str += QString::fromStdString(strHex.substr(i, 2)).toUpper();
    }
    return str;
}

CCertificateDlg::CCertificateDlg(const CPeerCertificate& certificate, QWidget* pParent)
    : QDialog(pParent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    CTemplateBuilder::Build(*FindDialogTemplate("CERTIFICATE"), this);
    setFixedSize(size());
    SetValue(this, IDC_CERT_TEXT,
             QString::fromStdString(LoadResString(IDS_CERT_INTRO))
                 .arg(QString::fromStdString(certificate.strHost),
                      QString::fromStdString(CAccountCheck::DescribeProblem(certificate.problem))));
    SetValue(this, IDC_CERT_SUBJECT, QString::fromStdString(certificate.strSubject));
    SetValue(this, IDC_CERT_ISSUER, QString::fromStdString(certificate.strIssuer));
    SetValue(this, IDC_CERT_NOT_BEFORE, QString::fromStdString(certificate.strNotBefore));
    SetValue(this, IDC_CERT_NOT_AFTER, QString::fromStdString(certificate.strNotAfter));
    SetValue(this, IDC_CERT_FINGERPRINT, GroupedFingerprint(certificate.strSha256));
    auto* pRefuse = qobject_cast<QPushButton*>(GetDlgItem(this, IDCANCEL));
    auto* pTrust = qobject_cast<QPushButton*>(GetDlgItem(this, IDOK));
    if (pRefuse)
    {
        connect(pRefuse, &QPushButton::clicked, this, &QDialog::reject);
        // Enter must never trust by accident.
        pRefuse->setDefault(true);
        pRefuse->setFocus();
    }
    if (pTrust)
    {
        // Without this, the Trust button would become the default whenever it gets focus, and
        // Enter would press it.
        pTrust->setAutoDefault(false);
        connect(pTrust, &QPushButton::clicked, this, &QDialog::accept);
    }
}

} // namespace vt

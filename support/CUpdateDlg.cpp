/*
 * Builds the new-version dialog from template "103", puts the maker's host into its text and
 * connects its two buttons to OnOK and OnCancel. Both handlers read the check box back into
 * m_bDontShowAgain and store it as "ShowCheck" before closing. OnOK also hands the download
 * address to the desktop and shows an error with the address when that fails.
 */
#include "support/CUpdateDlg.h"

#include "resources/CTemplateBuilder.h"
#include "support/CHyperLink.h"
#include "support/CSettings.h"
#include "support/UpdateCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace vt
{

CUpdateDlg::CUpdateDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    CTemplateBuilder::Build(*FindDialogTemplate("103"), this);
    // Called after Build so the size the template produced is kept and the user cannot resize the
    // dialog.
    setFixedSize(size());
    if (auto* pText = qobject_cast<QLabel*>(GetDlgItem(this, IDC_STATIC)))
        pText->setText(pText->text().arg(MakerWebHost()));
    if (auto* pOk = qobject_cast<QPushButton*>(GetDlgItem(this, IDOK)))
        connect(pOk, &QPushButton::clicked, this, &CUpdateDlg::OnOK);
    if (auto* pClose = qobject_cast<QPushButton*>(GetDlgItem(this, IDCANCEL)))
        connect(pClose, &QPushButton::clicked, this, &CUpdateDlg::OnCancel);
    // Copies the starting value (unchecked) into the check box.
    DoDataExchange(false);
}

QString CUpdateDlg::DownloadAddress()
{
    return MakerWebHost() + QStringLiteral("/download.php");
}

void CUpdateDlg::DoDataExchange(bool bSaveAndValidate)
{
    auto* pCheck = qobject_cast<QCheckBox*>(GetDlgItem(this, IDC_DONT_SHOW_AGAIN));
    if (!pCheck)
        return;
    if (bSaveAndValidate)
        m_bDontShowAgain = pCheck->isChecked() ? 1 : 0;
    else
        pCheck->setChecked(m_bDontShowAgain != 0);
}

void CUpdateDlg::OnOK()
{
    DoDataExchange(true);
    // Stored before closing, so the choice is saved on either way out.
    CSettings::WriteInt(QStringLiteral("ShowCheck"), m_bDontShowAgain);
    // The user asked for the page: when it cannot be opened, they get its address to open it
    // themselves.
    const QString strAddress = QStringLiteral("http://") + DownloadAddress();
    const int nResult = OpenWebAddress(strAddress, SW_SHOWNORMAL);
    // Only results of 32 or below count as failure; the dialog still closes as accepted
    // afterwards.
    if (nResult <= 32)
    {
        QApplication::beep();
        CHyperLink::ShowOpenError(nResult, strAddress);
    }
    QDialog::done(QDialog::Accepted);
}

void CUpdateDlg::OnCancel()
{
    DoDataExchange(true);
    CSettings::WriteInt(QStringLiteral("ShowCheck"), m_bDontShowAgain);
    QDialog::done(QDialog::Rejected);
}

} // namespace vt

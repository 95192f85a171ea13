/*
 * Builds the password question from the "PASSWORD" template and reads the answer after the dialog
 * closes. The constructor fills the prompt with user and host, puts the note in front, hides the
 * typed text and wires OK and Cancel to accept and reject; Password and Remember read the
 * controls.
 */
#include "support/CPasswordDlg.h"

#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vt
{

CPasswordDlg::CPasswordDlg(const QString& strUser, const QString& strHost, const QString& strNote,
                           QWidget* pParent)
    : QDialog(pParent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    CTemplateBuilder::Build(*FindDialogTemplate("PASSWORD"), this);
    // Keeps the size the template gave, so the dialog cannot be resized.
    setFixedSize(size());
    QString strText =
        QString::fromStdString(LoadResString(IDS_PASSWORD_PROMPT)).arg(strUser, strHost);
    if (!strNote.isEmpty())
        strText = strNote + QLatin1Char(' ') + strText;
    if (auto* pText = qobject_cast<QLabel*>(GetDlgItem(this, IDC_PASSWORD_TEXT)))
    {
        // The user and host come from the identities file: shown as they are, never as markup.
        pText->setTextFormat(Qt::PlainText);
        pText->setText(strText);
    }
    if (auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(this, IDC_PASSWORD_EDIT)))
    {
        pEdit->setEchoMode(QLineEdit::Password);
        pEdit->setFocus();
    }
    if (auto* pOk = qobject_cast<QPushButton*>(GetDlgItem(this, IDOK)))
        connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
    if (auto* pCancel = qobject_cast<QPushButton*>(GetDlgItem(this, IDCANCEL)))
        connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CPasswordDlg::Password() const
{
    const auto* pEdit = qobject_cast<const QLineEdit*>(GetDlgItem(this, IDC_PASSWORD_EDIT));
    // Without the edit control the password comes back empty instead of dereferencing a null
    // pointer.
    return pEdit ? pEdit->text() : QString();
}

bool CPasswordDlg::Remember() const
{
    const auto* pCheck = qobject_cast<const QCheckBox*>(GetDlgItem(this, IDC_PASSWORD_REMEMBER));
    return pCheck && pCheck->isChecked();
}

} // namespace vt

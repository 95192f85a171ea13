#pragma once
// Asks for the password of an IMAP account (template "PASSWORD").

#include <QDialog>
#include <QString>

namespace vt
{

/// Modal: the password without echo and "Onthouden" (keep it in the desktop's keyring).
class CPasswordDlg : public QDialog
{
public:
    /// strUser and strHost name the account in the question; strNote (may be empty) comes
    /// first, e.g. that the last password was refused.
    CPasswordDlg(const QString& strUser, const QString& strHost, const QString& strNote,
                 QWidget* pParent = nullptr);

    QString Password() const;
    bool Remember() const;
};

} // namespace vt

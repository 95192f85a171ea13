#include "support/CUserInterface.h"

#include "support/CCertificateDlg.h"
#include "support/CPasswordDlg.h"
#include "support/MimeApps.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

namespace vt
{
namespace
{
class CRealUserInterface : public IUserInterface
{
public:
    void ShowMessage(QWidget* pOwner, const QString& strCaption, const QString& strText,
                     bool bWarning) override
    {
        QMessageBox box(bWarning ? QMessageBox::Warning : QMessageBox::Information, strCaption,
                        strText, QMessageBox::Ok, pOwner);
        PrepareBox(box);
        box.exec();
    }
    bool Confirm(QWidget* pOwner, const QString& strText) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Velotrim"), strText,
                        QMessageBox::Yes | QMessageBox::No, pOwner);
        box.setDefaultButton(QMessageBox::No);
        PrepareBox(box);
        return box.exec() == QMessageBox::Yes;
    }
    bool ConfirmWithOption(QWidget* pOwner, const QString& strText, const QString& strOption,
                           bool* pbOption) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Velotrim"), strText,
                        QMessageBox::Yes | QMessageBox::No, pOwner);
        box.setDefaultButton(QMessageBox::No);
        auto* pCheck = new QCheckBox(strOption, &box);
        box.setCheckBox(pCheck);
        PrepareBox(box);
        const bool bYes = box.exec() == QMessageBox::Yes;
        *pbOption = bYes && pCheck->isChecked();
        return bYes;
    }
    QString AskSavePath(QWidget* pOwner, const QString& strSuggested) override
    {
        // In the folder used last, else the home folder: never the program's start folder.
        static QString s_strLastFolder;
        const QString strFolder = s_strLastFolder.isEmpty() ? QDir::homePath() : s_strLastFolder;
        const QString strChosen =
            QFileDialog::getSaveFileName(pOwner, QString(), QDir(strFolder).filePath(strSuggested));
        if (!strChosen.isEmpty())
            s_strLastFolder = QFileInfo(strChosen).absolutePath();
        return strChosen;
    }
    QString ChooseFolder(QWidget* pOwner, const QString& strCaption,
                         const QString& strStart) override
    {
        return QFileDialog::getExistingDirectory(pOwner, strCaption, strStart);
    }
    bool ChooseFont(QFont* pFont) override
    {
        // No parent, as the font dialog has always been run.
        QFontDialog dlg(*pFont);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        *pFont = dlg.selectedFont();
        return true;
    }
    bool OpenUrl(const QString& strUrl) override
    {
        const QUrl url(strUrl);
        // The desktop's opener (xdg-open) reports success as soon as it starts, also when nothing
        // on the desktop can open the address; asking the desktop's associations first lets the
        // caller say so.
        if (!HasApplicationForUrl(url))
            return false;
        return QDesktopServices::openUrl(url);
    }

private:
    // Texts in boxes may come from outside (a header field name, a link's address): they are
    // shown as they are, never as rich text, and can be selected and copied.
    static void PrepareBox(QMessageBox& box)
    {
        box.setTextFormat(Qt::PlainText);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The box's own label would hand a link straight to the desktop, past the link policy.
        for (QLabel* pLabel : box.findChildren<QLabel*>())
            pLabel->setOpenExternalLinks(false);
    }
};

CRealUserInterface g_realInterface;
IUserInterface* g_pInterface = &g_realInterface;
} // namespace

bool IUserInterface::AskPassword(QWidget* pOwner, const QString& strUser, const QString& strHost,
                                 const QString& strNote, QString* pstrPassword, bool* pbRemember)
{
    CPasswordDlg dlg(strUser, strHost, strNote, pOwner);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *pstrPassword = dlg.Password();
    *pbRemember = dlg.Remember();
    return true;
}

bool IUserInterface::TrustCertificate(QWidget* pOwner, const CPeerCertificate& certificate)
{
    CCertificateDlg dlg(certificate, pOwner);
    return dlg.exec() == QDialog::Accepted;
}

IUserInterface& UserInterface()
{
    return *g_pInterface;
}

void SetUserInterface(IUserInterface* pInterface)
{
    g_pInterface = pInterface ? pInterface : &g_realInterface;
}

} // namespace vt

#include "CUserInterface.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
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
        QMessageBox box(bWarning ? QMessageBox::Warning : QMessageBox::NoIcon, strCaption, strText,
                        QMessageBox::Ok, pOwner);
        box.exec();
    }
    bool Confirm(QWidget* pOwner, const QString& strText) override
    {
        return QMessageBox::question(pOwner, QStringLiteral("Velotrim"), strText,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    }
    QString AskSavePath(QWidget* pOwner, const QString& strSuggested) override
    {
        return QFileDialog::getSaveFileName(pOwner, QString(), strSuggested);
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
    bool OpenUrl(const QString& strUrl) override { return QDesktopServices::openUrl(QUrl(strUrl)); }
};

CRealUserInterface g_realInterface;
IUserInterface* g_pInterface = &g_realInterface;
} // namespace

IUserInterface& UserInterface()
{
    return *g_pInterface;
}

void SetUserInterface(IUserInterface* pInterface)
{
    g_pInterface = pInterface ? pInterface : &g_realInterface;
}

} // namespace vt

#include "app/CParclipApp.h"

#include "app/CParclipDlg.h"
#include "support/CLogWarning.h"
#include "support/CTranslation.h"
#include "support/DebugLog.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace vt
{

CParclipApp::CParclipApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Brannick"));
    setApplicationName(QStringLiteral("parclip"));
    // No display name: the window system would append it to every window title.
    setDesktopFileName(QStringLiteral("trimlet"));
    // Chosen once: every window is built in this language (the setting applies at the next start).
    CTranslation::Apply(CTranslation::Chosen());
    // In English Qt's own texts are already English; without the English catalogue the program
    // stays Dutch, and so does Qt.
    if (CLanguage::Current() == ELanguage::Dutch)
        InstallToolkitTranslations();
}

int CParclipApp::InstallToolkitTranslations(const QString& strFolder)
{
    const QString strFrom =
        strFolder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : strFolder;
    int nInstalled = 0;
    // qtbase holds every dialog the window uses; the web view's catalogue, where a
    // distribution ships it, covers its few texts.
    for (const char* pszCatalogue : {"qtbase_nl", "qtwebengine_nl"})
    {
        auto* pTranslator = new QTranslator(QCoreApplication::instance());
        if (pTranslator->load(QString::fromLatin1(pszCatalogue), strFrom) &&
            QCoreApplication::installTranslator(pTranslator))
            ++nInstalled;
        else
            delete pTranslator;
    }
    return nInstalled;
}

int CParclipApp::InitInstance()
{
    CParclipDlg dlg;
    // A log that cannot be written is told once, in the window's name.
    CLogWarning::Install(&dlg);
    dlg.DoModal();
    SetLogFailureHandler({});
    // The program reads no command line and reports nothing through its exit code.
    return 0;
}

} // namespace vt

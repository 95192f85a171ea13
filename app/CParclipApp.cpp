#include "CParclipApp.h"

#include "CParclipDlg.h"

namespace vt
{

CParclipApp::CParclipApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Brannick"));
    setApplicationName(QStringLiteral("parclip"));
    setApplicationDisplayName(QStringLiteral("Velotrim"));
    setDesktopFileName(QStringLiteral("trimlet"));
}

int CParclipApp::InitInstance()
{
    CParclipDlg dlg;
    dlg.DoModal();
    // The program reads no command line and reports nothing through its exit code.
    return 0;
}

} // namespace vt

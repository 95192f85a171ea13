#pragma once
// The application object: settings location, the language with the toolkit's Dutch texts, then
// the main dialog until it closes.

#include <QApplication>
#include <QString>

namespace vt
{

/// The one application object of the program.
class CParclipApp : public QApplication
{
public:
    CParclipApp(int& argc, char** argv);

    /// Runs the main dialog; returns the process exit code (0).
    int InitInstance();

    /// Installs Qt's own Dutch texts (its dialogs' buttons and labels: save, font, Yes/No,
    /// "file exists") from strFolder, by default Qt's translations folder. Called when the
    /// program speaks Dutch, whatever the desktop's locale. Returns how many catalogues were
    /// installed (0 when none is there: Qt then speaks English).
    static int InstallToolkitTranslations(const QString& strFolder = QString());
};

} // namespace vt

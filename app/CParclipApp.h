#pragma once
// The application object: settings location, then the main dialog until it closes.

#include <QApplication>

namespace vt
{

/// The one application object of the program.
class CParclipApp : public QApplication
{
public:
    CParclipApp(int& argc, char** argv);

    /// Runs the main dialog; returns the process exit code (0).
    int InitInstance();
};

} // namespace vt

#include "app/CParclipApp.h"
#include "support/CSafeWebPage.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Both must happen before the application object exists.
    vt::RegisterPreviewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    vt::CParclipApp app(argc, argv);
    return app.InitInstance();
}

// Runs the tests inside one QApplication, with the user's folders moved to a scratch place so
// that no test reads or changes the real settings, identities or documents.
#include "support/CSafeWebPage.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    char szTemplate[] = "/tmp/vt-app-tests-XXXXXX";
    const char* pszHome = mkdtemp(szTemplate);
    if (!pszHome)
        return 1;
    const std::string strHome = pszHome;
    setenv("HOME", strHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (strHome + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (strHome + "/.local/share").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform's own screen (800 x 800) is smaller than a desktop's: the window's
    // default 800 x 600 and its frame would not fit on it. Give it a common desktop screen.
    if (std::string(getenv("QT_QPA_PLATFORM")) == "offscreen")
    {
        // At a scale factor the screen has as many more pixels, as a high-resolution one has.
        const char* pszScale = getenv("QT_SCALE_FACTOR");
        const int nScale = pszScale && std::atoi(pszScale) > 1 ? std::atoi(pszScale) : 1;
        const std::string strConfig = strHome + "/screens.json";
        if (FILE* pFile = std::fopen(strConfig.c_str(), "w"))
        {
            std::fprintf(pFile,
                         "{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"Desktop\", "
                         "\"x\": 0, \"y\": 0, \"width\": %d, \"height\": %d, "
                         "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                         1600 * nScale, 1200 * nScale);
            std::fclose(pFile);
            setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + strConfig).c_str(), 1);
        }
    }
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 0);
    setenv("TZ", "UTC", 1);
    tzset();
    QDir().mkpath(QString::fromStdString(strHome + "/Documents"));

    vt::RegisterPreviewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int nResult = RUN_ALL_TESTS();
    QDir(QString::fromStdString(strHome)).removeRecursively();
    return nResult;
}

// The debug log in the desktop's documents folder: made when missing, and a log that cannot be
// written told once, in Dutch, when logging is switched on and at the first lost line.
#include "attachments/CErrorWording.h"
#include "resources/CTemplateBuilder.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "support/CLogWarning.h"
#include "support/CPreferencesDlg.h"
#include "support/DebugLog.h"
#include "tests/app/DialogTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vt
{
namespace
{

using test::WaitFor;
namespace fs = std::filesystem;

std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LogWarning : public test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_strSavedPath = g_szLogPath;
        m_strRoot = m_dir.path().toStdString();
        // A regular file where the log's folder should be: the log can never be opened.
        std::ofstream(m_strRoot + "/een-bestand") << "x";
        m_strUnwritable = m_strRoot + "/een-bestand/TRIMLET_LOG.MDM";
        SetLogFailureReported(false);
    }
    void TearDown() override
    {
        SetLogFailureHandler({});
        SetLogFailureReported(false);
        g_bLogEnabled = false;
        g_szLogPath = m_strSavedPath;
        const std::string strUserDirs = QDir::homePath().toStdString() + "/.config/user-dirs.dirs";
        std::remove(strUserDirs.c_str());
        DialogTest::TearDown();
    }
    QString ExpectedBox(const std::string& strPath) const
    {
        QString strFirst = QString::fromStdString(LoadResString(IDS_LOG_UNWRITABLE));
        strFirst.chop(1);
        return strFirst + QStringLiteral("\nSchrijven van het logbestand mislukt (pad ") +
               QString::fromStdString(strPath) +
               QStringLiteral("): een deel van het pad is geen map.");
    }

    QTemporaryDir m_dir;
    std::string m_strSavedPath;
    std::string m_strRoot;
    std::string m_strUnwritable;
};

TEST_F(LogWarning, AMissingDocumentsFolderIsMade)
{
    g_szLogPath = MakeLogPath(m_strRoot + "/Documenten/nieuw");
    g_bLogEnabled = true;
    int nCalls = 0;
    SetLogFailureHandler([&](const std::string&, int) { ++nCalls; });
    WriteLog("Opened folder %d\n", 3);
    EXPECT_EQ(ReadFile(g_szLogPath).substr(20), "Opened folder 3\r\n");
    EXPECT_EQ(nCalls, 0);
    EXPECT_FALSE(LogFailureReported());
}

TEST_F(LogWarning, TheFirstLostLineIsReportedOnceWithPathAndReason)
{
    g_szLogPath = m_strUnwritable;
    g_bLogEnabled = true;
    std::vector<std::pair<std::string, int>> vecCalls;
    SetLogFailureHandler([&](const std::string& strPath, int nErrno)
                         { vecCalls.emplace_back(strPath, nErrno); });
    WriteLog("one\n");
    WriteLog("two\n");
    ASSERT_EQ(vecCalls.size(), 1u);
    EXPECT_EQ(vecCalls[0].first, m_strUnwritable);
    EXPECT_EQ(vecCalls[0].second, ENOTDIR);
    EXPECT_TRUE(LogFailureReported());
    // Logging off: nothing is tried, nothing reported.
    SetLogFailureReported(false);
    g_bLogEnabled = false;
    WriteLog("three\n");
    EXPECT_EQ(vecCalls.size(), 1u);
    g_bLogEnabled = true;
    WriteLog("four\n");
    EXPECT_EQ(vecCalls.size(), 2u);
}

TEST_F(LogWarning, PrepareMakesTheFileOrSaysWhy)
{
    g_szLogPath = m_strUnwritable;
    EXPECT_EQ(PrepareLogFile(), ENOTDIR);
    g_szLogPath = MakeLogPath(m_strRoot + "/nog-niet-daar");
    EXPECT_EQ(PrepareLogFile(), 0);
    EXPECT_TRUE(fs::exists(g_szLogPath));
    EXPECT_EQ(ReadFile(g_szLogPath), ""); // no line written
}

TEST_F(LogWarning, TheBoxComesOnceAfterTheCurrentWork)
{
    QWidget owner;
    CLogWarning::Install(&owner);
    g_szLogPath = m_strUnwritable;
    g_bLogEnabled = true;
    WriteLog("Opened folder %d\n", 1);
    // Not in the middle of what logged the line.
    EXPECT_TRUE(Boxes().empty());
    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }));
    WriteLog("Opened folder %d\n", 2);
    WriteLog("Opened folder %d\n", 3);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], ExpectedBox(m_strUnwritable));
    EXPECT_EQ(m_ui.m_vecMessages[0].strCaption, QStringLiteral("Velotrim"));
}

TEST_F(LogWarning, SwitchingLoggingOnChecksTheLogAtOnce)
{
    QWidget owner;
    CLogWarning::Install(&owner);
    g_szLogPath = m_strUnwritable;
    CSettings::WriteInt(QStringLiteral("Logfile"), 0);
    {
        CPreferencesDlg dlg;
        dlg.OnInitDialog();
        qobject_cast<QCheckBox*>(GetDlgItem(&dlg, IDC_PREF_LOGFILE))->click();
        dlg.OnOK();
    }
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], ExpectedBox(m_strUnwritable));
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("Logfile")), 1); // the choice stands
    // That was the run's report: lost lines after it show nothing more.
    g_bLogEnabled = true;
    WriteLog("lost\n");
    QApplication::processEvents();
    EXPECT_EQ(Boxes().size(), 1u);

    // Already on when the dialog opened: OK checks nothing again.
    SetLogFailureReported(false);
    {
        CPreferencesDlg dlg;
        dlg.OnInitDialog();
        dlg.OnOK();
    }
    EXPECT_EQ(Boxes().size(), 1u);

    // Switched on with a documents folder still to be made: made, no box.
    CSettings::WriteInt(QStringLiteral("Logfile"), 0);
    g_szLogPath = MakeLogPath(m_strRoot + "/Documenten");
    {
        CPreferencesDlg dlg;
        dlg.OnInitDialog();
        qobject_cast<QCheckBox*>(GetDlgItem(&dlg, IDC_PREF_LOGFILE))->click();
        dlg.OnOK();
    }
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(fs::exists(g_szLogPath));
}

TEST_F(LogWarning, TheWindowLogsToTheDesktopsDocumentsFolder)
{
    // The desktop names its documents folder in user-dirs.dirs; it need not exist yet.
    const QString strHome = QDir::homePath();
    QDir().mkpath(strHome + QStringLiteral("/.config"));
    std::ofstream(strHome.toStdString() + "/.config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/Mijn documenten\"\n";
    const std::string strWanted = strHome.toStdString() + "/Mijn documenten/TRIMLET_LOG.MDM";
    ASSERT_FALSE(fs::exists(strWanted));
    CSettings::WriteInt(QStringLiteral("Logfile"), 1);
    {
        CParclipDlg dlg;
        CLogWarning::Install(&dlg);
        ASSERT_TRUE(StartAndWait(dlg));
        EXPECT_EQ(g_szLogPath, strWanted);
        const std::string strLog = ReadFile(strWanted);
        EXPECT_EQ(strLog.substr(17, 21), " - VLT version 1.07\r\n") << strLog;
        QApplication::processEvents();
        EXPECT_TRUE(Boxes().empty());
        dlg.reject();
    }
    fs::remove_all(strHome.toStdString() + "/Mijn documenten");

    // A documents folder that cannot be: the window says so once, after start-up.
    std::ofstream(strHome.toStdString() + "/.config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << m_strRoot << "/een-bestand/docs\"\n";
    {
        CParclipDlg dlg;
        CLogWarning::Install(&dlg);
        ASSERT_TRUE(StartAndWait(dlg));
        ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], ExpectedBox(m_strRoot + "/een-bestand/docs/TRIMLET_LOG.MDM"));
        dlg.reject();
    }
}

} // namespace
} // namespace vt

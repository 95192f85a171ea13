// The debug log's line format, its path and its switch.
#include "support/DebugLog.h"

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace vt
{
namespace
{

// Reads the whole file in binary mode so that "\r\n" is seen as written; a missing file gives an
// empty string.
std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// std::tm counts years from 1900 and months from 0, so these fields print as "04" and "09" in the
// MM/DD/YY stamp.
TEST(DebugLog, LineFormatWithCrLf)
{
    std::tm t{};
    t.tm_year = 109;
    t.tm_mon = 3;
    t.tm_mday = 14;
    t.tm_hour = 10;
    t.tm_min = 15;
    t.tm_sec = 2;
    // A trailing "\n" becomes "\r\n"; text without one gets no line end, and a "\r\n" already
    // there gets one more "\r".
    EXPECT_EQ(FormatLogLine(t, "VLT version 1.07\n"), "04/14/09 10:15:02 - VLT version 1.07\r\n");
    EXPECT_EQ(FormatLogLine(t, "no end"), "04/14/09 10:15:02 - no end");
    EXPECT_EQ(FormatLogLine(t, "crlf\r\n"), "04/14/09 10:15:02 - crlf\r\r\n");
}

TEST(DebugLog, PathBesideTheDocumentsFolder)
{
    // A trailing slash is not doubled, and an empty folder gives the bare file name.
    EXPECT_EQ(MakeLogPath("/home/u/Documents"), "/home/u/Documents/TRIMLET_LOG.MDM");
    EXPECT_EQ(MakeLogPath("/home/u/Documents/"), "/home/u/Documents/TRIMLET_LOG.MDM");
    EXPECT_EQ(MakeLogPath(""), "TRIMLET_LOG.MDM");
}

// Redirects the global log path into a temporary folder for each test and restores the global path
// and switch afterwards, so the tests touch no real log.
class DebugLogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strSavedPath = g_szLogPath;
        m_bSavedEnabled = g_bLogEnabled;
        g_szLogPath = MakeLogPath(m_dir.path().toStdString());
    }
    void TearDown() override
    {
        g_szLogPath = m_strSavedPath;
        g_bLogEnabled = m_bSavedEnabled;
    }
    QTemporaryDir m_dir;
    std::string m_strSavedPath;
    bool m_bSavedEnabled = false;
};

TEST_F(DebugLogFile, OffWritesNothing)
{
    g_bLogEnabled = false;
    WriteLog("Found %d messages\n", 3);
    EXPECT_FALSE(std::filesystem::exists(g_szLogPath));
}

// Each line begins with a 20-character prefix "MM/DD/YY HH:MM:SS - " (8 + 1 + 8 + 3), so the first
// text starts at 20, "/" sits at 2, " - " at 17, and the second line's text at 20 + 18 + 20 = 58.
TEST_F(DebugLogFile, OnAppendsFormattedLines)
{
    g_bLogEnabled = true;
    WriteLog("Found %d messages\n", 3);
    WriteLog("Folder-id %d = %s\n", 7, "Archief");
    const std::string strText = ReadFile(g_szLogPath);
    ASSERT_EQ(strText.size(),
              2 * 20 + std::string("Found 3 messages\r\nFolder-id 7 = Archief\r\n").size());
    EXPECT_EQ(strText.substr(20, 18), "Found 3 messages\r\n");
    EXPECT_EQ(strText.substr(2, 1), "/");
    EXPECT_EQ(strText.substr(17, 3), " - ");
    EXPECT_EQ(strText.substr(58), "Folder-id 7 = Archief\r\n");
}

// A plain file stands where the log's folder would be, so the folder cannot be made and the file
// cannot be opened; the line is dropped without a crash.
TEST_F(DebugLogFile, UnopenableFileDropsTheLine)
{
    g_bLogEnabled = true;
    // A missing folder is made now (the desktop's documents folder may not exist yet); a
    // regular file where the folder should be cannot be opened.
    std::ofstream(m_dir.path().toStdString() + "/not-a-folder") << "x";
    g_szLogPath = m_dir.path().toStdString() + "/not-a-folder/TRIMLET_LOG.MDM";
    WriteLog("lost\n");
    EXPECT_FALSE(std::filesystem::exists(g_szLogPath));
    // Resets the failure-reported state so later tests start as this one did.
    SetLogFailureReported(false);
}

} // namespace
} // namespace vt

// The real trimlet-cli chooses its language as the window does: the window's settings file, then
// the locale. The notes it writes into mail and its summary follow that choice.
#include "tests/cli/StripTestMessages.h"
#include "tests/support/CScratchMaildir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vt::test
{
namespace
{
namespace fs = std::filesystem;

struct CRow
{
    const char* pszSetting; // null: no settings file at all
    const char* pszLocale;  // LC_ALL of the run
    bool bEnglish;
};

// Runs the program with only the given settings and locale; returns what it printed.
std::string RunStrip(const std::string& strRoot, const fs::path& config, const char* pszLocale)
{
    const std::string strCommand =
        "env -i PATH=/usr/bin:/bin HOME='" + config.parent_path().string() + "' XDG_CONFIG_HOME='" +
        config.string() + "' LC_ALL='" + pszLocale + "' " + VT_TRIMLET_CLI + " --store '" +
        strRoot + "' strip Inbox --all 2>&1";
    FILE* pPipe = popen(strCommand.c_str(), "r");
    if (!pPipe)
        return "cannot start";
    std::string strOut;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), pPipe)) > 0;)
        strOut.append(buf, n);
    const int nStatus = pclose(pPipe);
    EXPECT_EQ(nStatus, 0) << strOut;
    return strOut;
}

TEST(CliLanguage, NotesAndSummaryFollowTheSettingThenTheLocale)
{
    const CRow rows[] = {
        {nullptr, "C", false},
        {nullptr, "nl_NL.UTF-8", false},
        {nullptr, "en_GB.UTF-8", true},
        {"", "en_GB.UTF-8", true},
        {"", "C", false},
        {"en", "C", true},
        {"en", "nl_NL.UTF-8", true},
        {"nl", "en_GB.UTF-8", false},
        {"xx", "nl_NL.UTF-8", false},
    };
    for (const CRow& row : rows)
    {
        SCOPED_TRACE(std::string(row.pszSetting ? row.pszSetting : "(no file)") + " " +
                     row.pszLocale);
        CScratchMaildir maildir;
        maildir.Add("", Numbered(1, 1));
        const fs::path config = fs::path(maildir.Root()).parent_path() / "config";
        fs::remove_all(config);
        if (row.pszSetting)
        {
            fs::create_directories(config / "Brannick");
            std::ofstream(config / "Brannick" / "parclip.conf")
                << "[Settings]\nLogfile=0\nLanguage=" << row.pszSetting << "\n";
        }
        const std::string strOut = RunStrip(maildir.Root(), config, row.pszLocale);
        fs::remove_all(config);
        const std::vector<std::string> vecTexts = maildir.Texts();
        ASSERT_EQ(vecTexts.size(), 1u);
        if (row.bEnglish)
        {
            EXPECT_NE(vecTexts[0].find("*** Attachment 'f0.bin' removed. ***"), std::string::npos);
            EXPECT_NE(strOut.find("1 mails processed, 1 attachments removed"), std::string::npos)
                << strOut;
        }
        else
        {
            EXPECT_NE(vecTexts[0].find("*** Bijlage 'f0.bin' verwijderd. ***"), std::string::npos);
            EXPECT_NE(strOut.find("1 mailtjes verwerkt, 1 bijlagen verwijderd"), std::string::npos)
                << strOut;
        }
    }
}

} // namespace
} // namespace vt::test

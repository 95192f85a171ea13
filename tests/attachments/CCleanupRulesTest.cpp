// The cleanup rules: what they read, what they match, their text and their saved form.
#include "attachments/CCleanupRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace vt
{
namespace
{

// Tests CCleanupRules: the static parsers for sizes, ages and dates, and the matching of messages,
// attachments and folders. It also covers the text written by ToText and read back by FromText,
// and Save and Load of named rule files under XDG_CONFIG_HOME. Each table row pairs an input with
// the wanted result, and the input is streamed on failure so the failing row is named. The date
// tests set TZ and call tzset first, because the seconds a date gives depend on the local zone.
// The save test points XDG_CONFIG_HOME at a directory for its own process and removes it at the
// end.
TEST(CleanupRules, SizesAgesAndDates)
{
    // Suffixes K, M (also "mb") and G multiply by powers of 1024; 17179869183G is the largest G
    // value that fits, since 17179869184 is 2^34 and 2^34 * 2^30 is 2^64.
    const struct
    {
        const char* pszText;
        bool bOk;
        uint64_t cb;
    } sizes[] = {
        {"0", true, 0},
        {"1048576", true, 1048576},
        {"512K", true, 512 * 1024},
        {"1M", true, 1 << 20},
        {"1mb", true, 1 << 20},
        {"2G", true, 2ull << 30},
        {"17179869183G", true, 17179869183ull << 30},
        {"17179869184G", false, 0}, // 2^64: does not fit
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"M", false, 0},
        {"1.5M", false, 0},
        {"-1", false, 0},
        {"1T", false, 0},
        {"1 M", false, 0},
        {"1MM", false, 0},
    };
    for (const auto& row : sizes)
    {
        // cb starts at 7, so a row that parses must overwrite it; refused rows leave cb unchecked.
        uint64_t cb = 7;
        EXPECT_EQ(CCleanupRules::ParseSize(row.pszText, &cb), row.bOk) << row.pszText;
        if (row.bOk)
        {
            EXPECT_EQ(cb, row.cb) << row.pszText;
        }
    }

    // d is a day, w 7 days, m 30 days, y or j 365 days: 2y gives 730 * 86400. The limit is 10000
    // years, and a zero age is refused.
    const struct
    {
        const char* pszText;
        int64_t nSeconds; // 0: refused
    } ages[] = {
        {"90d", 90 * 86400},
        {"3w", 21 * 86400},
        {"6m", 180 * 86400},
        {"2y", 730 * 86400},
        {"2Y", 730 * 86400},
        {"2j", 730 * 86400},
        {"1J", 365 * 86400},
        {"0d", 0},
        {"d", 0},
        {"2", 0},
        {"2x", 0},
        {"-2y", 0},
        {"99999999999y", 0},
        {"", 0},
        {"10000y", 10000 * 365 * 86400LL},
        {"10001y", 0},
    };
    for (const auto& row : ages)
    {
        // n starts at 0 and must stay 0 when the text is refused.
        int64_t n = 0;
        EXPECT_EQ(CCleanupRules::ParseAge(row.pszText, &n), row.nSeconds != 0) << row.pszText;
        EXPECT_EQ(n, row.nSeconds) << row.pszText;
    }

    // In UTC, 2024-02-29 is 19782 days after the epoch: 19782 * 86400 = 1709164800.
    setenv("TZ", "UTC", 1);
    tzset();
    int64_t nTime = 0;
    EXPECT_TRUE(CCleanupRules::ParseDate("2024-02-29", &nTime));
    EXPECT_EQ(nTime, 1709164800);
    // A leap day in a year without one, months out of range, unpadded or two-digit parts, the
    // wrong separator, a day before 1970, trailing text and empty text are each refused.
    for (const char* pszBad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-1-01", "24-01-01",
                               "2024/01/01", "1969-12-31", "2024-01-01x", ""})
        EXPECT_FALSE(CCleanupRules::ParseDate(pszBad, &nTime)) << pszBad;
}

TEST(CleanupRules, MessagesAttachmentsAndFolders)
{
    CCleanupRules rules;
    // With neither an age nor a date set, the cutoff is INT64_MAX, so every time falls before it.
    EXPECT_EQ(rules.CutOff(1'000'000'000), INT64_MAX);
    rules.m_nOlderThan = 1000;
    // The age counts back from now: 1000000000 - 1000.
    EXPECT_EQ(rules.CutOff(1'000'000'000), 999'999'000);
    rules.m_nBefore = 500;
    EXPECT_EQ(rules.CutOff(1'000'000'000), 500); // the earlier of the two
    rules.m_cbMinMessage = 100;
    // A message matches only when its time is strictly before the cutoff and its size is at least
    // m_cbMinMessage: 499 < 500 and 100 >= 100.
    EXPECT_TRUE(rules.MatchesMessage(499, 100, 500));
    EXPECT_FALSE(rules.MatchesMessage(500, 100, 500));
    EXPECT_FALSE(rules.MatchesMessage(499, 99, 500));

    rules.m_cbMinAttachment = 10;
    // Patterns match the MIME type or the file name without regard to case ("*.PDF" matches
    // report.pdf); an exclusion wins over a match, and inline parts never match.
    rules.m_vecTypes = {"image/*", "*.PDF"};
    rules.m_vecExcludeTypes = {"image/svg*", "keep-*"};
    const struct
    {
        const char* pszType;
        const char* pszName;
        uint64_t cb;
        bool bInline;
        bool bWant;
    } attachments[] = {
        {"image/png", "a.png", 10, false, true},
        {"IMAGE/JPEG", "b", 10, false, true},
        {"image/png", "a.png", 9, false, false},      // too small
        {"image/png", "a.png", 10, true, false},      // shown in the HTML
        {"image/svg+xml", "c.svg", 10, false, false}, // left out by type
        {"application/pdf", "report.pdf", 10, false, true},
        {"application/pdf", "keep-report.pdf", 10, false, false},
        {"application/pdf", "report.pdf.exe", 10, false, false},
        {"application/zip", "x.zip", 10, false, false},
        {"text/plain", "image/png", 10, false, false}, // a name is no type
    };
    for (const auto& row : attachments)
        EXPECT_EQ(rules.MatchesAttachment(row.pszType, row.pszName, row.cb, row.bInline), row.bWant)
            << row.pszType << " " << row.pszName;
    // A pattern of stars costs no more than its length times the text's.
    EXPECT_FALSE(
        CCleanupRules::MatchesPattern(std::string(200, '*') + "x", "", std::string(5000, 'a')));

    const struct
    {
        ECleanupScope scope;
        const char* pszPath;
        bool bWant;
    } folders[] = {
        {ECleanupScope::Folder, "Archief", true},
        {ECleanupScope::Folder, "Archief/2024", false},
        {ECleanupScope::Tree, "Archief/2024", true},
        {ECleanupScope::Tree, "Archief2", false},
        {ECleanupScope::Tree, "Archief/Oud", false}, // left out with its sub-folders
        {ECleanupScope::Tree, "Archief/Oud/1999", false},
        {ECleanupScope::Store, "Inbox", true},
        {ECleanupScope::Store, "Sent", false},
    };
    // With the trailing slash on m_strFolder, Folder covers that folder only, Tree also its
    // sub-folders but not "Archief2", and Store every folder. An exclusion drops a folder together
    // with its sub-folders.
    CCleanupRules scope;
    scope.m_strFolder = "Archief/";
    scope.m_vecExcludeFolders = {"Archief/Oud", "Sent"};
    for (const auto& row : folders)
    {
        scope.m_scope = row.scope;
        EXPECT_EQ(scope.CoversFolder(row.pszPath), row.bWant)
            << static_cast<int>(row.scope) << " " << row.pszPath;
    }
}

TEST(CleanupRules, TextRoundTripAndMalformedText)
{
    // A zone with an offset checks that the date is written and read back in local time.
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
    CCleanupRules rules;
    rules.m_scope = ECleanupScope::Tree;
    rules.m_strFolder = "Archief/2024";
    rules.m_vecExcludeFolders = {"Archief/2024/Belasting"};
    ASSERT_TRUE(CCleanupRules::ParseDate("2024-06-30", &rules.m_nBefore));
    rules.m_nOlderThan = 730 * 86400;
    rules.m_cbMinMessage = 3 << 20;
    rules.m_cbMinAttachment = 1500;
    rules.m_vecTypes = {"image/*", "*.pdf"};
    rules.m_vecExcludeTypes = {"*.ics"};
    const std::string strText = rules.ToText();
    // Keys come in a fixed order; sizes use a suffix when it is exact (3M), otherwise bytes
    // (1500); the age is written as 2y.
    EXPECT_EQ(strText, "folder: Archief/2024\nrecursive: yes\n"
                       "exclude-folder: Archief/2024/Belasting\nbefore: 2024-06-30\n"
                       "older-than: 2y\nmin-message-size: 3M\nmin-size: 1500\n"
                       "type: image/*\ntype: *.pdf\nexclude-type: *.ics\n");
    CCleanupRules back;
    std::string strWhy;
    ASSERT_TRUE(CCleanupRules::FromText(strText, &back, &strWhy)) << strWhy;
    EXPECT_EQ(back.ToText(), strText);
    // The date's seconds survive the round trip exactly.
    EXPECT_EQ(back.m_nBefore, rules.m_nBefore);

    const struct
    {
        const char* pszText;
        const char* pszWhy;
    } bad[] = {
        {"folder Inbox\n", "line 1: no 'key: value'"},
        {"# comment\n\nmin-size: 1Q\n", "line 3: value not understood"},
        {"recursive: maybe\n", "line 1: value not understood"},
        {"remove-everything: yes\n", "line 1: unknown key"},
        {"type:\n", "line 1: no value"},
    };
    for (const auto& row : bad)
    {
        CCleanupRules out;
        EXPECT_FALSE(CCleanupRules::FromText(row.pszText, &out, &strWhy)) << row.pszText;
        EXPECT_EQ(strWhy, row.pszWhy);
    }
}

TEST(CleanupRules, SavedUnderASafeNameOnly)
{
    namespace fs = std::filesystem;
    // A directory named after the process id keeps concurrent runs apart.
    const fs::path dir = fs::temp_directory_path() / ("vt-rules-" + std::to_string(getpid()));
    fs::remove_all(dir);
    // Save and Load find the rules directory under XDG_CONFIG_HOME.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

    CCleanupRules rules;
    rules.m_scope = ECleanupScope::Store;
    rules.m_cbMinAttachment = 1 << 20;
    std::string strWhy;
    ASSERT_TRUE(rules.Save("groot-1M", &strWhy)) << strWhy;
    // The file name is the rule name plus ".rules".
    EXPECT_TRUE(fs::exists(dir / "Brannick/CleanupRules/groot-1M.rules"));
    CCleanupRules back;
    ASSERT_TRUE(CCleanupRules::Load("groot-1M", &back, &strWhy)) << strWhy;
    EXPECT_EQ(back.ToText(), "all-folders: yes\nmin-size: 1M\n");

    // Refused names include parent references, slashes, a leading dot, empty text, spaces, a
    // newline, non-ASCII letters and an absolute path; Load refuses them as well.
    for (const char* pszName :
         {"../x", "a/b", ".hidden", "", "naam met spatie", "x\ny", "ééé", "..", "/etc/passwd"})
    {
        EXPECT_FALSE(rules.Save(pszName, &strWhy)) << pszName;
        EXPECT_FALSE(CCleanupRules::Load(pszName, &back, &strWhy)) << pszName;
    }
    EXPECT_FALSE(CCleanupRules::Load("nergens", &back, &strWhy));
    EXPECT_NE(strWhy.find("no rules named 'nergens'"), std::string::npos) << strWhy;

    // A file that is not rules, or far too large to be, is refused and changes nothing.
    std::ofstream(dir / "Brannick/CleanupRules/kapot.rules") << "min-size: 1M\nrm -rf /\n";
    // 70000 bytes, refused for size alone.
    std::ofstream(dir / "Brannick/CleanupRules/groot.rules") << std::string(70000, '#');
    back = CCleanupRules();
    EXPECT_FALSE(CCleanupRules::Load("kapot", &back, &strWhy));
    EXPECT_NE(strWhy.find("line 2"), std::string::npos) << strWhy;
    EXPECT_FALSE(CCleanupRules::Load("groot", &back, &strWhy));
    // Both refusals leave the output at its default rules.
    EXPECT_EQ(back.ToText(), CCleanupRules().ToText());
    // Saving left no scratch file behind.
    std::set<std::string> setNames;
    // Only the three rule files remain in the directory.
    for (const auto& entry : fs::directory_iterator(dir / "Brannick/CleanupRules"))
        setNames.insert(entry.path().filename().string());
    EXPECT_EQ(setNames, (std::set<std::string>{"groot-1M.rules", "groot.rules", "kapot.rules"}));
    fs::remove_all(dir);
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace vt

// How the language is chosen without Qt: the setting, the locale, and the window's settings file
// as trimlet-cli reads it.
#include "resources/CLanguage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace vt
{
namespace
{
namespace fs = std::filesystem;

// An environment of exactly the given variables.
CLanguage::EnvReader Env(std::map<std::string, std::string> vars)
{
    // The lambda owns its own copy of the map, so the returned reader and the c_str pointers it
    // hands out stay valid for as long as the reader lives. An unset name gives nullptr rather
    // than an empty string, so rows can tell "unset" apart from "set to empty".
    return [vars = std::move(vars)](const char* pszName) -> const char*
    {
        const auto it = vars.find(pszName);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

// One row of the locale table: the exact environment FromLocale sees, and the language it must
// return.
struct CLocaleRow
{
    std::map<std::string, std::string> env;
    ELanguage expected;
};

// Dutch is the answer when no usable locale is set (unset, empty, C, C.UTF-8, POSIX). "nl" counts
// only as a whole language code, whether it stands alone or is followed by "_" or "@". That is why
// "nds_DE" and "nlx" give English.
TEST(Language, TheLocaleChoosesAndSaysDutchWhenItSaysNothing)
{
    const ELanguage nl = ELanguage::Dutch;
    const ELanguage en = ELanguage::English;
    // Every row beyond the first sets only the variables listed, so each row tests one rule. The
    // LANGUAGE rows expect the list's first entry to decide under a real locale, and to be ignored
    // under C.UTF-8. A list that starts with an empty entry, ":nl", leaves the English locale in
    // force.
    const CLocaleRow rows[] = {
        {{}, nl},
        {{{"LANG", ""}}, nl},
        {{{"LANG", "C"}}, nl},
        {{{"LANG", "C.UTF-8"}}, nl},
        {{{"LANG", "POSIX"}}, nl},
        {{{"LANG", "nl_NL.UTF-8"}}, nl},
        {{{"LANG", "nl_BE@euro"}}, nl},
        {{{"LANG", "nl"}}, nl},
        {{{"LANG", "en_GB.UTF-8"}}, en},
        {{{"LANG", "de_DE.UTF-8"}}, en},
        {{{"LANG", "nds_DE.UTF-8"}}, en}, // Low German begins with "n", not with "nl"
        {{{"LANG", "nlx"}}, en},
        // LC_ALL over LC_MESSAGES over LANG; an empty one is passed over.
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "nl_NL.UTF-8"}}, nl},
        {{{"LANG", "nl_NL.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, en},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "nl_NL.UTF-8"}}, nl},
        {{{"LANG", "nl_NL.UTF-8"}, {"LC_ALL", ""}}, nl},
        {{{"LANG", "nl_NL.UTF-8"}, {"LC_ALL", "C"}}, nl},
        // LANGUAGE orders the languages under a real locale only, as gettext does.
        {{{"LANG", "nl_NL.UTF-8"}, {"LANGUAGE", "en_GB:nl"}}, en},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "nl:en"}}, nl},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en_GB"}}, nl},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", ":nl"}}, en},
    };
    for (const CLocaleRow& row : rows)
    {
        // Built only as the failure message, so a failing row shows its environment.
        std::string strEnv;
        for (const auto& [strName, strValue] : row.env)
            strEnv += strName + "=" + strValue + " ";
        EXPECT_EQ(CLanguage::FromLocale(Env(row.env)), row.expected) << strEnv;
    }
}

// A recognised setting wins over the locale. "nl" and "en" are matched with surrounding spaces
// trimmed and without regard to case. FromSetting gives nullopt for everything else, and Choose
// then follows the locale.
TEST(Language, ASettingForcesALanguageAndAnythingElseIsAutomatic)
{
    const auto english = Env({{"LANG", "en_US.UTF-8"}});
    const auto dutch = Env({{"LANG", "nl_NL.UTF-8"}});
    EXPECT_EQ(CLanguage::Choose("nl", english), ELanguage::Dutch);
    EXPECT_EQ(CLanguage::Choose(" NL ", english), ELanguage::Dutch);
    EXPECT_EQ(CLanguage::Choose("en", dutch), ELanguage::English);
    EXPECT_EQ(CLanguage::Choose("En", dutch), ELanguage::English);
    // These include a bare letter, a full locale name and two non-UTF-8 bytes, to show that only
    // the exact codes force a language.
    for (const char* pszAutomatic : {"", "  ", "fr", "english", "nl_NL", "e", "\xff\xfe"})
    {
        EXPECT_EQ(CLanguage::FromSetting(pszAutomatic), std::nullopt) << pszAutomatic;
        EXPECT_EQ(CLanguage::Choose(pszAutomatic, english), ELanguage::English);
        EXPECT_EQ(CLanguage::Choose(pszAutomatic, dutch), ELanguage::Dutch);
    }
}

// The settings path is built under XDG_CONFIG_HOME if that is non-empty, otherwise under
// HOME/.config. With neither set, the result is an empty path.
TEST(Language, TheSettingsFileIsWhereTheWindowKeepsIt)
{
    EXPECT_EQ(CLanguage::SettingsFile(Env({{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/h"}})),
              fs::path("/x/cfg/Brannick/parclip.conf"));
    EXPECT_EQ(CLanguage::SettingsFile(Env({{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}})),
              fs::path("/h/.config/Brannick/parclip.conf"));
    EXPECT_EQ(CLanguage::SettingsFile(Env({})), fs::path());
}

// Each test gets a fresh temporary directory, which TearDown removes. Write lays the file out
// under the same subpath that SettingsFile appends, so m_dir can serve as XDG_CONFIG_HOME.
class LanguageFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array. The
        // ASSERT stops the test if no directory could be made.
        char szTemplate[] = "/tmp/vt-language-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_dir = szTemplate;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Write(const std::string& strText)
    {
        const fs::path file = m_dir / "Brannick" / "parclip.conf";
        fs::create_directories(file.parent_path());
        // Binary mode writes "\r\n", NUL and high bytes unchanged. The temporary stream is flushed
        // and closed at the end of the statement, before ReadSetting opens the file.
        std::ofstream(file, std::ios::binary) << strText;
        return file;
    }

    fs::path m_dir;
};

TEST_F(LanguageFile, TheValueIsReadFromTheSettingsSectionOnly)
{
    struct CRow
    {
        std::string strFile;
        std::string strExpected;
    };
    // Only the exact key Language inside the [Settings] section counts. Spaces and one pair of
    // quotes are stripped, and a lone quote is kept. The 28 in the NUL row keeps the bytes after
    // the embedded NUL (11 + 5 + 12). A header line that never closes, and 3 MiB of '[' with no
    // line end, both yield nothing.
    const CRow rows[] = {
        {"[Settings]\nLogfile=0\nLanguage=en\nSelectID=1\n", "en"},
        {"[Settings]\r\nLanguage=nl\r\n", "nl"},
        {"[Settings]\nLanguage = en \n", "en"},
        {"[Settings]\nLanguage=\"en\"\n", "en"},
        {"[Settings]\nLanguage=\n", ""},
        {"[Settings]\nLanguage=en", "en"}, // no line end at the end of the file
        {"[Other]\nLanguage=en\n[Settings]\nLogfile=1\n", ""},
        {"[Settings]\nLogfile=1\n[Other]\nLanguage=en\n", ""},
        {"Language=en\n", ""},
        {"[Settings]\nLanguageX=en\nXLanguage=nl\n", ""},
        {"[Settings]\nLanguage\n", ""},
        {"", ""},
        // Hostile or broken files: binary bytes, a NUL, no line ends, a lone quote.
        {std::string("[Settings]\n\0\xff=\x01\nLanguage=en\n", 28), "en"},
        {"[Settings]\nLanguage=\"\n", "\""},
        {"[Settings" + std::string(5000, 'x') + "\nLanguage=en\n", ""},
        {std::string(3 << 20, '['), ""},
    };
    for (const CRow& row : rows)
    {
        // Every row overwrites the same file, so no earlier row's text leaks into the next.
        const fs::path file = Write(row.strFile);
        EXPECT_EQ(CLanguage::ReadSetting(file), row.strExpected) << row.strFile.substr(0, 60);
    }
}

TEST_F(LanguageFile, AValueBeyondTheFirstMebibyteIsNotRead)
{
    // After the 11-byte header come 1,048,576 '#' bytes and a newline, so the Language line starts
    // at byte 1,048,588, past the first mebibyte.
    const fs::path file = Write("[Settings]\n" + std::string(1 << 20, '#') + "\nLanguage=en\n");
    EXPECT_EQ(CLanguage::ReadSetting(file), "");
}

TEST_F(LanguageFile, AMissingOrUnreadableFileIsAutomatic)
{
    // Both a missing file and a directory in its place read as empty, which means automatic.
    EXPECT_EQ(CLanguage::ReadSetting(m_dir / "none.conf"), "");
    // A folder where the file should be.
    EXPECT_EQ(CLanguage::ReadSetting(m_dir), "");
}

TEST_F(LanguageFile, TheFileWinsOverTheLocaleAndAutomaticFollowsIt)
{
    Write("[Settings]\nLanguage=en\n");
    // m_dir serves as the config root because Write put the file at the path SettingsFile derives
    // from it.
    const std::string strConfig = m_dir.string();
    EXPECT_EQ(CLanguage::ChooseFromEnvironment(
                  Env({{"XDG_CONFIG_HOME", strConfig}, {"LANG", "nl_NL.UTF-8"}})),
              ELanguage::English);
    // An empty value means automatic, so the locale decides again: English here, and Dutch below
    // when no locale is set.
    Write("[Settings]\nLanguage=\n");
    EXPECT_EQ(CLanguage::ChooseFromEnvironment(
                  Env({{"XDG_CONFIG_HOME", strConfig}, {"LANG", "en_GB.UTF-8"}})),
              ELanguage::English);
    EXPECT_EQ(CLanguage::ChooseFromEnvironment(Env({{"XDG_CONFIG_HOME", strConfig}})),
              ELanguage::Dutch);
    // Without the file, the locale alone decides.
    fs::remove_all(m_dir / "Brannick");
    EXPECT_EQ(CLanguage::ChooseFromEnvironment(
                  Env({{"XDG_CONFIG_HOME", strConfig}, {"LANG", "en_GB.UTF-8"}})),
              ELanguage::English);
}

} // namespace
} // namespace vt

/*
 * Tests the identities file: parsing the text QSettings writes, round trips through FormatText and
 * ParseText, and the order in which the current identity is chosen. It also covers defaults taken
 * from the environment, saving without leftover files, and opening the current identity's store
 * through the namespace. CEnvGuard sets MAILDIR, HOME or XDG_CONFIG_HOME for one scope and
 * restores them. CScratchMaildir gives each test its own directory.
 */
#include "tests/support/CScratchMaildir.h"
#include "tests/support/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
using vt::test::CScratchMaildir;
using vt::test::ListFolder;
using vt::test::OpenFolder;

// Sets an environment variable for one test and puts the old value back.
class CEnvGuard
{
public:
    // Records whether the variable existed and its old value before changing it; a null value
    // unsets it.
    CEnvGuard(const char* pszName, const char* pszValue) : m_strName(pszName)
    {
        if (const char* psz = std::getenv(pszName))
            m_strOld = psz, m_bHad = true;
        if (pszValue)
            setenv(pszName, pszValue, 1);
        else
            unsetenv(pszName);
    }
    // Puts the old value back, or unsets the variable if it was absent. Nested guards undo in
    // reverse order of construction.
    ~CEnvGuard()
    {
        if (m_bHad)
            setenv(m_strName.c_str(), m_strOld.c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }

private:
    std::string m_strName, m_strOld;
    bool m_bHad = false;
};

// What QSettings (Qt 6, IniFormat) writes for these values: keys with spaces as %20, ids in
// braces as %7B..%7D, values with commas quoted.
const char g_szQtWritten[] = "[General]\n"
                             "Last%20Username=Jan de Vries\n"
                             "Start%20As={ABC-1}\n"
                             "Default%20User%20ID={XYZ-2}\n"
                             "\n"
                             "[%7BABC-1%7D]\n"
                             "Store=/home/jan/Maildir\n"
                             "Username=\"Jan, de Vries\"\n"
                             "\n"
                             "[%7BXYZ-2%7D]\n"
                             "Store=~/Mail/work\n"
                             "Username=Work\n";

TEST(Identities, ReadsTheFileQSettingsWrites)
{
    // Only ParseText is used, so the path given is never read here.
    CIdentities identities("/nonexistent");
    identities.ParseText(g_szQtWritten);
    EXPECT_EQ(identities.GetValue(CIdentities::LAST_USERNAME), "Jan de Vries");
    // Percent escapes in keys and group names are undone, and the braces of ids are kept.
    EXPECT_EQ(identities.GetValue(CIdentities::START_AS), "{ABC-1}");
    ASSERT_EQ(identities.GetIdentities().size(), 2u);
    EXPECT_EQ(identities.GetIdentities()[0].m_strId, "{ABC-1}");
    // The quoted value comes back unquoted, with its comma kept.
    EXPECT_EQ(identities.GetIdentities()[0].m_strUsername, "Jan, de Vries");
    EXPECT_EQ(identities.GetIdentities()[1].m_strStore, "~/Mail/work");
    bool bFound = true;
    // A missing key is reported through the flag, not only by an empty value.
    identities.GetValue("Last User ID", &bFound);
    EXPECT_FALSE(bFound);
}

TEST(Identities, TextRoundTripKeepsAwkwardValues)
{
    CIdentities identities("/nonexistent");
    identities.SetValue(CIdentities::LAST_USERNAME, "  spaced, \"quoted\" \\ ; = ");
    identities.SetValue("Start As", "General");
    // An identity with the id General must stay apart from the General group of plain values, as
    // the reread count of two shows.
    identities.SetIdentity({"General", "Named General", "/m"});
    identities.SetIdentity({"id with spaces/and slash?", "Caf\xC3\xA9", "/x y"});
    CIdentities reread("/nonexistent");
    reread.ParseText(identities.FormatText());
    EXPECT_EQ(reread.GetValue(CIdentities::LAST_USERNAME), "  spaced, \"quoted\" \\ ; = ");
    EXPECT_EQ(reread.GetValue("Start As"), "General");
    ASSERT_EQ(reread.GetIdentities().size(), 2u);
    EXPECT_EQ(reread.GetIdentities()[0].m_strUsername, "Named General");
    EXPECT_EQ(reread.GetIdentities()[1].m_strId, "id with spaces/and slash?");
    EXPECT_EQ(reread.GetIdentities()[1].m_strUsername, "Caf\xC3\xA9");
    EXPECT_EQ(reread.GetIdentities()[1].m_strStore, "/x y");
}

TEST(Identities, CurrentIdentityFollowsTheValuesInOrder)
{
    const struct
    {
        const char* m_pszStartAs;
        const char* m_pszLastId;
        const char* m_pszDefaultId;
        const char* m_pszExpected;
    } arrRows[] = {
        {"b", "c", "a", "b"},    {nullptr, "c", "a", "c"},         {"", "", "a", "a"},
        {"gone", "c", "a", "c"}, {nullptr, nullptr, nullptr, "a"}, {"x", "y", "z", "a"},
    };
    // GetCurrent tries START_AS, then LAST_USER_ID, then DEFAULT_USER_ID, and takes the first that
    // names an existing identity, else the first identity. So "gone" is skipped for "c", empty
    // values are skipped for "a", and x, y and z all miss and fall back to "a".
    for (const auto& row : arrRows)
    {
        CIdentities identities("/nonexistent");
        for (const char* pszId : {"a", "b", "c"})
            identities.SetIdentity(
                {pszId, std::string("user ") + pszId, std::string("/store/") + pszId});
        if (row.m_pszStartAs)
            identities.SetValue(CIdentities::START_AS, row.m_pszStartAs);
        if (row.m_pszLastId)
            identities.SetValue(CIdentities::LAST_USER_ID, row.m_pszLastId);
        if (row.m_pszDefaultId)
            identities.SetValue(CIdentities::DEFAULT_USER_ID, row.m_pszDefaultId);
        // Three identities exist, so there is always a current one.
        ASSERT_NE(identities.GetCurrent(), nullptr);
        EXPECT_EQ(identities.GetCurrent()->m_strId, row.m_pszExpected);
    }
}

TEST(Identities, WithoutAFileTheDefaultIdentityIsUsed)
{
    CScratchMaildir dir;
    {
        // The inner scope ends this MAILDIR guard before the next guard takes over the same
        // variable.
        CEnvGuard maildirEnv("MAILDIR", "/srv/mail/me");
        CIdentities identities(dir.Root() + "/none/Identities.conf");
        // S_FALSE marks a missing file; the single default identity then takes its store from
        // MAILDIR.
        EXPECT_EQ(identities.Load(), S_FALSE);
        ASSERT_EQ(identities.GetIdentities().size(), 1u);
        EXPECT_EQ(identities.GetCurrent()->m_strId, CIdentities::DEFAULT_ID);
        EXPECT_FALSE(identities.GetCurrent()->m_strUsername.empty());
        EXPECT_EQ(identities.GetCurrentStore(), "/srv/mail/me");
    }
    CEnvGuard maildirEnv("MAILDIR", nullptr);
    CEnvGuard homeEnv("HOME", "/home/someone");
    // Without MAILDIR, the default store is HOME plus /Maildir.
    EXPECT_EQ(CIdentities::DefaultIdentity().m_strStore, "/home/someone/Maildir");
}

TEST(Identities, DefaultPathHonoursXdgConfigHome)
{
    {
        CEnvGuard xdg("XDG_CONFIG_HOME", "/cfg");
        // An absolute XDG_CONFIG_HOME is used as it is.
        EXPECT_EQ(CIdentities::DefaultPath(), "/cfg/Brannick/Identities.conf");
    }
    CEnvGuard xdg("XDG_CONFIG_HOME", "relative/ignored");
    CEnvGuard home("HOME", "/home/u");
    // A relative value is ignored, and the path falls back to HOME/.config.
    EXPECT_EQ(CIdentities::DefaultPath(), "/home/u/.config/Brannick/Identities.conf");
}

TEST(Identities, SaveWritesAtomicallyAndLoadReadsItBack)
{
    CScratchMaildir dir;
    const std::string strPath = dir.Root() + "/cfg/Brannick/Identities.conf";
    CIdentities identities(strPath);
    identities.SetIdentity({"{1}", "One", "/one"});
    identities.SetValue(CIdentities::LAST_USER_ID, "{1}");
    // Save succeeds even though the cfg directories do not yet exist under the scratch root.
    ASSERT_EQ(identities.Save(), S_OK);
    identities.SetIdentity({"{2}", "Two", "~/two"});
    ASSERT_EQ(identities.Save(), S_OK);
    // Only the file itself: no temporary file is left beside it.
    EXPECT_EQ(dir.List("", "cfg/Brannick"), std::vector<std::string>{"Identities.conf"});
    CIdentities reread(strPath);
    ASSERT_EQ(reread.Load(), S_OK);
    EXPECT_EQ(reread.GetIdentities().size(), 2u);
    // LAST_USER_ID picks One, even though Two was added later.
    EXPECT_EQ(reread.GetCurrent()->m_strUsername, "One");
    EXPECT_TRUE(reread.RemoveIdentity("{2}"));
    // Removing an id returns true once; the second call finds nothing.
    EXPECT_FALSE(reread.RemoveIdentity("{2}"));
    reread.RemoveValue(CIdentities::LAST_USER_ID);
    // With LAST_USER_ID removed, no key containing Last is written.
    EXPECT_EQ(reread.FormatText().find("Last"), std::string::npos);
}

TEST(Identities, SaveFailureLeavesTheOldFile)
{
    CScratchMaildir dir;
    const std::string strPath = dir.Root() + "/Identities.conf";
    CIdentities identities(strPath);
    identities.SetIdentity({"a", "A", "/a"});
    ASSERT_EQ(identities.Save(), S_OK);
    const std::string strBefore = CScratchMaildir::Read(strPath);
    // The target is now a directory: the rename fails, the old content is untouched elsewhere.
    CIdentities blocked(dir.Root());
    blocked.SetIdentity({"b", "B", "/b"});
    // The path names the scratch root, which is a directory, so saving there must fail and report
    // it.
    EXPECT_TRUE(FAILED(blocked.Save()));
    EXPECT_EQ(CScratchMaildir::Read(strPath), strBefore);
    EXPECT_EQ(dir.List("", "").size(), 4u); // cur, new, tmp, Identities.conf: no temp files left
}

TEST(Identities, InitializeOpensTheCurrentIdentitysStore)
{
    CScratchMaildir first, second, config;
    first.Put("", "cur", "a.M1P1Q1.h:2,", "Subject: first\r\n\r\n");
    second.Put("", "cur", "b.M1P1Q1.h:2,", "Subject: second\r\n\r\n");
    const std::string strPath = config.Root() + "/Identities.conf";
    // Both runs rewrite the same config file with only START_AS changed, and each new namespace
    // reads it afresh.
    for (const auto& [pszCurrent, pszSubject] :
         {std::pair{"{first}", "first"}, std::pair{"{second}", "second"}})
    {
        CIdentities identities(strPath);
        identities.SetIdentity({"{first}", "First", first.Root()});
        identities.SetIdentity({"{second}", "Second", second.Root()});
        identities.SetValue(CIdentities::START_AS, pszCurrent);
        ASSERT_EQ(identities.Save(), S_OK);
        CStoreOptions options;
        options.m_strIdentitiesPath = strPath;
        CStorePtr<IStoreNamespace> pNamespace;
        ASSERT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
        ASSERT_EQ(pNamespace->Initialize(nullptr, 1), S_OK);
        auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
        const auto vec = ListFolder(pInbox.Get());
        ASSERT_EQ(vec.size(), 1u);
        // The inbox shows only the message of the store named by the current identity.
        EXPECT_EQ(vec[0].m_strSubject, pszSubject);
    }
    // An identity whose store is missing: Initialize fails and creates nothing.
    CIdentities identities(strPath);
    identities.SetIdentity({"{gone}", "Gone", config.Root() + "/missing"});
    identities.SetValue(CIdentities::START_AS, "{gone}");
    ASSERT_EQ(identities.Save(), S_OK);
    CStoreOptions options;
    options.m_strIdentitiesPath = strPath;
    CStorePtr<IStoreNamespace> pNamespace;
    ASSERT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
    // A missing store fails Initialize with STG_E_PATHNOTFOUND, and the next check shows the
    // directory is not created.
    EXPECT_EQ(pNamespace->Initialize(nullptr, 0), STG_E_PATHNOTFOUND);
    EXPECT_FALSE(std::filesystem::exists(config.Root() + "/missing"));
}
} // namespace

TEST(Identities, AnImapIdentityKeepsItsPasswordCommandFingerprintAndArchive)
{
    CIdentities identities("/nonexistent");
    // The two extra fields hold a password command and a fingerprint, as the checks below read
    // them back.
    CIdentity work0{"work", "Jan at work", "imaps://jan%40example.org@mail.example.org/",
                    "secret-tool lookup imap \"jan\"", "3f:a1:9c"};
    // An archive path with a tilde and a space must come back unchanged.
    work0.m_strArchive = "~/mail archive";
    identities.SetIdentity(work0);
    identities.SetIdentity({"home", "Jan", "/home/jan/Maildir"});
    // FormatText quotes the Store and Username values; the group text checked next pins their
    // order and form for a Maildir identity.
    const std::string strText = identities.FormatText();
    // A Maildir identity's group is written as before.
    EXPECT_NE(strText.find("[home]\nStore=\"/home/jan/Maildir\"\nUsername=\"Jan\"\n"),
              std::string::npos)
        << strText;
    CIdentities reread("/nonexistent");
    reread.ParseText(strText);
    ASSERT_EQ(reread.GetIdentities().size(), 2u);
    const CIdentity& work = reread.GetIdentities()[0];
    EXPECT_EQ(work.m_strStore, "imaps://jan%40example.org@mail.example.org/");
    EXPECT_EQ(work.m_strPasswordCommand, "secret-tool lookup imap \"jan\"");
    EXPECT_EQ(work.m_strFingerprint, "3f:a1:9c");
    EXPECT_EQ(work.m_strArchive, "~/mail archive");
    // Fields the group does not carry read back empty.
    EXPECT_TRUE(reread.GetIdentities()[1].m_strPasswordCommand.empty());
    EXPECT_TRUE(reread.GetIdentities()[1].m_strArchive.empty());
}

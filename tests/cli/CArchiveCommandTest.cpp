// trimlet-cli restore and archive on a Maildir: the round trip, stopped runs, what a record is
// chosen by, pruning, and manifests that are damaged or name files outside the archive.
#include "tests/cli/CliRun.h"
#include "tests/cli/StripTestMessages.h"
#include "tests/support/CScratchMaildir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>

namespace vt::test
{
namespace
{
namespace fs = std::filesystem;

// Drops the CR of every CRLF; a lone CR stays. The search starts over from the front after each
// erase.
std::string WithLf(std::string str)
{
    for (size_t n; (n = str.find("\r\n")) != std::string::npos;)
        str.erase(n, 1);
    return str;
}

/// A folder as the user sees it: each message's bytes with its flags and modification time.
std::multimap<std::string, std::string> Snapshot(const CScratchMaildir& maildir,
                                                 const std::string& strFolder = "")
{
    // A multimap keyed by the message bytes, so two identical messages both count. Each value is
    // the file name from its first ':' (the Maildir flags, e.g. ":2,S", or empty if there is
    // none), a space, and the mtime.
    std::multimap<std::string, std::string> map;
    for (const std::string& strPath : maildir.Files(strFolder))
    {
        // Zero-initialised, so a failed stat gives an mtime of 0 rather than garbage.
        struct stat st
        {
        };
        ::stat(strPath.c_str(), &st);
        const std::string strName = fs::path(strPath).filename().string();
        const size_t nColon = strName.find(':');
        map.emplace(CScratchMaildir::Read(strPath),
                    (nColon == std::string::npos ? "" : strName.substr(nColon)) + " " +
                        std::to_string(st.st_mtime));
    }
    return map;
}

// Path of the first file in the folder whose bytes equal strText, or an empty string when no file
// matches.
std::string FileOf(const CScratchMaildir& maildir, const std::string& strText,
                   const std::string& strFolder = "")
{
    for (const std::string& strPath : maildir.Files(strFolder))
    {
        if (CScratchMaildir::Read(strPath) == strText)
            return strPath;
    }
    return {};
}

struct CScene
{
    // The archive is a sibling of the maildir root, named after it with "-archive". Three Inbox
    // messages: an LF-only one with flags S, a CRLF one with FRS, and one with no attachment,
    // which strip leaves alone.
    CScene()
    {
        m_strArchive = m_maildir.Root() + "-archive";
        m_strLf = WithLf(Numbered(1, 2));
        m_strCrlf = Numbered(2, 1);
        m_maildir.Add("", m_strLf, 1600000000, "S");
        m_maildir.Add("", m_strCrlf, 1600000100, "FRS");
        m_maildir.Add("", "Subject: no attachment\r\n\r\nplain\r\n", 1600000200, "");
    }

    // An empty strIds strips the whole folder with --all; otherwise only the listed ids. Every
    // strip keeps originals in this scene's archive.
    CRun Strip(const std::string& strFolder = "Inbox", const std::string& strIds = "")
    {
        std::vector<std::string> vecArgs = {"--store", m_maildir.Root(), "strip", strFolder};
        if (strIds.empty())
            vecArgs.push_back("--all");
        else
            vecArgs.insert(vecArgs.end(), {"--ids", strIds});
        vecArgs.insert(vecArgs.end(), {"--archive", m_strArchive});
        return RunCli(vecArgs);
    }
    // Runs any subcommand against this scene's store and archive; the words go between --store and
    // --archive.
    CRun Archive(std::vector<std::string> vecWords)
    {
        std::vector<std::string> vecArgs = {"--store", m_maildir.Root()};
        vecArgs.insert(vecArgs.end(), vecWords.begin(), vecWords.end());
        vecArgs.insert(vecArgs.end(), {"--archive", m_strArchive});
        return RunCli(vecArgs);
    }
    std::string Manifest() const { return CScratchMaildir::Read(m_strArchive + "/manifest.jsonl"); }
    void AppendToManifest(const std::string& strLine) const
    {
        std::ofstream(m_strArchive + "/manifest.jsonl", std::ios::app) << strLine << "\n";
    }

    CScratchMaildir m_maildir;
    std::string m_strArchive;
    std::string m_strLf;
    std::string m_strCrlf;
};

TEST(ArchiveCommand, RestoreGivesBackEveryMessageByteForByteWithFlagsAndTime)
{
    CScene t;
    // The Snapshot before the strip is the reference that restore must reproduce exactly,
    // including flags and mtimes.
    const auto before = Snapshot(t.m_maildir);
    // The store named with a trailing slash is the same store; restore without --store takes
    // the one the manifest names.
    ASSERT_EQ(RunCli({"--store", t.m_maildir.Root() + "/", "strip", "Inbox", "--all", "--archive",
                      t.m_strArchive})
                  .nStatus,
              0);
    ASSERT_NE(Snapshot(t.m_maildir), before);
    EXPECT_NE(t.Manifest().find("\"store\": \"" + t.m_maildir.Root() + "\""), std::string::npos);

    const CRun run = RunCli({"restore", "--all", "--archive", t.m_strArchive});
    ASSERT_EQ(run.nStatus, 0) << run.strErr;
    // Two, not three: the message without attachments was never stripped, so it has no record.
    EXPECT_NE(run.strOut.find("Restored 2 of 2 messages"), std::string::npos) << run.strOut;
    EXPECT_EQ(Snapshot(t.m_maildir), before);

    // Done is done: a second restore chooses nothing, and the list says what happened.
    const CRun again = t.Archive({"restore", "--all"});
    EXPECT_EQ(again.nStatus, 0);
    EXPECT_NE(again.strOut.find("Restored 0 of 0 messages"), std::string::npos) << again.strOut;
    EXPECT_EQ(Snapshot(t.m_maildir), before);
    const CRun list = t.Archive({"archive", "list"});
    EXPECT_EQ(list.nStatus, 0);
    std::istringstream lines(list.strOut);
    int nLines = 0;
    // Each of the two list lines must show the record as restored in Inbox.
    for (std::string strLine; std::getline(lines, strLine); ++nLines)
        EXPECT_NE(strLine.find("\trestored\tInbox\t"), std::string::npos) << strLine;
    EXPECT_EQ(nLines, 2);
}

TEST(ArchiveCommand, AStrippedMessageChangedMovedOrGoneAndStoppedRunsAreHandled)
{
    struct CCase
    {
        const char* pszName;
        std::function<void(CScene&)> change; ///< what happened after the strip
        const char* pszOutcome;
        const char* pszFolder;     ///< where the LF original must be afterwards
        const char* pszFlagsAfter; ///< its flags then
    };
    // Finds message 1 by its body text. Both the stripped form and the restored original contain
    // that text, so after a restore it finds whichever of them is in the folder.
    auto strippedOf = [](CScene& test, const std::string& strFolder = "")
    {
        for (const std::string& strPath : test.m_maildir.Files(strFolder))
        {
            if (CScratchMaildir::Read(strPath).find("body of message 1") != std::string::npos)
                return strPath;
        }
        return std::string();
    };
    const std::vector<CCase> vecCases = {
        {"flags changed since: kept",
         [&](CScene& test)
         {
             const std::string strPath = strippedOf(test);
             // Keeps the unique part of the name before ':' and sets new flags, as a mail client
             // would; restore must keep these flags.
             fs::rename(strPath, strPath.substr(0, strPath.find(':')) + ":2,FS");
         },
         "restored", "", ":2,FS"},
        {"moved to another folder: restored there",
         [&](CScene& test)
         {
             const std::string strPath = strippedOf(test);
             test.m_maildir.AddFolder("Elders");
             fs::rename(strPath, test.m_maildir.Dir("Elders") + "/cur/" +
                                     fs::path(strPath).filename().string());
         },
         "restored", "Elders", ":2,S"},
        {"deleted by the user: added back with the kept state",
         [&](CScene& test) { fs::remove(strippedOf(test)); }, "added_back", "", ":2,S"},
        {"a restore stopped after storing the original",
         [&](CScene& test) { test.m_maildir.Add("", test.m_strLf, 1600000000, "S"); },
         "already_back", "", ":2,S"},
    };
    for (const CCase& c : vecCases)
    {
        SCOPED_TRACE(c.pszName);
        CScene test;
        ASSERT_EQ(test.Strip("Inbox", "1").nStatus, 0);
        c.change(test);
        const CRun run = test.Archive({"restore", "--all", "--json"});
        ASSERT_EQ(run.nStatus, 0) << run.strErr;
        EXPECT_NE(run.strOut.find(std::string("\"outcome\": \"") + c.pszOutcome + "\""),
                  std::string::npos)
            << run.strOut;
        // The original once, where the stripped message was, and no stripped message left.
        const auto folder = Snapshot(test.m_maildir, c.pszFolder);
        ASSERT_EQ(folder.count(test.m_strLf), 1u);
        const std::string strState = folder.find(test.m_strLf)->second;
        EXPECT_EQ(strState, std::string(c.pszFlagsAfter) + " 1600000000");
        // The only file with message 1's body in the expected folder is the original itself, so no
        // stripped copy is left there.
        EXPECT_EQ(strippedOf(test, c.pszFolder), FileOf(test.m_maildir, test.m_strLf, c.pszFolder));
        EXPECT_EQ(strippedOf(test), std::string(c.pszFolder).empty()
                                        ? FileOf(test.m_maildir, test.m_strLf)
                                        : std::string());
        // Messages in the other folder are added to the Inbox count, so all three messages exist
        // once in total.
        const size_t nElsewhere =
            std::string(c.pszFolder).empty() ? 0 : Snapshot(test.m_maildir, c.pszFolder).size();
        EXPECT_EQ(Snapshot(test.m_maildir).size() + nElsewhere, 3u);
    }
}

TEST(ArchiveCommand, RecordsAreChosenByRunMessageFolderAndDay)
{
    CScene t;
    t.m_maildir.AddFolder("Sub");
    const std::string strSub = Numbered(3, 1);
    t.m_maildir.Add("Sub", strSub, 1600000300, "S");
    ASSERT_EQ(t.Strip("Inbox", "1").nStatus, 0);
    ASSERT_EQ(t.Strip("Sub").nStatus, 0);
    // Three separate runs give three run ids: Inbox message 1, the Sub folder, then the rest of
    // Inbox, which is only the CRLF message.
    ASSERT_EQ(t.Strip("Inbox").nStatus, 0); // the CR LF message, in a third run

    // The runs as the list names them, in the order they were kept.
    const CRun list = t.Archive({"archive", "list"});
    std::vector<std::string> vecRuns;
    std::istringstream lines(list.strOut);
    for (std::string strLine; std::getline(lines, strLine);)
        vecRuns.push_back(strLine.substr(21, strLine.find('\t', 21) - 21));
    ASSERT_EQ(vecRuns.size(), 3u) << list.strOut;
    EXPECT_NE(vecRuns[0], vecRuns[1]);

    // A --from after every record and a --to before every record each choose nothing.
    EXPECT_NE(t.Archive({"restore", "--from", "2999-01-01"}).strOut.find("Restored 0 of 0"),
              std::string::npos);
    EXPECT_NE(t.Archive({"restore", "--to", "2001-01-01"}).strOut.find("Restored 0 of 0"),
              std::string::npos);
    // The second run is the Sub strip, so only the Sub message comes back and Inbox message 1
    // stays stripped.
    CRun run = t.Archive({"restore", "--run", vecRuns[1]});
    EXPECT_NE(run.strOut.find("Restored 1 of 1"), std::string::npos) << run.strOut;
    EXPECT_EQ(t.m_maildir.Texts("Sub"), std::vector<std::string>{strSub});
    EXPECT_EQ(FileOf(t.m_maildir, t.m_strLf), "");

    run = t.Archive({"restore", "--message", "<n2@example.org>", "--folder", "Inbox"});
    EXPECT_NE(run.strOut.find("Restored 1 of 1"), std::string::npos) << run.strOut;
    EXPECT_NE(FileOf(t.m_maildir, t.m_strCrlf), "");
    EXPECT_EQ(FileOf(t.m_maildir, t.m_strLf), "");
    // After the two restores above, only the LF record is still archived, so the wide date range
    // finds exactly that one.
    run = t.Archive({"restore", "--from", "2000-01-01", "--to", "2999-12-31"});
    EXPECT_NE(run.strOut.find("Restored 1 of 1"), std::string::npos) << run.strOut;
    EXPECT_NE(FileOf(t.m_maildir, t.m_strLf), "");

    // Each set is malformed: a missing selector, an extra word, an impossible date, a subcommand
    // or option missing, a bad duration, or an option that belongs to another subcommand.
    for (const std::vector<std::string>& vecBad : {std::vector<std::string>{"restore"},
                                                   {"restore", "--all", "extra"},
                                                   {"restore", "--from", "2024-02-30"},
                                                   {"archive"},
                                                   {"archive", "list", "--all"},
                                                   {"archive", "prune"},
                                                   {"archive", "prune", "--older-than", "soon"},
                                                   {"restore", "--all", "--older-than", "9d"}})
        EXPECT_EQ(t.Archive(vecBad).nStatus, CCliApp::EXIT_USAGE) << vecBad.back();
}

TEST(ArchiveCommand, PruneRemovesOnlyOldEntriesAndKeepsARecordOfThem)
{
    CScene t;
    ASSERT_EQ(t.Strip().nStatus, 0);
    // The first kept message is made old; the other stays young.
    std::string strManifest = t.Manifest();
    // The 9 skips the characters of "time": " (quote, four letters, quote, colon, space, quote).
    // The first timestamp's 20 characters are overwritten with an equally long one from 2020, so
    // only the first record becomes old.
    const size_t nTime = strManifest.find("\"time\": \"") + 9;
    strManifest.replace(nTime, 20, "2020-01-01T00:00:00Z");
    std::ofstream(t.m_strArchive + "/manifest.jsonl", std::ios::trunc) << strManifest;
    // The 13 skips "original": " in the same way; the path runs to the next quote.
    const size_t nOriginal = strManifest.find("\"original\": \"") + 13;
    const std::string strOld =
        strManifest.substr(nOriginal, strManifest.find('"', nOriginal) - nOriginal);
    ASSERT_TRUE(fs::exists(strOld));

    CRun run = t.Archive({"archive", "prune", "--older-than", "90d", "--dry-run"});
    EXPECT_NE(run.strOut.find("Would prune 1 entries"), std::string::npos) << run.strOut;
    EXPECT_TRUE(fs::exists(strOld));
    run = t.Archive({"archive", "prune", "--older-than", "90d"});
    ASSERT_EQ(run.nStatus, 0) << run.strErr;
    EXPECT_NE(run.strOut.find("Pruned 1 entries"), std::string::npos) << run.strOut;
    // Pruning removes the directory that held the original, not only the file.
    EXPECT_FALSE(fs::exists(fs::path(strOld).parent_path()));
    EXPECT_NE(t.Manifest().find("\"state\": \"pruned\""), std::string::npos);
    // What is pruned cannot be restored; the young one can.
    run = t.Archive({"restore", "--all"});
    EXPECT_NE(run.strOut.find("Restored 1 of 1"), std::string::npos) << run.strOut;
    EXPECT_NE(FileOf(t.m_maildir, t.m_strCrlf), "");
    EXPECT_EQ(FileOf(t.m_maildir, t.m_strLf), "");
    // Pruning again finds nothing, since the old record is already marked pruned.
    run = t.Archive({"archive", "prune", "--older-than", "90d"});
    EXPECT_NE(run.strOut.find("Pruned 0 entries"), std::string::npos) << run.strOut;
}

TEST(ArchiveCommand, DamagedOrHostileManifestsChangeNothingOutsideTheArchive)
{
    CScene t;
    ASSERT_EQ(t.Strip().nStatus, 0);
    // A file beside the archive that a hostile manifest points at.
    const std::string strVictim = t.m_maildir.Root() + "-victim/day/msg";
    fs::create_directories(strVictim);
    std::ofstream(strVictim + "/original.eml.zst") << "keep me";
    // An archived record whose original path leaves the archive through "/.." into the victim
    // directory beside the maildir.
    t.AppendToManifest(
        "{\"state\": \"archived\", \"time\": \"2020-01-01T00:00:00Z\", \"store\": \"" +
        t.m_maildir.Root() +
        "\", \"folder\": \"Inbox\", \"key_before\": \"x\", "
        "\"original\": \"" +
        t.m_strArchive + "/../" + fs::path(t.m_maildir.Root()).filename().string() +
        "-victim/day/msg/original.eml.zst\"}");
    t.AppendToManifest("{\"state\": \"archived\", \"time\": \"2020-01-01T00:00:00Z\", "
                       "\"store\": \"" +
                       t.m_maildir.Root() +
                       "\", \"folder\": \"Inbox\", "
                       "\"key_before\": \"y\", \"original\": \"/etc/passwd\"}");
    t.AppendToManifest("{\"state\": \"stored\", \"original\": \"/nowhere\"}");
    t.AppendToManifest("not json at all {");
    // One kept original damaged on the disk.
    std::string strManifest = t.Manifest();
    const size_t nOriginal = strManifest.find("\"original\": \"") + 13;
    const std::string strDamaged =
        strManifest.substr(nOriginal, strManifest.find('"', nOriginal) - nOriginal);
    std::string strBytes = CScratchMaildir::Read(strDamaged);
    // Halves the first kept original on disk so that it can no longer be read back whole.
    strBytes.resize(strBytes.size() / 2);
    std::ofstream(strDamaged, std::ios::trunc | std::ios::binary) << strBytes;

    CRun run = t.Archive({"restore", "--all", "--store", t.m_maildir.Root()});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_NE(run.strErr.find("Warning: manifest line 8 is not a JSON object"), std::string::npos)
        << run.strErr;
    EXPECT_NE(run.strErr.find("Warning: manifest line 7 follows no \"archived\" line"),
              std::string::npos);
    EXPECT_NE(run.strErr.find("x: 0x80070057 the manifest names " + t.m_strArchive + "/../"),
              std::string::npos)
        << run.strErr;
    EXPECT_NE(run.strErr.find("y: 0x80070057 the manifest names /etc/passwd, outside"),
              std::string::npos)
        << run.strErr;
    EXPECT_NE(run.strErr.find("is damaged"), std::string::npos) << run.strErr;
    // The message whose original is damaged stays stripped; the other is back.
    EXPECT_NE(run.strOut.find("Restored 1 of 4"), std::string::npos) << run.strOut;
    EXPECT_EQ(Snapshot(t.m_maildir).size(), 3u);

    // Prune must refuse both outside paths as well: the victim file keeps its text and /etc/passwd
    // still exists.
    run = t.Archive({"archive", "prune", "--older-than", "1d"});
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_NE(run.strErr.find("which is no kept message"), std::string::npos) << run.strErr;
    EXPECT_EQ(CScratchMaildir::Read(strVictim + "/original.eml.zst"), "keep me");
    EXPECT_TRUE(fs::exists("/etc/passwd"));
}

TEST(ArchiveCommand, TheIdentitysArchiveIsUsedUnlessTheCommandLineSaysOtherwise)
{
    CScene t;
    // An identities file naming this store, with an archive, in a scratch configuration folder.
    const std::string strConfig = t.m_maildir.Root() + "-config";
    fs::create_directories(strConfig + "/Brannick");
    // An identity whose Store is this maildir and whose Archive is the scene's archive directory,
    // so commands without --archive find it through XDG_CONFIG_HOME.
    std::ofstream(strConfig + "/Brannick/Identities.conf")
        << "[mine]\nStore=\"" << t.m_maildir.Root() << "\"\nUsername=\"Me\"\nArchive=\""
        << t.m_strArchive << "\"\n";
    // The old value is saved and put back at the end, so later tests see the environment
    // unchanged.
    const char* pszOld = std::getenv("XDG_CONFIG_HOME");
    const std::string strOld = pszOld ? pszOld : "";
    setenv("XDG_CONFIG_HOME", strConfig.c_str(), 1);

    CRun run =
        RunCli({"--store", t.m_maildir.Root(), "strip", "Inbox", "--ids", "1", "--no-archive"});
    EXPECT_EQ(run.nStatus, 0) << run.strErr;
    // --no-archive overrides the identity's archive: no archive directory is made at all.
    EXPECT_FALSE(fs::exists(t.m_strArchive));
    run = RunCli({"--store", t.m_maildir.Root(), "strip", "Inbox", "--all"});
    EXPECT_EQ(run.nStatus, 0) << run.strErr;
    EXPECT_NE(t.Manifest().find("\"key_before\""), std::string::npos);
    run = RunCli({"--store", t.m_maildir.Root(), "restore", "--all"});
    // Only the CRLF message was kept in the second run, so one record exists and the LF message
    // cannot be restored.
    EXPECT_NE(run.strOut.find("Restored 1 of 1"), std::string::npos) << run.strOut << run.strErr;
    // The first message was stripped with nothing kept: it stays stripped.
    EXPECT_EQ(FileOf(t.m_maildir, t.m_strLf), "");
    EXPECT_NE(FileOf(t.m_maildir, t.m_strCrlf), "");

    if (pszOld)
        setenv("XDG_CONFIG_HOME", strOld.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(ArchiveCommand, AFullDiskForTheArchiveStopsTheRunBeforeTheMessageChanges)
{
    // A real full disk: a 64 KB tmpfs as the archive (mounting needs root, as in CI).
    CScene t;
    fs::create_directories(t.m_strArchive);
    // Mounting needs root; without it the test is skipped, not failed.
    if (::mount("tmpfs", t.m_strArchive.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct CUnmount
    {
        std::string strDir;
        // Unmounts the tmpfs when the test ends, including early exits through failed ASSERTs.
        ~CUnmount() { ::umount(strDir.c_str()); }
    } unmount{t.m_strArchive};
    // The second message's attachment cannot be compressed and does not fit.
    std::string strNoise;
    std::mt19937 rng(7);
    const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 2000 lines of 76 random base64 characters are 152000 characters, about 114000 bytes once
    // decoded. Random data does not compress, so it cannot fit a 64 KB tmpfs.
    for (int nLine = 0; nLine < 2000; ++nLine)
    {
        for (int i = 0; i < 76; ++i)
            strNoise += kAlphabet[rng() % 64];
        strNoise += "\r\n";
    }
    std::string strBig = Numbered(9, 1);
    // Replaces two 76-character lines of Q with their CRLF (76 + 2 + 76 = 154 characters) by the
    // noise, which enlarges message 9's attachment.
    strBig.replace(strBig.find(std::string(76, 'Q')), 76 + 2 + 76, strNoise);
    t.m_maildir.Add("", strBig, 1600000050, "S");
    const auto before = Snapshot(t.m_maildir);

    const CRun run = t.Strip();
    EXPECT_EQ(run.nStatus, CCliApp::EXIT_STORE_ERROR);
    EXPECT_NE(run.strErr.find("in the archive: 0x80030070"), std::string::npos) << run.strErr;
    EXPECT_NE(run.strErr.find("No space left on device"), std::string::npos) << run.strErr;
    // The big message is as it was; what was kept before it is whole and can be restored.
    const auto after = Snapshot(t.m_maildir);
    EXPECT_EQ(after.count(strBig), 1u);
    EXPECT_EQ(after.find(strBig)->second, before.find(strBig)->second);
    // The run stopped there: the message after it was not touched either.
    EXPECT_EQ(after.count(t.m_strCrlf), 1u);
    EXPECT_EQ(after.count(t.m_strLf), 0u);
    const CRun restore = t.Archive({"restore", "--all"});
    EXPECT_EQ(restore.nStatus, 0) << restore.strErr;
    // Restoring the LF message from the archive gives back exactly the folder from before the run.
    EXPECT_EQ(Snapshot(t.m_maildir), before);
}

} // namespace
} // namespace vt::test

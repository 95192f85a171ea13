// trimlet-cli's command line read by CLI11: bad lines get the reasons and the exit status they
// always had, options stand anywhere, and each command has a help of its own.
#include "tests/cli/CliRun.h"
#include "tests/cli/StripTestMessages.h"
#include "tests/support/CScratchMaildir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vt::test
{
namespace
{

TEST(CliCommandLine, BadLinesGiveTheirReasonAndStatusTwo)
{
    // A 5000-character option and a 5000-character word check that the reason echoes a long
    // argument whole. They also make the printed row long, which the cut to 200 characters below
    // keeps readable.
    const std::string strLongOption = "--" + std::string(5000, 'x');
    const std::string strLongWord(5000, 'x');
    // One row per bad command line, with the reason the program must give for it. Rows cover
    // unknown commands and options, missing and empty values (both "--store=" and "--store" ""),
    // numbers out of range, wrong argument counts per command, options that belong to another
    // command, bytes that are not valid UTF-8, and options on either side of "--".
    const struct
    {
        // The arguments after the program's name, as RunCli takes them. An empty list means no
        // command at all, which must give "no command given".
        std::vector<std::string> vecArgs;
        // Only the middle of the message. The loop adds the "trimlet-cli: " prefix and the line
        // that points to --help, so each row holds just what differs.
        std::string strReason;
    } arrRows[] = {
        {{}, "no command given"},
        {{"bogus"}, "unknown command 'bogus'"},
        {{"--frobnicate", "folders"}, "unknown option '--frobnicate'"},
        {{"--store"}, "--store needs a directory or an imap:// or imaps:// address"},
        {{"--store="}, "--store needs a directory or an imap:// or imaps:// address"},
        {{"--store", ""}, "--store needs a directory or an imap:// or imaps:// address"},
        {{"--store=", "folders"}, "--store needs a directory or an imap:// or imaps:// address"},
        {{"list"}, "'list' takes 1 argument"},
        {{"folders", "extra"}, "'folders' takes 0 arguments"},
        {{"show", "Inbox"}, "'show' takes 2 arguments"},
        {{"show", "Inbox", "99999999999"}, "message '99999999999' is neither an id nor a key"},
        {{"show", "Inbox", ""}, "message '' is neither an id nor a key"},
        {{"list", "Inbox", "Sent"}, "'list' takes 1 argument"},
        {{"--timeout", "0", "folders"}, "--timeout needs a number of seconds (1 to 3600)"},
        {{"--timeout", "abc", "folders"}, "--timeout needs a number of seconds (1 to 3600)"},
        {{"--timeout=3601", "folders"}, "--timeout needs a number of seconds (1 to 3600)"},
        {{"--timeout"}, "--timeout needs a number of seconds (1 to 3600)"},
        {{"--password-command"}, "--password-command needs a command"},
        {{"--fingerprint"}, "--fingerprint needs a SHA-256 fingerprint"},
        {{"--ca-file="}, "--ca-file needs a file of certificates"},
        {{"--json", "bogus"}, "unknown command 'bogus'"},
        {{"bogus", "--frob"}, "unknown option '--frob'"},
        {{"folders", "--all"}, "unknown option '--all'"},
        {{"--yes", "list", "Inbox"}, "unknown option '--yes'"},
        {{"-x", "folders"}, "unknown option '-x'"},
        {{"-5"}, "unknown option '-5'"},
        {{"-"}, "unknown command '-'"},
        {{"folders", "-"}, "'folders' takes 0 arguments"},
        {{"strip", "Inbox"}, "strip needs either --all or --ids"},
        {{"strip", "Inbox", "--all", "--ids", "1"}, "strip needs either --all or --ids"},
        {{"strip", "Inbox", "--ids", "1,,2"}, "message id '' is neither an id nor a key"},
        {{"strip", "Inbox", "--ids", "99999999999"},
         "message id '99999999999' is neither an id nor a key"},
        {{"strip", "Inbox", "--ids"}, "--ids needs a list of message ids or keys"},
        {{"strip", "Inbox", "--ids="}, "--ids needs a list of message ids or keys"},
        {{"strip", "Inbox", "--all", "--min-size", "-5"}, "--min-size needs a number of bytes"},
        {{"strip", "Inbox", "--all", "--min-size=4294967296"},
         "--min-size needs a number of bytes"},
        {{"strip", "Inbox", "--all", "--min-size", "12k"}, "--min-size needs a number of bytes"},
        {{"strip", "Inbox", "--all", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"strip", "--all"}, "'strip' takes 1 argument"},
        {{"strip", "Inbox", "extra", "--all"}, "'strip' takes 1 argument"},
        {{"strip", "Inbox", "--all", "--archive"}, "--archive needs a directory"},
        {{"strip", "Inbox", "--all", "--archive="}, "--archive needs a directory"},
        {{"strip", "Inbox", "--all", "--timeout", "x"},
         "--timeout needs a number of seconds (1 to 3600)"},
        {{"strip", "Inbox", "--all", "--store"},
         "--store needs a directory or an imap:// or imaps:// address"},
        {{"strip", "Inbox", "--ids", ",1"}, "message id '' is neither an id nor a key"},
        {{"clean", "--min-size", "1.5M"},
         "--min-size: '1.5M' is not a size (bytes, or with K, M or G)"},
        {{"clean", "--min-size"}, "--min-size needs a size (bytes, or with K, M or G)"},
        {{"clean", "--older-than", "2"},
         "--older-than: '2' is not an age (days d, weeks w, months m, years y)"},
        {{"clean", "--before", "31-12-2024"}, "--before: '31-12-2024' is not a date (YYYY-MM-DD)"},
        {{"clean", "--dry-run", "--yes"}, "--dry-run and --yes do not go together"},
        {{"clean", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"clean", "--save-rules", "a/b"},
         "'a/b' is not a name for rules (letters, digits, - _ .)"},
        {{"clean", "extra"}, "'clean' takes no arguments (the folder is --folder)"},
        {{"clean", "--folder"}, "--folder needs a folder"},
        {{"clean", "--folder", ""}, "--folder needs a folder"},
        {{"clean", "--type"}, "--type needs a type or name pattern"},
        {{"clean", "--exclude-type"}, "--exclude-type needs a type or name pattern"},
        {{"clean", "--exclude-folder"}, "--exclude-folder needs a folder"},
        {{"clean", "--min-message-size", "x"},
         "--min-message-size: 'x' is not a size (bytes, or with K, M or G)"},
        {{"clean", "--older-than"}, "--older-than needs an age (such as 90d, 6m or 2y)"},
        {{"clean", "--before"}, "--before needs a date (YYYY-MM-DD)"},
        {{"clean", "--save-rules"}, "--save-rules needs a name"},
        {{"clean", "--rules"}, "--rules needs a name"},
        {{"clean", "--archive"}, "--archive needs a directory"},
        {{"clean", "--timeout", "99999"}, "--timeout needs a number of seconds (1 to 3600)"},
        {{"restore"}, "restore needs --all, --run, --message, --folder, --from or --to"},
        {{"restore", "--all", "extra"}, "'restore' takes no argument"},
        {{"restore", "--from", "2024-02-30"}, "--from needs a day, YYYY-MM-DD"},
        {{"archive"}, "'archive' takes list or prune"},
        {{"archive", "list", "--all"}, "only restore chooses records"},
        {{"archive", "prune"}, "archive prune needs --older-than"},
        {{"archive", "prune", "--older-than", "soon"},
         "--older-than needs an age such as 90d, 3w, 6m or 2y"},
        {{"restore", "--all", "--older-than", "9d"}, "--older-than is for archive prune"},
        {{"archive", "bogus"}, "'archive' takes list or prune"},
        {{"restore", "--run"}, "--run needs a run as 'archive list' shows it"},
        {{"archive", "list", "--to"}, "--to needs a day, YYYY-MM-DD"},
        {{"restore", "--message="}, "--message needs a message key or Message-ID"},
        {{"restore", "--folder"}, "--folder needs a folder"},
        {{"restore", "--from"}, "--from needs a day, YYYY-MM-DD"},
        {{"archive", "list", "--older-than", "3d"}, "--older-than is for archive prune"},
        {{"archive", "prune", "--older-than"},
         "--older-than needs an age such as 90d, 3w, 6m or 2y"},
        {{"restore", "--all", "--archive"}, "--archive needs a directory"},
        {{"restore", "--frob"}, "unknown option '--frob'"},
        {{"archive", "list", "extra"}, "'archive' takes list or prune"},
        {{"archive", "list", "--store"},
         "--store needs a directory or an imap:// or imaps:// address"},
        {{strLongOption, "folders"}, "unknown option '" + strLongOption + "'"},
        {{"folders", strLongOption}, "unknown option '" + strLongOption + "'"},
        {{strLongWord}, "unknown command '" + strLongWord + "'"},
        {{"\xff\xfe"}, "unknown command '\xff\xfe'"},
        {{"--\xff"}, "unknown option '--\xff'"},
        {{"list", "Inbox", "--bad\xc3"}, "unknown option '--bad\xc3'"},
        {{"clean", "--before", "\xff"}, "--before: '\xff' is not a date (YYYY-MM-DD)"},
        {{"--json=1", "folders"}, "unknown option '--json=1'"},
        {{"--store", "--json"}, "no command given"},
        {{"--", "folders", "x"}, "'folders' takes 0 arguments"},

        {{"strip", "Inbox", "-", "--all"}, "unknown option '-'"},
        {{"clean", "-"}, "unknown option '-'"},
        {{"restore", "--all", "-"}, "unknown option '-'"},
        {{"list", "Inbox", "--json=x"}, "unknown option '--json=x'"},
        {{"-hx"}, "unknown option '-hx'"},
        {{"folders", "--store"}, "--store needs a directory or an imap:// or imaps:// address"},
        {{"archive", "list", "--dry-run=1"}, "unknown option '--dry-run=1'"},
        {{"strip", "Inbox", "--all", "--ids=1"}, "strip needs either --all or --ids"},
        {{"list", "Inbox", "--", "-5"}, "'list' takes 1 argument"},
        {{"folders", "-5"}, "unknown option '-5'"},
        {{"-5", "folders"}, "unknown option '-5'"},
        {{"show", "Inbox", "1", "--store"},
         "--store needs a directory or an imap:// or imaps:// address"},
        {{"--json", "--json", "bogus"}, "unknown command 'bogus'"},
    };
    // EXPECT rather than ASSERT, so that one failing row does not hide the rows after it.
    for (const auto& row : arrRows)
    {
        // Each row is a fresh in-process run, so no row depends on what an earlier row left
        // behind.
        const CRun run = RunCli(row.vecArgs);
        // The row as gtest prints it labels each failure. It is cut to 200 characters because the
        // 5000-character rows would otherwise flood the log.
        const std::string strLine = ::testing::PrintToString(row.vecArgs).substr(0, 200);
        // Every kind of fault, whether unknown option, missing value or wrong count, must give the
        // same EXIT_USAGE status, so scripts can tell a bad line from a store failure.
        EXPECT_EQ(run.nStatus, CCliApp::EXIT_USAGE) << strLine;
        // Exactly two lines on stderr. For example, the row {"bogus"} must give "trimlet-cli:
        // unknown command 'bogus'\nTry 'trimlet-cli --help'.\n" and nothing more.
        EXPECT_EQ(run.strErr, "trimlet-cli: " + row.strReason + "\nTry 'trimlet-cli --help'.\n")
            << strLine;
        // A usage error writes nothing to stdout, so anything reading stdout sees no partial
        // report.
        EXPECT_EQ(run.strOut, "") << strLine;
    }
}

// The man page says options may stand anywhere on the line: a command's own before its name too.
TEST(CliCommandLine, OptionsStandAnywhere)
{
    // A scratch store with a single message in Inbox, the folder every line below names.
    CScratchMaildir maildir;
    // Kept to compare at the end: every strip line below is a dry run, so the store must still
    // hold exactly this text.
    const std::string strText = Numbered(1, 1);
    maildir.Add("", strText, 1600000000, "S");
    // Four orderings of one strip line. They test the global --store before the command, after it
    // and in its joined "--store=" form, and strip's own --all, --dry-run and --min-size before
    // the word "strip". Each must read as the same dry-run strip of Inbox.
    const std::vector<std::vector<std::string>> vecLines = {
        {"--store", maildir.Root(), "strip", "Inbox", "--all", "--dry-run", "--no-archive"},
        {"--dry-run", "--all", "--store", maildir.Root(), "--no-archive", "strip", "Inbox"},
        {"strip", "--store=" + maildir.Root(), "--no-archive", "Inbox", "--all", "--dry-run"},
        {"--min-size", "5", "--no-archive", "strip", "--all", "Inbox", "--dry-run", "--store",
         maildir.Root()},
    };
    // Each ordering is run and checked on its own. The failure message prints the line together
    // with stderr or stdout, to show which placement broke.
    for (const auto& vecLine : vecLines)
    {
        const CRun run = RunCli(vecLine);
        EXPECT_EQ(run.nStatus, CCliApp::EXIT_OK) << ::testing::PrintToString(vecLine) << run.strErr;
        // The dry-run marker in stdout shows --dry-run was taken as strip's option even where it
        // stood before the command's name.
        EXPECT_NE(run.strOut.find("(dry run, nothing changed)"), std::string::npos)
            << ::testing::PrintToString(vecLine) << run.strOut;
    }
    // After all four runs the single message is unchanged, which confirms every ordering honoured
    // --dry-run.
    EXPECT_EQ(maildir.Texts(), std::vector<std::string>{strText});

    // After "--" every argument is a word, the command's name too.
    CRun run = RunCli({"--store", maildir.Root(), "--", "folders"});
    // "folders" after "--" must still be read as the command, with --store before "--" still taken
    // as an option.
    EXPECT_EQ(run.nStatus, CCliApp::EXIT_OK) << run.strErr;
    // The whole output is one tab-separated line for the one folder, Inbox.
    EXPECT_EQ(run.strOut, "1\t0\tInbox\n");
    // Here "--" comes after the command, so "Inbox" after it is list's folder argument.
    run = RunCli({"list", "--store", maildir.Root(), "--", "Inbox"});
    EXPECT_EQ(run.nStatus, CCliApp::EXIT_OK) << run.strErr;
    // The listing holds the row of the store's single message.
    EXPECT_NE(run.strOut.find("\tmessage 1\t"), std::string::npos) << run.strOut;
    // The value of an option is the next argument, whatever it holds.
    run = RunCli({"--store", maildir.Root(), "clean", "--type", "--json", "--print-rules"});
    EXPECT_EQ(run.nStatus, CCliApp::EXIT_OK) << run.strErr;
    // The printed rules contain "--json" as the type pattern.
    EXPECT_NE(run.strOut.find("--json"), std::string::npos) << run.strOut;
    // No "dry_run" key appears, so --json did not switch the output to JSON.
    EXPECT_EQ(run.strOut.find("\"dry_run\""), std::string::npos) << run.strOut;
}

// Checks the program's help, where --help must stand to get it, and each command's own help with
// the options it lists.
TEST(CliCommandLine, EachCommandHasItsHelp)
{
    const CRun top = RunCli({"--help"});
    EXPECT_EQ(top.nStatus, CCliApp::EXIT_OK);
    // rfind(prefix, 0) == 0 is a starts-with check: the help must begin with the usage line.
    EXPECT_EQ(top.strOut.rfind("Usage: trimlet-cli ", 0), 0u) << top.strOut;
    // --help before the command is the program's help, as it always was.
    EXPECT_EQ(RunCli({"-h", "list", "Inbox"}).strOut, top.strOut);
    // --help after --store but before the command's name gives the program's help byte for byte,
    // even though the store path does not exist.
    EXPECT_EQ(RunCli({"--store", "/nowhere", "--help", "strip"}).strOut, top.strOut);
    // For each command, the options its own help must show.
    const struct
    {
        // The command's name as typed on the line.
        const char* pszCommand;
        // Options this command's help must list. Each must also appear somewhere in the program's
        // help.
        std::vector<const char*> vecOptions;
    } arrRows[] = {
        {"strip",
         {"--all", "--ids", "--min-size", "--dry-run", "--verbose", "--archive", "--no-archive"}},
        {"clean",
         {"--folder", "--recursive", "--all-folders", "--exclude-folder", "--before",
          "--older-than", "--min-message-size", "--min-size", "--type", "--exclude-type",
          "--remove-inline", "--rules", "--save-rules", "--print-rules", "--dry-run", "--yes",
          "--verbose", "--archive", "--no-archive"}},
        {"restore",
         {"--all", "--run", "--message", "--folder", "--from", "--to", "--archive", "--dry-run"}},
        {"archive", {"--older-than", "--archive", "--dry-run"}},
    };
    for (const auto& row : arrRows)
    {
        // --help after the command's name gives that command's help and exits OK.
        const CRun run = RunCli({row.pszCommand, "--help"});
        EXPECT_EQ(run.nStatus, CCliApp::EXIT_OK) << row.pszCommand;
        // The usage line names the command after the global [OPTIONS], and is checked as a prefix
        // of the output.
        EXPECT_EQ(
            run.strOut.rfind(std::string("Usage: trimlet-cli [OPTIONS] ") + row.pszCommand, 0), 0u)
            << run.strOut;
        for (const char* pszOption : row.vecOptions)
        {
            // Two spaces before the option and one after match an option's entry in the help's
            // list. The trailing space keeps "--all" from matching inside "--all-folders".
            EXPECT_NE(run.strOut.find(std::string("  ") + pszOption + " "), std::string::npos)
                << row.pszCommand << " " << pszOption;
            // The program's help names each of them too (the man page check reads that one).
            EXPECT_NE(top.strOut.find(pszOption), std::string::npos) << pszOption;
        }
    }
    // A choice of records is restore's: archive's help leaves it out, and refuses it.
    const CRun archive = RunCli({"archive", "--help"});
    // archive's help must not mention --message, which only restore takes.
    EXPECT_EQ(archive.strOut.find("--message"), std::string::npos) << archive.strOut;
}

} // namespace
} // namespace vt::test

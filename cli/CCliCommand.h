// One command of trimlet-cli: its CLI11 subcommand, its options and what it does.
#pragma once

#include "store/StoreNamespace.h"

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI
{
class App;
class Option;
} // namespace CLI

/// Bad arguments: the reason as trimlet-cli prints it after "trimlet-cli: " (exit status 2).
class CCliUsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// What every command gets from the options shared by all of them.
struct CCliContext
{
    CStoreOptions m_options; ///< --store and how to log in
    bool m_bJson = false;    ///< --json
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_bTerminal = false; ///< err is a terminal: progress may redraw one line
};

/// A command of trimlet-cli. CCliApp adds one subcommand per command; its words (the arguments
/// that are no option) are gathered for the command to count, so that a wrong number of them
/// gets the command's own reason rather than CLI11's.
class CCliCommand
{
public:
    virtual ~CCliCommand() = default;

    /// The word that chooses the command: "list".
    virtual const char* Name() const = 0;
    /// How it is called, for the help: "list FOLDER".
    virtual const char* Synopsis() const = 0;
    /// What it does, for the help (lines end with '\n' but the last).
    virtual const char* Description() const = 0;
    /// Adds the command's own options to its subcommand.
    virtual void AddOptions(CLI::App* pCommand) = 0;
    /// Runs the command after the whole line was read. Returns the exit status; bad arguments
    /// throw CCliUsageError.
    virtual int Run(CCliContext& context) = 0;

    /// Whether a lone "-" is a word of the command (a folder or message named so) rather than an
    /// unknown option.
    virtual bool DashIsWord() const { return false; }

    /// Makes the command's subcommand of pApp, with its options and the catcher of its words.
    CLI::App* Register(CLI::App* pApp);
    /// The arguments after the command's name that are no option, in order.
    const std::vector<std::string>& Words() const { return m_vecWords; }
    /// Adds words that CLI11 did not see (those after "--").
    void AddWords(const std::vector<std::string>& vecWords)
    {
        m_vecWords.insert(m_vecWords.end(), vecWords.begin(), vecWords.end());
    }

    /// Adds an option that takes one value, after a space (whatever it holds) or after '='.
    /// onValue runs as soon as the option is read, so that the first bad option of the line is
    /// the one reported; it throws CCliUsageError for a bad value. An empty or missing value is
    /// refused with strNeeds.
    static CLI::Option* AddValue(CLI::App* pApp, const std::string& strName,
                                 const std::string& strType, const std::string& strHelp,
                                 const std::string& strNeeds,
                                 std::function<void(const std::string&)> onValue);
    /// Adds a flag; onSet runs as it is read, in the order of the line.
    static CLI::Option* AddFlag(CLI::App* pApp, const std::string& strName,
                                const std::string& strHelp, std::function<void()> onSet);
    /// The same, setting *pbFlag.
    static CLI::Option* AddFlag(CLI::App* pApp, const std::string& strName,
                                const std::string& strHelp, bool* pbFlag);

protected:
    /// Refuses a line whose command has not exactly nWords words: "'list' takes 1 argument".
    void CheckWordCount(size_t nWords) const;
    /// Finds a folder as CCliApp::ResolveFolder does; when there is none, or the store fails,
    /// prints "Error finding folder" (with the store's details when it failed) to err.
    static HRESULT FindFolder(IStoreNamespace* pNamespace, const std::string& strFolder,
                              std::ostream& err, DWORD* pdwId);

private:
    std::vector<std::string> m_vecWords;
};

#include "cli/CCliApp.h"

#include "cli/CArchiveCommand.h"
#include "cli/CCleanCommand.h"
#include "cli/CCliCommand.h"
#include "cli/CCliFormat.h"
#include "cli/CCliStoreOptions.h"
#include "cli/CFoldersCommand.h"
#include "cli/CListCommand.h"
#include "cli/CRestoreCommand.h"
#include "cli/CShowCommand.h"
#include "cli/CStripCommand.h"

#include "store/CFolderWalker.h"
#include "store/CMessageEnumerator.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

namespace
{
constexpr size_t kColumn = 21; ///< where the help's descriptions start

const char kDescription[] =
    "Looks into a Maildir mail store or an IMAP account through Velotrim's store\n"
    "library.";

const char kJsonHelp[] =
    "print one JSON document instead of text lines:\n"
    "folders: {\"folders\": [{\"id\", \"name\", \"type\", \"parent\"}]}\n"
    "list:    {\"folder\": ID, \"messages\": [{\"id\", \"size\", \"received\",\n"
    "         \"subject\", \"from\", \"to\", \"has_attachments\"}]}\n"
    "show:    {\"folder\": ID, \"id\": ID, \"size\": N, \"text\": \"...\"}\n"
    "strip:   {\"messages\": N, \"attachments\": N, \"skipped\": [{\"id\",\n"
    "         \"reason\"}], \"results\": [{\"id_before\", \"id_after\",\n"
    "         \"bytes_before\", \"bytes_after\", \"removed\": [{\"name\",\n"
    "         \"size\"}]}]}";

const char kFooter[] =
    "FOLDER is a folder id (as 'folders' prints it) or a path of folder names joined\n"
    "by '/', such as Inbox or Archive/2024 (INBOX in any case is the Inbox). A number\n"
    "is taken as an id when a folder has that id. Message ids are handed out in store\n"
    "order each run: ID is the id that 'list' printed for the same folder, as long as\n"
    "the folder did not change.\n"
    "\n"
    "Options may stand anywhere on the line, before the command as well as after it;\n"
    "'--' ends them. 'trimlet-cli COMMAND --help' shows the options of one command.\n"
    "\n"
    "Folder types: -1 none, 0 Inbox, 1 Outbox, 2 Sent Items, 3 Deleted Items, 4 Drafts.\n"
    "Times are UTC (ISO 8601), texts UTF-8.\n"
    "\n"
    "Exit status: 0 success, 1 the store failed (the error code is printed),\n"
    "2 bad arguments.";

/// CLI11's help with the first line scripts look for ("Usage: trimlet-cli") and each command
/// shown by how it is called.
class CHelpFormatter : public CLI::Formatter
{
public:
    CHelpFormatter() { column_width(kColumn); }

    void SetSynopsis(const CLI::App* pCommand, const std::string& strSynopsis)
    {
        m_mapSynopsis[pCommand] = strSynopsis;
    }

    std::string make_help(const CLI::App* pApp, std::string strName,
                          CLI::AppFormatMode mode) const override
    {
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(pApp);
        std::ostringstream out;
        out << make_usage(pApp, strName) << "\n"
            << make_description(pApp) << make_positionals(pApp) << make_groups(pApp, mode)
            << make_subcommands(pApp, mode) << '\n'
            << make_footer(pApp);
        return out.str();
    }

    std::string make_usage(const CLI::App* pApp, std::string) const override
    {
        const auto it = m_mapSynopsis.find(pApp);
        if (it == m_mapSynopsis.end())
            return "Usage: trimlet-cli [--store DIR|URL] [--json] COMMAND [ARGS]\n";
        const std::string strStart = "Usage: trimlet-cli [OPTIONS] ";
        return strStart + Indented(it->second, strStart.size()) + "\n";
    }

    std::string make_subcommand(const CLI::App* pCommand) const override
    {
        const auto it = m_mapSynopsis.find(pCommand);
        const std::string strSynopsis =
            "  " + Indented(it == m_mapSynopsis.end() ? pCommand->get_name() : it->second, 2);
        const std::string strPad(kColumn, ' ');
        const std::string strDescription = Indented(pCommand->get_description(), kColumn);
        if (strSynopsis.find('\n') == std::string::npos && strSynopsis.size() < kColumn)
            return strSynopsis + std::string(kColumn - strSynopsis.size(), ' ') + strDescription +
                   "\n";
        return strSynopsis + "\n" + strPad + strDescription + "\n";
    }

private:
    /// str with every line after the first moved right by nIndent.
    static std::string Indented(const std::string& str, size_t nIndent)
    {
        std::string strOut;
        for (char c : str)
        {
            strOut += c;
            if (c == '\n')
                strOut += std::string(nIndent, ' ');
        }
        return strOut;
    }

    std::map<const CLI::App*, std::string> m_mapSynopsis;
};

/// An argument as the old hand-made parsers took it for an option: a '-' and more.
bool LooksLikeOption(const std::string& str)
{
    return str.size() > 1 && str[0] == '-';
}

/// The long names of the options that take a value (or, bValued false, of the flags), of app
/// and its commands.
std::set<std::string> LongNames(const CLI::App& app, bool bValued)
{
    std::set<std::string> setNames;
    std::vector<const CLI::App*> vecApps = {&app};
    for (const CLI::App* pCommand : app.get_subcommands({}))
        vecApps.push_back(pCommand);
    for (const CLI::App* pApp : vecApps)
    {
        for (const CLI::Option* pOption : pApp->get_options())
        {
            if (pOption->get_positional() || (pOption->get_items_expected_max() > 0) != bValued)
                continue;
            for (const std::string& strName : pOption->get_lnames())
                setNames.insert("--" + strName);
        }
    }
    return setNames;
}

/// The line as CLI11 is to read it: the command's name first, since options may stand before
/// it (CLI11 would give those to the program, not the command, and the command's own would be
/// unknown there), unless --help comes before it (the program's help, as ever). "--name=" with
/// nothing after the '=' becomes "--name" and an empty value, which the option refuses (CLI11
/// would take the next argument).
std::vector<std::string> CommandFirst(const std::vector<std::string>& vecArgs,
                                      const std::set<std::string>& setValued,
                                      const std::set<std::string>& setFlags,
                                      std::vector<std::string>* pvecAfterEnd)
{
    std::vector<std::string> vecLine;
    std::optional<size_t> nCommand;
    bool bHelp = false;
    bool bOptions = true;
    for (size_t i = 0; i < vecArgs.size(); ++i)
    {
        const std::string& strArg = vecArgs[i];
        if (!bOptions || !LooksLikeOption(strArg))
        {
            const bool bCommand = !nCommand && !bHelp;
            if (bCommand)
                nCommand = vecLine.size();
            // The words after "--" are kept from CLI11, which would hand those after a
            // command's first word to the program.
            if (bOptions || bCommand)
                vecLine.push_back(strArg);
            else
                pvecAfterEnd->push_back(strArg);
            continue;
        }
        if (strArg == "--")
        {
            bOptions = false;
            continue;
        }
        if (strArg == "--help" || strArg == "-h")
            bHelp = bHelp || !nCommand;
        // CLI11 would take these as flags: "-hx" as -h -x, "--json=1" as --json.
        else if (const size_t nEquals = strArg.find('=');
                 (nEquals != std::string::npos && setFlags.count(strArg.substr(0, nEquals))) ||
                 (strArg[1] == 'h' && strArg.size() > 2))
            throw CCliUsageError("unknown option '" + strArg + "'");
        else if (strArg.back() == '=' && setValued.count(strArg.substr(0, strArg.size() - 1)))
        {
            vecLine.push_back(strArg.substr(0, strArg.size() - 1));
            vecLine.push_back(std::string());
            continue;
        }
        else if (setValued.count(strArg) && i + 1 < vecArgs.size())
        {
            vecLine.push_back(strArg);
            vecLine.push_back(vecArgs[++i]);
            continue;
        }
        vecLine.push_back(strArg);
    }
    if (nCommand && *nCommand > 0)
    {
        std::string strCommand = std::move(vecLine[*nCommand]);
        vecLine.erase(vecLine.begin() + static_cast<std::ptrdiff_t>(*nCommand));
        vecLine.insert(vecLine.begin(), std::move(strCommand));
    }
    return vecLine;
}

/// For a line that ends in an option without its value: that option's own reason. CLI11 runs
/// out of arguments only at the end of the line, so the last argument is the option.
void ThrowMissingValue(CLI::App& app, const std::vector<std::string>& vecLine)
{
    if (vecLine.empty())
        return;
    const std::string strName = vecLine.back().substr(0, vecLine.back().find('='));
    std::vector<CLI::App*> vecApps = app.get_subcommands();
    vecApps.push_back(&app);
    for (CLI::App* pApp : vecApps)
    {
        if (CLI::Option* pOption = pApp->get_option_no_throw(strName))
        {
            // The option's callback refuses an empty value with the option's reason.
            pOption->clear();
            pOption->add_result(std::string());
            pOption->run_callback();
            return;
        }
    }
}

} // namespace

bool CCliApp::ParseId(const std::string& str, DWORD* pdw)
{
    if (str.empty() || str.size() > 10)
        return false;
    unsigned long long n = 0;
    for (char c : str)
    {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 0xFFFFFFFFull)
        return false;
    *pdw = static_cast<DWORD>(n);
    return true;
}

int CCliApp::Run(const std::vector<std::string>& vecArgs, std::ostream& out, std::ostream& err)
{
    CCliContext context{{}, false, out, err, &err == &std::cerr && isatty(2)};
    // The commands, in the order the help shows them. A new command is one more class here.
    std::vector<std::unique_ptr<CCliCommand>> vecCommands;
    vecCommands.push_back(std::make_unique<CFoldersCommand>());
    vecCommands.push_back(std::make_unique<CListCommand>());
    vecCommands.push_back(std::make_unique<CShowCommand>());
    vecCommands.push_back(std::make_unique<CStripCommand>());
    vecCommands.push_back(std::make_unique<CCleanCommand>());
    vecCommands.push_back(std::make_unique<CRestoreCommand>());
    vecCommands.push_back(std::make_unique<CArchiveCommand>());

    CLI::App app(kDescription, "trimlet-cli");
    auto pFormatter = std::make_shared<CHelpFormatter>();
    app.formatter(pFormatter);
    app.set_help_flag("-h,--help", "show this text");
    // Unknown options and words are gathered rather than refused, so that the reason printed is
    // the one trimlet-cli always gave. The commands inherit this, and hand the program's options
    // (--store, --json...) up to it; one command per line.
    app.allow_extras()->fallthrough()->require_subcommand(0, 1);
    CCliStoreOptions::AddTo(&app, &context.m_options);
    CCliCommand::AddFlag(&app, "--json", kJsonHelp, &context.m_bJson);
    std::map<const CLI::App*, CCliCommand*> mapCommands;
    for (const std::unique_ptr<CCliCommand>& pCommand : vecCommands)
    {
        const CLI::App* pSub = pCommand->Register(&app);
        pFormatter->SetSynopsis(pSub, pCommand->Synopsis());
        mapCommands[pSub] = pCommand.get();
    }
    // Set last: commands made after it would take it over as their own.
    app.footer(kFooter);

    try
    {
        std::vector<std::string> vecAfterEnd;
        const std::vector<std::string> vecLine =
            CommandFirst(vecArgs, LongNames(app, true), LongNames(app, false), &vecAfterEnd);
        try
        {
            // CLI11 takes the arguments last to first.
            app.parse(std::vector<std::string>(vecLine.rbegin(), vecLine.rend()));
        }
        catch (const CLI::CallForHelp&)
        {
            // The program's help when --help came before the command, else the command's.
            out << (app.get_help_ptr()->count() > 0
                        ? pFormatter->make_help(&app, "trimlet-cli", CLI::AppFormatMode::Normal)
                        : app.help());
            return EXIT_OK;
        }
        catch (const CLI::ArgumentMismatch& e)
        {
            ThrowMissingValue(app, vecLine);
            throw CCliUsageError(e.what());
        }
        catch (const CLI::ParseError& e)
        {
            throw CCliUsageError(e.what());
        }

        const std::vector<std::string> vecExtras = app.remaining(true);
        for (const std::string& strExtra : vecExtras)
        {
            if (LooksLikeOption(strExtra))
                throw CCliUsageError("unknown option '" + strExtra + "'");
        }
        const std::vector<CLI::App*> vecChosen = app.get_subcommands();
        if (!vecExtras.empty())
            throw CCliUsageError("unknown command '" + vecExtras.front() + "'");
        if (vecChosen.empty())
            throw CCliUsageError("no command given");
        CCliCommand* pCommand = mapCommands.at(vecChosen.front());
        for (const std::string& strWord : pCommand->Words())
        {
            if (LooksLikeOption(strWord) || (strWord == "-" && !pCommand->DashIsWord()))
                throw CCliUsageError("unknown option '" + strWord + "'");
        }
        pCommand->AddWords(vecAfterEnd);
        return pCommand->Run(context);
    }
    catch (const CCliUsageError& e)
    {
        return CCliFormat::Usage(err, e.what());
    }
}

HRESULT CCliApp::ResolveFolder(IStoreNamespace* pNamespace, const std::string& strFolder,
                               DWORD* pdwId)
{
    DWORD dwId = 0;
    if (ParseId(strFolder, &dwId))
    {
        FOLDERPROPS props;
        if (SUCCEEDED(pNamespace->GetFolderProps(dwId, 0, &props)))
        {
            *pdwId = dwId;
            return S_OK;
        }
    }
    return CFolderWalker::FindPath(pNamespace, strFolder, pdwId);
}

HRESULT CCliApp::ResolveMessage(IStoreFolder* pFolder, const std::string& strMessage, DWORD* pdwId)
{
    DWORD dwId = 0;
    if (!ParseId(strMessage, &dwId))
        return pFolder->GetMessageIdByKey(strMessage.c_str(), pdwId);
    // An id from 'list': ids are handed out by an enumeration, in store order, as 'list' does.
    CMessageEnumerator messages(pFolder);
    while (const MESSAGEPROPS* pProps = messages.Next())
    {
        if (pProps->dwMessageId == dwId)
        {
            *pdwId = dwId;
            return S_OK;
        }
    }
    return FAILED(messages.Result()) ? messages.Result() : STG_E_FILENOTFOUND;
}

/*
 * Wires each command into CLI11 and gives commands shared helpers. Register makes the subcommand,
 * lets the command add its options through AddValue and AddFlag, and then adds a hidden catcher
 * for its words, which Run later counts with CheckWordCount. Callbacks of AddValue and AddFlag run
 * while the line is parsed, so the first bad value throws CCliUsageError. FindFolder wraps
 * CCliApp::ResolveFolder with the error message.
 */
#include "cli/CCliCommand.h"

#include "cli/CCliApp.h"
#include "cli/CCliFormat.h"

#include <CLI/CLI.hpp>

CLI::App* CCliCommand::Register(CLI::App* pApp)
{
    // The subcommand takes its name and help text from the command's own virtual methods.
    CLI::App* pCommand = pApp->add_subcommand(Name(), Description());
    pCommand->group("Commands");
    AddOptions(pCommand);
    // Hidden from the help: the synopsis names the words.
    pCommand->add_option("words", m_vecWords)->group("");
    return pCommand;
}

CLI::Option* CCliCommand::AddValue(CLI::App* pApp, const std::string& strName,
                                   const std::string& strType, const std::string& strHelp,
                                   const std::string& strNeeds,
                                   std::function<void(const std::string&)> onValue)
{
    CLI::Option* pOption = pApp->add_option_function<std::string>(
        strName,
        [strNeeds, onValue = std::move(onValue)](const std::string& strValue)
        {
            // An empty value, such as "--store=", which CommandFirst splits into "--store" and "",
            // is refused with strNeeds before onValue sees it.
            if (strValue.empty())
                throw CCliUsageError(strNeeds);
            onValue(strValue);
        },
        strHelp);
    // Each time it is given counts: the last one wins, or each adds to a list.
    pOption->type_name(strType)->trigger_on_parse();
    return pOption;
}

CLI::Option* CCliCommand::AddFlag(CLI::App* pApp, const std::string& strName,
                                  const std::string& strHelp, std::function<void()> onSet)
{
    return pApp->add_flag_callback(strName, std::move(onSet), strHelp)->trigger_on_parse();
}

CLI::Option* CCliCommand::AddFlag(CLI::App* pApp, const std::string& strName,
                                  const std::string& strHelp, bool* pbFlag)
{
    return AddFlag(pApp, strName, strHelp, [pbFlag] { *pbFlag = true; });
}

void CCliCommand::CheckWordCount(size_t nWords) const
{
    // The noun takes an s for every count but 1, so nWords 0 gives "'folders' takes 0 arguments".
    if (m_vecWords.size() != nWords)
        throw CCliUsageError("'" + std::string(Name()) + "' takes " + std::to_string(nWords) +
                             " argument" + (nWords == 1 ? "" : "s"));
}

HRESULT CCliCommand::FindFolder(IStoreNamespace* pNamespace, const std::string& strFolder,
                                std::ostream& err, DWORD* pdwId)
{
    // FindFolder gives back ResolveFolder's HRESULT unchanged, so callers can still tell
    // STG_E_FILENOTFOUND apart from a store failure.
    const HRESULT hr = CCliApp::ResolveFolder(pNamespace, strFolder, pdwId);
    if (FAILED(hr))
    {
        // A name that names no folder is no failure of the store: the first line says it all.
        err << "Error finding folder '" << strFolder << "': " << CCliFormat::Hex(hr) << "\n"
            << (hr == STG_E_FILENOTFOUND ? std::string()
                                         : CCliFormat::ErrorDetailOf(hr, pNamespace));
    }
    return hr;
}

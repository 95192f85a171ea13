/*
 * Runs the folders command: opens the store, walks every folder from the root into a list, then
 * prints it as tab-separated lines or as one JSON document.
 */
#include "cli/CFoldersCommand.h"

#include "cli/CCliApp.h"
#include "cli/CCliFormat.h"
#include "cli/CCliStoreOptions.h"

#include "store/CFolderWalker.h"
#include "store/CStorePtr.h"

const char* CFoldersCommand::Description() const
{
    return "list all folders, depth first in store order:\n"
           "ID <tab> TYPE <tab> PATH";
}

int CFoldersCommand::Run(CCliContext& context)
{
    // No words may follow the command name.
    CheckWordCount(0);
    std::ostream& out = context.m_out;
    std::ostream& err = context.m_err;
    CStorePtr<IStoreNamespace> pNamespace;
    if (FAILED(CCliStoreOptions::OpenNamespaceStepwise(&context.m_options, err, pNamespace.Put())))
        return CCliApp::EXIT_STORE_ERROR;
    // All visits are gathered before printing, so a failing walk prints only an error, never a
    // partial list.
    std::vector<CFolderWalker::CVisit> vecFolders;
    const HRESULT hr = CFolderWalker::Walk(pNamespace.Get(), FOLDERID_ROOT,
                                           [&](const CFolderWalker::CVisit& visit)
                                           {
                                               vecFolders.push_back(visit);
                                               return true;
                                           });
    if (FAILED(hr))
    {
        err << "Error enumerating folders: " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return CCliApp::EXIT_STORE_ERROR;
    }
    // JSON gives each folder's own name and its parent's id, while the text form prints the whole
    // path.
    if (context.m_bJson)
    {
        out << "{\"folders\": [";
        for (size_t i = 0; i < vecFolders.size(); ++i)
        {
            const CFolderWalker::CVisit& line = vecFolders[i];
            out << (i ? ",\n  " : "\n  ") << "{\"id\": " << line.props.dwFolderId
                << ", \"name\": " << CCliFormat::JsonString(line.props.szName)
                << ", \"type\": " << line.props.sfType << ", \"parent\": " << line.dwParent << "}";
        }
        // An empty list closes as "]}" without the newline used after entries.
        out << (vecFolders.empty() ? "]}\n" : "\n]}\n");
        return CCliApp::EXIT_OK;
    }
    for (const CFolderWalker::CVisit& line : vecFolders)
        out << line.props.dwFolderId << '\t' << line.props.sfType << '\t'
            << CCliFormat::ToUtf8(line.strPath) << '\n';
    return CCliApp::EXIT_OK;
}

/*
 * Writes one stored message of a folder to standard output, either byte for byte or as a JSON
 * object holding the folder id, message id, size and text. Run checks the message word, opens the
 * namespace, finds and opens the folder, resolves the id or key to a message id, then opens and
 * reads the message stream. At the first failing step it prints an error on err and returns the
 * store exit code.
 */
#include "cli/CShowCommand.h"

#include "cli/CCliApp.h"
#include "cli/CCliFormat.h"
#include "cli/CCliStoreOptions.h"

#include "store/CStorePtr.h"
#include "store/StreamText.h"

const char* CShowCommand::Description() const
{
    return "write the raw text of message ID of FOLDER to standard output";
}

int CShowCommand::Run(CCliContext& context)
{
    CheckWordCount(2);
    const std::string& strMessage = Words()[1];
    DWORD dwUnused = 0;
    // An empty word, or an all-digit word that ParseId rejects, is a usage error. A word with any
    // non-digit passes here and is left to ResolveMessage as a key.
    if (strMessage.empty() || (strMessage.find_first_not_of("0123456789") == std::string::npos &&
                               !CCliApp::ParseId(strMessage, &dwUnused)))
        throw CCliUsageError("message '" + strMessage + "' is neither an id nor a key");
    std::ostream& out = context.m_out;
    std::ostream& err = context.m_err;
    CStorePtr<IStoreNamespace> pNamespace;
    if (FAILED(CCliStoreOptions::OpenNamespaceStepwise(&context.m_options, err, pNamespace.Put())))
        return CCliApp::EXIT_STORE_ERROR;
    DWORD dwFolderId = 0;
    if (FAILED(FindFolder(pNamespace.Get(), Words()[0], err, &dwFolderId)))
        return CCliApp::EXIT_STORE_ERROR;

    CStorePtr<IStoreFolder> pFolder;
    HRESULT hr = pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
    if (FAILED(hr))
    {
        err << "Error opening folder " << dwFolderId << ": " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return CCliApp::EXIT_STORE_ERROR;
    }
    DWORD dwMessageId = 0;
    hr = CCliApp::ResolveMessage(pFolder.Get(), strMessage, &dwMessageId);
    // A message that is not there is said by the first line; a failing store has its details.
    const bool bFound = SUCCEEDED(hr) || hr != STG_E_FILENOTFOUND;
    CStorePtr<IStream> pStream;
    // OpenMessage runs only when resolving succeeded, so hr keeps the resolve error for the report
    // below.
    if (SUCCEEDED(hr))
        hr = pFolder->OpenMessage(dwMessageId, pStream.Put());
    if (FAILED(hr))
    {
        err << "Error opening message " << strMessage << ": " << CCliFormat::Hex(hr) << "\n"
            << (bFound ? CCliFormat::ErrorDetailOf(hr, pFolder.Get()) : std::string());
        return CCliApp::EXIT_STORE_ERROR;
    }
    std::string strText;
    hr = ReadWholeStream(pStream.Get(), &strText);
    if (FAILED(hr))
    {
        err << "Error reading message " << strMessage << ": " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pFolder.Get());
        return CCliApp::EXIT_STORE_ERROR;
    }
    if (context.m_bJson)
        out << "{\"folder\": " << dwFolderId << ", \"id\": " << dwMessageId
            << ", \"size\": " << strText.size() << ", \"text\": " << CCliFormat::JsonString(strText)
            << "}\n";
    else
        out.write(strText.data(), static_cast<std::streamsize>(strText.size()));
    return CCliApp::EXIT_OK;
}

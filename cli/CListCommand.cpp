/*
 * Runs the list command: opens the store, resolves the folder word to an id, opens that folder and
 * enumerates its messages, printing a tab-separated line or a JSON object for each as it is read.
 * An enumeration error is reported after the messages already printed.
 */
#include "cli/CListCommand.h"

#include "cli/CCliApp.h"
#include "cli/CCliFormat.h"
#include "cli/CCliStoreOptions.h"

#include "store/CMessageEnumerator.h"
#include "store/CStorePtr.h"

const char* CListCommand::Description() const
{
    return "list the messages of FOLDER in store order:\n"
           "ID <tab> RECEIVED <tab> SIZE <tab> ATTACHMENTS(0/1) <tab> FROM <tab> TO <tab> SUBJECT";
}

int CListCommand::Run(CCliContext& context)
{
    // Exactly one word, the folder, is expected.
    CheckWordCount(1);
    std::ostream& out = context.m_out;
    std::ostream& err = context.m_err;
    CStorePtr<IStoreNamespace> pNamespace;
    if (FAILED(CCliStoreOptions::OpenNamespaceStepwise(&context.m_options, err, pNamespace.Put())))
        return CCliApp::EXIT_STORE_ERROR;
    DWORD dwFolderId = 0;
    // A folder word that cannot be resolved ends the command with the store error status.
    if (FAILED(FindFolder(pNamespace.Get(), Words()[0], err, &dwFolderId)))
        return CCliApp::EXIT_STORE_ERROR;

    CStorePtr<IStoreFolder> pFolder;
    const HRESULT hr = pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
    if (FAILED(hr))
    {
        err << "Error opening folder " << dwFolderId << ": " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return CCliApp::EXIT_STORE_ERROR;
    }
    // The JSON head is written before enumerating, so each message is printed as it arrives.
    if (context.m_bJson)
        out << "{\"folder\": " << dwFolderId << ", \"messages\": [";
    size_t nCount = 0;
    CMessageEnumerator messages(pFolder.Get());
    while (const MESSAGEPROPS* pProps = messages.Next())
    {
        // The listing may know the attachment flag from the head; otherwise the whole message
        // is read for it. A message that cannot be opened (gone meanwhile, unreadable) is
        // listed without it.
        bool bAttachments = pProps->nAttachments > 0;
        CStorePtr<IMimeMessage> pMessage;
        // A negative count means the head did not tell; only then is the whole message opened for
        // its flags.
        if (pProps->nAttachments < 0 &&
            SUCCEEDED(pFolder->OpenMessage(pProps->dwMessageId, pMessage.Put())))
        {
            DWORD dwFlags = 0;
            pMessage->GetFlags(&dwFlags);
            bAttachments = (dwFlags & IMF_ATTACHMENTS) != 0;
        }
        // A null property becomes an empty string, since a std::string cannot be built from a null
        // pointer.
        auto text = [](const char* psz) { return std::string(psz ? psz : ""); };
        if (context.m_bJson)
        {
            out << (nCount ? ",\n  " : "\n  ") << "{\"id\": " << pProps->dwMessageId
                << ", \"key\": " << CCliFormat::JsonString(text(pProps->pszKey))
                << ", \"size\": " << pProps->cbMessage << ", \"received\": \""
                << CCliFormat::IsoTime(pProps->ftReceived) << "\""
                << ", \"subject\": " << CCliFormat::JsonString(text(pProps->pszSubject))
                << ", \"from\": " << CCliFormat::JsonString(text(pProps->pszDisplayFrom))
                << ", \"to\": " << CCliFormat::JsonString(text(pProps->pszDisplayTo))
                << ", \"has_attachments\": " << (bAttachments ? "true" : "false") << "}";
        }
        else
        {
            out << pProps->dwMessageId << '\t' << CCliFormat::IsoTime(pProps->ftReceived) << '\t'
                << pProps->cbMessage << '\t' << (bAttachments ? 1 : 0) << '\t'
                << text(pProps->pszDisplayFrom) << '\t' << text(pProps->pszDisplayTo) << '\t'
                << text(pProps->pszSubject) << '\t' << text(pProps->pszKey) << '\n';
        }
        ++nCount;
    }
    // The array is closed even after a failed enumeration, so the JSON on out stays complete while
    // the error goes to err.
    if (context.m_bJson)
        out << (nCount ? "\n]}\n" : "]}\n");
    if (FAILED(messages.Result()))
    {
        // The detail comes from the folder's record, since the folder did the listing.
        err << "Error listing folder " << dwFolderId << ": " << CCliFormat::Hex(messages.Result())
            << "\n"
            << CCliFormat::ErrorDetailOf(messages.Result(), pFolder.Get());
        return CCliApp::EXIT_STORE_ERROR;
    }
    return CCliApp::EXIT_OK;
}

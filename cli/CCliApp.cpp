#include "cli/CCliApp.h"

#include "cli/CArchiveCommand.h"
#include "cli/CCleanCommand.h"
#include "cli/CCliFormat.h"
#include "cli/CCliStoreOptions.h"
#include "cli/CStripCommand.h"

#include "store/CFolderWalker.h"
#include "store/CMessageEnumerator.h"
#include "store/CStorePtr.h"
#include "store/StoreNamespace.h"
#include "store/StreamText.h"

#include <cstdio>
#include <functional>
#include <iostream>
#include <string_view>
#include <strings.h>
#include <unistd.h>

namespace
{
bool ParseNumber(const std::string& str, DWORD* pdw)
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

} // namespace

const char* CCliApp::HelpText()
{
    return "Usage: trimlet-cli [--store DIR|URL] [--json] COMMAND [ARGS]\n"
           "\n"
           "Looks into a Maildir mail store or an IMAP account through Velotrim's store\n"
           "library.\n"
           "\n"
           "Commands:\n"
           "  folders            list all folders, depth first in store order:\n"
           "                     ID <tab> TYPE <tab> PATH\n"
           "  list FOLDER        list the messages of FOLDER in store order:\n"
           "                     ID <tab> RECEIVED <tab> SIZE <tab> ATTACHMENTS(0/1) <tab> FROM "
           "<tab> TO <tab> SUBJECT\n"
           "  show FOLDER ID     write the raw text of message ID of FOLDER to standard output\n"
           "  strip FOLDER (--all | --ids ID,...) [--min-size BYTES] [--dry-run] [--verbose]\n"
           "        [--archive DIR | --no-archive]\n"
           "                     remove every attachment of the chosen messages of FOLDER,\n"
           "                     leaving a note at the top of each body; messages without\n"
           "                     attachments, signed or encrypted ones and ones whose body\n"
           "                     could not be carried over are left untouched (skipped).\n"
           "                     --min-size: only messages of at least BYTES bytes;\n"
           "                     --dry-run: change nothing, report what would be removed.\n"
           "                     --verbose: a line per message on standard error.\n"
           "                     --archive DIR: first keep each original (compressed) and\n"
           "                     each removed attachment in DIR; the notes name the files\n"
           "                     (default: the identity's Archive, if it has one;\n"
           "                     --no-archive keeps nothing).\n"
           "                     On a terminal a progress line goes to standard error; the\n"
           "                     summary goes to standard output.\n"
           "  clean [RULES] [--dry-run | --yes] [--verbose] [--archive DIR | --no-archive]\n"
           "                     remove the attachments that RULES name, over one folder,\n"
           "                     a folder tree or the whole store. Without --yes nothing is\n"
           "                     changed: the preview (per folder, total, the largest\n"
           "                     attachments, what is skipped and why) is printed.\n"
           "                     RULES: --folder F (default Inbox), --recursive,\n"
           "                     --all-folders, --exclude-folder F, --before YYYY-MM-DD,\n"
           "                     --older-than AGE (90d, 3w, 6m, 2y), --min-message-size N,\n"
           "                     --min-size N (attachment; N in bytes or with K, M, G),\n"
           "                     --type P, --exclude-type P (P: image/* matches the type,\n"
           "                     *.pdf the name); pictures the HTML shows by cid: stay\n"
           "                     unless --remove-inline (their note takes their place).\n"
           "                     --save-rules NAME, --rules NAME: keep or use a rule set;\n"
           "                     --print-rules: print the rules and stop.\n"
           "                     --archive DIR: as for strip.\n"
           "  restore CHOICE [--archive DIR] [--dry-run]\n"
           "                     put the kept originals back in place of their stripped\n"
           "                     messages, with their flags and received time (a\n"
           "                     stripped message no longer found: the original is\n"
           "                     added back and said so). CHOICE, all that are given\n"
           "                     must match: --all, --run RUN, --message KEY (the key\n"
           "                     before or after, or the Message-ID), --folder F,\n"
           "                     --from YYYY-MM-DD, --to YYYY-MM-DD (when it was kept).\n"
           "                     DIR defaults to the identity's Archive, else\n"
           "                     ~/.local/share/Brannick/parclip/archive.\n"
           "  archive list [--archive DIR]\n"
           "                     the archive's entries: KEPT <tab> RUN <tab> STATE <tab>\n"
           "                     FOLDER <tab> KEY <tab> BYTES BEFORE <tab> AFTER <tab>\n"
           "                     ATTACHMENTS <tab> MESSAGE-ID\n"
           "  archive prune --older-than AGE [--archive DIR] [--dry-run]\n"
           "                     remove the files of entries kept longer ago than AGE;\n"
           "                     the manifest keeps a line of each\n"
           "\n"
           "FOLDER is a folder id (as 'folders' prints it) or a path of folder names joined\n"
           "by '/', such as Inbox or Archive/2024 (INBOX in any case is the Inbox). A number\n"
           "is taken as an id when a folder has that id. Message ids are handed out in store\n"
           "order each run: ID is the id that 'list' printed for the same folder, as long as\n"
           "the folder did not change.\n"
           "\n"
           "Options:\n"
           "  --store DIR        open the Maildir at DIR (default: the current identity's\n"
           "                     store from ~/.config/Brannick/Identities.conf, else\n"
           "                     $MAILDIR, else ~/Maildir)\n"
           "  --store imaps://USER@HOST[:PORT]/\n"
           "                     open an IMAP account over TLS (port 993 by default);\n"
           "                     imap://USER@HOST[:PORT]/ uses STARTTLS on port 143, and\n"
           "                     without it only a server on 127.0.0.1 or ::1 is spoken to\n"
           "  --password-command CMD\n"
           "                     run CMD with the shell; the first line it prints is the\n"
           "                     password (default: the identity's PasswordCommand, else a\n"
           "                     prompt without echo when standard input is a terminal)\n"
           "  --fingerprint HEX  accept the server certificate with this SHA-256\n"
           "                     fingerprint even when it cannot be verified\n"
           "  --ca-file FILE     trust the certificates in FILE (PEM) besides the system's\n"
           "  --timeout SECONDS  longest wait for the server at any step (default 30)\n"
           "  --json             print one JSON document instead of text lines:\n"
           "                     folders: {\"folders\": [{\"id\", \"name\", \"type\", "
           "\"parent\"}]}\n"
           "                     list:    {\"folder\": ID, \"messages\": [{\"id\", \"size\", "
           "\"received\",\n"
           "                              \"subject\", \"from\", \"to\", \"has_attachments\"}]}\n"
           "                     show:    {\"folder\": ID, \"id\": ID, \"size\": N, \"text\": "
           "\"...\"}\n"
           "                     strip:   {\"messages\": N, \"attachments\": N, \"skipped\": "
           "[{\"id\",\n"
           "                              \"reason\"}], \"results\": [{\"id_before\", "
           "\"id_after\",\n"
           "                              \"bytes_before\", \"bytes_after\", \"removed\": "
           "[{\"name\",\n"
           "                              \"size\"}]}]}\n"
           "  --help             show this text\n"
           "\n"
           "Folder types: -1 none, 0 Inbox, 1 Outbox, 2 Sent Items, 3 Deleted Items, 4 Drafts.\n"
           "Times are UTC (ISO 8601), texts UTF-8.\n"
           "\n"
           "Exit status: 0 success, 1 the store failed (the error code is printed),\n"
           "2 bad arguments.\n";
}

int CCliApp::Run(const std::vector<std::string>& vecArgs, std::ostream& out, std::ostream& err)
{
    // strip has options of its own; it parses the whole line itself.
    for (size_t i = 0; i < vecArgs.size(); ++i)
    {
        if (CCliStoreOptions::TakesValue(vecArgs[i]) || vecArgs[i] == "--")
            ++i;
        else if (vecArgs[i] == "--help" || vecArgs[i] == "-h")
            break;
        else if (!vecArgs[i].empty() && vecArgs[i][0] != '-')
        {
            if (vecArgs[i] == "strip")
                return CStripCommand().Run(vecArgs, out, err, &err == &std::cerr && isatty(2));
            if (vecArgs[i] == "clean")
                return CCleanCommand().Run(vecArgs, out, err, &err == &std::cerr && isatty(2));
            if (vecArgs[i] == "restore" || vecArgs[i] == "archive")
                return CArchiveCommand().Run(vecArgs, out, err);
            break;
        }
    }
    std::vector<std::string> vecWords;
    CStoreOptions options;
    m_bJson = false;
    auto usage = [&err](const std::string& strWhy) { return CCliFormat::Usage(err, strWhy); };
    bool bOptionsDone = false;
    for (size_t i = 0; i < vecArgs.size(); ++i)
    {
        const std::string& strArg = vecArgs[i];
        if (bOptionsDone || strArg.empty() || strArg[0] != '-' || strArg == "-")
            vecWords.push_back(strArg);
        else if (strArg == "--")
            bOptionsDone = true;
        else if (strArg == "--help" || strArg == "-h")
        {
            out << HelpText();
            return EXIT_OK;
        }
        else if (strArg == "--json")
            m_bJson = true;
        else if (std::string strError; CCliStoreOptions::Take(vecArgs, &i, &options, &strError))
        {
            if (!strError.empty())
                return usage(strError);
        }
        else
            return usage("unknown option '" + strArg + "'");
    }
    if (vecWords.empty())
        return usage("no command given");
    const std::string& strCommand = vecWords[0];
    const size_t nWant = strCommand == "folders" ? 1
                         : strCommand == "list"  ? 2
                         : strCommand == "show"  ? 3
                                                 : 0;
    if (nWant == 0)
        return usage("unknown command '" + strCommand + "'");
    if (vecWords.size() != nWant)
        return usage("'" + strCommand + "' takes " + std::to_string(nWant - 1) + " argument" +
                     (nWant == 2 ? "" : "s"));
    DWORD dwUnused = 0;
    if (strCommand == "show" &&
        (vecWords[2].empty() || (vecWords[2].find_first_not_of("0123456789") == std::string::npos &&
                                 !ParseNumber(vecWords[2], &dwUnused))))
        return usage("message '" + vecWords[2] + "' is neither an id nor a key");

    CCliStoreOptions::AskPassword(&options, err);
    CStorePtr<IStoreNamespace> pNamespace;
    HRESULT hr = CreateStoreNamespace(pNamespace.Put(), &options);
    if (FAILED(hr))
    {
        err << "Error creating IStoreNamespace: " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return EXIT_STORE_ERROR;
    }
    hr = pNamespace->Initialize(nullptr, 0);
    if (FAILED(hr))
    {
        err << "Error initializing IStoreNamespace: " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return EXIT_STORE_ERROR;
    }
    if (strCommand == "folders")
        return RunFolders(pNamespace.Get(), out, err);
    DWORD dwFolderId = 0;
    hr = ResolveFolder(pNamespace.Get(), vecWords[1], &dwFolderId);
    if (FAILED(hr))
    {
        // A name that names no folder is no failure of the store: the first line says it all.
        err << "Error finding folder '" << vecWords[1] << "': " << CCliFormat::Hex(hr) << "\n"
            << (hr == STG_E_FILENOTFOUND ? std::string()
                                         : CCliFormat::ErrorDetailOf(hr, pNamespace.Get()));
        return EXIT_STORE_ERROR;
    }
    if (strCommand == "list")
        return RunList(pNamespace.Get(), dwFolderId, out, err);
    return RunShow(pNamespace.Get(), dwFolderId, vecWords[2], out, err);
}

HRESULT CCliApp::ResolveFolder(IStoreNamespace* pNamespace, const std::string& strFolder,
                               DWORD* pdwId)
{
    DWORD dwId = 0;
    if (ParseNumber(strFolder, &dwId))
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

int CCliApp::RunFolders(IStoreNamespace* pNamespace, std::ostream& out, std::ostream& err)
{
    std::vector<CFolderWalker::CVisit> vecFolders;
    const HRESULT hr = CFolderWalker::Walk(pNamespace, FOLDERID_ROOT,
                                           [&](const CFolderWalker::CVisit& visit)
                                           {
                                               vecFolders.push_back(visit);
                                               return true;
                                           });
    if (FAILED(hr))
    {
        err << "Error enumerating folders: " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace);
        return EXIT_STORE_ERROR;
    }
    if (m_bJson)
    {
        out << "{\"folders\": [";
        for (size_t i = 0; i < vecFolders.size(); ++i)
        {
            const CFolderWalker::CVisit& line = vecFolders[i];
            out << (i ? ",\n  " : "\n  ") << "{\"id\": " << line.props.dwFolderId
                << ", \"name\": " << CCliFormat::JsonString(line.props.szName)
                << ", \"type\": " << line.props.sfType << ", \"parent\": " << line.dwParent << "}";
        }
        out << (vecFolders.empty() ? "]}\n" : "\n]}\n");
        return EXIT_OK;
    }
    for (const CFolderWalker::CVisit& line : vecFolders)
        out << line.props.dwFolderId << '\t' << line.props.sfType << '\t'
            << CCliFormat::ToUtf8(line.strPath) << '\n';
    return EXIT_OK;
}

int CCliApp::RunList(IStoreNamespace* pNamespace, DWORD dwFolderId, std::ostream& out,
                     std::ostream& err)
{
    CStorePtr<IStoreFolder> pFolder;
    HRESULT hr = pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
    if (FAILED(hr))
    {
        err << "Error opening folder " << dwFolderId << ": " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace);
        return EXIT_STORE_ERROR;
    }
    if (m_bJson)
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
        if (pProps->nAttachments < 0 &&
            SUCCEEDED(pFolder->OpenMessage(pProps->dwMessageId, pMessage.Put())))
        {
            DWORD dwFlags = 0;
            pMessage->GetFlags(&dwFlags);
            bAttachments = (dwFlags & IMF_ATTACHMENTS) != 0;
        }
        auto text = [](const char* psz) { return std::string(psz ? psz : ""); };
        if (m_bJson)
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
    if (m_bJson)
        out << (nCount ? "\n]}\n" : "]}\n");
    if (FAILED(messages.Result()))
    {
        err << "Error listing folder " << dwFolderId << ": " << CCliFormat::Hex(messages.Result())
            << "\n"
            << CCliFormat::ErrorDetailOf(messages.Result(), pFolder.Get());
        return EXIT_STORE_ERROR;
    }
    return EXIT_OK;
}

HRESULT CCliApp::ResolveMessage(IStoreFolder* pFolder, const std::string& strMessage, DWORD* pdwId)
{
    DWORD dwId = 0;
    if (!ParseNumber(strMessage, &dwId))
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

int CCliApp::RunShow(IStoreNamespace* pNamespace, DWORD dwFolderId, const std::string& strMessage,
                     std::ostream& out, std::ostream& err)
{
    CStorePtr<IStoreFolder> pFolder;
    HRESULT hr = pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
    if (FAILED(hr))
    {
        err << "Error opening folder " << dwFolderId << ": " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace);
        return EXIT_STORE_ERROR;
    }
    DWORD dwMessageId = 0;
    hr = ResolveMessage(pFolder.Get(), strMessage, &dwMessageId);
    // A message that is not there is said by the first line; a failing store has its details.
    const bool bFound = SUCCEEDED(hr) || hr != STG_E_FILENOTFOUND;
    CStorePtr<IStream> pStream;
    if (SUCCEEDED(hr))
        hr = pFolder->OpenMessage(dwMessageId, pStream.Put());
    if (FAILED(hr))
    {
        err << "Error opening message " << strMessage << ": " << CCliFormat::Hex(hr) << "\n"
            << (bFound ? CCliFormat::ErrorDetailOf(hr, pFolder.Get()) : std::string());
        return EXIT_STORE_ERROR;
    }
    std::string strText;
    hr = ReadWholeStream(pStream.Get(), &strText);
    if (FAILED(hr))
    {
        err << "Error reading message " << strMessage << ": " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pFolder.Get());
        return EXIT_STORE_ERROR;
    }
    if (m_bJson)
        out << "{\"folder\": " << dwFolderId << ", \"id\": " << dwMessageId
            << ", \"size\": " << strText.size() << ", \"text\": " << CCliFormat::JsonString(strText)
            << "}\n";
    else
        out.write(strText.data(), static_cast<std::streamsize>(strText.size()));
    return EXIT_OK;
}

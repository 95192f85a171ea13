#include "cli/CStripCommand.h"

#include "resources/RemovalStrings.h"

#include "attachments/CBatchRemover.h"
#include "cli/CCliApp.h"
#include "cli/CCliFormat.h"
#include "cli/CCliProgress.h"
#include "cli/CCliStoreOptions.h"
#include "resources/StringTable.h"

#include "store/CMessageEnumerator.h"
#include "store/CStorePtr.h"
#include "store/StoreNamespace.h"

#include <cstdio>
#include <set>

namespace
{
constexpr int kExitOk = 0;
constexpr int kExitStore = 1;

bool ParseUnsigned(const std::string& str, unsigned long long nMax, unsigned long long* pn)
{
    if (str.empty() || str.size() > 20)
        return false;
    unsigned long long n = 0;
    for (char c : str)
    {
        if (c < '0' || c > '9')
            return false;
        if (n > (nMax - static_cast<unsigned>(c - '0')) / 10)
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    *pn = n;
    return true;
}

} // namespace

int CStripCommand::Run(const std::vector<std::string>& vecArgs, std::ostream& out,
                       std::ostream& err, bool bTerminal)
{
    auto usage = [&err](const std::string& strWhy) { return CCliFormat::Usage(err, strWhy); };
    CStoreOptions options;
    bool bJson = false;
    bool bAll = false;
    bool bDryRun = false;
    bool bVerbose = false;
    bool bHaveIds = false;
    unsigned long long cbMinSize = 0;
    std::string strArchive;
    bool bNoArchive = false;
    std::vector<std::string> vecWanted; ///< ids as 'list' printed them, or stable keys
    std::vector<std::string> vecWords;
    for (size_t i = 0; i < vecArgs.size(); ++i)
    {
        const std::string& strArg = vecArgs[i];
        auto value = [&](const char* pszOption, std::string* pstr)
        {
            const std::string strPrefix = std::string(pszOption) + "=";
            if (strArg.starts_with(strPrefix))
                *pstr = strArg.substr(strPrefix.size());
            else if (i + 1 < vecArgs.size())
                *pstr = vecArgs[++i];
            else
                return false;
            return !pstr->empty();
        };
        auto is = [&](const char* pszOption)
        { return strArg == pszOption || strArg.starts_with(std::string(pszOption) + "="); };
        std::string strValue;
        if (strArg.empty() || strArg[0] != '-')
            vecWords.push_back(strArg);
        else if (strArg == "--json")
            bJson = true;
        else if (strArg == "--all")
            bAll = true;
        else if (strArg == "--dry-run")
            bDryRun = true;
        else if (strArg == "--verbose")
            bVerbose = true;
        else if (strArg == "--no-archive")
            bNoArchive = true;
        else if (std::string strError; CCliStoreOptions::Take(vecArgs, &i, &options, &strError))
        {
            if (!strError.empty())
                return usage(strError);
        }
        else if (is("--archive"))
        {
            if (!value("--archive", &strArchive))
                return usage("--archive needs a directory");
        }
        else if (is("--min-size"))
        {
            if (!value("--min-size", &strValue) ||
                !ParseUnsigned(strValue, 0xFFFFFFFFull, &cbMinSize))
                return usage("--min-size needs a number of bytes");
        }
        else if (is("--ids"))
        {
            if (!value("--ids", &strValue))
                return usage("--ids needs a list of message ids or keys");
            bHaveIds = true;
            size_t nStart = 0;
            for (;;)
            {
                const size_t nComma = strValue.find(',', nStart);
                const std::string strId = strValue.substr(nStart, nComma - nStart);
                unsigned long long n = 0;
                // A number is an id; anything else is a key (a Maildir key always holds a '.').
                const bool bDigits =
                    !strId.empty() && strId.find_first_not_of("0123456789") == std::string::npos;
                if (strId.empty() || (bDigits && !ParseUnsigned(strId, 0xFFFFFFFFull, &n)))
                    return usage("message id '" + strId + "' is neither an id nor a key");
                vecWanted.push_back(strId);
                if (nComma == std::string::npos)
                    break;
                nStart = nComma + 1;
            }
        }
        else
            return usage("unknown option '" + strArg + "'");
    }
    if (vecWords.size() != 2 || vecWords[0] != "strip")
        return usage("'strip' takes 1 argument");
    if (bAll == bHaveIds)
        return usage("strip needs either --all or --ids");

    CStorePtr<IStoreNamespace> pNamespace;
    HRESULT hr = CCliStoreOptions::OpenNamespace(&options, err, pNamespace.Put());
    if (FAILED(hr))
        return kExitStore;
    DWORD dwFolderId = 0;
    hr = CCliApp::ResolveFolder(pNamespace.Get(), vecWords[1], &dwFolderId);
    if (FAILED(hr))
    {
        err << "Error finding folder '" << vecWords[1] << "': " << CCliFormat::Hex(hr) << "\n"
            << (hr == STG_E_FILENOTFOUND ? std::string()
                                         : CCliFormat::ErrorDetailOf(hr, pNamespace.Get()));
        return kExitStore;
    }
    CStorePtr<IStoreFolder> pFolder;
    hr = pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
    if (FAILED(hr))
    {
        err << "Error opening folder " << dwFolderId << ": " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return kExitStore;
    }

    // The messages of the folder as they are now, in store order: ids are those 'list' prints,
    // and anything delivered from here on is not part of the batch.
    // The messages of the folder as they are now, in store order: ids are those 'list' prints,
    // keys are found directly, and anything delivered from here on is not part of the batch.
    std::set<DWORD> setWanted;
    std::vector<std::string> vecMissing;
    for (const std::string& strRef : vecWanted)
    {
        if (strRef.find_first_not_of("0123456789") == std::string::npos)
            setWanted.insert(static_cast<DWORD>(std::stoul(strRef)));
        else if (DWORD dwId = 0; SUCCEEDED(pFolder->GetMessageIdByKey(strRef.c_str(), &dwId)))
            setWanted.insert(dwId);
        else
            vecMissing.push_back(strRef);
    }
    std::vector<DWORD> vecIds;
    std::set<DWORD> setFound;
    unsigned long long cbTotal = 0;
    CMessageEnumerator messages(pFolder.Get());
    while (const MESSAGEPROPS* pProps = messages.Next())
    {
        if (bAll || setWanted.count(pProps->dwMessageId))
        {
            vecIds.push_back(pProps->dwMessageId);
            setFound.insert(pProps->dwMessageId);
            cbTotal += pProps->cbMessage;
        }
    }
    if (FAILED(messages.Result()))
    {
        err << "Error listing folder " << dwFolderId << ": " << CCliFormat::Hex(messages.Result())
            << "\n"
            << CCliFormat::ErrorDetailOf(messages.Result(), pFolder.Get());
        return kExitStore;
    }
    for (DWORD dwId : setWanted)
    {
        if (!setFound.count(dwId))
            vecMissing.push_back(std::to_string(dwId));
    }

    vt::CBatchRemover remover(pNamespace.Get(), pFolder.Get());
    remover.SetDryRun(bDryRun);
    // The identity's archive unless the command line names one or turns it off.
    if (strArchive.empty() && !bNoArchive)
        strArchive = CCliStoreOptions::IdentityArchive(options);
    vt::CArchive archive(strArchive);
    if (!strArchive.empty() && !bNoArchive)
        remover.SetArchive(&archive, CCliStoreOptions::EffectiveStore(options), vecWords[1]);
    remover.SetMinSize(static_cast<DWORD>(cbMinSize));
    remover.SetReporter([&err](const vt::CRemovalFailure& failure)
                        { err << vt::CliFailureText(failure); });
    CCliProgress progress(err, bTerminal, bVerbose, cbTotal, bDryRun);
    vt::CBatchSummary summary;
    hr = remover.Run(vecIds, &progress, &summary);
    progress.Finish();
    if (summary.bCancelled)
        err << "Stopped: the messages before the interruption are done, the rest is unchanged.\n";

    if (bJson)
    {
        out << "{\"messages\": " << summary.nMessages
            << ", \"attachments\": " << summary.nAttachments << ", \"skipped\": [";
        bool bFirst = true;
        for (const std::string& strRef : vecMissing)
        {
            const bool bId = strRef.find_first_not_of("0123456789") == std::string::npos;
            out << (bFirst ? "" : ", ") << "{"
                << (bId ? "\"id\": " + strRef : "\"key\": " + CCliFormat::JsonString(strRef))
                << ", \"reason\": \"no such message\"}";
            bFirst = false;
        }
        for (const vt::CStripResult& result : summary.vecResults)
        {
            if (result.bProcessed)
                continue;
            out << (bFirst ? "" : ", ") << "{\"id\": " << result.dwIdBefore
                << ", \"key\": " << CCliFormat::JsonString(result.strKeyBefore)
                << ", \"reason\": " << CCliFormat::JsonString(result.strSkipReason) << "}";
            bFirst = false;
        }
        out << "], \"results\": [";
        bFirst = true;
        for (const vt::CStripResult& result : summary.vecResults)
        {
            if (!result.bProcessed)
                continue;
            out << (bFirst ? "\n  " : ",\n  ") << "{\"id_before\": " << result.dwIdBefore
                << ", \"id_after\": " << result.dwIdAfter
                << ", \"key_before\": " << CCliFormat::JsonString(result.strKeyBefore)
                << ", \"key_after\": " << CCliFormat::JsonString(result.strKeyAfter)
                << ", \"bytes_before\": " << result.cbBefore
                << ", \"bytes_after\": " << result.cbAfter
                << ", \"note\": " << CCliFormat::JsonString(result.strNote) << ", \"removed\": [";
            for (size_t i = 0; i < result.vecRemoved.size(); ++i)
                out << (i ? ", " : "")
                    << "{\"name\": " << CCliFormat::JsonString(result.vecRemoved[i].strName)
                    << ", \"size\": " << result.vecRemoved[i].cbSize << "}";
            out << "]}";
            bFirst = false;
        }
        out << (bFirst ? "]}\n" : "\n]}\n");
    }
    else
    {
        char szSummary[256];
        std::snprintf(szSummary, sizeof(szSummary), vt::LoadResString(vt::IDS_SUMMARY).c_str(),
                      summary.nMessages, summary.nAttachments);
        out << szSummary << (bDryRun ? " (dry run, nothing changed)" : "") << "\n";
    }
    return FAILED(hr) ? kExitStore : kExitOk;
}

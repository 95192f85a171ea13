#include "CCleanCommand.h"

#include "CBatchRemover.h"
#include "CCleanupRules.h"
#include "CCliApp.h"
#include "CCliFormat.h"
#include "CCliProgress.h"
#include "CCliStoreOptions.h"

#include "store/CFolderWalker.h"
#include "store/CMessageEnumerator.h"
#include "store/CStorePtr.h"
#include "store/StoreNamespace.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

namespace
{
constexpr int kExitOk = 0;
constexpr int kExitStore = 1;
constexpr int kExitUsage = 2;
constexpr size_t kLargest = 10;

std::string Hex(HRESULT hr)
{
    char szBuf[16];
    std::snprintf(szBuf, sizeof(szBuf), "0x%x", static_cast<unsigned>(hr));
    return szBuf;
}

std::string HumanSize(long long cb)
{
    char szBuf[32];
    const double d = static_cast<double>(cb < 0 ? -cb : cb);
    const char* pszSign = cb < 0 ? "-" : "";
    if (d >= 1e6)
        std::snprintf(szBuf, sizeof(szBuf), "%s%.1f MB", pszSign, d / 1e6);
    else if (d >= 1e3)
        std::snprintf(szBuf, sizeof(szBuf), "%s%.1f KB", pszSign, d / 1e3);
    else
        std::snprintf(szBuf, sizeof(szBuf), "%s%.0f bytes", pszSign, d);
    return szBuf;
}

// What the listing told of a message that the rules may take.
struct CListed
{
    std::string strFrom;
    std::string strReceived;
};

struct CFolderPlan
{
    DWORD dwId = 0;
    std::string strPath;
    CStorePtr<IStoreFolder> pFolder;
    std::vector<DWORD> vecIds;
    std::map<DWORD, CListed> listed;
    // What the run did (or, dry, would do) here.
    int nMessages = 0;
    int nAttachments = 0;
    long long cbFreed = 0;
};

struct CLargest
{
    std::string strName;
    DWORD cbSize = 0;
    std::string strFolder;
    std::string strReceived;
    std::string strFrom;
};
} // namespace

int CCleanCommand::Run(const std::vector<std::string>& vecArgs, std::ostream& out,
                       std::ostream& err, bool bTerminal)
{
    auto usage = [&err](const std::string& strWhy)
    {
        err << "trimlet-cli: " << strWhy << "\nTry 'trimlet-cli --help'.\n";
        return kExitUsage;
    };
    CStoreOptions options;
    vt::CCleanupRules rules;
    bool bJson = false;
    bool bDryRun = false;
    bool bYes = false;
    bool bVerbose = false;
    bool bPrintRules = false;
    std::string strSaveAs;
    std::string strWhy;
    // A saved rule set comes first, so that the options on the line add to it or override it.
    for (size_t i = 0; i + 1 < vecArgs.size(); ++i)
    {
        if (vecArgs[i] == "--rules")
        {
            if (!vt::CCleanupRules::Load(vecArgs[i + 1], &rules, &strWhy))
                return usage(strWhy);
        }
    }
    std::vector<std::string> vecWords;
    for (size_t i = 0; i < vecArgs.size(); ++i)
    {
        const std::string& strArg = vecArgs[i];
        std::string strValue;
        auto value = [&](const char* pszWhat)
        {
            if (i + 1 >= vecArgs.size() || vecArgs[i + 1].empty())
            {
                strWhy = strArg + " needs " + pszWhat;
                return false;
            }
            strValue = vecArgs[++i];
            return true;
        };
        auto size = [&](uint64_t* pcb)
        {
            if (!value("a size (bytes, or with K, M or G)"))
                return false;
            if (vt::CCleanupRules::ParseSize(strValue, pcb))
                return true;
            strWhy = strArg + ": '" + strValue + "' is not a size (bytes, or with K, M or G)";
            return false;
        };
        bool bOk = true;
        if (strArg.empty() || strArg[0] != '-')
            vecWords.push_back(strArg);
        else if (strArg == "--json")
            bJson = true;
        else if (strArg == "--dry-run")
            bDryRun = true;
        else if (strArg == "--yes")
            bYes = true;
        else if (strArg == "--verbose")
            bVerbose = true;
        else if (strArg == "--print-rules")
            bPrintRules = true;
        else if (strArg == "--recursive")
            rules.m_scope = vt::ECleanupScope::Tree;
        else if (strArg == "--all-folders")
            rules.m_scope = vt::ECleanupScope::Store;
        else if (strArg == "--remove-inline")
            rules.m_bRemoveInline = true;
        else if (std::string strError; CCliStoreOptions::Take(vecArgs, &i, &options, &strError))
        {
            if (!strError.empty())
                return usage(strError);
        }
        else if (strArg == "--rules")
            bOk = value("a name");
        else if (strArg == "--save-rules")
        {
            bOk = value("a name");
            if (bOk && !vt::CCleanupRules::IsValidName(strValue))
                return usage("'" + strValue + "' is not a name for rules (letters, digits, - _ .)");
            strSaveAs = strValue;
        }
        else if (strArg == "--folder")
            bOk = value("a folder") && !(rules.m_strFolder = strValue).empty();
        else if (strArg == "--exclude-folder")
        {
            bOk = value("a folder");
            if (bOk)
                rules.m_vecExcludeFolders.push_back(strValue);
        }
        else if (strArg == "--before")
        {
            bOk = value("a date (YYYY-MM-DD)");
            if (bOk && !vt::CCleanupRules::ParseDate(strValue, &rules.m_nBefore))
                return usage("--before: '" + strValue + "' is not a date (YYYY-MM-DD)");
        }
        else if (strArg == "--older-than")
        {
            bOk = value("an age (such as 90d, 6m or 2y)");
            if (bOk && !vt::CCleanupRules::ParseAge(strValue, &rules.m_nOlderThan))
                return usage("--older-than: '" + strValue +
                             "' is not an age (days d, weeks w, months m, years y)");
        }
        else if (strArg == "--min-message-size")
            bOk = size(&rules.m_cbMinMessage);
        else if (strArg == "--min-size")
            bOk = size(&rules.m_cbMinAttachment);
        else if (strArg == "--type")
        {
            bOk = value("a type or name pattern");
            if (bOk)
                rules.m_vecTypes.push_back(strValue);
        }
        else if (strArg == "--exclude-type")
        {
            bOk = value("a type or name pattern");
            if (bOk)
                rules.m_vecExcludeTypes.push_back(strValue);
        }
        else
            return usage("unknown option '" + strArg + "'");
        if (!bOk)
            return usage(strWhy);
    }
    if (vecWords.size() != 1 || vecWords[0] != "clean")
        return usage("'clean' takes no arguments (the folder is --folder)");
    if (bDryRun && bYes)
        return usage("--dry-run and --yes do not go together");
    if (!strSaveAs.empty())
    {
        if (!rules.Save(strSaveAs, &strWhy))
        {
            err << "trimlet-cli: " << strWhy << "\n";
            return kExitStore;
        }
    }
    if (bPrintRules)
    {
        out << rules.ToText();
        return kExitOk;
    }
    const bool bWrite = bYes;

    CCliStoreOptions::AskPassword(&options, err);
    CStorePtr<IStoreNamespace> pNamespace;
    HRESULT hr = CreateStoreNamespace(pNamespace.Put(), &options);
    if (SUCCEEDED(hr))
        hr = pNamespace->Initialize(nullptr, 0);
    if (FAILED(hr))
    {
        err << "Error initializing IStoreNamespace: " << Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return kExitStore;
    }

    // The folders in scope, by the same paths 'folders' prints.
    std::map<DWORD, std::string> pathOf;
    std::vector<std::pair<DWORD, std::string>> vecFolders;
    hr = CFolderWalker::Walk(pNamespace.Get(), FOLDERID_ROOT,
                             [&](const CFolderWalker::CVisit& visit)
                             {
                                 pathOf[visit.props.dwFolderId] = visit.strPath;
                                 vecFolders.emplace_back(visit.props.dwFolderId, visit.strPath);
                                 return true;
                             });
    if (FAILED(hr))
    {
        err << "Error listing folders: " << Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return kExitStore;
    }
    if (rules.m_scope != vt::ECleanupScope::Store)
    {
        DWORD dwFolderId = 0;
        hr = CCliApp::ResolveFolder(pNamespace.Get(), rules.m_strFolder, &dwFolderId);
        if (FAILED(hr) || !pathOf.count(dwFolderId))
        {
            err << "Error finding folder '" << rules.m_strFolder << "': " << Hex(hr) << "\n";
            return kExitStore;
        }
        // "INBOX" and "inbox/" name the folder the walk calls "Inbox".
        rules.m_strFolder = pathOf[dwFolderId];
    }

    const int64_t nCutOff = rules.CutOff(static_cast<int64_t>(std::time(nullptr)));
    std::vector<CFolderPlan> vecPlans;
    size_t nAll = 0;
    unsigned long long cbAll = 0;
    for (const auto& [dwId, strPath] : vecFolders)
    {
        if (!rules.CoversFolder(strPath))
            continue;
        CFolderPlan plan;
        plan.dwId = dwId;
        plan.strPath = strPath;
        hr = pNamespace->OpenFolder(dwId, 0, plan.pFolder.Put());
        if (FAILED(hr))
        {
            err << "Error opening folder " << dwId << ": " << Hex(hr) << "\n"
                << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
            return kExitStore;
        }
        CMessageEnumerator messages(plan.pFolder.Get());
        while (const MESSAGEPROPS* pProps = messages.Next())
        {
            int64_t nReceived = 0;
            int64_t nNanoseconds = 0;
            UnixFromFileTime(pProps->ftReceived, &nReceived, &nNanoseconds);
            // Messages the listing rules out are never read.
            if (pProps->nAttachments == 0 ||
                !rules.MatchesMessage(nReceived, pProps->cbMessage, nCutOff))
                continue;
            plan.vecIds.push_back(pProps->dwMessageId);
            plan.listed[pProps->dwMessageId] = {
                CCliFormat::ToUtf8(pProps->pszDisplayFrom ? pProps->pszDisplayFrom : ""),
                CCliFormat::IsoTime(pProps->ftReceived)};
            cbAll += pProps->cbMessage;
        }
        if (FAILED(messages.Result()))
        {
            err << "Error listing folder " << dwId << ": " << Hex(messages.Result()) << "\n"
                << CCliFormat::ErrorDetailOf(messages.Result(), plan.pFolder.Get());
            return kExitStore;
        }
        nAll += plan.vecIds.size();
        vecPlans.push_back(std::move(plan));
    }

    CCliProgress progress(err, bTerminal, bVerbose, cbAll, !bWrite);
    std::vector<CLargest> vecLargest;
    std::map<std::string, int> skipped;
    size_t nBefore = 0;
    HRESULT hrRun = S_OK;
    for (CFolderPlan& plan : vecPlans)
    {
        if (plan.vecIds.empty())
            continue;
        vt::CBatchRemover remover(pNamespace.Get(), plan.pFolder.Get());
        remover.SetDryRun(!bWrite);
        remover.SetRules(&rules, nCutOff);
        remover.SetReporter([&err](const vt::CRemovalFailure& failure)
                            { err << vt::CliFailureText(failure); });
        progress.SetOffset(nBefore, nAll);
        vt::CBatchSummary summary;
        hrRun = remover.Run(plan.vecIds, &progress, &summary);
        nBefore += plan.vecIds.size();
        for (const vt::CStripResult& result : summary.vecResults)
        {
            if (!result.bProcessed)
            {
                ++skipped[result.strSkipReason];
                continue;
            }
            ++plan.nMessages;
            plan.nAttachments += static_cast<int>(result.vecRemoved.size());
            plan.cbFreed += static_cast<long long>(result.cbBefore) - result.cbAfter;
            const CListed& listed = plan.listed[result.dwIdBefore];
            for (const auto& removed : result.vecRemoved)
                vecLargest.push_back({removed.strName, removed.cbSize, plan.strPath,
                                      listed.strReceived, listed.strFrom});
        }
        if (FAILED(hrRun))
            break;
    }
    progress.Finish();
    std::stable_sort(vecLargest.begin(), vecLargest.end(),
                     [](const CLargest& a, const CLargest& b) { return a.cbSize > b.cbSize; });
    if (vecLargest.size() > kLargest)
        vecLargest.resize(kLargest);

    int nMessages = 0;
    int nAttachments = 0;
    long long cbFreed = 0;
    for (const CFolderPlan& plan : vecPlans)
    {
        nMessages += plan.nMessages;
        nAttachments += plan.nAttachments;
        cbFreed += plan.cbFreed;
    }
    if (bJson)
    {
        out << "{\"dry_run\": " << (bWrite ? "false" : "true")
            << ", \"rules\": " << CCliFormat::JsonString(rules.ToText()) << ",\n \"folders\": [";
        bool bFirst = true;
        for (const CFolderPlan& plan : vecPlans)
        {
            if (plan.nMessages == 0)
                continue;
            out << (bFirst ? "\n  " : ",\n  ")
                << "{\"folder\": " << CCliFormat::JsonString(plan.strPath)
                << ", \"messages\": " << plan.nMessages
                << ", \"attachments\": " << plan.nAttachments
                << ", \"bytes_freed\": " << plan.cbFreed << "}";
            bFirst = false;
        }
        out << "],\n \"total\": {\"messages\": " << nMessages
            << ", \"attachments\": " << nAttachments << ", \"bytes_freed\": " << cbFreed
            << "},\n \"largest\": [";
        for (size_t i = 0; i < vecLargest.size(); ++i)
        {
            const CLargest& item = vecLargest[i];
            out << (i ? ",\n  " : "\n  ") << "{\"name\": " << CCliFormat::JsonString(item.strName)
                << ", \"size\": " << item.cbSize
                << ", \"folder\": " << CCliFormat::JsonString(item.strFolder)
                << ", \"received\": " << CCliFormat::JsonString(item.strReceived)
                << ", \"from\": " << CCliFormat::JsonString(item.strFrom) << "}";
        }
        out << "],\n \"skipped\": {";
        bFirst = true;
        for (const auto& [strReason, nCount] : skipped)
        {
            out << (bFirst ? "" : ", ") << CCliFormat::JsonString(strReason) << ": " << nCount;
            bFirst = false;
        }
        out << "}}\n";
    }
    else
    {
        char szLine[512];
        std::snprintf(szLine, sizeof(szLine), "%-32s %9s %12s %12s\n", "folder", "messages",
                      "attachments", bWrite ? "freed" : "would free");
        out << szLine;
        for (const CFolderPlan& plan : vecPlans)
        {
            if (plan.nMessages == 0)
                continue;
            std::snprintf(szLine, sizeof(szLine), "%-32s %9d %12d %12s\n",
                          CCliFormat::ToUtf8(plan.strPath).c_str(), plan.nMessages,
                          plan.nAttachments, HumanSize(plan.cbFreed).c_str());
            out << szLine;
        }
        std::snprintf(szLine, sizeof(szLine), "%-32s %9d %12d %12s\n", "total", nMessages,
                      nAttachments, HumanSize(cbFreed).c_str());
        out << szLine;
        if (!vecLargest.empty())
        {
            out << "\nlargest attachments:\n";
            for (const CLargest& item : vecLargest)
                out << "  " << HumanSize(item.cbSize) << "  " << CCliFormat::ToUtf8(item.strName)
                    << "  " << CCliFormat::ToUtf8(item.strFolder) << "  " << item.strReceived
                    << "  " << item.strFrom << "\n";
        }
        if (!skipped.empty())
        {
            out << "\nskipped:\n";
            for (const auto& [strReason, nCount] : skipped)
                out << "  " << nCount << " " << strReason << "\n";
        }
        if (!bWrite && !bDryRun)
            out << "\nNothing was changed. Run again with --yes to remove these attachments.\n";
    }
    return FAILED(hrRun) ? kExitStore : kExitOk;
}

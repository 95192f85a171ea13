#include "cli/CCleanCommand.h"

#include "attachments/CArchive.h"

#include "attachments/CBatchRemover.h"
#include "attachments/CCleanupRules.h"
#include "attachments/CCleanupRun.h"
#include "cli/CCliApp.h"
#include "cli/CCliFormat.h"
#include "cli/CCliProgress.h"
#include "cli/CCliStoreOptions.h"

#include "store/CStorePtr.h"
#include "store/StoreNamespace.h"

#include <cstdio>
#include <ctime>
#include <map>

namespace
{
constexpr int kExitOk = 0;
constexpr int kExitStore = 1;
constexpr size_t kLargest = 10;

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

} // namespace

int CCleanCommand::Run(const std::vector<std::string>& vecArgs, std::ostream& out,
                       std::ostream& err, bool bTerminal)
{
    auto usage = [&err](const std::string& strWhy) { return CCliFormat::Usage(err, strWhy); };
    CStoreOptions options;
    vt::CCleanupRules rules;
    bool bJson = false;
    bool bDryRun = false;
    bool bYes = false;
    bool bVerbose = false;
    bool bPrintRules = false;
    std::string strSaveAs;
    std::string strArchive;
    bool bNoArchive = false;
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
        else if (strArg == "--archive")
            bOk = value("a directory") && !(strArchive = strValue).empty();
        else if (strArg == "--no-archive")
            bNoArchive = true;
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

    CStorePtr<IStoreNamespace> pNamespace;
    HRESULT hr = CCliStoreOptions::OpenNamespace(&options, err, pNamespace.Put());
    if (FAILED(hr))
        return kExitStore;

    // The folders in scope, by the same paths 'folders' prints.
    vt::CCleanupRun run(pNamespace.Get(), rules);
    hr = run.WalkFolders();
    if (FAILED(hr))
    {
        err << "Error listing folders: " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return kExitStore;
    }
    if (rules.m_scope != vt::ECleanupScope::Store)
    {
        DWORD dwFolderId = 0;
        hr = CCliApp::ResolveFolder(pNamespace.Get(), rules.m_strFolder, &dwFolderId);
        const std::string strPath = SUCCEEDED(hr) ? run.PathOf(dwFolderId) : std::string();
        if (FAILED(hr) || strPath.empty())
        {
            err << "Error finding folder '" << rules.m_strFolder << "': " << CCliFormat::Hex(hr)
                << "\n";
            return kExitStore;
        }
        // "INBOX" and "inbox/" name the folder the walk calls "Inbox".
        rules.m_strFolder = strPath;
        run.SetFolder(strPath);
    }

    hr = run.Plan(static_cast<int64_t>(std::time(nullptr)));
    if (FAILED(hr))
    {
        if (run.FailedStep() == vt::CCleanupRun::EStep::OpenFolder)
            err << "Error opening folder " << run.FailedFolderId() << ": " << CCliFormat::Hex(hr)
                << "\n"
                << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        else
            err << "Error listing folder " << run.FailedFolderId() << ": " << CCliFormat::Hex(hr)
                << "\n"
                << CCliFormat::ErrorDetailOf(hr, run.FailedFolder());
        return kExitStore;
    }

    // The identity's archive unless the command line names one or turns it off.
    if (strArchive.empty() && !bNoArchive)
        strArchive = CCliStoreOptions::IdentityArchive(options);
    vt::CArchive archive(strArchive);
    if (!strArchive.empty() && !bNoArchive)
        run.SetArchive(&archive, CCliStoreOptions::EffectiveStore(options));
    CCliProgress progress(err, bTerminal, bVerbose, run.CandidateBytes(), !bWrite);
    const HRESULT hrRun = run.Execute(
        !bWrite, &progress,
        [&progress](size_t nBefore, size_t nAll) { progress.SetOffset(nBefore, nAll); },
        [&err](const vt::CRemovalFailure& failure) { err << vt::CliFailureText(failure); });
    progress.Finish();
    if (run.Cancelled())
        err << "Stopped: the messages before the interruption are done, the rest is unchanged.\n";
    const std::vector<vt::CCleanupRun::CAttachment> vecLargest = run.Largest(kLargest);
    const std::map<std::string, int>& skipped = run.Skipped();
    const std::vector<vt::CCleanupRun::CFolder>& vecPlans = run.Folders();

    const int nMessages = run.Messages();
    const int nAttachments = run.Attachments();
    const long long cbFreed = run.Freed();
    if (bJson)
    {
        out << "{\"dry_run\": " << (bWrite ? "false" : "true")
            << ", \"rules\": " << CCliFormat::JsonString(rules.ToText()) << ",\n \"folders\": [";
        bool bFirst = true;
        for (const vt::CCleanupRun::CFolder& plan : vecPlans)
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
            const vt::CCleanupRun::CAttachment& item = vecLargest[i];
            out << (i ? ",\n  " : "\n  ") << "{\"name\": " << CCliFormat::JsonString(item.strName)
                << ", \"size\": " << item.cbSize
                << ", \"folder\": " << CCliFormat::JsonString(item.strFolder) << ", \"received\": "
                << CCliFormat::JsonString(CCliFormat::IsoTime(item.ftReceived))
                << ", \"from\": " << CCliFormat::JsonString(CCliFormat::ToUtf8(item.strFrom))
                << "}";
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
        for (const vt::CCleanupRun::CFolder& plan : vecPlans)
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
            for (const vt::CCleanupRun::CAttachment& item : vecLargest)
                out << "  " << HumanSize(item.cbSize) << "  " << CCliFormat::ToUtf8(item.strName)
                    << "  " << CCliFormat::ToUtf8(item.strFolder) << "  "
                    << CCliFormat::IsoTime(item.ftReceived) << "  "
                    << CCliFormat::ToUtf8(item.strFrom) << "\n";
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

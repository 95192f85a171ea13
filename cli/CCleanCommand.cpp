/*
 * Implements the clean command. AddOptions turns each rule option into a deferred step on
 * CCleanupRules. Run loads any named rule sets, applies those steps in command-line order and
 * checks the arguments. It can save or print the rules, then opens the store and drives a
 * CCleanupRun through WalkFolders, folder resolution, Plan and Execute. Nothing is written unless
 * --yes is given, and progress and failures go to standard error. The per-folder results, totals,
 * largest attachments and skip reasons are printed as a table or as JSON, and any store failure
 * gives exit code 1.
 */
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
// The number of largest attachments shown in the report.
constexpr size_t kLargest = 10;

// Uses decimal units, and the sign is formatted apart from the magnitude. For example, 1536000
// gives "1.5 MB", 1500 gives "1.5 KB", 999 gives "999 bytes", and -2000 gives "-2.0 KB".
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

const char* CCleanCommand::Description() const
{
    return "remove the attachments that RULES name, over one folder,\n"
           "a folder tree or the whole store. Without --yes nothing is\n"
           "changed: the preview (per folder, total, the largest\n"
           "attachments, what is skipped and why) is printed.\n"
           "RULES: --folder F (default Inbox), --recursive,\n"
           "--all-folders, --exclude-folder F, --before YYYY-MM-DD,\n"
           "--older-than AGE (90d, 3w, 6m, 2y), --min-message-size N,\n"
           "--min-size N (attachment; N in bytes or with K, M, G),\n"
           "--type P, --exclude-type P (P: image/* matches the type,\n"
           "*.pdf the name); pictures the HTML shows by cid: stay\n"
           "unless --remove-inline (their note takes their place).\n"
           "--save-rules NAME, --rules NAME: keep or use a rule set;\n"
           "--print-rules: print the rules and stop.\n"
           "--archive DIR: as for strip.";
}

// Rule options do not change any rules while they are parsed. Each one records a step, so that Run
// can apply the steps after the saved rule sets from --rules have been loaded.
void CCleanCommand::AddOptions(CLI::App* pCommand)
{
    // Values whose reason for a missing one names what they need.
    auto text = [&](const char* pszName, const char* pszType, const char* pszHelp,
                    const char* pszWhat, std::function<void(const std::string&)> onValue)
    {
        // The message for a missing value is built from the option's name, for example "--folder
        // needs a folder".
        AddValue(pCommand, pszName, pszType, pszHelp, std::string(pszName) + " needs " + pszWhat,
                 std::move(onValue));
    };
    auto step = [this](std::function<void(vt::CCleanupRules&)> fnStep)
    { m_vecRuleSteps.push_back(std::move(fnStep)); };
    // A pointer to a member lets one helper fill either size field. The text is parsed and checked
    // at parse time, and only the parsed number is kept for the step.
    auto size = [&](const char* pszName, const char* pszHelp, uint64_t vt::CCleanupRules::*pcb)
    {
        const std::string strName = pszName;
        text(pszName, "N", pszHelp, "a size (bytes, or with K, M or G)",
             [step, strName, pcb](const std::string& strValue)
             {
                 uint64_t cb = 0;
                 if (!vt::CCleanupRules::ParseSize(strValue, &cb))
                     throw CCliUsageError(strName + ": '" + strValue +
                                          "' is not a size (bytes, or with K, M or G)");
                 // The step captures cb by value, so it holds the number and no reference to the
                 // option text.
                 step([pcb, cb](vt::CCleanupRules& rules) { rules.*pcb = cb; });
             });
    };

    text("--folder", "F", "the folder to clean (default Inbox)", "a folder",
         [step](const std::string& strValue)
         { step([strValue](vt::CCleanupRules& rules) { rules.m_strFolder = strValue; }); });
    // Steps run in the order given, so the last scope option wins: --recursive followed by
    // --all-folders ends as Store scope.
    AddFlag(pCommand, "--recursive", "the folder and every folder under it",
            [step]
            { step([](vt::CCleanupRules& rules) { rules.m_scope = vt::ECleanupScope::Tree; }); });
    AddFlag(pCommand, "--all-folders", "every folder of the store",
            [step]
            { step([](vt::CCleanupRules& rules) { rules.m_scope = vt::ECleanupScope::Store; }); });
    // Each use appends to the list, so the option can be given several times and each excluded
    // folder is kept.
    text("--exclude-folder", "F", "leave this folder (and what is under it) alone", "a folder",
         [step](const std::string& strValue) {
             step([strValue](vt::CCleanupRules& rules)
                  { rules.m_vecExcludeFolders.push_back(strValue); });
         });
    // An invalid date throws while the command line is parsed, before any rule set is loaded.
    text("--before", "YYYY-MM-DD", "only messages received before this day", "a date (YYYY-MM-DD)",
         [step](const std::string& strValue)
         {
             int64_t nBefore = 0;
             if (!vt::CCleanupRules::ParseDate(strValue, &nBefore))
                 throw CCliUsageError("--before: '" + strValue + "' is not a date (YYYY-MM-DD)");
             step([nBefore](vt::CCleanupRules& rules) { rules.m_nBefore = nBefore; });
         });
    text("--older-than", "AGE", "only messages older than AGE (90d, 3w, 6m, 2y)",
         "an age (such as 90d, 6m or 2y)",
         [step](const std::string& strValue)
         {
             int64_t nOlderThan = 0;
             if (!vt::CCleanupRules::ParseAge(strValue, &nOlderThan))
                 throw CCliUsageError("--older-than: '" + strValue +
                                      "' is not an age (days d, weeks w, months m, years y)");
             step([nOlderThan](vt::CCleanupRules& rules) { rules.m_nOlderThan = nOlderThan; });
         });
    // Both size options go through the size helper above and differ only in the field they set.
    size("--min-message-size", "only messages of at least N bytes (or with K, M, G)",
         &vt::CCleanupRules::m_cbMinMessage);
    size("--min-size", "only attachments of at least N bytes (or with K, M, G)",
         &vt::CCleanupRules::m_cbMinAttachment);
    text("--type", "P", "only attachments of this type (image/*) or name (*.pdf)",
         "a type or name pattern",
         [step](const std::string& strValue)
         { step([strValue](vt::CCleanupRules& rules) { rules.m_vecTypes.push_back(strValue); }); });
    text("--exclude-type", "P", "never attachments of this type or name", "a type or name pattern",
         [step](const std::string& strValue) {
             step([strValue](vt::CCleanupRules& rules)
                  { rules.m_vecExcludeTypes.push_back(strValue); });
         });
    AddFlag(pCommand, "--remove-inline", "remove the pictures the HTML shows by cid: as well",
            [step] { step([](vt::CCleanupRules& rules) { rules.m_bRemoveInline = true; }); });
    // Names are only collected here. Run loads them in order into the same rules object, so a
    // later set adds to or overrides an earlier one.
    text("--rules", "NAME", "start from the rule set kept as NAME", "a name",
         [this](const std::string& strValue) { m_vecRuleSets.push_back(strValue); });
    // The name is checked at parse time, so a bad name is refused before anything is loaded or
    // saved.
    text("--save-rules", "NAME", "keep the rules as NAME", "a name",
         [this](const std::string& strValue)
         {
             if (!vt::CCleanupRules::IsValidName(strValue))
                 throw CCliUsageError("'" + strValue +
                                      "' is not a name for rules (letters, digits, - _ .)");
             m_strSaveAs = strValue;
         });
    AddFlag(pCommand, "--print-rules", "print the rules and stop", &m_bPrintRules);
    AddFlag(pCommand, "--dry-run", "change nothing (the preview only)", &m_bDryRun);
    AddFlag(pCommand, "--yes", "remove the attachments", &m_bYes);
    AddFlag(pCommand, "--verbose", "a line per message on standard error", &m_bVerbose);
    text("--archive", "DIR", "keep the originals in DIR, as for strip", "a directory",
         [this](const std::string& strValue) { m_strArchive = strValue; });
    AddFlag(pCommand, "--no-archive", "keep nothing", &m_bNoArchive);
}

int CCleanCommand::Run(CCliContext& context)
{
    CStoreOptions& options = context.m_options;
    std::ostream& out = context.m_out;
    std::ostream& err = context.m_err;
    const bool bJson = context.m_bJson;
    const bool bDryRun = m_bDryRun;
    const bool bYes = m_bYes;
    std::string strArchive = m_strArchive;
    std::string strWhy;
    // A saved rule set comes first, so that the options on the line add to it or override it.
    vt::CCleanupRules rules;
    // The first set that cannot be loaded stops the command with its reason as a usage error.
    for (const std::string& strName : m_vecRuleSets)
    {
        if (!vt::CCleanupRules::Load(strName, &rules, &strWhy))
            throw CCliUsageError(strWhy);
    }
    // The command-line steps run after all saved sets, so the options on the line override them.
    for (const auto& fnStep : m_vecRuleSteps)
        fnStep(rules);
    if (!Words().empty())
        throw CCliUsageError("'clean' takes no arguments (the folder is --folder)");
    if (bDryRun && bYes)
        throw CCliUsageError("--dry-run and --yes do not go together");
    // Saving happens before --print-rules and before the store is opened. The folder is saved as
    // typed, because it is resolved only later. A failed save exits with 1.
    if (!m_strSaveAs.empty())
    {
        if (!rules.Save(m_strSaveAs, &strWhy))
        {
            err << "trimlet-cli: " << strWhy << "\n";
            return kExitStore;
        }
    }
    if (m_bPrintRules)
    {
        out << rules.ToText();
        return kExitOk;
    }
    // Only --yes writes. Giving --dry-run and giving neither flag both produce the preview; they
    // differ only in the closing hint.
    const bool bWrite = bYes;

    CStorePtr<IStoreNamespace> pNamespace;
    HRESULT hr = CCliStoreOptions::OpenNamespace(&options, err, pNamespace.Put());
    if (FAILED(hr))
        return kExitStore;

    // The folders in scope, by the same paths 'folders' prints.
    vt::CCleanupRun run(pNamespace.Get(), rules);
    // The walk has to come first, because PathOf maps a resolved folder id to the path the walk
    // gave it.
    hr = run.WalkFolders();
    if (FAILED(hr))
    {
        err << "Error listing folders: " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return kExitStore;
    }
    // In Store scope, --folder is not resolved at all.
    if (rules.m_scope != vt::ECleanupScope::Store)
    {
        DWORD dwFolderId = 0;
        hr = CCliApp::ResolveFolder(pNamespace.Get(), rules.m_strFolder, &dwFolderId);
        const std::string strPath = SUCCEEDED(hr) ? run.PathOf(dwFolderId) : std::string();
        // An id that resolves but has no path in the walk is reported as not found, like a failed
        // lookup.
        if (FAILED(hr) || strPath.empty())
        {
            err << "Error finding folder '" << rules.m_strFolder << "': " << CCliFormat::Hex(hr)
                << "\n";
            return kExitStore;
        }
        // "INBOX" and "inbox/" name the folder the walk calls "Inbox".
        rules.m_strFolder = strPath;
        // Both the rules (used by ToText in the report) and the run are given the walk's path, so
        // the printed rules match what was processed.
        run.SetFolder(strPath);
    }

    // Ages such as --older-than are measured from the current time.
    hr = run.Plan(static_cast<int64_t>(std::time(nullptr)));
    if (FAILED(hr))
    {
        // A failure to open a folder takes its detail from the namespace, while a failure to list
        // one takes it from the folder that failed.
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
    if (strArchive.empty() && !m_bNoArchive)
        strArchive = CCliStoreOptions::IdentityArchive(options);
    vt::CArchive archive(strArchive);
    // --no-archive wins over --archive. Without a directory from either the command line or the
    // identity, no archive is attached.
    if (!strArchive.empty() && !m_bNoArchive)
        run.SetArchive(&archive, CCliStoreOptions::EffectiveStore(options));
    // The progress total is the planned candidate bytes. The last argument marks a preview.
    CCliProgress progress(err, context.m_bTerminal, m_bVerbose, run.CandidateBytes(), !bWrite);
    // The first callback moves the progress offset forward. The second prints each removal failure
    // as it happens, so failures appear before the report.
    const HRESULT hrRun = run.Execute(
        !bWrite, &progress,
        [&progress](size_t nBefore, size_t nAll) { progress.SetOffset(nBefore, nAll); },
        [&err](const vt::CRemovalFailure& failure) { err << vt::CliFailureText(failure); });
    progress.Finish();
    // A run that was interrupted still prints the report for the work done before the
    // interruption.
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
            // Folders in scope where nothing matched are left out of both the JSON and the table.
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
        // std::map keeps the reasons in sorted order, so the skipped section comes out in the same
        // order on every run.
        for (const auto& [strReason, nCount] : skipped)
        {
            out << (bFirst ? "" : ", ") << CCliFormat::JsonString(strReason) << ": " << nCount;
            bFirst = false;
        }
        out << "}}\n";
    }
    else
    {
        // snprintf cuts any line longer than the buffer. The columns are padded to fixed widths,
        // so folder names longer than 32 characters push the other columns to the right.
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
        // The hint is printed only when neither --yes nor --dry-run was given.
        if (!bWrite && !bDryRun)
            out << "\nNothing was changed. Run again with --yes to remove these attachments.\n";
    }
    // A failed Execute still prints the full report above, but the exit code is 1.
    return FAILED(hrRun) ? kExitStore : kExitOk;
}

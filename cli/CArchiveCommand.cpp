#include "cli/CArchiveCommand.h"

#include "cli/CCliApp.h"
#include "cli/CCliFormat.h"
#include "cli/CCliStoreOptions.h"

#include "attachments/CArchive.h"
#include "attachments/CArchiveManifest.h"
#include "attachments/CArchiveRestorer.h"
#include "attachments/CCleanupRules.h"
#include "store/CStorePtr.h"
#include "store/JsonText.h"
#include "store/StoreNamespace.h"

#include <ctime>
#include <filesystem>
#include <map>

namespace
{
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int64_t kDay = 24 * 60 * 60;

/// What the user chose of the archive's records; every filter given must match.
struct CChoice
{
    bool bAll = false;
    std::string strRun;
    std::string strMessage; ///< a key (before or after) or a Message-ID
    std::string strFolder;
    int64_t nFrom = -1; ///< kept on or after this moment
    int64_t nTo = -1;   ///< kept before this moment

    bool Any() const
    {
        return bAll || !strRun.empty() || !strMessage.empty() || !strFolder.empty() || nFrom >= 0 ||
               nTo >= 0;
    }
    bool Matches(const vt::CArchiveRecord& record) const
    {
        return (strRun.empty() || record.strRun == strRun) &&
               (strMessage.empty() || record.strKeyBefore == strMessage ||
                (!record.strKeyAfter.empty() && record.strKeyAfter == strMessage) ||
                (!record.strMessageId.empty() && record.strMessageId == strMessage)) &&
               (strFolder.empty() || record.strFolder == strFolder) &&
               (nFrom < 0 || record.nArchived >= nFrom) && (nTo < 0 || record.nArchived < nTo);
    }
};

const char* StateOf(const vt::CArchiveRecord& record)
{
    return record.bPruned     ? "pruned"
           : record.bRestored ? "restored"
           : record.bStored   ? "stored"
                              : "archived";
}

const char* OutcomeOf(vt::ERestoreOutcome outcome)
{
    switch (outcome)
    {
    case vt::ERestoreOutcome::Restored:
        return "restored";
    case vt::ERestoreOutcome::AddedBack:
        return "added_back";
    case vt::ERestoreOutcome::AlreadyBack:
        return "already_back";
    }
    return "";
}

uint64_t FilesSize(const vt::CArchiveRecord& record)
{
    std::error_code ec;
    uint64_t cb = 0;
    const std::filesystem::path dir = std::filesystem::path(record.strOriginalPath).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    {
        if (entry.is_regular_file(ec))
            cb += entry.file_size(ec);
    }
    return cb;
}
} // namespace

int CArchiveCommand::Run(const std::vector<std::string>& vecArgs, std::ostream& out,
                         std::ostream& err)
{
    auto usage = [&err](const std::string& strWhy) { return CCliFormat::Usage(err, strWhy); };
    CStoreOptions options;
    bool bStoreGiven = false;
    bool bJson = false;
    bool bDryRun = false;
    std::string strArchive;
    int64_t nOlderThan = -1;
    CChoice choice;
    std::vector<std::string> vecWords;
    for (size_t i = 0; i < vecArgs.size(); ++i)
    {
        const std::string& strArg = vecArgs[i];
        std::string strValue;
        auto value = [&](const char* pszOption)
        {
            const std::string strPrefix = std::string(pszOption) + "=";
            if (strArg.starts_with(strPrefix))
                strValue = strArg.substr(strPrefix.size());
            else if (strArg == pszOption && i + 1 < vecArgs.size())
                strValue = vecArgs[++i];
            else
                return false;
            return !strValue.empty();
        };
        auto is = [&](const char* pszOption)
        { return strArg == pszOption || strArg.starts_with(std::string(pszOption) + "="); };
        auto day = [&](int64_t* pnTime)
        {
            return value(is("--from") ? "--from" : "--to") &&
                   vt::CCleanupRules::ParseDate(strValue, pnTime);
        };
        if (strArg.empty() || strArg[0] != '-')
            vecWords.push_back(strArg);
        else if (strArg == "--json")
            bJson = true;
        else if (strArg == "--dry-run")
            bDryRun = true;
        else if (strArg == "--all")
            choice.bAll = true;
        else if (std::string strError; CCliStoreOptions::Take(vecArgs, &i, &options, &strError))
        {
            if (!strError.empty())
                return usage(strError);
            bStoreGiven = bStoreGiven || !options.m_strStore.empty();
        }
        else if (is("--archive"))
        {
            if (!value("--archive"))
                return usage("--archive needs a directory");
            strArchive = strValue;
        }
        else if (is("--run"))
        {
            if (!value("--run"))
                return usage("--run needs a run as 'archive list' shows it");
            choice.strRun = strValue;
        }
        else if (is("--message"))
        {
            if (!value("--message"))
                return usage("--message needs a message key or Message-ID");
            choice.strMessage = strValue;
        }
        else if (is("--folder"))
        {
            if (!value("--folder"))
                return usage("--folder needs a folder");
            choice.strFolder = strValue;
        }
        else if (is("--from"))
        {
            if (!day(&choice.nFrom))
                return usage("--from needs a day, YYYY-MM-DD");
        }
        else if (is("--to"))
        {
            if (!day(&choice.nTo))
                return usage("--to needs a day, YYYY-MM-DD");
            choice.nTo += kDay; // the whole day
        }
        else if (is("--older-than"))
        {
            if (!value("--older-than") || !vt::CCleanupRules::ParseAge(strValue, &nOlderThan))
                return usage("--older-than needs an age such as 90d, 3w, 6m or 2y");
        }
        else
            return usage("unknown option '" + strArg + "'");
    }
    const bool bRestore = !vecWords.empty() && vecWords[0] == "restore";
    const std::string strSub = vecWords.size() > 1 ? vecWords[1] : "";
    if (bRestore ? vecWords.size() != 1
                 : vecWords.size() != 2 || (strSub != "list" && strSub != "prune"))
        return usage(bRestore ? "'restore' takes no argument" : "'archive' takes list or prune");
    if (bRestore && !choice.Any())
        return usage("restore needs --all, --run, --message, --folder, --from or --to");
    if (!bRestore && choice.Any())
        return usage("only restore chooses records");
    if (strSub == "prune" && nOlderThan < 0)
        return usage("archive prune needs --older-than");
    if (strSub != "prune" && nOlderThan >= 0)
        return usage("--older-than is for archive prune");

    if (strArchive.empty())
        strArchive = CCliStoreOptions::IdentityArchive(options);
    vt::CArchive archive(strArchive.empty() ? vt::CArchive::DefaultRoot() : strArchive);
    vt::CArchiveManifest manifest;
    std::string strWhy;
    if (!manifest.Load(archive.ManifestPath(), &strWhy))
    {
        err << "Error reading the archive: " << strWhy << "\n";
        return kExitFailed;
    }
    for (const std::string& strWarning : manifest.Warnings())
        err << "Warning: " << strWarning << "\n";

    if (strSub == "list")
    {
        if (bJson)
            out << "{\"archive\": " << JsonQuoted(archive.Root()) << ", \"entries\": [";
        bool bFirst = true;
        for (const vt::CArchiveRecord& record : manifest.Records())
        {
            if (bJson)
            {
                out << (bFirst ? "\n  " : ",\n  ")
                    << "{\"time\": " << JsonQuoted(IsoUtcTime(record.nArchived))
                    << ", \"run\": " << JsonQuoted(record.strRun) << ", \"state\": \""
                    << StateOf(record) << "\""
                    << ", \"store\": " << JsonQuoted(record.strStore)
                    << ", \"folder\": " << JsonQuoted(record.strFolder)
                    << ", \"key_before\": " << JsonQuoted(record.strKeyBefore)
                    << ", \"key_after\": " << JsonQuoted(record.strKeyAfter)
                    << ", \"message_id\": " << JsonQuoted(record.strMessageId)
                    << ", \"bytes_before\": " << record.cbBefore
                    << ", \"bytes_after\": " << record.cbAfter
                    << ", \"attachments\": " << record.vecAttachments.size()
                    << ", \"original\": " << JsonQuoted(record.strOriginalPath) << "}";
            }
            else
                out << IsoUtcTime(record.nArchived) << '\t' << record.strRun << '\t'
                    << StateOf(record) << '\t' << record.strFolder << '\t' << record.strKeyBefore
                    << '\t' << record.cbBefore << '\t' << record.cbAfter << '\t'
                    << record.vecAttachments.size() << '\t' << record.strMessageId << '\n';
            bFirst = false;
        }
        if (bJson)
            out << (bFirst ? "]}\n" : "\n]}\n");
        return kExitOk;
    }

    if (strSub == "prune")
    {
        const int64_t nBefore = static_cast<int64_t>(std::time(nullptr)) - nOlderThan;
        size_t nPruned = 0;
        size_t nFailed = 0;
        uint64_t cbFreed = 0;
        for (const vt::CArchiveRecord& record : manifest.Records())
        {
            if (record.bPruned || record.nArchived >= nBefore)
                continue;
            const uint64_t cbFiles = FilesSize(record);
            if (!bDryRun && FAILED(archive.Prune(record, &strWhy)))
            {
                err << "Error pruning " << record.strOriginalPath << ": " << strWhy << "\n";
                ++nFailed;
                continue;
            }
            ++nPruned;
            cbFreed += cbFiles;
        }
        if (bJson)
            out << "{\"pruned\": " << nPruned << ", \"bytes\": " << cbFreed
                << ", \"failed\": " << nFailed << ", \"dry_run\": " << (bDryRun ? "true" : "false")
                << "}\n";
        else
            out << (bDryRun ? "Would prune " : "Pruned ") << nPruned << " entries, " << cbFreed
                << " bytes" << (nFailed ? ", " + std::to_string(nFailed) + " failed" : "") << "\n";
        return nFailed ? kExitFailed : kExitOk;
    }

    // restore: the records chosen, from one store.
    // A record names its store as EffectiveStore did (older ones may name none: the default).
    auto storeOf = [&options](const vt::CArchiveRecord& record)
    {
        CStoreOptions recorded = options;
        recorded.m_strStore = record.strStore;
        return CCliStoreOptions::EffectiveStore(recorded);
    };
    std::vector<const vt::CArchiveRecord*> vecChosen;
    std::map<std::string, size_t> mapStores;
    for (const vt::CArchiveRecord& record : manifest.Records())
    {
        if (choice.Matches(record) && !record.bRestored && !record.bPruned)
        {
            vecChosen.push_back(&record);
            ++mapStores[storeOf(record)];
        }
    }
    if (!bStoreGiven && mapStores.size() > 1)
        return usage("the chosen records come from several stores; choose one with --store");
    if (!bStoreGiven && mapStores.size() == 1)
        options.m_strStore = mapStores.begin()->first;
    const std::string strOpened = CCliStoreOptions::EffectiveStore(options);

    struct CLine
    {
        const vt::CArchiveRecord* pRecord;
        std::string strOutcome; ///< "" when it failed
        std::string strText;    ///< the key restored, or why it failed
    };
    std::vector<CLine> vecLines;
    if (!vecChosen.empty() && !bDryRun)
    {
        CStorePtr<IStoreNamespace> pNamespace;
        HRESULT hr = CCliStoreOptions::OpenNamespace(&options, err, pNamespace.Put());
        if (FAILED(hr))
            return kExitFailed;
        vt::CArchiveRestorer restorer(pNamespace.Get(), &archive);
        for (const vt::CArchiveRecord* pRecord : vecChosen)
        {
            if (storeOf(*pRecord) != strOpened)
            {
                vecLines.push_back(
                    {pRecord, "",
                     "kept from another store (" + pRecord->strStore + "); give --store for it"});
                continue;
            }
            DWORD dwFolderId = 0;
            hr = CCliApp::ResolveFolder(pNamespace.Get(), pRecord->strFolder, &dwFolderId);
            vt::CRestoreResult result;
            if (FAILED(hr))
                strWhy = "its folder '" + pRecord->strFolder + "' is not in the store";
            else
                hr = restorer.Restore(*pRecord, dwFolderId, &result, &strWhy);
            if (FAILED(hr))
                vecLines.push_back({pRecord, "", CCliFormat::Hex(hr) + " " + strWhy});
            else
                vecLines.push_back({pRecord, OutcomeOf(result.outcome), result.strKeyRestored});
        }
    }
    else
    {
        for (const vt::CArchiveRecord* pRecord : vecChosen)
            vecLines.push_back({pRecord, "would_restore", ""});
    }

    size_t nFailed = 0;
    if (bJson)
        out << "{\"dry_run\": " << (bDryRun ? "true" : "false") << ", \"results\": [";
    for (size_t i = 0; i < vecLines.size(); ++i)
    {
        const CLine& line = vecLines[i];
        const bool bFailed = line.strOutcome.empty();
        nFailed += bFailed ? 1 : 0;
        if (bJson)
            out << (i ? ",\n  " : "\n  ") << "{\"folder\": " << JsonQuoted(line.pRecord->strFolder)
                << ", \"key_before\": " << JsonQuoted(line.pRecord->strKeyBefore)
                << ", \"outcome\": \"" << (bFailed ? "failed" : line.strOutcome) << "\""
                << ", \"" << (bFailed ? "reason" : "key_restored")
                << "\": " << JsonQuoted(line.strText)
                << ", \"original\": " << JsonQuoted(line.pRecord->strOriginalPath) << "}";
        else if (bFailed)
            err << "Error restoring " << line.pRecord->strFolder << " "
                << line.pRecord->strKeyBefore << ": " << line.strText << "\n";
        else
            out << line.strOutcome << '\t' << line.pRecord->strFolder << '\t'
                << line.pRecord->strKeyBefore << '\t' << line.strText << '\n';
    }
    if (bJson)
        out << (vecLines.empty() ? "]}\n" : "\n]}\n");
    else
        out << (bDryRun ? "Would restore " : "Restored ") << vecLines.size() - nFailed << " of "
            << vecLines.size() << " messages" << (bDryRun ? " (dry run, nothing changed)" : "")
            << "\n";
    return nFailed ? kExitFailed : kExitOk;
}

/*
 * Runs restore: loads the archive's manifest, chooses the records that match the options and are
 * neither restored nor pruned, settles on one store for them, then restores each into its recorded
 * folder through CArchiveRestorer, or only lists them under --dry-run. Results are gathered as
 * lines first, then printed as text or JSON with a final count.
 */
#include "cli/CRestoreCommand.h"

#include "cli/CCliApp.h"
#include "cli/CCliFormat.h"
#include "cli/CCliStoreOptions.h"

#include "attachments/CArchive.h"
#include "attachments/CArchiveManifest.h"
#include "attachments/CArchiveRestorer.h"
#include "store/CStorePtr.h"
#include "store/JsonText.h"

#include <map>

namespace
{
// Status 0 when every chosen record was restored, 1 when any failed or the store or manifest did.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// A value outside the three gives "", which the output then counts as a failure.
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

} // namespace

const char* CRestoreCommand::Description() const
{
    return "put the kept originals back in place of their stripped\n"
           "messages, with their flags and received time (a\n"
           "stripped message no longer found: the original is\n"
           "added back and said so). CHOICE, all that are given\n"
           "must match: --all, --run RUN, --message KEY (the key\n"
           "before or after, or the Message-ID), --folder F,\n"
           "--from YYYY-MM-DD, --to YYYY-MM-DD (when it was kept).\n"
           "DIR defaults to the identity's Archive, else\n"
           "~/.local/share/Brannick/parclip/archive.";
}

void CRestoreCommand::AddOptions(CLI::App* pCommand)
{
    m_options.AddTo(pCommand, true);
}

int CRestoreCommand::Run(CCliContext& context)
{
    // Choices come only from options; plain words, no choice at all and the prune-only
    // --older-than are usage errors.
    if (!Words().empty())
        throw CCliUsageError("'restore' takes no argument");
    if (!m_options.AnyChoice())
        throw CCliUsageError("restore needs --all, --run, --message, --folder, --from or --to");
    if (m_options.m_nOlderThan >= 0)
        throw CCliUsageError("--older-than is for archive prune");

    CStoreOptions& options = context.m_options;
    std::ostream& out = context.m_out;
    std::ostream& err = context.m_err;
    const bool bJson = context.m_bJson;
    const bool bDryRun = m_options.m_bDryRun;
    const bool bStoreGiven = !options.m_strStore.empty();
    vt::CArchive archive(m_options.Root(options));
    vt::CArchiveManifest manifest;
    // A manifest that cannot be loaded ends the command with status 1 before any store is opened.
    if (!CArchiveOptions::LoadManifest(archive, err, &manifest))
        return kExitFailed;
    std::string strWhy;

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
        // Records already restored or pruned are passed over even when they match, so repeating a
        // restore chooses none of them.
        if (m_options.Matches(record) && !record.bRestored && !record.bPruned)
        {
            vecChosen.push_back(&record);
            // Counted per normalised store, so two spellings of one store are not taken for two
            // stores.
            ++mapStores[storeOf(record)];
        }
    }
    if (!bStoreGiven && mapStores.size() > 1)
        throw CCliUsageError(
            "the chosen records come from several stores; choose one with --store");
    // Without --store the chosen records' one store is opened; with none chosen the current
    // identity's store is used.
    if (!bStoreGiven && mapStores.size() == 1)
        options.m_strStore = mapStores.begin()->first;
    // With --store given, chosen records from other stores stay chosen and fail one by one below.
    const std::string strOpened = CCliStoreOptions::EffectiveStore(options);

    struct CLine
    {
        const vt::CArchiveRecord* pRecord;
        std::string strOutcome; ///< "" when it failed
        std::string strText;    ///< the key restored, or why it failed
    };
    std::vector<CLine> vecLines;
    // A dry run, or an empty choice, never opens the store.
    if (!vecChosen.empty() && !bDryRun)
    {
        CStorePtr<IStoreNamespace> pNamespace;
        HRESULT hr = CCliStoreOptions::OpenNamespace(&options, err, pNamespace.Put());
        // OpenNamespace has already printed the error.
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
            // An unresolved folder leaves hr failed and sets strWhy, so its line reads like a
            // failed Restore: code, then reason.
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
        // An empty outcome marks a failure; JSON keeps failures in the results with "reason" in
        // place of "key_restored", while the text form prints them to err.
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

/*
 * Implements archive list and archive prune. Run accepts exactly one sub-word, refuses options
 * that do not fit it, resolves the archive root and loads the manifest through CArchiveOptions. It
 * then either prints every manifest record, as tab-separated lines or one JSON object, or prunes
 * the records kept longer ago than a cutoff. Prune measures a record's files before removing them,
 * so the freed total is what was on disk. With --dry-run nothing is removed, but the counts are
 * reported the same way. Each failed prune is printed and counted, and any failure makes the exit
 * code 1.
 */
#include "cli/CArchiveCommand.h"

#include "cli/CCliApp.h"

#include "attachments/CArchive.h"
#include "attachments/CArchiveManifest.h"
#include "store/JsonText.h"

#include <ctime>
#include <filesystem>

namespace
{
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// The flags are tested in a fixed order: pruned wins over restored, and restored over stored. A
// record with none of them set reads "archived".
const char* StateOf(const vt::CArchiveRecord& record)
{
    return record.bPruned     ? "pruned"
           : record.bRestored ? "restored"
           : record.bStored   ? "stored"
                              : "archived";
}

// Sums the regular files directly in the directory that holds strOriginalPath, without going into
// subdirectories. Errors go into ec instead of being thrown, so a directory that is already gone
// gives 0.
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

const char* CArchiveCommand::Description() const
{
    return "list: the archive's entries: KEPT <tab> RUN <tab> STATE <tab>\n"
           "FOLDER <tab> KEY <tab> BYTES BEFORE <tab> AFTER <tab>\n"
           "ATTACHMENTS <tab> MESSAGE-ID\n"
           "prune: remove the files of entries kept longer ago than AGE;\n"
           "the manifest keeps a line of each";
}

void CArchiveCommand::AddOptions(CLI::App* pCommand)
{
    m_options.AddTo(pCommand, false);
}

int CArchiveCommand::Run(CCliContext& context)
{
    // Any word count other than one becomes the empty string and so hits the usage error below.
    const std::string strSub = Words().size() == 1 ? Words()[0] : "";
    if (strSub != "list" && strSub != "prune")
        throw CCliUsageError("'archive' takes list or prune");
    // The record filters (--all, --run, --message and the others) are parsed here only so that
    // they can be refused with this reason.
    if (m_options.AnyChoice())
        throw CCliUsageError("only restore chooses records");
    const int64_t nOlderThan = m_options.m_nOlderThan;
    // m_nOlderThan stays at -1 unless --older-than was given. So a negative value means the option
    // is absent, and prune requires it.
    if (strSub == "prune" && nOlderThan < 0)
        throw CCliUsageError("archive prune needs --older-than");
    if (strSub != "prune" && nOlderThan >= 0)
        throw CCliUsageError("--older-than is for archive prune");

    std::ostream& out = context.m_out;
    std::ostream& err = context.m_err;
    const bool bJson = context.m_bJson;
    const bool bDryRun = m_options.m_bDryRun;
    vt::CArchive archive(m_options.Root(context.m_options));
    vt::CArchiveManifest manifest;
    if (!CArchiveOptions::LoadManifest(archive, err, &manifest))
        return kExitFailed;
    std::string strWhy;

    if (strSub == "list")
    {
        // An empty manifest prints "[]}" because bFirst is still true at the end.
        if (bJson)
            out << "{\"archive\": " << JsonQuoted(archive.Root()) << ", \"entries\": [";
        bool bFirst = true;
        for (const vt::CArchiveRecord& record : manifest.Records())
        {
            if (bJson)
            {
                // The JSON form carries store, key_after and original, which the tab-separated
                // line leaves out.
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

    // prune
    const int64_t nBefore = static_cast<int64_t>(std::time(nullptr)) - nOlderThan;
    // The cutoff above is now minus the age in seconds. With --older-than 90d (7776000 s), a
    // record kept 100 days ago has nArchived below the cutoff and is pruned, while one kept 80
    // days ago is not.
    size_t nPruned = 0;
    size_t nFailed = 0;
    uint64_t cbFreed = 0;
    for (const vt::CArchiveRecord& record : manifest.Records())
    {
        // Records already marked pruned are skipped, so running prune again does not count them
        // twice.
        if (record.bPruned || record.nArchived >= nBefore)
            continue;
        // The size is taken before Prune, because afterwards the files are gone.
        const uint64_t cbFiles = FilesSize(record);
        // In a dry run Prune is never called, and every eligible record counts as pruned, with its
        // bytes.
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

/*
 * Removes attachments from chosen messages of one folder. While the command line is parsed,
 * AddOptions fills the flags, the minimum size, the archive directory and the wanted references.
 * Run opens the namespace and folder, turns the references into ids, and enumerates the folder to
 * pick ids and total their sizes. It hands the ids to a CBatchRemover set up for dry run, archive,
 * minimum size and failure reporting. It ends with a one-line summary or a JSON report of skipped
 * and processed messages.
 */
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
// Exit codes of Run: 0 when the batch call succeeded, 1 when a store step failed, with the error
// text already on err.
constexpr int kExitOk = 0;
constexpr int kExitStore = 1;

// Accepts only a non-empty string of decimal digits whose value is at most nMax, and writes *pn
// only on success. More than 20 digits cannot fit an unsigned long long, so such strings fail at
// once.
bool ParseUnsigned(const std::string& str, unsigned long long nMax, unsigned long long* pn)
{
    if (str.empty() || str.size() > 20)
        return false;
    unsigned long long n = 0;
    for (char c : str)
    {
        if (c < '0' || c > '9')
            return false;
        // Checks before multiplying that n*10+digit stays within nMax. With nMax 4294967295 and n
        // 429496729, digit 5 passes because (4294967295-5)/10 is 429496729, while digit 6 fails
        // because (4294967295-6)/10 is 429496728.
        if (n > (nMax - static_cast<unsigned>(c - '0')) / 10)
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    *pn = n;
    return true;
}

} // namespace

const char* CStripCommand::Description() const
{
    return "remove every attachment of the chosen messages of FOLDER,\n"
           "leaving a note at the top of each body; messages without\n"
           "attachments, signed or encrypted ones and ones whose body\n"
           "could not be carried over are left untouched (skipped).\n"
           "--min-size: only messages of at least BYTES bytes;\n"
           "--dry-run: change nothing, report what would be removed.\n"
           "--verbose: a line per message on standard error.\n"
           "--archive DIR: first keep each original (compressed) and\n"
           "each removed attachment in DIR; the notes name the files\n"
           "(default: the identity's Archive, if it has one;\n"
           "--no-archive keeps nothing).\n"
           "On a terminal a progress line goes to standard error; the\n"
           "summary goes to standard output.";
}

void CStripCommand::AddOptions(CLI::App* pCommand)
{
    AddFlag(pCommand, "--all", "every message of FOLDER", &m_bAll);
    AddValue(
        pCommand, "--ids", "ID,...", "the messages with these ids (as 'list' printed them) or keys",
        "--ids needs a list of message ids or keys",
        [this](const std::string& strValue)
        {
            // Records that --ids was given, so Run can demand exactly one of --all and --ids.
            m_bHaveIds = true;
            size_t nStart = 0;
            for (;;)
            {
                const size_t nComma = strValue.find(',', nStart);
                // With no comma left, nComma is npos and the subtraction yields a huge length that
                // substr clips to the rest of the string. An empty piece from ",," or a trailing
                // comma is rejected below.
                const std::string strId = strValue.substr(nStart, nComma - nStart);
                unsigned long long n = 0;
                // A number is an id; anything else is a key (a Maildir key always holds a
                // '.').
                const bool bDigits =
                    !strId.empty() && strId.find_first_not_of("0123456789") == std::string::npos;
                if (strId.empty() || (bDigits && !ParseUnsigned(strId, 0xFFFFFFFFull, &n)))
                    throw CCliUsageError("message id '" + strId + "' is neither an id nor a key");
                // References are kept as text; Run turns all-digit ones into ids and looks up the
                // others as keys.
                m_vecWanted.push_back(strId);
                if (nComma == std::string::npos)
                    break;
                nStart = nComma + 1;
            }
        });
    const std::string strMinNeeds = "--min-size needs a number of bytes";
    AddValue(pCommand, "--min-size", "BYTES", "only messages of at least BYTES bytes", strMinNeeds,
             [this, strMinNeeds](const std::string& strValue)
             {
                 // The bound of 0xFFFFFFFF lets the later cast to DWORD for SetMinSize keep the
                 // value.
                 if (!ParseUnsigned(strValue, 0xFFFFFFFFull, &m_cbMinSize))
                     throw CCliUsageError(strMinNeeds);
             });
    AddFlag(pCommand, "--dry-run", "change nothing, report what would be removed", &m_bDryRun);
    AddFlag(pCommand, "--verbose", "a line per message on standard error", &m_bVerbose);
    AddValue(pCommand, "--archive", "DIR",
             "first keep each original (compressed) and each removed\n"
             "attachment in DIR; the notes name the files (default: the\n"
             "identity's Archive, if it has one)",
             "--archive needs a directory",
             [this](const std::string& strValue) { m_strArchive = strValue; });
    AddFlag(pCommand, "--no-archive", "keep nothing", &m_bNoArchive);
}

int CStripCommand::Run(CCliContext& context)
{
    CheckWordCount(1);
    // Setting both or neither is a usage error.
    if (m_bAll == m_bHaveIds)
        throw CCliUsageError("strip needs either --all or --ids");
    CStoreOptions& options = context.m_options;
    std::ostream& out = context.m_out;
    std::ostream& err = context.m_err;
    const std::string& strFolder = Words()[0];
    const bool bJson = context.m_bJson;
    const bool bAll = m_bAll;
    const bool bDryRun = m_bDryRun;
    std::string strArchive = m_strArchive;

    CStorePtr<IStoreNamespace> pNamespace;
    HRESULT hr = CCliStoreOptions::OpenNamespace(&options, err, pNamespace.Put());
    if (FAILED(hr))
        return kExitStore;
    DWORD dwFolderId = 0;
    hr = FindFolder(pNamespace.Get(), strFolder, err, &dwFolderId);
    if (FAILED(hr))
        return kExitStore;
    CStorePtr<IStoreFolder> pFolder;
    hr = pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
    if (FAILED(hr))
    {
        err << "Error opening folder " << dwFolderId << ": " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return kExitStore;
    }

    // The messages of the folder as they are now, in store order: ids are those 'list' prints,
    // keys are found directly, and anything delivered from here on is not part of the batch.
    std::set<DWORD> setWanted;
    std::vector<std::string> vecMissing;
    for (const std::string& strRef : m_vecWanted)
    {
        // All-digit references were checked against 0xFFFFFFFF when the option was parsed, so
        // stoul and the DWORD cast keep their value. A key that GetMessageIdByKey cannot find goes
        // straight to the missing list.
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
    // Only the enumeration decides which ids are processed, so a wanted id that the folder does
    // not hold is dropped here and reported as missing below. cbTotal sums the chosen messages'
    // sizes for the progress display.
    while (const MESSAGEPROPS* pProps = messages.Next())
    {
        if (bAll || setWanted.count(pProps->dwMessageId))
        {
            vecIds.push_back(pProps->dwMessageId);
            setFound.insert(pProps->dwMessageId);
            cbTotal += pProps->cbMessage;
        }
    }
    // A listing error ends the command before the remover has touched anything.
    if (FAILED(messages.Result()))
    {
        err << "Error listing folder " << dwFolderId << ": " << CCliFormat::Hex(messages.Result())
            << "\n"
            << CCliFormat::ErrorDetailOf(messages.Result(), pFolder.Get());
        return kExitStore;
    }
    // setWanted is ordered, so missing ids follow the missing keys in ascending order.
    for (DWORD dwId : setWanted)
    {
        if (!setFound.count(dwId))
            vecMissing.push_back(std::to_string(dwId));
    }

    vt::CBatchRemover remover(pNamespace.Get(), pFolder.Get());
    remover.SetDryRun(bDryRun);
    // The identity's archive unless the command line names one or turns it off.
    if (strArchive.empty() && !m_bNoArchive)
        strArchive = CCliStoreOptions::IdentityArchive(options);
    vt::CArchive archive(strArchive);
    // --archive DIR together with --no-archive still archives nothing, because SetArchive needs
    // both a directory and no --no-archive.
    if (!strArchive.empty() && !m_bNoArchive)
        remover.SetArchive(&archive, CCliStoreOptions::EffectiveStore(options), strFolder);
    remover.SetMinSize(static_cast<DWORD>(m_cbMinSize));
    // Each failure the remover reports is written to err as it happens, apart from the summary on
    // out.
    remover.SetReporter([&err](const vt::CRemovalFailure& failure)
                        { err << vt::CliFailureText(failure); });
    CCliProgress progress(err, context.m_bTerminal, m_bVerbose, cbTotal, bDryRun);
    vt::CBatchSummary summary;
    hr = remover.Run(vecIds, &progress, &summary);
    progress.Finish();
    if (summary.bCancelled)
        err << "Stopped: the messages before the interruption are done, the rest is unchanged.\n";

    if (bJson)
    {
        out << "{\"messages\": " << summary.nMessages
            << ", \"attachments\": " << summary.nAttachments << ", \"skipped\": [";
        // bFirst is shared by both skipped loops, so a comma comes before every entry but the
        // first, whichever loop writes it.
        bool bFirst = true;
        for (const std::string& strRef : vecMissing)
        {
            // A missing reference prints as an id number or a JSON-quoted key, by the same
            // all-digit test used when it was parsed.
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
        // An empty results list closes on the same line; otherwise the closing bracket goes on a
        // new line.
        out << (bFirst ? "]}\n" : "\n]}\n");
    }
    else
    {
        char szSummary[256];
        // The format comes from the string table of the current language and receives the message
        // count and the attachment count in that order. Text beyond 255 bytes is cut.
        std::snprintf(szSummary, sizeof(szSummary), vt::LoadResString(vt::IDS_SUMMARY).c_str(),
                      summary.nMessages, summary.nAttachments);
        out << szSummary << (bDryRun ? " (dry run, nothing changed)" : "") << "\n";
    }
    // The summary is printed even when the batch failed; only the exit code tells the caller.
    return FAILED(hr) ? kExitStore : kExitOk;
}

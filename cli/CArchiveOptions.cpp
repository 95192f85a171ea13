/*
 * Holds the options shared by restore and archive. AddTo registers all of them on either command,
 * and puts the ones the command does not use into an empty help group, so they are still parsed
 * but not listed. The callbacks validate values as they are parsed and store them in members; -1
 * marks a time or age that was not given. The commands then test AnyChoice or Matches against
 * manifest records, take the archive folder from Root, and read the manifest through LoadManifest,
 * which prints warnings and the reason for any failure.
 */
#include "cli/CArchiveOptions.h"

#include "cli/CCliCommand.h"
#include "cli/CCliStoreOptions.h"

#include "attachments/CCleanupRules.h"

#include <CLI/CLI.hpp>

namespace
{
// The seconds in one day, used to make --to cover its whole day.
constexpr int64_t kDay = 24 * 60 * 60;
} // namespace

void CArchiveOptions::AddTo(CLI::App* pCommand, bool bRestore)
{
    // The options that are not the command's own are read all the same, out of its help.
    const std::string strChoices = bRestore ? "Options" : "";
    // A group named "Options" lists an option in the help, while an empty group name hides it. So
    // restore shows the record choices, and archive shows only --older-than.
    const std::string strPrune = bRestore ? "" : "Options";
    CCliCommand::AddValue(pCommand, "--archive", "DIR",
                          "the archive (default: the identity's Archive, else\n"
                          "~/.local/share/Brannick/parclip/archive)",
                          "--archive needs a directory",
                          [this](const std::string& strValue) { m_strArchive = strValue; });
    CCliCommand::AddFlag(pCommand, "--dry-run",
                         bRestore ? "change nothing, report what would be restored"
                                  : "change nothing, report what would be pruned",
                         &m_bDryRun);
    // The choices are parsed into private members and are read only through AnyChoice and Matches.
    CCliCommand::AddFlag(pCommand, "--all", "every record", &m_bAll)->group(strChoices);
    CCliCommand::AddValue(pCommand, "--run", "RUN", "the records of one run",
                          "--run needs a run as 'archive list' shows it",
                          [this](const std::string& strValue) { m_strRun = strValue; })
        ->group(strChoices);
    CCliCommand::AddValue(pCommand, "--message", "KEY",
                          "the record of a message: its key before or after, or its\n"
                          "Message-ID",
                          "--message needs a message key or Message-ID",
                          [this](const std::string& strValue) { m_strMessage = strValue; })
        ->group(strChoices);
    CCliCommand::AddValue(pCommand, "--folder", "F", "the records of one folder",
                          "--folder needs a folder",
                          [this](const std::string& strValue) { m_strFolder = strValue; })
        ->group(strChoices);
    const std::string strFromNeeds = "--from needs a day, YYYY-MM-DD";
    CCliCommand::AddValue(pCommand, "--from", "YYYY-MM-DD", "the records kept on or after this day",
                          strFromNeeds,
                          [this, strFromNeeds](const std::string& strValue)
                          {
                              // A bad date throws during parsing, so the command never runs with
                              // an unparsed --from.
                              if (!vt::CCleanupRules::ParseDate(strValue, &m_nFrom))
                                  throw CCliUsageError(strFromNeeds);
                          })
        ->group(strChoices);
    const std::string strToNeeds = "--to needs a day, YYYY-MM-DD";
    CCliCommand::AddValue(pCommand, "--to", "YYYY-MM-DD", "the records kept on or before this day",
                          strToNeeds,
                          [this, strToNeeds](const std::string& strValue)
                          {
                              if (!vt::CCleanupRules::ParseDate(strValue, &m_nTo))
                                  throw CCliUsageError(strToNeeds);
                              // The bound is moved one day later. Because Matches compares with a
                              // strict less-than, the named day itself stays inside the range.
                              m_nTo += kDay; // the whole day
                          })
        ->group(strChoices);
    const std::string strAgeNeeds = "--older-than needs an age such as 90d, 3w, 6m or 2y";
    CCliCommand::AddValue(pCommand, "--older-than", "AGE",
                          "archive prune: the entries kept longer ago than AGE", strAgeNeeds,
                          [this, strAgeNeeds](const std::string& strValue)
                          {
                              // The age is stored in seconds. When --older-than is absent,
                              // m_nOlderThan stays -1, and Run checks for that.
                              if (!vt::CCleanupRules::ParseAge(strValue, &m_nOlderThan))
                                  throw CCliUsageError(strAgeNeeds);
                          })
        ->group(strPrune);
}

// Only the record filters count here; --archive, --dry-run and --older-than do not.
bool CArchiveOptions::AnyChoice() const
{
    return m_bAll || !m_strRun.empty() || !m_strMessage.empty() || !m_strFolder.empty() ||
           m_nFrom >= 0 || m_nTo >= 0;
}

// An empty filter matches every record, and all given filters must hold at once. --message matches
// the key before, the key after, or the Message-ID.
bool CArchiveOptions::Matches(const vt::CArchiveRecord& record) const
{
    return (m_strRun.empty() || record.strRun == m_strRun) &&
           (m_strMessage.empty() || record.strKeyBefore == m_strMessage ||
            (!record.strKeyAfter.empty() && record.strKeyAfter == m_strMessage) ||
            (!record.strMessageId.empty() && record.strMessageId == m_strMessage)) &&
           (m_strFolder.empty() || record.strFolder == m_strFolder) &&
           (m_nFrom < 0 || record.nArchived >= m_nFrom) && (m_nTo < 0 || record.nArchived < m_nTo);
}

// Falls back in order: --archive, then the identity's Archive setting, then CArchive::DefaultRoot.
std::string CArchiveOptions::Root(const CStoreOptions& options) const
{
    std::string strArchive = m_strArchive;
    if (strArchive.empty())
        strArchive = CCliStoreOptions::IdentityArchive(options);
    return strArchive.empty() ? vt::CArchive::DefaultRoot() : strArchive;
}

// Returns false only when Load fails. Warnings are printed even when loading succeeds, and the
// caller still continues.
bool CArchiveOptions::LoadManifest(const vt::CArchive& archive, std::ostream& err,
                                   vt::CArchiveManifest* pManifest)
{
    std::string strWhy;
    if (!pManifest->Load(archive.ManifestPath(), &strWhy))
    {
        err << "Error reading the archive: " << strWhy << "\n";
        return false;
    }
    for (const std::string& strWarning : pManifest->Warnings())
        err << "Warning: " << strWarning << "\n";
    return true;
}

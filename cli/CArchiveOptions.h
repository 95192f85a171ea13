// The options of trimlet-cli's restore and archive commands, which work on the archive that
// strip and clean keep.
#pragma once

#include "attachments/CArchive.h"
#include "attachments/CArchiveManifest.h"
#include "store/StoreNamespace.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace CLI
{
class App;
} // namespace CLI

/// --archive and --dry-run; the records restore chooses (--all, --run, --message, --folder,
/// --from, --to; every filter given must match); archive prune's --older-than. Both commands
/// read them all, so that a choice given to archive, or an age given to restore, is refused
/// with the same reason as ever rather than as an unknown option.
class CArchiveOptions
{
public:
    /// Adds the options to pCommand; those of the other command stay out of its help.
    void AddTo(CLI::App* pCommand, bool bRestore);

    /// Whether any choice of records was given.
    bool AnyChoice() const;
    /// Whether record is one of those chosen.
    bool Matches(const vt::CArchiveRecord& record) const;

    /// The archive's folder: --archive, else the identity's Archive, else the default.
    std::string Root(const CStoreOptions& options) const;
    /// Reads the archive's manifest, printing its warnings; false (the reason printed) when it
    /// cannot be read.
    static bool LoadManifest(const vt::CArchive& archive, std::ostream& err,
                             vt::CArchiveManifest* pManifest);

    std::string m_strArchive;
    bool m_bDryRun = false;
    int64_t m_nOlderThan = -1; ///< archive prune: seconds

private:
    bool m_bAll = false;
    std::string m_strRun;
    std::string m_strMessage; ///< a key (before or after) or a Message-ID
    std::string m_strFolder;
    int64_t m_nFrom = -1; ///< kept on or after this moment
    int64_t m_nTo = -1;   ///< kept before this moment
};

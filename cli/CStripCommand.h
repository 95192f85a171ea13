// trimlet-cli strip: removes every attachment of chosen messages of one folder.
#pragma once

#include "cli/CCliCommand.h"

#include <string>
#include <vector>

/// The strip command: `strip FOLDER (--all | --ids ID,...) [--min-size BYTES] [--dry-run]
/// [--verbose] [--archive DIR | --no-archive]`. Progress goes to err (a bar on a terminal, else
/// a line per message with --verbose); the summary or the JSON report to out. Returns 0, 1 (the
/// store failed; the message was printed) or throws CCliUsageError.
class CStripCommand : public CCliCommand
{
public:
    const char* Name() const override { return "strip"; }
    const char* Synopsis() const override
    {
        return "strip FOLDER (--all | --ids ID,...) [--min-size BYTES] [--dry-run] [--verbose]\n"
               "      [--archive DIR | --no-archive]";
    }
    const char* Description() const override;
    void AddOptions(CLI::App* pCommand) override;
    int Run(CCliContext& context) override;

private:
    bool m_bAll = false;
    bool m_bDryRun = false;
    bool m_bVerbose = false;
    bool m_bHaveIds = false;
    bool m_bNoArchive = false;
    unsigned long long m_cbMinSize = 0;
    std::string m_strArchive;
    std::vector<std::string> m_vecWanted; ///< ids as 'list' printed them, or stable keys
};

// trimlet-cli archive: lists the archive that strip and clean keep, or prunes it.
#pragma once

#include "cli/CArchiveOptions.h"
#include "cli/CCliCommand.h"

/// The archive command: `archive list [--archive DIR]` (a line per kept message) and `archive
/// prune --older-than AGE [--archive DIR] [--dry-run]` (removes the files of old entries; the
/// manifest keeps a line of each). Returns 0, 1 (the archive could not be read, or an entry not
/// pruned; each is printed) or throws CCliUsageError.
class CArchiveCommand : public CCliCommand
{
public:
    const char* Name() const override { return "archive"; }
    const char* Synopsis() const override
    {
        return "archive list [--archive DIR]\n"
               "archive prune --older-than AGE [--archive DIR] [--dry-run]";
    }
    const char* Description() const override;
    void AddOptions(CLI::App* pCommand) override;
    int Run(CCliContext& context) override;

private:
    CArchiveOptions m_options;
};

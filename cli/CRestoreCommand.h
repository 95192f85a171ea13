// trimlet-cli restore: puts the originals the archive kept back in place of their stripped
// messages.
#pragma once

#include "cli/CArchiveOptions.h"
#include "cli/CCliCommand.h"

/// The restore command: `restore CHOICE [--archive DIR] [--dry-run]`. Returns 0, 1 (a record
/// could not be restored, or the store failed; each is printed) or throws CCliUsageError.
class CRestoreCommand : public CCliCommand
{
public:
    const char* Name() const override { return "restore"; }
    const char* Synopsis() const override { return "restore CHOICE [--archive DIR] [--dry-run]"; }
    const char* Description() const override;
    void AddOptions(CLI::App* pCommand) override;
    int Run(CCliContext& context) override;

private:
    CArchiveOptions m_options;
};

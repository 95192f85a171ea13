// trimlet-cli clean: removes the attachments that a set of rules names, over one folder, a
// folder tree or the whole store, with a preview of what it frees first.
#pragma once

#include "cli/CCliCommand.h"

#include "attachments/CCleanupRules.h"

#include <functional>
#include <string>
#include <vector>

/// The clean command: `clean [RULES] [--dry-run | --yes] [--verbose] [--archive DIR |
/// --no-archive]`. Without --yes nothing is written: the preview is printed with a line saying
/// how to run it. Returns 0, 1 (the store failed; the message was printed) or throws
/// CCliUsageError.
class CCleanCommand : public CCliCommand
{
public:
    const char* Name() const override { return "clean"; }
    const char* Synopsis() const override
    {
        return "clean [RULES] [--dry-run | --yes] [--verbose] [--archive DIR | --no-archive]";
    }
    const char* Description() const override;
    void AddOptions(CLI::App* pCommand) override;
    int Run(CCliContext& context) override;

private:
    /// The rules of the line, in its order: they apply over a saved set named by --rules.
    std::vector<std::function<void(vt::CCleanupRules&)>> m_vecRuleSteps;
    std::vector<std::string> m_vecRuleSets; ///< --rules, in order
    bool m_bDryRun = false;
    bool m_bYes = false;
    bool m_bVerbose = false;
    bool m_bPrintRules = false;
    bool m_bNoArchive = false;
    std::string m_strSaveAs;
    std::string m_strArchive;
};

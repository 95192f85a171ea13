// trimlet-cli clean: removes the attachments that a set of rules names, over one folder, a
// folder tree or the whole store, with a preview of what it frees first.
#pragma once

#include <ostream>
#include <string>
#include <vector>

/// The clean command. Arguments are those after the program name, as CCliApp got them.
class CCleanCommand
{
public:
    /// Runs `trimlet-cli [--store DIR] clean [rules] [--dry-run | --yes] [--json]`. Without
    /// --yes nothing is written: the preview is printed with a line saying how to run it.
    /// Returns 0, 1 (the store failed; the message was printed) or 2 (bad arguments).
    int Run(const std::vector<std::string>& vecArgs, std::ostream& out, std::ostream& err,
            bool bTerminal);
};

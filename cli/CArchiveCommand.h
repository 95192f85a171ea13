// trimlet-cli restore and archive: undoing removals from the archive, listing and pruning it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

/// The restore and archive commands. Arguments are those after the program name.
class CArchiveCommand
{
public:
    /// Runs `restore` (puts chosen originals back in place of their stripped messages) or
    /// `archive list` / `archive prune`. Returns 0, 1 (a record could not be restored or
    /// pruned, or the store failed; each is printed) or 2 (bad arguments).
    int Run(const std::vector<std::string>& vecArgs, std::ostream& out, std::ostream& err);
};

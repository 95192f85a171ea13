// trimlet-cli strip: removes every attachment of chosen messages of one folder.
#pragma once

#include <ostream>
#include <string>
#include <vector>

/// The strip command. Arguments are those after the program name, as CCliApp got them.
class CStripCommand
{
public:
    /// Runs `trimlet-cli [--store DIR] [--json] strip FOLDER (--all | --ids ID,...)
    /// [--min-size BYTES] [--dry-run]`. Progress goes to err (a bar when bTerminal, else one
    /// line per message); the summary or the JSON report to out. Returns 0, 1 (the store
    /// failed; the message was printed) or 2 (bad arguments).
    int Run(const std::vector<std::string>& vecArgs, std::ostream& out, std::ostream& err,
            bool bTerminal);
};

// Runs trimlet-cli's command line in the test's own process and keeps what it printed.
#pragma once

#include "cli/CCliApp.h"

#include <sstream>
#include <string>
#include <vector>

namespace vt::test
{

/// What one run of the command line gave.
struct CRun
{
    int nStatus = 0;
    std::string strOut;
    std::string strErr;
};

inline CRun RunCli(const std::vector<std::string>& vecArgs)
{
    std::ostringstream out;
    std::ostringstream err;
    CRun run;
    run.nStatus = CCliApp().Run(vecArgs, out, err);
    run.strOut = out.str();
    run.strErr = err.str();
    return run;
}

} // namespace vt::test

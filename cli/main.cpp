#include "cli/CCliApp.h"
#include "cli/CCliProgress.h"
#include "resources/CLanguage.h"

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace
{
// The first Ctrl-C lets the current message finish; a second one ends the program at once.
void OnInterrupt(int)
{
    g_nCliCancel = 1;
    std::signal(SIGINT, SIG_DFL);
}
} // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::signal(SIGINT, OnInterrupt);
    // The same choice as the window's: its settings file, then the locale. The notes written
    // into mail and the summary follow it.
    vt::CLanguage::SetCurrent(vt::CLanguage::ChooseFromEnvironment(
        [](const char* pszName) -> const char* { return std::getenv(pszName); }));
    std::vector<std::string> vecArgs(argv + (argc > 0 ? 1 : 0), argv + argc);
    CCliApp app;
    const int nStatus = app.Run(vecArgs, std::cout, std::cerr);
    std::cout.flush();
    return nStatus;
}

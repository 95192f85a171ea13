#include "cli/CCliApp.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::vector<std::string> vecArgs(argv + (argc > 0 ? 1 : 0), argv + argc);
    CCliApp app;
    const int nStatus = app.Run(vecArgs, std::cout, std::cerr);
    std::cout.flush();
    return nStatus;
}

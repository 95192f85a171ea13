#include "store/XdgFolders.h"

#include <cstdlib>

std::string XdgDataHome()
{
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* pszData = std::getenv("XDG_DATA_HOME"); pszData && pszData[0] == '/')
        return pszData;
    if (const char* pszHome = std::getenv("HOME"); pszHome && *pszHome)
        return std::string(pszHome) + "/.local/share";
    return {};
}

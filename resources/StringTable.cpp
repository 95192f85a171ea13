#include "StringTable.h"

#include <array>
#include <utility>

namespace vt
{
namespace
{
// Only the entries the main window uses live here so far; the removal commands and
// preferences add theirs beside them.
constexpr std::array<std::pair<int, const char*>, 4> kStrings{{
    {IDS_ABOUTBOX, "&Over Velotrim"},
    {IDS_OLD_BROWSER, "Op uw systeem is versie %d van Internet Explorer geïnstalleerd. Velotrim "
                      "vereist echter minimaal versie 5."},
    {IDS_LOADING_STORE, "Bezig met laden van mail database, een ogenblik...."},
    {IDS_PROCESSING, "Bezig met verwerken van mailtje %d ..."},
}};
} // namespace

std::string LoadResString(int nId)
{
    for (const auto& [nKey, pszText] : kStrings)
    {
        if (nKey == nId)
            return pszText;
    }
    return {};
}

} // namespace vt

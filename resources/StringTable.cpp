#include "StringTable.h"

#include <array>
#include <utility>

namespace vt
{
namespace
{
// Only the entries the main window uses live here so far; the removal commands and
// preferences add theirs beside them.
constexpr std::array<std::pair<int, const char*>, 17> kStrings{{
    {IDS_ABOUTBOX, "&Over Velotrim"},
    {2351, "Bijlage(n) succesvol verwijderd"},
    {2352, "Fout bij opslaan in bestand: 0x%x\n"},
    {2353, "Bijlage succesvol opgeslagen en verwijderd"},
    {2360, "<i>Bijlage opgeslagen als '"},
    {2361, "' en verwijderd.</i><br><br>"},
    {2362, "<i>Bijlage '"},
    {2363, "' verwijderd.</i><br><br>"},
    {2364, "*** Bijlage opgeslagen als '"},
    {2365, "' en verwijderd. ***\r\n\r\n"},
    {2366, "*** Bijlage '"},
    {2367, "' verwijderd. ***\r\n\r\n"},
    {2371, "%d mailtjes verwerkt, %d bijlagen verwijderd"},
    // The name of an attachment that has none, before an extension from its type.
    {2380, "bijlage"},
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

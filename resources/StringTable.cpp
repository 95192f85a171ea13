/*
 * Holds the program's texts as one fixed array of id and Dutch-text pairs, and hands them out by
 * id. LoadResString scans that array for the entry with the wanted id, and for English looks the
 * id up in EnglishStrings. It takes that translation only when the Dutch text recorded beside it
 * still equals the table's text byte for byte. Otherwise the Dutch text is returned. The entries
 * are in no numeric order, and neither lookup depends on order. Texts mix printf formats (%d, %s,
 * 0x%x) with numbered %1 and %2 placeholders, and the caller of each id must fill them in the
 * matching style.
 */
#include "resources/StringTable.h"

#include "resources/CLanguage.h"
#include "resources/StringTableTranslation.h"

#include <cstring>
#include <utility>

namespace vt
{
namespace
{
// Only the entries the main window uses live here so far; the removal commands and
// preferences add theirs beside them.
constexpr std::pair<int, const char*> kStrings[] = {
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
    // The batch over all selected messages: its progress and the question before it starts.
    {2372, "Bezig met verwerken van mailtje %d van %d ..."},
    {2373, "Er zijn %d mailtjes geselecteerd, waarvan %d met bijlagen.\nHet verwijderen van de "
           "bijlagen maakt %s vrij.\n\nAlle bijlagen van deze mailtjes verwijderen?"},
    {2374, "Bezig met tellen van mailtje %d van %d ..."},
    // The name of an attachment that has none, before an extension from its type.
    {2380, "bijlage"},
    // The batch's summary after 2371: what it freed.
    {2381, ", %s vrijgemaakt."},
    {2382, "alleen afbeeldingen in de tekst"},
    // The batch's question when some attachments are pictures the text shows.
    {2383, "\n\n%d bijlagen zijn afbeeldingen in de tekst: die blijven staan, tenzij u hieronder "
           "ook die kiest."},
    {2384, "Ook afbeeldingen in de tekst verwijderen"},
    // 2373 when the identity keeps originals in an archive, which grows meanwhile.
    {2385, "Er zijn %d mailtjes geselecteerd, waarvan %d met bijlagen.\nHet verwijderen van de "
           "bijlagen maakt %s vrij in de mailmap; het archief groeit daarbij met %s.\n\nAlle "
           "bijlagen van deze mailtjes verwijderen?"},
    {IDS_OLD_BROWSER, "Op uw systeem is versie %d van Internet Explorer geïnstalleerd. Velotrim "
                      "vereist echter minimaal versie 5."},
    {IDS_LOADING_STORE, "Bezig met laden van mail database, een ogenblik...."},
    {IDS_PROCESSING, "Bezig met verwerken van mailtje %d ..."},
    // 2600-2649: IMAP accounts (support/CAccountDlg, CAccountCheck), the password dialog and
    // the certificate dialog.
    {IDS_CHECK_OK, "Gelukt: Velotrim kan met deze gegevens inloggen."},
    {IDS_CHECK_LOGON_FAILED, "Inloggen geweigerd: de gebruikersnaam of het wachtwoord klopt niet."},
    {IDS_CHECK_UNREACHABLE, "De server is niet bereikbaar. Kijk de servernaam en de poort na, en "
                            "of de computer verbinding heeft."},
    {IDS_CHECK_CERTIFICATE, "Het certificaat van de server wordt niet vertrouwd:"},
    {IDS_CHECK_NO_TLS,
     "De server biedt geen versleuteling aan; Velotrim stuurt het wachtwoord niet "
     "onversleuteld. Kies TLS of een andere server."},
    {IDS_CHECK_BAD_ADDRESS, "Vul een servernaam, een poort (1-65535) en een gebruikersnaam in."},
    {IDS_CHECK_OTHER, "Het inloggen is mislukt:"},
    {IDS_CHECK_RUNNING, "Bezig met verbinden..."},
    {IDS_CHECK_NO_PASSWORD, "Niet gecontroleerd: er is geen wachtwoord gegeven."},
    {IDS_CERT_NOT_SENT, "de server stuurde geen certificaat."},
    {IDS_CERT_UNREADABLE, "het certificaat kan niet worden gelezen."},
    {IDS_CERT_UNKNOWN_ISSUER, "het is uitgegeven door een instantie die deze computer niet kent."},
    {IDS_CERT_SELF_SIGNED, "het is door de server zelf ondertekend."},
    {IDS_CERT_EXPIRED, "het is verlopen."},
    {IDS_CERT_NOT_YET_VALID, "het is nog niet geldig."},
    {IDS_CERT_WRONG_HOST, "het is gemaakt voor een andere servernaam."},
    {IDS_CERT_OTHER, "het kon niet worden gecontroleerd."},
    {IDS_CERT_INTRO, "Het certificaat van %1 wordt niet vertrouwd: %2"},
    {IDS_PASSWORD_PROMPT, "Wachtwoord voor %1 op %2:"},
    {IDS_PASSWORD_WRONG, "De server weigerde het wachtwoord. Probeer het opnieuw."},
    {IDS_ACCOUNT_INCOMPLETE, "Vul een naam, een servernaam, een poort (1-65535) en een "
                             "gebruikersnaam in."},
    {IDS_ACCOUNT_REMOVE, "Het account \"%1\" verwijderen? De mail op de server blijft staan."},
    {IDS_ACCOUNT_NAME_TAKEN, "Er is al een identiteit met de naam \"%1\"."},
    // 2400-2449: links that cannot be opened or are not opened (support/CHyperLink,
    // LinkPolicy; 2403-2415 stand for the open failure codes 0, 2, 3, 5, 8, 11, 26-32), and the
    // help window (support/CHelpWindow).
    {2400, "De link kan niet worden geopend:"},
    {2401, "Er is geen mailprogramma ingesteld. Kopieer het adres hierboven om het in uw "
           "mailprogramma te gebruiken."},
    {2402, "Er is geen webbrowser ingesteld, of hij kan niet worden gestart. Kopieer het adres "
           "hierboven om het in uw webbrowser te openen."},
    {2403, "Het systeem heeft onvoldoende geheugen of middelen."},
    {2404, "Het opgegeven bestand is niet gevonden."},
    {2405, "Het opgegeven pad is niet gevonden."},
    {2406, "Het systeem weigert de toegang tot het opgegeven bestand."},
    {2407, "Er is onvoldoende geheugen om de bewerking uit te voeren."},
    {2408, "Het programmabestand is ongeldig."},
    {2409, "Het bestand is in gebruik door een ander programma."},
    {2410, "De koppeling met dit soort bestand of adres is onvolledig of ongeldig."},
    {2411, "Het programma reageerde niet op tijd."},
    {2412, "Het doorgeven aan het programma is mislukt."},
    {2413, "Het programma is nog bezig met andere opdrachten."},
    {2414, "Er is geen programma gekoppeld aan dit soort bestand of adres."},
    {2415, "Een benodigde programmabibliotheek is niet gevonden."},
    {2416, "Onbekende fout (%d)."},
    {2417, "Deze link wordt om veiligheidsredenen niet geopend:"},
    {2418, "Velotrim geeft alleen webadressen (http en https) en e-mailadressen (mailto, zonder "
           "bijlagen) door aan uw webbrowser of mailprogramma."},
    {2420, "Velotrim - Handleiding"},
    {2421, "&Inhoud"},
    {2422, "&Vorige"},
    {2423, "&Sluiten"},
    {2424, "De handleiding kan niet worden getoond: er is geen programma voor CHM-bestanden "
           "ingesteld en de handleiding als HTML ontbreekt. Gezocht is naar:"},
    // 2450-2498: the window's refusals, question and checks of a removal, and the second line
    // of an error box (attachments/CErrorWording): what failed, where, and why.
    {2450, "Dit bericht is versleuteld: de inhoud ervan is niet van de bijlagen te scheiden. Er "
           "is niets gewijzigd.\n"},
    {2451, "Dit bericht bevat een deel dat een opnieuw opgebouwd bericht niet kan overnemen "
           "(bijvoorbeeld een tekst zonder inhoudstype of een ingesloten afbeelding zonder "
           "naam). Om het bericht heel te houden is er niets gewijzigd.\n"},
    {2452, "Dit bericht is ondertekend. Na het verwijderen van bijlagen klopt de handtekening "
           "niet meer.\n\nToch verwijderen?"},
    {2453, "Het opnieuw opgebouwde bericht bevat niet wat het moet bevatten (%s); het bericht "
           "is niet gewijzigd.\n"},
    {2454, "Fout bij het opbouwen van het bericht: 0x%x\n"},
    {2455, "kopregel '%s' wijkt af"},
    {2456, "kopregel '%s' bevat een los regeleinde of een NUL-teken"},
    {2457, "de kopregels wijken af"},
    {2458, "de opbouw uit delen wijkt af"},
    {2459, "de tekst van het bericht wijkt af"},
    {2460, "de geschreven tekst is leeg, te groot of onleesbaar"},
    {2461, "een bewaarde bijlage ontbreekt of wijkt af"},
    {2462, "geen reden opgegeven"},
    {2463, "Bewerking in de mailopslag mislukt"},
    {2464, "Openen van de mailopslag mislukt"},
    {2465, "Opsommen van de mappen mislukt"},
    {2466, "Openen van de map mislukt"},
    {2467, "Opsommen van de berichten mislukt"},
    {2468, "Lezen van het bericht mislukt"},
    {2469, "Schrijven van het nieuwe bericht mislukt"},
    {2470, "Opslaan van het nieuwe bericht in de map mislukt"},
    {2471, "Verwijderen van het bericht mislukt"},
    {2472, "Verbinden met de mailserver mislukt"},
    {2473, "Aanmelden bij de mailserver mislukt"},
    {2474, "Opslaan van de bijlage mislukt"},
    {2475, "Schrijven van het logbestand mislukt"},
    {2476, "map '%s'"},
    {2477, "pad %s"},
    {2478, "geen toestemming (onvoldoende rechten)"},
    {2479, "bestand of map bestaat niet"},
    {2480, "een deel van het pad is geen map"},
    {2481, "de schijf is vol"},
    {2482, "het schijfquotum is op"},
    {2483, "het bestandssysteem is alleen-lezen"},
    {2484, "lees- of schrijffout van het apparaat"},
    {2485, "het bestand bestaat al"},
    {2486, "te veel symbolische koppelingen"},
    {2487, "de naam is te lang"},
    {2488, "te veel bestanden tegelijk open"},
    {2489, "de map of het bericht bestaat niet (meer)"},
    {2490, "de map bestaat niet"},
    {2491, "dit is geen Maildir (de mappen cur, new en tmp ontbreken)"},
    {2492, "dit soort mailopslag kan dit programma niet openen"},
    {2493, "onvoldoende geheugen"},
    {2494, "de server weigert de aanmelding"},
    {2495, "de server antwoordt niet op tijd"},
    {2496, "de verbinding met de server is verbroken"},
    {2449, "er is geen wachtwoord gegeven"},
    {2499, "het certificaat van de server wordt niet vertrouwd"},
    {2497, "de server meldt: '%s'"},
    {2498, "Het logbestand kan niet worden geschreven; wat gelogd zou worden, gaat verloren.\n"},
    // 2500-2549: the cleanup dialog (app/CCleanupDlg): the preview, the question, the progress
    // and the summary, the reasons a message was left alone, and what is wrong in a field.
    {2500, "Bezig met berekenen ..."},
    {2501, "%d mailtjes bekeken; %d overgeslagen."},
    {2502, "Map"},
    {2503, "Mailtjes"},
    {2504, "Bijlagen"},
    {2505, "Vrij te maken"},
    {2506, "Totaal"},
    {2507, "Naam"},
    {2508, "Grootte"},
    {2509, "Datum"},
    {2510, "Afzender"},
    {2511, "Het opruimen verwijdert %d bijlagen uit %d mailtjes en maakt %s vrij.\n\nNu "
           "opruimen?"},
    {2512, "Bezig met opruimen: mailtje %d van %d, %s vrijgemaakt, nog %s ..."},
    {2513, "Opruimen klaar: %d mailtjes verwerkt, %d bijlagen verwijderd, %s vrijgemaakt."},
    {2514, "Opruimen afgebroken: %d mailtjes verwerkt, %d bijlagen verwijderd, %s vrijgemaakt."},
    {2515, "\n\nOvergeslagen:"},
    {2516, "\n%d: %s"},
    {2517, "geen bijlagen"},
    {2518, "geen bijlage past bij de regels"},
    {2519, "ontvangen na de datum van de regels"},
    {2520, "kleiner dan de minimale grootte"},
    {2521, "ondertekend"},
    {2522, "versleuteld"},
    {2523, "de tekst van het bericht zou verloren gaan"},
    {2524, "het opnieuw opgebouwde bericht klopte niet"},
    {2525, "%s: '%s' is geen grootte (bytes, of met K, M of G, zoals 512K of 2M)."},
    {2526, "%s: '%s' is geen datum (jjjj-mm-dd)."},
    {2527, "%s: '%s' is geen leeftijd (dagen d, weken w, maanden m, jaren y, zoals 90d)."},
    {2528, "'%s' is geen naam voor regels (letters, cijfers, - _ .)."},
    {2529, "Regels '%s' opgeslagen."},
    {2530, "De regels kunnen niet worden opgeslagen of geladen: %s"},
    {2531, "Het voorbeeld kan niet worden berekend (0x%x)."},
    {2532, "berekenen"},
    {2533, "Mailtjes vanaf"},
    {2534, "Bijlagen vanaf"},
    {2535, "Ontvangen vóór"},
    {2536, "Ouder dan"},
    {2537, "kleiner dan de grootte van de regels"},
    {2538, "%d min"},
    {2539, "%d s"},
    // Examples shown in the empty fields, in field order.
    {2540, "Map, Map/Sub"},
    {2541, "jjjj-mm-dd"},
    {2542, "90d, 6m, 2j"},
    {2543, "512K, 1M"},
    {2544, "100K"},
    {2545, "image/*, *.pdf"},
    {2546, "*.ics"},
    {2547, "naam"},
    // 2650-2699: the archive of originals and removed attachments, and its window.
    {2650, "Fout bij bewaren in het archief: 0x%x\nHet mailtje is niet veranderd."},
    {2651, "Bewaard"},
    {2652, "Map"},
    {2653, "Onderwerp"},
    {2654, "Bijlagen"},
    {2655, "Grootte"},
    {2656, "Status"},
    {2657, "bewaard"},
    {2658, "teruggezet"},
    {2659, "opgeschoond"},
    {2660, "%d mailtjes bewaard, %d teruggezet, %d opgeschoond"},
    {2661, "%d van %d mailtjes teruggezet."},
    {2662, "Terugzetten van '%s' mislukt: %s"},
    {2663, "Het mailtje stond niet meer in de map; het origineel is er weer aan toegevoegd."},
    {2664, "Dit mailtje komt uit een andere mailopslag (%s)."},
    {2665, "%d bewaarde mailtjes die langer dan %s bewaard zijn uit het archief verwijderen? "
           "Ze kunnen daarna niet meer worden teruggezet."},
    {2666, "%d mailtjes uit het archief verwijderd."},
    {2667, "Geef een leeftijd zoals 90d, 6m of 2j."},
    {2668, "Er is niets dat zo lang bewaard is."},
    {2669, "De map van het archief kon niet worden opgeslagen (0x%x)."},
    {2670, "Map voor het archief"},
    {2671, "Het archief kon niet worden gelezen: %s"},
    {2672, "Maken van de archiefmap mislukt"},
    {2673, "Bewaren in het archief mislukt"},
    {2674, "Nog geen mail geopend: voeg een account toe via Instellingen, of kies een Maildir of "
           "mbox-map"},
    {2675, "De mailopslag ontbreekt: %s\nIs de schijf aangesloten? Kies dan de identiteit opnieuw. "
           "Of voeg een account toe via Instellingen, of kies een andere map."},
    {2676, "Instellingen..."},
    {2677, "Map kiezen..."},
    {2678, "Laden afgebroken - F5 om opnieuw te laden"},
    {2679, "Kies de map met uw mail"},
    {2680, "Bezig met laden van de map, een ogenblik...."},
    {2681, "De mailserver %s is niet bereikbaar: %s.\n\nOpnieuw proberen?"},
    {2682, "Bezig met wachten op de mailserver..."},
};
} // namespace

namespace
{
// The translation of `pszDutch` (string `nId`); null when it has none or when the Dutch text
// changed after it was translated, so a stale translation never says something else.
const char* Translated(int nId, const char* pszDutch)
{
    // A linear scan over every translation; its cost grows with the number of translated strings.
    for (const TranslatedString& translated : EnglishStrings())
    {
        // The first translation with this id decides the result. A mismatching source returns null
        // at once, without looking at later entries with the same id.
        if (translated.nId == nId)
            return std::strcmp(translated.pszSource, pszDutch) == 0 ? translated.pszText : nullptr;
    }
    // No translation exists for this id, so the caller falls back to the Dutch text.
    return nullptr;
}
} // namespace

// Shows the text in the language in force at the time of this call, not at program start.
std::string LoadResString(int nId)
{
    // CLanguage::Current() is read on every call, so a language switch takes effect for every text
    // loaded afterwards.
    return LoadResString(nId, CLanguage::Current());
}

// Lets a caller ask for a given language regardless of the current one.
std::string LoadResString(int nId, ELanguage language)
{
    // A linear scan from the top of the table. If an id were listed twice, only its first entry
    // could ever be returned.
    for (const auto& [nKey, pszText] : kStrings)
    {
        // Every entry before the match is skipped. An id that is absent walks the whole table
        // before reaching the empty return below.
        if (nKey != nId)
            continue;
        // Only English consults the translations. Any other language value returns the Dutch text
        // as it stands.
        if (language == ELanguage::English)
        {
            // The translation must still match the current Dutch wording. Suppose the Dutch text
            // of 2380 were edited from "bijlage" to "Bijlage" while the translation still records
            // "bijlage". The strcmp then differs, Translated returns null, and the Dutch text
            // below is shown instead of a stale English one.
            if (const char* pszEnglish = Translated(nId, pszText))
                return pszEnglish;
        }
        // Reached for Dutch, and for English when there is no translation or it no longer fits.
        // The static literal is copied into the returned string.
        return pszText;
    }
    // An unknown id gives an empty string, not an error. A caller that uses the result as a printf
    // format then prints nothing for it.
    return {};
}

// Collects the ids of the whole table in table order, including numbers with no named constant,
// such as 2382 and 2403 to 2415.
std::vector<int> ResStringIds()
{
    std::vector<int> vecIds;
    // Only the ids are gathered; the texts stay in the table.
    for (const auto& entry : kStrings)
        vecIds.push_back(entry.first);
    // The result has one element per table entry, so its size equals the number of entries in
    // kStrings.
    return vecIds;
}

} // namespace vt

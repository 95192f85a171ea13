/*
 * Holds every dialog layout as compile-time constant data. There is one std::array of
 * ControlTemplate per dialog, giving each control's ID, kind, UTF-8 text, place and size in dialog
 * units, and style bits. The table kTemplates binds a name, caption, size and font to each of
 * those arrays through a span. FindDialogTemplate looks a dialog up by name, and
 * AllDialogTemplates exposes the whole table; both return views into static storage that stay
 * valid for the whole run. Each array's element count is deduced from its initialiser, so adding a
 * control needs no count, but the array must be defined above kTemplates.
 */
#include "resources/DialogTemplates.h"

#include <array>

namespace vt
{
namespace
{
using K = EControlKind;

// Shared style of the main dialog's two list boxes: bordered, with a vertical scroll bar,
// notifying and without integral height. The identities list uses it as is, while the attachments
// list ORs in kStyleMultiSelect, so a change here reaches both lists. The archive dialog's
// attachment list spells out the same four bits on its own and does not follow this constant.
constexpr std::uint32_t kListBoxStyle =
    kStyleBorder | kStyleVScroll | kStyleNotify | kStyleNoIntegralHeight;

// Main dialog, 384 x 313 units, in template order.
constexpr std::array kMainControls{
    ControlTemplate{IDC_CENTER_GUIDE, K::Static, nullptr, 182, 5, 21, 8, kStyleHidden},
    ControlTemplate{IDC_COLUMN_GUIDE, K::Static, nullptr, 97, 5, 16, 8, kStyleHidden},
    ControlTemplate{IDCANCEL, K::DefPushButton, "&Afsluiten", 324, 282, 50, 24, kStyleNone},
    ControlTemplate{IDC_LABEL_IDENTITIES, K::Static, "Identiteiten:", 7, 12, 78, 9, kStyleNone},
    ControlTemplate{IDC_IDENTITIES, K::ListBox, nullptr, 6, 22, 83, 26, kListBoxStyle},
    ControlTemplate{IDC_LABEL_FOLDERS, K::Static, "Mappen:", 7, 55, 34, 10, kStyleNone},
    ControlTemplate{IDC_FOLDERS, K::TreeView, nullptr, 7, 67, 83, 210,
                    kStyleBorder | kStyleHasButtons | kStyleHasLines | kStyleLinesAtRoot |
                        kStyleShowSelAlways | kStyleFullRowSelect},
    ControlTemplate{IDC_LABEL_MAIL, K::Static, "Mail:", 97, 12, 75, 9, kStyleNone},
    ControlTemplate{IDC_MESSAGES, K::ListView, nullptr, 97, 23, 277, 91,
                    kStyleBorder | kStyleReport | kStyleShowSelAlways | kStyleMultiSelect},
    ControlTemplate{IDC_LABEL_CONTENT, K::Static, "Inhoud geselecteerde mail:", 97, 118, 116, 11,
                    kStyleNone},
    ControlTemplate{IDC_BODYTEXT, K::Edit, nullptr, 97, 130, 277, 74,
                    kStyleHidden | kStyleMultiLine | kStyleNoHideSel | kStyleBorder |
                        kStyleVScroll | kStyleReadOnly},
    ControlTemplate{IDC_BROWSER, K::Static, "<Browser>", 97, 130, 277, 74, kStyleNone},
    ControlTemplate{IDC_LABEL_ATTACHMENTS, K::Static, "Bijlagen:", 97, 211, 95, 11, kStyleNone},
    ControlTemplate{IDC_ATTACHMENTS, K::ListBox, nullptr, 97, 222, 164, 55,
                    kListBoxStyle | kStyleMultiSelect},
    ControlTemplate{IDC_SAVE_REMOVE, K::PushButton, "Bijlage &opslaan en verwijderen", 281, 222, 93,
                    20, kStyleMultiLine | kStyleDisabled},
    ControlTemplate{IDC_REMOVE, K::PushButton, "Bijlage &verwijderen", 281, 250, 93, 20,
                    kStyleDisabled},
    ControlTemplate{IDC_INFO, K::PushButton, "&Info", 7, 282, 50, 24, kStyleNone},
    ControlTemplate{IDC_HELP, K::PushButton, "&Help", 71, 282, 50, 24, kStyleNone},
    ControlTemplate{IDC_REMOVE_ALL, K::PushButton,
                    "Alle bijlagen verwijderen van &geselecteerde mails", 134, 282, 117, 24,
                    kStyleMultiLine},
    ControlTemplate{IDC_SETTINGS, K::PushButton, "In&stellingen", 260, 282, 50, 24, kStyleNone},
    // Above the message list's right end: the bottom row is full, and a cleanup works on the
    // folders, not on the selected message.
    ControlTemplate{IDC_CLEANUP, K::PushButton, "Op&ruimen...", 314, 5, 60, 14, kStyleNone},
    ControlTemplate{IDC_ARCHIVE, K::PushButton, "Archie&f...", 250, 5, 60, 14, kStyleNone},
};

// The rules on the left, what they would free on the right; single-line edits.
constexpr std::array kCleanupControls{
    ControlTemplate{IDC_STATIC, K::Static, "Waar:", 7, 7, 90, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_SCOPE_FOLDER, K::RadioButton, "Alleen deze &map", 14, 18, 190, 10,
                    kStyleNone},
    ControlTemplate{IDC_CLEAN_SCOPE_TREE, K::RadioButton, "Deze map met &submappen", 14, 29, 190,
                    10, kStyleNone},
    ControlTemplate{IDC_CLEAN_SCOPE_STORE, K::RadioButton, "De &hele mailopslag", 14, 40, 190, 10,
                    kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "Mappen overslaan:", 7, 57, 95, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_EXCLUDE, K::Edit, nullptr, 105, 55, 110, 13, kStyleBorder},
    ControlTemplate{IDC_STATIC, K::Static, "Ontvangen v\u00f3\u00f3r:", 7, 73, 95, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_BEFORE, K::Edit, nullptr, 105, 71, 110, 13, kStyleBorder},
    ControlTemplate{IDC_STATIC, K::Static, "Of ouder dan:", 7, 89, 95, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_OLDER, K::Edit, nullptr, 105, 87, 110, 13, kStyleBorder},
    ControlTemplate{IDC_STATIC, K::Static, "Mailtjes vanaf:", 7, 105, 95, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_MIN_MESSAGE, K::Edit, nullptr, 105, 103, 110, 13, kStyleBorder},
    ControlTemplate{IDC_STATIC, K::Static, "Bijlagen vanaf:", 7, 121, 95, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_MIN_ATTACHMENT, K::Edit, nullptr, 105, 119, 110, 13, kStyleBorder},
    ControlTemplate{IDC_STATIC, K::Static, "Alleen bijlagen:", 7, 137, 95, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_TYPES, K::Edit, nullptr, 105, 135, 110, 13, kStyleBorder},
    ControlTemplate{IDC_STATIC, K::Static, "Nooit bijlagen:", 7, 153, 95, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_EXCLUDE_TYPES, K::Edit, nullptr, 105, 151, 110, 13, kStyleBorder},
    ControlTemplate{IDC_CLEAN_INLINE, K::CheckBox, "Ook &afbeeldingen in de tekst verwijderen", 7,
                    170, 208, 10, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "Opgeslagen regels:", 7, 189, 95, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_RULES_NAME, K::Edit, nullptr, 105, 187, 110, 13, kStyleBorder},
    ControlTemplate{IDC_CLEAN_LOAD, K::PushButton, "&Laden", 105, 203, 52, 14, kStyleNone},
    ControlTemplate{IDC_CLEAN_SAVE, K::PushButton, "&Opslaan", 163, 203, 52, 14, kStyleNone},
    ControlTemplate{IDC_CLEAN_ERROR, K::Static, nullptr, 7, 224, 208, 36, kStyleWordWrap},
    ControlTemplate{IDC_STATIC, K::Static, "Wat Start vrijmaakt:", 225, 7, 150, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_FOLDERS, K::ListView, nullptr, 225, 18, 238, 100,
                    kStyleBorder | kStyleReport},
    ControlTemplate{IDC_CLEAN_STATUS, K::Static, nullptr, 225, 121, 238, 9, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "Grootste bijlagen:", 225, 134, 150, 9, kStyleNone},
    ControlTemplate{IDC_CLEAN_LARGEST, K::ListView, nullptr, 225, 145, 238, 115,
                    kStyleBorder | kStyleReport},
    ControlTemplate{IDOK, K::DefPushButton, "S&tart", 355, 268, 50, 14, kStyleNone},
    ControlTemplate{IDCANCEL, K::PushButton, "Sluiten", 413, 268, 50, 14, kStyleNone},
};

// Activity dialog, 263 x 76 units. Its only button is Cancel, and it is the default one. The
// button is centred: 106 + 50/2 = 131, against a dialog middle of 263/2 = 131.5. The text line
// spans x 1 to 259 with kStyleCentered, so its message is drawn about the same middle. A text
// wider than that line is grown on both sides, as the builder's declaration says it does for a
// centred label. The button is listed first even though it sits below the text.
constexpr std::array kActivityControls{
    ControlTemplate{IDCANCEL, K::DefPushButton, "Annuleren", 106, 41, 50, 14, kStyleNone},
    ControlTemplate{IDC_ACTIVITY_TEXT, K::Static, "Text...", 1, 21, 258, 11, kStyleCentered},
};

// Preferences, 247 x 350 units. Each group box is listed before the controls drawn inside it. All
// four boxes share x 26 and width 193, so they end at 219, and their contents start at x 33 or 34.
// The boxes stack downward: y 14 to 100, 109 to 179, 186 to 252 and 259 to 319. OK and Cancel sit
// at y 327 to 341, with Cancel (x 50) left of OK (x 136), although OK is listed first. The three
// language radio buttons are the only radio buttons here, so they form the dialog's one group.
constexpr std::array kPreferencesControls{
    ControlTemplate{IDOK, K::DefPushButton, "OK", 136, 327, 50, 14, kStyleNone},
    ControlTemplate{IDCANCEL, K::PushButton, "Annuleren", 50, 327, 50, 14, kStyleNone},
    ControlTemplate{IDC_STATIC, K::GroupBox, "Algemeen: ", 26, 14, 193, 86, kStyleNone},
    ControlTemplate{IDC_PREF_FONT, K::PushButton, "Kies &lettertype", 33, 33, 72, 15, kStyleNone},
    ControlTemplate{IDC_PREF_LOGFILE, K::CheckBox, "Maak logbestand", 33, 62, 181, 9, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "(Alleen aanvinken op verzoek van Brannick support)", 33,
                    72, 181, 17, kStyleWordWrap},
    ControlTemplate{IDC_STATIC, K::GroupBox, "Identiteiten: ", 26, 109, 193, 70, kStyleNone},
    ControlTemplate{IDC_PREF_SELECTID, K::CheckBox,
                    "Na opstarten &mappen tonen voor deze identiteit:", 33, 124, 181, 9,
                    kStyleNone},
    ControlTemplate{IDC_PREF_LISTBOX, K::ListBox, nullptr, 34, 140, 157, 24,
                    kStyleSort | kStyleNotify | kStyleVScroll | kStyleBorder},
    // The IMAP accounts among the identities, with what can be done to them.
    ControlTemplate{IDC_STATIC, K::GroupBox, "IMAP-accounts: ", 26, 186, 193, 66, kStyleNone},
    ControlTemplate{IDC_PREF_ACCOUNTS, K::ListBox, nullptr, 34, 200, 118, 44,
                    kStyleSort | kStyleNotify | kStyleVScroll | kStyleBorder},
    ControlTemplate{IDC_PREF_ACCOUNT_ADD, K::PushButton, "&Toevoegen...", 158, 200, 54, 14,
                    kStyleNone},
    ControlTemplate{IDC_PREF_ACCOUNT_EDIT, K::PushButton, "&Wijzigen...", 158, 215, 54, 14,
                    kStyleDisabled},
    ControlTemplate{IDC_PREF_ACCOUNT_REMOVE, K::PushButton, "Ve&rwijderen", 158, 230, 54, 14,
                    kStyleDisabled},
    // The language of every text; automatic follows the user's locale. The window is built
    // once, so a change takes effect at the next start.
    ControlTemplate{IDC_STATIC, K::GroupBox, "Taal: ", 26, 259, 193, 60, kStyleNone},
    ControlTemplate{IDC_PREF_LANG_AUTO, K::RadioButton, "&Automatisch (taal van het systeem)", 33,
                    271, 181, 10, kStyleNone},
    ControlTemplate{IDC_PREF_LANG_NL, K::RadioButton, "&Nederlands", 33, 282, 181, 10, kStyleNone},
    ControlTemplate{IDC_PREF_LANG_EN, K::RadioButton, "&English", 33, 293, 181, 10, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "(Geldt na het opnieuw starten van Velotrim)", 33, 305,
                    181, 9, kStyleNone},
};

// One IMAP account; the port follows the security until the user types one.
constexpr std::array kAccountControls{
    ControlTemplate{IDC_STATIC, K::Static, "&Naam:", 10, 12, 62, 8, kStyleNone},
    ControlTemplate{IDC_ACCOUNT_NAME, K::Edit, nullptr, 76, 10, 160, 12, kStyleBorder},
    ControlTemplate{IDC_STATIC, K::Static, "&Server:", 10, 28, 62, 8, kStyleNone},
    ControlTemplate{IDC_ACCOUNT_SERVER, K::Edit, nullptr, 76, 26, 160, 12, kStyleBorder},
    ControlTemplate{IDC_STATIC, K::Static, "Beveiliging:", 10, 44, 62, 8, kStyleNone},
    ControlTemplate{IDC_ACCOUNT_TLS, K::RadioButton, "&TLS", 76, 43, 50, 10, kStyleNone},
    ControlTemplate{IDC_ACCOUNT_STARTTLS, K::RadioButton, "ST&ARTTLS", 130, 43, 70, 10, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "&Poort:", 10, 60, 62, 8, kStyleNone},
    ControlTemplate{IDC_ACCOUNT_PORT, K::Edit, nullptr, 76, 58, 40, 12, kStyleBorder},
    ControlTemplate{IDC_STATIC, K::Static, "&Gebruikersnaam:", 10, 76, 62, 8, kStyleNone},
    ControlTemplate{IDC_ACCOUNT_USER, K::Edit, nullptr, 76, 74, 160, 12, kStyleBorder},
    ControlTemplate{IDC_ACCOUNT_CHECK, K::PushButton, "&Controleren", 76, 92, 60, 14, kStyleNone},
    ControlTemplate{IDC_ACCOUNT_RESULT, K::Static, nullptr, 10, 112, 226, 34, kStyleWordWrap},
    ControlTemplate{IDOK, K::DefPushButton, "OK", 130, 152, 50, 14, kStyleNone},
    ControlTemplate{IDCANCEL, K::PushButton, "Annuleren", 186, 152, 50, 14, kStyleNone},
};

// The text names the account; it is filled in when the dialog opens.
constexpr std::array kPasswordControls{
    ControlTemplate{IDC_PASSWORD_TEXT, K::Static, nullptr, 10, 10, 200, 18, kStyleWordWrap},
    ControlTemplate{IDC_PASSWORD_EDIT, K::Edit, nullptr, 10, 31, 200, 12, kStyleBorder},
    ControlTemplate{IDC_PASSWORD_REMEMBER, K::CheckBox, "&Onthouden", 10, 49, 200, 10, kStyleNone},
    ControlTemplate{IDOK, K::DefPushButton, "OK", 104, 66, 50, 14, kStyleNone},
    ControlTemplate{IDCANCEL, K::PushButton, "Annuleren", 160, 66, 50, 14, kStyleNone},
};

// The values are filled in from the refused certificate; refusing is the default.
constexpr std::array kCertificateControls{
    ControlTemplate{IDC_CERT_TEXT, K::Static, nullptr, 10, 10, 290, 18, kStyleWordWrap},
    ControlTemplate{IDC_STATIC, K::Static, "Onderwerp:", 10, 34, 58, 8, kStyleNone},
    ControlTemplate{IDC_CERT_SUBJECT, K::Static, nullptr, 72, 34, 228, 18, kStyleWordWrap},
    ControlTemplate{IDC_STATIC, K::Static, "Uitgever:", 10, 54, 58, 8, kStyleNone},
    ControlTemplate{IDC_CERT_ISSUER, K::Static, nullptr, 72, 54, 228, 18, kStyleWordWrap},
    ControlTemplate{IDC_STATIC, K::Static, "Geldig vanaf:", 10, 74, 58, 8, kStyleNone},
    ControlTemplate{IDC_CERT_NOT_BEFORE, K::Static, nullptr, 72, 74, 228, 8, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "Geldig tot:", 10, 86, 58, 8, kStyleNone},
    ControlTemplate{IDC_CERT_NOT_AFTER, K::Static, nullptr, 72, 86, 228, 8, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "SHA-256:", 10, 98, 58, 8, kStyleNone},
    ControlTemplate{IDC_CERT_FINGERPRINT, K::Static, nullptr, 72, 98, 228, 18, kStyleWordWrap},
    ControlTemplate{IDC_STATIC, K::Static,
                    "Vertrouw dit certificaat alleen als u zeker weet dat het van uw mailserver "
                    "is. Velotrim onthoudt het voor dit account en vraagt het opnieuw als het "
                    "certificaat verandert.",
                    10, 122, 290, 26, kStyleWordWrap},
    ControlTemplate{IDCANCEL, K::DefPushButton, "&Weigeren", 194, 154, 50, 14, kStyleNone},
    ControlTemplate{IDOK, K::PushButton, "&Vertrouwen", 250, 154, 50, 14, kStyleNone},
};

// The web address in the text is filled in when the dialog opens (it is a setting).
constexpr std::array kUpdateControls{
    ControlTemplate{IDOK, K::DefPushButton, "Meer informatie...", 39, 53, 101, 14, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static,
                    "Een nieuwere versie van\nVelotrim\n is beschikbaar op %1 !", 10, 11, 318, 31,
                    kStyleCentered | kStyleWordWrap},
    ControlTemplate{IDC_DONT_SHOW_AGAIN, K::CheckBox, "Deze melding niet meer tonen", 39, 80, 108,
                    9, kStyleNone},
    ControlTemplate{IDCANCEL, K::PushButton, "Afsluiten", 196, 53, 101, 14, kStyleNone},
};

// The copyright line and the web link's address are the maker's; the link text is completed
// from the settings when the box opens.
constexpr std::array kAboutControls{
    ControlTemplate{IDOK, K::DefPushButton, "OK", 55, 147, 54, 14, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Icon, ":/icons/icon128.png", 73, 9, 20, 20, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "Velotrim", 1, 38, 164, 9, kStyleCentered},
    ControlTemplate{IDC_STATIC, K::Static, "Versie 1.07", 60, 49, 48, 8, kStyleCentered},
    ControlTemplate{IDC_STATIC, K::Static, "\u00a9 2009 Brannick", 44, 60, 79, 10, kStyleCentered},
    ControlTemplate{IDC_STATIC, K::Static, "Suggesties?", 55, 83, 59, 8, kStyleCentered},
    ControlTemplate{IDC_LINK_MAIL, K::Static, "Stuur een mailtje!", 49, 94, 70, 8, kStyleCentered},
    ControlTemplate{IDC_STATIC, K::Static, "Voor andere spectaculaire software::", 21, 112, 125, 8,
                    kStyleCentered},
    ControlTemplate{IDC_LINK_WEB, K::Static, "Surf naar %1", 31, 123, 105, 9, kStyleCentered},
};

// Whether and where removals keep originals, what the archive holds, and what to do with it.
constexpr std::array kArchiveControls{
    ControlTemplate{IDC_ARCH_ON, K::CheckBox,
                    "Originelen en verwijderde bijlagen eerst be&waren in deze map:", 7, 7, 300, 10,
                    kStyleNone},
    ControlTemplate{IDC_ARCH_FOLDER, K::Edit, nullptr, 7, 20, 330, 13, kStyleBorder},
    ControlTemplate{IDC_ARCH_BROWSE, K::PushButton, "&Bladeren...", 343, 19, 60, 14, kStyleNone},
    ControlTemplate{IDC_STATIC, K::Static, "Bewaarde mailtjes:", 7, 41, 150, 9, kStyleNone},
    ControlTemplate{IDC_ARCH_LIST, K::ListView, nullptr, 7, 52, 396, 120,
                    kStyleBorder | kStyleReport | kStyleShowSelAlways | kStyleMultiSelect},
    ControlTemplate{IDC_ARCH_STATUS, K::Static, nullptr, 7, 175, 300, 9, kStyleNone},
    ControlTemplate{IDC_ARCH_RESTORE, K::PushButton, "&Terugzetten", 343, 175, 60, 14,
                    kStyleDisabled},
    ControlTemplate{IDC_STATIC, K::Static, "Bijlagen van het gekozen mailtje:", 7, 193, 200, 9,
                    kStyleNone},
    ControlTemplate{IDC_ARCH_ATTACHMENTS, K::ListBox, nullptr, 7, 204, 250, 44,
                    kStyleBorder | kStyleVScroll | kStyleNotify | kStyleNoIntegralHeight},
    ControlTemplate{IDC_ARCH_OPEN, K::PushButton, "&Openen", 263, 204, 50, 14, kStyleDisabled},
    ControlTemplate{IDC_STATIC, K::Static, "Bewaard langer dan:", 263, 226, 75, 9, kStyleNone},
    ControlTemplate{IDC_ARCH_PRUNE_AGE, K::Edit, nullptr, 263, 236, 40, 13, kStyleBorder},
    ControlTemplate{IDC_ARCH_PRUNE, K::PushButton, "Op&schonen", 309, 235, 50, 14, kStyleNone},
    ControlTemplate{IDCANCEL, K::DefPushButton, "Sluiten", 353, 256, 50, 14, kStyleNone},
};

// Each entry has a lookup name, a caption, a size in dialog units, an 8-point font request and the
// control array above it, which converts to the span member. The numeric names equal IDD_ABOUTBOX,
// IDD_PARCLIP_DIALOG and IDD_UPDATE written as decimal text, so an int must be turned into that
// text before lookup. Sizes become pixels through the base units: with base units 6 x 13, the main
// dialog's 384 x 313 becomes 384·6/4 = 576 by 313·13/8 = 508.6, rounded to 509. For example, the
// cleanup dialog's Close button ends at 413 + 50 = 463 of its 470 units.
constexpr std::array kTemplates{
    DialogTemplate{"102", "Velotrim 1.07 - Brannick Software", 384, 313, 8, "MS Sans Serif",
                   kMainControls},
    DialogTemplate{"ACTIVITY", "Velotrim", 263, 76, 8, "MS Sans Serif", kActivityControls},
    DialogTemplate{"PREFERENCES", "Velotrim - Instellingen", 247, 350, 8, "MS Sans Serif",
                   kPreferencesControls},
    DialogTemplate{"ACCOUNT", "Velotrim - IMAP-account", 246, 174, 8, "MS Sans Serif",
                   kAccountControls},
    DialogTemplate{"PASSWORD", "Velotrim - Wachtwoord", 220, 88, 8, "MS Sans Serif",
                   kPasswordControls},
    DialogTemplate{"CERTIFICATE", "Velotrim - Certificaat", 310, 176, 8, "MS Sans Serif",
                   kCertificateControls},
    DialogTemplate{"103", "Velotrim - Nieuwe versie beschikbaar", 333, 107, 8, "MS Sans Serif",
                   kUpdateControls},
    DialogTemplate{"CLEANUP", "Velotrim - Opruimen", 470, 289, 8, "MS Sans Serif",
                   kCleanupControls},
    DialogTemplate{"ARCHIVE", "Velotrim - Archief", 410, 277, 8, "MS Sans Serif", kArchiveControls},
    DialogTemplate{"100", "Over Velotrim", 167, 174, 8, "MS Sans Serif", kAboutControls},
};
} // namespace

// A linear search over the ten entries in table order, comparing each whole name byte for byte.
// The match is therefore case-sensitive: "ARCHIVE" is found, but "archive" and "102 " are not. The
// returned pointer points into the static table, so it stays valid for the whole run and must not
// be deleted. A caller has to check for null, which is the result for every name that is not in
// the table.
const DialogTemplate* FindDialogTemplate(std::string_view strName)
{
    // Iterating by const reference lets the function return the address of the table element
    // itself, not the address of a loop copy that would dangle once the loop ends.
    for (const DialogTemplate& dlg : kTemplates)
    {
        // string_view equality needs equal lengths as well as equal characters, so a prefix such
        // as "10" matches neither "100" nor "102". The first equal entry wins, so a duplicate name
        // placed later in the table could never be returned.
        if (dlg.strName == strName)
            return &dlg;
    }
    // Reached only when all ten names differ from strName. The null pointer is the function's only
    // report of failure; it neither throws nor logs.
    return nullptr;
}

// A read-only view of the ten entries in the same order as kTemplates. The view is over static
// storage, so it stays valid for the whole run and may be kept.
std::span<const DialogTemplate> AllDialogTemplates()
{
    // The std::array converts implicitly to std::span<const DialogTemplate> and takes its size
    // from the array. Adding an entry to kTemplates therefore needs no change here.
    return kTemplates;
}

} // namespace vt

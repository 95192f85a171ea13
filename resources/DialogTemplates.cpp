#include "DialogTemplates.h"

#include <array>

namespace vt
{
namespace
{
using K = EControlKind;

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
};

constexpr std::array kActivityControls{
    ControlTemplate{IDCANCEL, K::DefPushButton, "Annuleren", 106, 41, 50, 14, kStyleNone},
    ControlTemplate{IDC_ACTIVITY_TEXT, K::Static, "Text...", 1, 21, 258, 11, kStyleCentered},
};

constexpr std::array kTemplates{
    DialogTemplate{"102", "Velotrim 1.07 - Brannick Software", 384, 313, 8, "MS Sans Serif",
                   kMainControls},
    DialogTemplate{"ACTIVITY", "Velotrim", 263, 76, 8, "MS Sans Serif", kActivityControls},
};
} // namespace

const DialogTemplate* FindDialogTemplate(std::string_view strName)
{
    for (const DialogTemplate& dlg : kTemplates)
    {
        if (dlg.strName == strName)
            return &dlg;
    }
    return nullptr;
}

} // namespace vt

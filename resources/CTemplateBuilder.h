#pragma once
// Builds the widgets of a dialog template at their places and finds them again by control ID.

#include "resources/DialogTemplates.h"

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStyleOptionButton>

class QAbstractButton;
class QWidget;

namespace vt
{

/// Builds the controls of one template as children of a dialog widget.
class CTemplateBuilder
{
public:
    /// A caption or control text of a template in the language in force (the installed
    /// translator's, else the template's own Dutch); empty for null.
    static QString TemplateText(const char* pszText);

    /// Dialog base units (average character width, character height) of a font, in pixels.
    static QSize BaseUnits(const QFont& font);

    /// A rectangle in dialog units converted to pixels with the given base units
    /// (x·cx/4, y·cy/8, rounded to the nearest pixel).
    static QRect MapDialogRect(const QRect& rcUnits, const QSize& baseUnits);

    /// The font a template asks for, realised with what the system has.
    static QFont TemplateFont(const DialogTemplate& dlg);

    /// Creates every control of `dlg` as a child of `pParent`, sets the parent's caption and
    /// client size. The parent owns the new widgets. Returns the base units used. With
    /// `bFollowFont` the controls are placed anew (Arrange) and the parent resized whenever the
    /// parent's font changes and when it is first shown (its texts are complete by then).
    static QSize Build(const DialogTemplate& dlg, QWidget* pParent, bool bFollowFont = true);

    /// Places every control built from `dlg` at its template place, in base units of the larger
    /// of the template font and the largest font the controls carry, and grows a control whose
    /// text does not fit (GrowToFitText). Returns the base units; `pClientSize` receives the
    /// client size that holds the template and every grown control.
    static QSize Arrange(const DialogTemplate& dlg, QWidget* pParent, QSize* pClientSize = nullptr);

    /// Makes a push button, check box, label or group box large enough for its whole text in
    /// its font; a centred control grows on both sides, the others to the right and down.
    /// Other widgets are left alone.
    static void GrowToFitText(QWidget* pWidget);

    /// The style option the style sizes a push button or check box by: its text, font and
    /// default-button state.
    static QStyleOptionButton ButtonOption(const QAbstractButton* pButton);
};

/// The direct child of `pParent` with control ID `nId`; null when there is none.
QWidget* GetDlgItem(const QWidget* pParent, int nId);

/// The control ID of a widget built from a template; 0 when it has none.
int GetDlgCtrlID(const QWidget* pWidget);

/// Gives `pWidget` the control ID `nId` (for widgets that take a placeholder's place).
void SetDlgCtrlID(QWidget* pWidget, int nId);

} // namespace vt

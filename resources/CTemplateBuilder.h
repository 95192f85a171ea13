#pragma once
// Builds the widgets of a dialog template at their places and finds them again by control ID.

#include "DialogTemplates.h"

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace vt
{

/// Builds the controls of one template as children of a dialog widget.
class CTemplateBuilder
{
public:
    /// Dialog base units (average character width, character height) of a font, in pixels.
    static QSize BaseUnits(const QFont& font);

    /// A rectangle in dialog units converted to pixels with the given base units
    /// (x·cx/4, y·cy/8, rounded to the nearest pixel).
    static QRect MapDialogRect(const QRect& rcUnits, const QSize& baseUnits);

    /// The font a template asks for, realised with what the system has.
    static QFont TemplateFont(const DialogTemplate& dlg);

    /// Creates every control of `dlg` as a child of `pParent`, sets the parent's caption and
    /// client size. The parent owns the new widgets. Returns the base units used.
    static QSize Build(const DialogTemplate& dlg, QWidget* pParent);
};

/// The direct child of `pParent` with control ID `nId`; null when there is none.
QWidget* GetDlgItem(const QWidget* pParent, int nId);

/// The control ID of a widget built from a template; 0 when it has none.
int GetDlgCtrlID(const QWidget* pWidget);

/// Gives `pWidget` the control ID `nId` (for widgets that take a placeholder's place).
void SetDlgCtrlID(QWidget* pWidget, int nId);

} // namespace vt

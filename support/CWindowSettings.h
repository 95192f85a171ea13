#pragma once
// The main window's own settings: its placement, the message list's column widths and the font
// of its controls, kept with the program's other settings.

#include <QFont>
#include <QRect>

namespace vt
{

/// Reads and writes the window's values ("wp.*", "Col1".."Col4", "FontName", "FontHeight",
/// "FontWeight") in the program's settings (CSettings).
class CWindowSettings
{
public:
    /// The placement as it was saved: the normal frame rectangle and how it was shown.
    struct CPlacement
    {
        int nLeft = 0;
        int nTop = 0;
        int nRight = 800;
        int nBottom = 600;
        int nShowCmd = 1; ///< 1 normal, 2 minimised, 3 maximised
    };

    static CPlacement ReadPlacement();
    /// Saves the window's normal rectangle and state; the minimised and maximised positions,
    /// which have no counterpart here, are written as -1.
    static void WritePlacement(const QRect& rcNormal, int nShowCmd);

    /// The width of column nColumn (0..3) of the message list, or nDefault when none is saved.
    static int ReadColumnWidth(int nColumn, int nDefault);
    static void WriteColumnWidth(int nColumn, int nWidth);

    /// The font of the window's controls: "FontName" (default "Segoe UI", else the desktop's
    /// sans face), "FontHeight" (negative: the pixel height; default -12), "FontWeight".
    static QFont ReadFont();
};

} // namespace vt

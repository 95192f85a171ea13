#pragma once
// The main window's own settings: its placement, the message list's column widths and the font
// of its controls, kept with the program's other settings.

#include <QFont>
#include <QRect>
#include <vector>

namespace vt
{

/// Reads and writes the window's values ("wp.*", "Col1".."Col4", "FontName", "FontHeight",
/// "FontWeight") in the program's settings (CSettings).
class CWindowSettings
{
public:
    /// The placement as it was saved: where the window's frame (title bar included) has its
    /// top left corner ("wp.left", "wp.top"), the size of its client area ("wp.right" -
    /// "wp.left" by "wp.bottom" - "wp.top"), and how it was shown.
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
    /// which have no counterpart here, are written as -1. `rcNormal` is the frame's corner
    /// with the client area's size.
    static void WritePlacement(const QRect& rcNormal, int nShowCmd);

    /// The message list's extra height that the user dragged ("wp.listExtra"; default 0).
    static int ReadListExtra();
    static void WriteListExtra(int nExtra);

    /// `rcFrame` (a window's frame) moved and, where it is larger, shrunk into the available
    /// geometry of the screen it overlaps most, or of the first (primary) screen when it
    /// overlaps none. `available` lists the screens' available geometries, primary first; an
    /// empty list leaves `rcFrame` as it is.
    static QRect FitToScreens(const QRect& rcFrame, const std::vector<QRect>& available);
    /// The same with the screens there are now.
    static QRect FitToScreens(const QRect& rcFrame);

    /// The width of column nColumn (0..3) of the message list, or nDefault when none is saved.
    static int ReadColumnWidth(int nColumn, int nDefault);
    static void WriteColumnWidth(int nColumn, int nWidth);

    /// The font of the window's controls: "FontName" (default "Segoe UI", else the desktop's
    /// sans face), "FontHeight" (negative: the pixel height; default -12), "FontWeight".
    static QFont ReadFont();
};

} // namespace vt

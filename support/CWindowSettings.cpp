/*
 * Maps the main window's placement, list height, column widths and font onto named values through
 * CSettings, with each read giving a default when the value is missing. FitToScreens is pure
 * geometry: it picks the screen rectangle the frame overlaps most, then shrinks and moves the
 * frame into it. The overload without a list gathers the current screens' available geometries,
 * primary first, and passes them on.
 */
#include "support/CWindowSettings.h"

#include "support/CSettings.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vt
{

CWindowSettings::CPlacement CWindowSettings::ReadPlacement()
{
    // The values are always there to read: a missing one takes its default.
    CPlacement placement;
    // These defaults match the table's for the same names, so a first run gets the rectangle 0,0
    // to 800,600.
    placement.nLeft = CSettings::GetInt(QStringLiteral("wp.left"), 0);
    placement.nRight = CSettings::GetInt(QStringLiteral("wp.right"), 800);
    placement.nTop = CSettings::GetInt(QStringLiteral("wp.top"), 0);
    placement.nBottom = CSettings::GetInt(QStringLiteral("wp.bottom"), 600);
    placement.nShowCmd = CSettings::GetInt(QStringLiteral("wp.showCmd"), 1);
    return placement;
}

void CWindowSettings::WritePlacement(const QRect& rcNormal, int nShowCmd)
{
    CSettings::WriteInt(QStringLiteral("wp.showCmd"), nShowCmd);
    // The four -1 values are fixed and are not taken from the window.
    CSettings::WriteInt(QStringLiteral("wp.ptMinPosition.x"), -1);
    CSettings::WriteInt(QStringLiteral("wp.ptMinPosition.y"), -1);
    CSettings::WriteInt(QStringLiteral("wp.ptMaxPosition.x"), -1);
    CSettings::WriteInt(QStringLiteral("wp.ptMaxPosition.y"), -1);
    CSettings::WriteInt(QStringLiteral("wp.left"), rcNormal.left());
    // Right and bottom are stored as corner plus size: a 640 by 480 rectangle at (10,20) stores
    // 650 and 500.
    CSettings::WriteInt(QStringLiteral("wp.right"), rcNormal.left() + rcNormal.width());
    CSettings::WriteInt(QStringLiteral("wp.top"), rcNormal.top());
    CSettings::WriteInt(QStringLiteral("wp.bottom"), rcNormal.top() + rcNormal.height());
}

int CWindowSettings::ReadListExtra()
{
    return CSettings::GetInt(QStringLiteral("wp.listExtra"), 0);
}

void CWindowSettings::WriteListExtra(int nExtra)
{
    CSettings::WriteInt(QStringLiteral("wp.listExtra"), nExtra);
}

QRect CWindowSettings::FitToScreens(const QRect& rcFrame, const std::vector<QRect>& available)
{
    if (available.empty())
        return rcFrame;
    // The first screen is the fallback when nothing overlaps, because nBest only rises on a
    // non-empty overlap.
    QRect rcScreen = available.front();
    long long nBest = 0;
    for (const QRect& rc : available)
    {
        const QRect rcCommon = rc.intersected(rcFrame);
        // Computed in long long so that the product of two large int sides cannot overflow.
        const long long nArea = static_cast<long long>(rcCommon.width()) * rcCommon.height();
        if (!rcCommon.isEmpty() && nArea > nBest)
        {
            nBest = nArea;
            rcScreen = rc;
        }
    }
    // Shrinking first keeps the clamp bounds below in order: once the width is at most the
    // screen's, the upper bound is never below the lower.
    const int nWidth = std::min(rcFrame.width(), rcScreen.width());
    const int nHeight = std::min(rcFrame.height(), rcScreen.height());
    // E.g. screen (0,0,1920,1040) and a frame at x 1800 with width 400: the width stays 400 and x
    // is clamped to 1520.
    const int nLeft =
        std::clamp(rcFrame.x(), rcScreen.x(), rcScreen.x() + rcScreen.width() - nWidth);
    const int nTop =
        std::clamp(rcFrame.y(), rcScreen.y(), rcScreen.y() + rcScreen.height() - nHeight);
    return QRect(nLeft, nTop, nWidth, nHeight);
}

QRect CWindowSettings::FitToScreens(const QRect& rcFrame)
{
    std::vector<QRect> available;
    // Added first so that it serves as the fallback when no screen overlaps.
    if (const QScreen* pPrimary = QGuiApplication::primaryScreen())
        available.push_back(pPrimary->availableGeometry());
    for (const QScreen* pScreen : QGuiApplication::screens())
    {
        // Skips the primary, which was already added, so it is not listed twice.
        if (pScreen != QGuiApplication::primaryScreen())
            available.push_back(pScreen->availableGeometry());
    }
    return FitToScreens(rcFrame, available);
}

int CWindowSettings::ReadColumnWidth(int nColumn, int nDefault)
{
    // Column 0 maps to "Col1"; column 3 maps to "Col4".
    return CSettings::GetInt(QStringLiteral("Col%1").arg(nColumn + 1), nDefault);
}

void CWindowSettings::WriteColumnWidth(int nColumn, int nWidth)
{
    CSettings::WriteInt(QStringLiteral("Col%1").arg(nColumn + 1), nWidth);
}

QFont CWindowSettings::ReadFont()
{
    QFont font(CSettings::GetString(QStringLiteral("FontName"), QStringLiteral("Segoe UI")));
    font.setStyleHint(QFont::SansSerif);
    // A negative height is the character height in pixels, as the setting has always held it.
    const int nHeight = CSettings::GetInt(QStringLiteral("FontHeight"), -12);
    // -12 and 12 both give 12 pixels, and 0 also gives 12.
    font.setPixelSize(nHeight < 0 ? -nHeight : (nHeight > 0 ? nHeight : 12));
    const int nWeight = CSettings::GetInt(QStringLiteral("FontWeight"), 400);
    // 0 is read as 400 and anything else is clamped to 100..900, so 1000 becomes 900.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(nWeight == 0 ? 400 : nWeight, 100, 900)));
    return font;
}

} // namespace vt

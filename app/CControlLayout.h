#pragma once
// The resizing rules of the main window as arithmetic on rectangles: measured once from the
// template's places, then applied to any client rectangle.

#include <QRect>
#include <map>
#include <utility>
#include <vector>

namespace vt
{

/// Recorded layout values of the main dialog and the rules that place its controls.
class CControlLayout
{
public:
    /// Records the values from the controls' rectangles (client coordinates) and the client
    /// rectangle. Every control the rules name must be present.
    void Measure(const std::map<int, QRect>& rects, const QRect& rcClient);

    /// The new rectangle of each control, in the order the controls are moved. Widths and
    /// heights may come out zero or negative for a tiny client area; callers clamp them.
    /// `prcSplit` receives the place of the handle between the message list and the preview:
    /// the gap between the list and the label below it.
    std::vector<std::pair<int, QRect>> Apply(const QRect& rcClient,
                                             QRect* prcSplit = nullptr) const;

    /// True once Measure ran.
    bool IsMeasured() const { return m_bMeasured; }

    /// The user's extra height for the message list, in pixels, taken from the preview (negative:
    /// a lower list). 0 is the design's layout. Kept across Measure.
    void SetListExtra(int nExtra) { m_nListExtra = nExtra; }
    int ListExtra() const { return m_nListExtra; }

    /// `nExtra` as Apply uses it for `rcClient`: a taller list leaves the preview at least its
    /// minimum height, a lower one keeps the list at its minimum; 0 stays 0.
    int ClampListExtra(int nExtra, const QRect& rcClient) const;

    /// The least heights of the message list and the preview when the user drags the border.
    int MinListHeight() const { return m_nMinListHeight; }
    int MinPreviewHeight() const { return m_nMinPreviewHeight; }

private:
    struct Values
    {
        int a = 0, b = 0, c = 0, d = 0; // the four recorded numbers of a control, table order
    };
    std::map<int, Values> m_values;
    bool m_bMeasured = false;
    int m_nListExtra = 0;
    int m_nMinListHeight = 0;
    int m_nMinPreviewHeight = 0;
};

} // namespace vt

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
    std::vector<std::pair<int, QRect>> Apply(const QRect& rcClient) const;

    /// True once Measure ran.
    bool IsMeasured() const { return m_bMeasured; }

private:
    struct Values
    {
        int a = 0, b = 0, c = 0, d = 0; // the four recorded numbers of a control, table order
    };
    std::map<int, Values> m_values;
    bool m_bMeasured = false;
};

} // namespace vt

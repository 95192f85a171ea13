#pragma once
// The message list's header: draws the sort column's heading with an etched arrow.

#include <QHeaderView>
#include <set>

namespace vt
{

/// Header of the message list showing the sort column and direction.
class CMyHeaderCtrl : public QHeaderView
{
public:
    explicit CMyHeaderCtrl(QWidget* pParent = nullptr);

    /// Moves the arrow to column `nColumn` (up when `bDescending` is 0); returns the previous
    /// sort column. A column once chosen stays drawn by this class.
    int ShowSortArrow(int nColumn, int bDescending);

    int SortColumn() const { return m_nSortColumn; }
    int SortDescending() const { return m_bSortDescending; }

    /// The arrow's two etched strokes for a heading rectangle: light lines then dark lines,
    /// each a polyline of points (end points excluded as the lines are drawn).
    struct ArrowLines
    {
        std::vector<QPoint> light;
        std::vector<QPoint> dark;
    };
    static ArrowLines ComputeArrow(const QRect& rcItem, bool bDescending);

    /// Column `nSection` takes the room the other columns leave: never narrower than the width
    /// it was given (by the program or by dragging its divider), wider while the header has room.
    void SetFillSection(int nSection);

    /// The width to remember for column `nSection`: the fill column's given width, not the room
    /// it fills on this screen.
    int RememberedSize(int nSection) const;

protected:
    void paintSection(QPainter* pPainter, const QRect& rect, int nLogicalIndex) const override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void DrawItem(QPainter* pPainter, const QRect& rcItem, int nIndex) const;
    void OnSectionResized(int nSection, int nNewSize);
    void FillRoom();

    int m_nSortColumn = 0;
    int m_bSortDescending = 0;
    std::set<int> m_ownerDrawn;
    int m_nPressed = -1;
    int m_nFillSection = -1;
    int m_nFillGiven = 0;
    bool m_bFilling = false;
};

} // namespace vt

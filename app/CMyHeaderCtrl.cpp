/*
 * Extends the standard horizontal header in three ways. Headings once chosen by ShowSortArrow are
 * drawn here, with an etched arrow and a sunken face while pressed. A fill column takes the room
 * the other columns leave. A double-click on a divider does nothing. FillRoom runs on every resize
 * of the header or of another column, while m_nFillGiven keeps the fill column's own width apart
 * from the room it fills.
 */
#include "app/CMyHeaderCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace vt
{

namespace
{
// True when x lies on the grip between two headings.
bool IsOnDivider(const QHeaderView& header, int x)
{
    // A point within 4 pixels either side of a section's right edge counts; an edge at 120 gives
    // 116 to 124.
    constexpr int kGrip = 4;
    for (int i = 0; i < header.count(); ++i)
    {
        const int nEdge = header.sectionViewportPosition(i) + header.sectionSize(i);
        if (x >= nEdge - kGrip && x <= nEdge + kGrip)
            return true;
    }
    return false;
}
} // namespace

CMyHeaderCtrl::CMyHeaderCtrl(QWidget* pParent) : QHeaderView(Qt::Horizontal, pParent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QHeaderView::sectionResized, this,
            [this](int nSection, int, int nNewSize) { OnSectionResized(nSection, nNewSize); });
}

void CMyHeaderCtrl::SetFillSection(int nSection)
{
    m_nFillSection = nSection;
    // The width the column has now becomes its floor; an index out of range gives a floor of 0.
    m_nFillGiven = nSection >= 0 && nSection < count() ? sectionSize(nSection) : 0;
    FillRoom();
}

int CMyHeaderCtrl::RememberedSize(int nSection) const
{
    return nSection == m_nFillSection ? m_nFillGiven : sectionSize(nSection);
}

void CMyHeaderCtrl::OnSectionResized(int nSection, int nNewSize)
{
    // Resizes made by FillRoom set m_bFilling and are ignored, or the filled width would become
    // the given one.
    if (m_bFilling || m_nFillSection < 0)
        return;
    if (nSection == m_nFillSection)
        m_nFillGiven = nNewSize;
    else
        FillRoom();
}

void CMyHeaderCtrl::FillRoom()
{
    if (m_nFillSection < 0 || m_nFillSection >= count() || isSectionHidden(m_nFillSection))
        return;
    int nOthers = 0;
    for (int i = 0; i < count(); ++i)
        if (i != m_nFillSection && !isSectionHidden(i))
            nOthers += sectionSize(i);
    // With a 500-pixel viewport, 300 pixels in the other columns and a given width of 150, the
    // fill column becomes max(150, 200) = 200. With 400 pixels in the others it stays at 150 and
    // the columns reach past the viewport.
    const int nWanted = std::max(m_nFillGiven, viewport()->width() - nOthers);
    // Returning when the width already matches avoids a resize signal and a repaint.
    if (nWanted == sectionSize(m_nFillSection))
        return;
    m_bFilling = true;
    resizeSection(m_nFillSection, nWanted);
    m_bFilling = false;
}

void CMyHeaderCtrl::resizeEvent(QResizeEvent* pEvent)
{
    QHeaderView::resizeEvent(pEvent);
    FillRoom();
}

int CMyHeaderCtrl::ShowSortArrow(int nColumn, int bDescending)
{
    const int nOld = m_nSortColumn;
    m_nSortColumn = nColumn;
    m_bSortDescending = bDescending;
    // The set only grows, so an earlier sort column is still drawn by DrawItem, only without its
    // arrow.
    m_ownerDrawn.insert(nColumn);
    viewport()->update();
    return nOld;
}

CMyHeaderCtrl::ArrowLines CMyHeaderCtrl::ComputeArrow(const QRect& rcItem, bool bDescending)
{
    // R and B lie one pixel past the right and bottom edges. For a 100 by 20 heading at the
    // origin, f = 6 and k = 15, and ascending gives light points (88,5), (94,14), (83,14) and dark
    // points (84,13), (88,4).
    const int R = rcItem.x() + rcItem.width();
    const int B = rcItem.y() + rcItem.height();
    const int h = rcItem.height();
    const int f = h / 3;
    const int k = (5 * f) / 2;
    ArrowLines lines;
    if (!bDescending)
    {
        lines.light = {{R - 2 * f, f - 1}, {R - f, B - f}, {R - k - 2, B - f}};
        lines.dark = {{R - k - 1, B - f - 1}, {R - 2 * f, f - 2}};
    }
    else
    {
        lines.light = {{R - f, f - 1}, {R - 2 * f, B - f + 1}};
        lines.dark = {{R - 2 * f, B - f}, {R - k - 2, f - 1}, {R - f, f - 1}};
    }
    return lines;
}

void CMyHeaderCtrl::paintSection(QPainter* pPainter, const QRect& rect, int nLogicalIndex) const
{
    if (m_ownerDrawn.count(nLogicalIndex))
        DrawItem(pPainter, rect, nLogicalIndex);
    else
        QHeaderView::paintSection(pPainter, rect, nLogicalIndex);
}

void CMyHeaderCtrl::DrawItem(QPainter* pPainter, const QRect& rcItem, int nIndex) const
{
    pPainter->save();
    pPainter->setClipRect(rcItem);
    const QPalette pal = palette();
    // The heading's face and frame as the style draws any heading, without its text.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rcItem;
    opt.section = nIndex;
    opt.text.clear();
    opt.sortIndicator = QStyleOptionHeader::None;
    if (m_nPressed == nIndex)
        opt.state |= QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, pPainter, this);

    QRect rc = rcItem;
    const int nPad = 2 * pPainter->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const QString strText =
        model() ? model()->headerData(nIndex, orientation()).toString() : QString();
    const int nAlign =
        model() ? model()->headerData(nIndex, orientation(), Qt::TextAlignmentRole).toInt() : 0;
    Qt::Alignment align = Qt::AlignLeft;
    // Only the horizontal part of the model's alignment is kept; vertical centring is added when
    // the text is drawn.
    if (nAlign & Qt::AlignHCenter)
        align = Qt::AlignHCenter;
    else if (nAlign & Qt::AlignRight)
        align = Qt::AlignRight;
    // A pressed heading's text shifts 1 pixel right and 2 down with the sunken face. The sort
    // column gives up a square on its right, as wide as the heading is high, for the arrow.
    if (m_nPressed == nIndex)
        rc.adjust(1, 2, 1, 0);
    if (nIndex == m_nSortColumn)
        rc.setRight(rc.right() - rc.height());
    rc.adjust(nPad, 0, -nPad, 0);
    // A heading too narrow for its padding draws no text at all.
    if (rc.left() < rc.right())
    {
        const QString strShown =
            pPainter->fontMetrics().elidedText(strText, Qt::ElideRight, rc.width());
        pPainter->setPen(pal.color(QPalette::ButtonText));
        pPainter->drawText(rc, int(align | Qt::AlignVCenter | Qt::TextSingleLine), strShown);
    }
    if (nIndex == m_nSortColumn)
    {
        const ArrowLines lines = ComputeArrow(rcItem, m_bSortDescending != 0);
        auto stroke = [&](const std::vector<QPoint>& pts, const QColor& color)
        {
            pPainter->setPen(QPen(color, 1));
            for (size_t i = 1; i < pts.size(); ++i)
                pPainter->drawLine(pts[i - 1], pts[i]);
        };
        stroke(lines.light, pal.color(QPalette::Light));
        stroke(lines.dark, pal.color(QPalette::Dark));
    }
    pPainter->restore();
}

void CMyHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    // A double-click on a divider must not fit the column to its contents.
    if (IsOnDivider(*this, pEvent->position().toPoint().x()))
    {
        pEvent->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(pEvent);
}

void CMyHeaderCtrl::mousePressEvent(QMouseEvent* pEvent)
{
    const int x = pEvent->position().toPoint().x();
    // A press on a divider starts a drag, so no heading is drawn sunken.
    m_nPressed = IsOnDivider(*this, x) ? -1 : logicalIndexAt(x);
    QHeaderView::mousePressEvent(pEvent);
    viewport()->update();
}

void CMyHeaderCtrl::mouseReleaseEvent(QMouseEvent* pEvent)
{
    m_nPressed = -1;
    QHeaderView::mouseReleaseEvent(pEvent);
    viewport()->update();
}

} // namespace vt

/*
 * Paints attachment rows in three layers when a row has detail text. The style draws the row's
 * background and focus with no text; the base delegate draws the name in a rectangle narrowed by
 * the detail's width; and the painter draws the detail right-aligned over the whole row.
 */
#include "app/CAttachmentDelegate.h"

#include <QApplication>
#include <QPainter>

namespace vt
{

void CAttachmentDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const QString strDetail = index.data(kDetailRole).toString();
    // Rows without detail text are painted as the list would paint them.
    if (strDetail.isEmpty())
    {
        QStyledItemDelegate::paint(pPainter, option, index);
        return;
    }
    const QWidget* pWidget = option.widget;
    const QStyle* pStyle = pWidget ? pWidget->style() : QApplication::style();
    // The row's background and focus across its whole width, without text.
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    row.text.clear();
    row.icon = QIcon();
    pStyle->drawControl(QStyle::CE_ItemViewItem, &row, pPainter, pWidget);
    // The name in what the detail leaves, elided as the list elides.
    const int nGap = option.fontMetrics.averageCharWidth() * 2;
    QStyleOptionViewItem name = option;
    // The focus frame was already drawn around the full row and is not drawn again around the
    // name.
    name.state &= ~QStyle::State_HasFocus;
    // Example: with an average character width of 6 px the gap is 12 px. A detail 80 px wide makes
    // the name end 92 px short of the row's right edge, and the detail sits 6 px in from that
    // edge.
    name.rect.setRight(option.rect.right() - option.fontMetrics.horizontalAdvance(strDetail) -
                       nGap);
    QStyledItemDelegate::paint(pPainter, name, index);
    pPainter->save();
    const bool bSelected = option.state & QStyle::State_Selected;
    // Selected rows use the highlighted text colour, so the detail stays readable on the
    // highlight.
    pPainter->setPen(
        option.palette.color(bSelected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    pPainter->drawText(option.rect.adjusted(0, 0, -nGap / 2, 0), Qt::AlignRight | Qt::AlignVCenter,
                       strDetail);
    pPainter->restore();
}

} // namespace vt

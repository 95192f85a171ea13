#pragma once
// The attachment list's rows: the name, and its size and type beside it.

#include <QStyledItemDelegate>

namespace vt
{

/// Paints a row as the list would, then the text of kDetailRole right-aligned in the row, in
/// the disabled text colour; the name is cut first when the row is too narrow for both.
class CAttachmentDelegate : public QStyledItemDelegate
{
public:
    /// The role that holds a row's size and type ("12,3 kB, application/pdf").
    static constexpr int kDetailRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace vt

#pragma once
// The selected rows of the message list, kept up to date as the selection and the order change,
// so that a batch over many thousand messages finds the next one without going through them all.

#include <QMetaObject>
#include <set>

class QAbstractItemModel;
class QItemSelection;
class QItemSelectionModel;

namespace vt
{

/// Follows one selection model for its lifetime.
class CSelectedRows
{
public:
    explicit CSelectedRows(QItemSelectionModel* pSelection);
    ~CSelectedRows();
    CSelectedRows(const CSelectedRows&) = delete;
    CSelectedRows& operator=(const CSelectedRows&) = delete;

    /// The first selected row after nAfter (-1: from the start), or -1.
    int Next(int nAfter) const;
    /// How many rows are selected.
    size_t Count() const { return m_setRows.size(); }

private:
    void Reload();
    void Change(const QItemSelection& selection, bool bSelected);

    QItemSelectionModel* m_pSelection;
    std::set<int> m_setRows;
    QMetaObject::Connection m_changed, m_layout, m_reset, m_removed, m_inserted;
};

} // namespace vt

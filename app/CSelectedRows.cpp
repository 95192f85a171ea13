/*
 * Mirrors the rows of a QItemSelectionModel in a sorted set, so that Next finds the following
 * selected row by lookup instead of a scan. Selection changes are applied through Change, while
 * any layout change, reset, removal or insertion of rows rebuilds the set with Reload, since row
 * numbers shift. The destructor cuts all five connections because their lambdas capture this.
 */
#include "app/CSelectedRows.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

namespace vt
{

CSelectedRows::CSelectedRows(QItemSelectionModel* pSelection) : m_pSelection(pSelection)
{
    Reload();
    m_changed =
        QObject::connect(pSelection, &QItemSelectionModel::selectionChanged,
                         [this](const QItemSelection& selected, const QItemSelection& deselected)
                         {
                             Change(deselected, false);
                             Change(selected, true);
                         });
    // Rows move or go: read the selection again, once per change of order.
    const QAbstractItemModel* pModel = pSelection->model();
    m_layout = QObject::connect(pModel, &QAbstractItemModel::layoutChanged, [this] { Reload(); });
    m_reset = QObject::connect(pModel, &QAbstractItemModel::modelReset, [this] { Reload(); });
    m_removed = QObject::connect(pModel, &QAbstractItemModel::rowsRemoved, [this] { Reload(); });
    m_inserted = QObject::connect(pModel, &QAbstractItemModel::rowsInserted, [this] { Reload(); });
}

CSelectedRows::~CSelectedRows()
{
    for (const QMetaObject::Connection& connection :
         {m_changed, m_layout, m_reset, m_removed, m_inserted})
        QObject::disconnect(connection);
}

void CSelectedRows::Reload()
{
    m_setRows.clear();
    Change(m_pSelection->selection(), true);
}

void CSelectedRows::Change(const QItemSelection& selection, bool bSelected)
{
    // The list selects whole rows; a range counts by its rows.
    for (const QItemSelectionRange& range : selection)
    {
        for (int nRow = range.top(); nRow <= range.bottom(); ++nRow)
        {
            // An erase first asks the model, because another range may still cover the row, for
            // example when one column is deselected and another stays selected.
            if (bSelected)
                m_setRows.insert(nRow);
            else if (!m_pSelection->isRowSelected(nRow))
                m_setRows.erase(nRow);
        }
    }
}

int CSelectedRows::Next(int nAfter) const
{
    // upper_bound gives the first row strictly greater than nAfter: with the set {3,7}, Next(3) is
    // 7 and Next(7) is -1.
    const auto it = m_setRows.upper_bound(nAfter);
    return it == m_setRows.end() ? -1 : *it;
}

} // namespace vt

/*
 * Holds the rows as owned MessageRecord pointers, with a parallel vector of image states that
 * Append, Sort and RemoveRow keep at the same length and order. FindRow builds a message-id-to-row
 * hash only when it needs one. Changes that shift rows flag the hash as stale, while Append and
 * SetMessage patch it in place. data produces texts only on request, and the first time a row's
 * icon is painted it marks the row pending and hands the request to the IconRequest callback; the
 * answer comes back through SetImage.
 */
#include "app/CMessageListModel.h"

#include "support/ScreenText.h"

#include <algorithm>
#include <numeric>

namespace vt
{

CMessageListModel::CMessageListModel(QObject* pParent)
    : QAbstractTableModel(pParent), m_iconEmpty(QStringLiteral(":/icons/icon129.png")),
      m_iconClip(QStringLiteral(":/icons/icon130.png"))
{
}

void CMessageListModel::SetDateFormat(char chOrder, char chSep)
{
    m_chDateOrder = chOrder;
    m_chDateSep = chSep;
}

void CMessageListModel::SetFirstHeading(const QString& strHeading)
{
    m_strFirstHeading = strHeading;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void CMessageListModel::FreeMessageRecords()
{
    beginResetModel();
    m_records.clear();
    // shrink_to_fit gives back the memory of a large folder at once instead of keeping its
    // capacity for the next.
    m_records.shrink_to_fit();
    m_images.clear();
    m_images.shrink_to_fit();
    m_mapRows.clear();
    m_bRowsIndexed = false;
    endResetModel();
}

void CMessageListModel::Append(std::vector<std::unique_ptr<MessageRecord>> records)
{
    if (records.empty())
        return;
    const int nFirst = static_cast<int>(m_records.size());
    beginInsertRows({}, nFirst, nFirst + static_cast<int>(records.size()) - 1);
    m_records.reserve(m_records.size() + records.size());
    m_images.reserve(m_records.size() + records.size());
    for (auto& pRecord : records)
    {
        // What the listing knew needs no look into the message; the rest is asked for when
        // the row is painted.
        m_images.push_back(pRecord->nAttachments < 0   ? kImageOnDemand
                           : pRecord->nAttachments > 0 ? kImagePaperClip
                                                       : kImageEmpty);
        // An index already built is extended rather than dropped: the new record's row is the
        // vector's size before the push.
        if (m_bRowsIndexed)
            m_mapRows[pRecord->dwMessageId] = static_cast<int>(m_records.size());
        m_records.push_back(std::move(pRecord));
    }
    endInsertRows();
}

void CMessageListModel::Sort(DWORD dwFlags)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Row numbers are sorted rather than the records themselves, so the old row of each new
    // position is known; newRowOf is the inverse map that moves persistent indexes. stable_sort
    // keeps records that compare equal in their previous order.
    std::vector<int> order(m_records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b)
                     {
                         return CompareMessageRecords(*m_records[static_cast<size_t>(a)],
                                                      *m_records[static_cast<size_t>(b)],
                                                      dwFlags) < 0;
                     });
    std::vector<std::unique_ptr<MessageRecord>> records(m_records.size());
    std::vector<signed char> images(m_images.size());
    std::vector<int> newRowOf(m_records.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto nOld = static_cast<size_t>(order[i]);
        records[i] = std::move(m_records[nOld]);
        images[i] = m_images[nOld];
        newRowOf[nOld] = static_cast<int>(i);
    }
    m_records = std::move(records);
    m_images = std::move(images);
    // Any row may have moved, so the id index is rebuilt on the next FindRow.
    m_bRowsIndexed = false;
    const QModelIndexList oldIndexes = persistentIndexList();
    QModelIndexList newIndexes;
    newIndexes.reserve(oldIndexes.size());
    for (const QModelIndex& idx : oldIndexes)
    {
        // Indexes outside the old row range become invalid.
        if (idx.isValid() && idx.row() < static_cast<int>(newRowOf.size()))
            newIndexes.append(index(newRowOf[static_cast<size_t>(idx.row())], idx.column()));
        else
            newIndexes.append(QModelIndex());
    }
    changePersistentIndexList(oldIndexes, newIndexes);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

const MessageRecord* CMessageListModel::Record(int nRow) const
{
    if (nRow < 0 || nRow >= static_cast<int>(m_records.size()))
        return nullptr;
    return m_records[static_cast<size_t>(nRow)].get();
}

MessageRecord* CMessageListModel::Record(int nRow)
{
    if (nRow < 0 || nRow >= static_cast<int>(m_records.size()))
        return nullptr;
    return m_records[static_cast<size_t>(nRow)].get();
}

void CMessageListModel::IndexRows() const
{
    m_mapRows.clear();
    m_mapRows.reserve(m_records.size());
    for (size_t i = 0; i < m_records.size(); ++i)
        m_mapRows[m_records[i]->dwMessageId] = static_cast<int>(i);
    m_bRowsIndexed = true;
}

int CMessageListModel::FindRow(DWORD dwMessageId) const
{
    // A record changed behind the index (its id set directly) makes the index stale: the
    // lookup is checked against the record and the index made again when they disagree.
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        // Pass 0 uses the index as it stands, building it if it is flagged stale; pass 1 always
        // rebuilds it. A miss is tried again only when the index and the records differ in count,
        // as when duplicate ids share one entry. A hit whose record now carries another id is
        // tried again too. For example, if row 5's id was set directly from 9 to 7, looking up 9
        // hits row 5, sees 7, rebuilds, then misses and returns -1.
        if (!m_bRowsIndexed || nPass == 1)
            IndexRows();
        const auto it = m_mapRows.find(dwMessageId);
        if (it == m_mapRows.end())
        {
            if (nPass == 0 && m_mapRows.size() != m_records.size())
                continue;
            return -1;
        }
        const MessageRecord* pRec = Record(it->second);
        if (pRec && pRec->dwMessageId == dwMessageId)
            return it->second;
    }
    return -1;
}

void CMessageListModel::RemoveRow(int nRow)
{
    if (!Record(nRow))
        return;
    beginRemoveRows({}, nRow, nRow);
    m_records.erase(m_records.begin() + nRow);
    if (nRow < static_cast<int>(m_images.size()))
        m_images.erase(m_images.begin() + nRow);
    // Every later row moves up by one, so the id index is marked stale rather than patched.
    m_bRowsIndexed = false;
    endRemoveRows();
}

void CMessageListModel::SetMessage(int nRow, DWORD dwMessageId, DWORD cbMessage)
{
    MessageRecord* pRec = Record(nRow);
    if (!pRec)
        return;
    // The row stays where it is, so an index already built is patched: the old id's entry goes and
    // the new id points to the same row.
    if (m_bRowsIndexed)
    {
        m_mapRows.erase(pRec->dwMessageId);
        m_mapRows[dwMessageId] = nRow;
    }
    pRec->dwMessageId = dwMessageId;
    pRec->cbMessage = cbMessage;
    // The whole row is reported, since the size column shows cbMessage; the row's image state is
    // left as it was.
    emit dataChanged(index(nRow, 0), index(nRow, columnCount() - 1), {Qt::DisplayRole});
}

CMessageListModel::EImage CMessageListModel::Image(int nRow) const
{
    if (nRow < 0 || nRow >= static_cast<int>(m_images.size()))
        return kImageOnDemand;
    return static_cast<EImage>(m_images[static_cast<size_t>(nRow)]);
}

void CMessageListModel::SetImage(int nRow, EImage image)
{
    if (nRow < 0 || nRow >= static_cast<int>(m_images.size()))
        return;
    m_images[static_cast<size_t>(nRow)] = image;
    const QModelIndex idx = index(nRow, 0);
    emit dataChanged(idx, idx, {Qt::DecorationRole});
}

int CMessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int CMessageListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant CMessageListModel::data(const QModelIndex& index, int nRole) const
{
    const MessageRecord* pRec = Record(index.row());
    if (!pRec)
        return {};
    const auto nRow = static_cast<size_t>(index.row());
    if (nRole == Qt::DecorationRole && index.column() == 0)
    {
        // A row that is pending or not yet asked shows the empty icon until SetImage stores the
        // answer and signals DecorationRole, which repaints it.
        const signed char nImage = m_images[nRow];
        if (nImage == kImageOnDemand)
        {
            // Asked once; the answer arrives through a posted request after this paint.
            m_images[nRow] = kImagePending;
            if (m_onIconRequest)
                m_onIconRequest(pRec->dwMessageId, index.row());
        }
        return nImage == kImagePaperClip ? m_iconClip : m_iconEmpty;
    }
    if (nRole == Qt::DisplayRole)
    {
        switch (index.column())
        {
        case 0:
            return StoreText(FirstColumnText(*pRec));
        case 1:
            return StoreText(pRec->szSubject);
        case 2:
            return QString::fromStdString(FormatReceived(*pRec, m_chDateOrder, m_chDateSep));
        case 3:
            return QString::fromStdString(FormatSize(pRec->cbMessage));
        default:
            return {};
        }
    }
    if (nRole == Qt::TextAlignmentRole)
        return int((index.column() == 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

QVariant CMessageListModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (nRole == Qt::DisplayRole)
    {
        switch (nSection)
        {
        case 0:
            return m_strFirstHeading;
        case 1:
            return QStringLiteral("Subject");
        case 2:
            return QStringLiteral("Received");
        case 3:
            return QStringLiteral("Size");
        default:
            return {};
        }
    }
    // A heading's alignment matches its column's cells; CMyHeaderCtrl reads this role when it
    // draws a heading itself.
    if (nRole == Qt::TextAlignmentRole)
        return int((nSection == 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

} // namespace vt

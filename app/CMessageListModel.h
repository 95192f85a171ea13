#pragma once
// The message list's model: one MessageRecord per row; texts and images are produced only
// when the view asks for a row it paints.

#include "app/MessageRecord.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vt
{

/// Rows of the message list.
class CMessageListModel : public QAbstractTableModel
{
public:
    /// State of a row's image: not asked yet, asked (resolution pending), or resolved.
    enum EImage : signed char
    {
        kImageOnDemand = -1,
        kImageEmpty = 0,
        kImagePaperClip = 1,
        kImagePending = 2,
    };

    /// Called with (message id, row) the first time the view wants a row's image.
    using IconRequest = std::function<void(DWORD dwMessageId, int nRow)>;

    explicit CMessageListModel(QObject* pParent = nullptr);

    void SetIconRequest(IconRequest request) { m_onIconRequest = std::move(request); }
    void SetDateFormat(char chOrder, char chSep);
    void SetFirstHeading(const QString& strHeading);

    /// Frees every record and empties the list.
    void FreeMessageRecords();
    /// Appends records (the model owns them); fast path for loading a folder.
    void Append(std::vector<std::unique_ptr<MessageRecord>> records);
    /// Sorts by CompareMessageRecords with `dwFlags`, keeping selections on their records.
    void Sort(DWORD dwFlags);

    const MessageRecord* Record(int nRow) const;
    MessageRecord* Record(int nRow);
    /// Row of the record with that message id, or -1. Constant time: the batch asks it for
    /// every message, whatever the folder's size.
    int FindRow(DWORD dwMessageId) const;
    /// Takes row nRow out of the list (its message is gone).
    void RemoveRow(int nRow);
    /// Gives the record of row nRow its new message id and size (the message was replaced).
    void SetMessage(int nRow, DWORD dwMessageId, DWORD cbMessage);
    EImage Image(int nRow) const;
    void SetImage(int nRow, EImage image);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole) const override;

private:
    void IndexRows() const;

    std::vector<std::unique_ptr<MessageRecord>> m_records;
    mutable std::vector<signed char> m_images;
    mutable std::unordered_map<DWORD, int> m_mapRows; ///< message id -> row, when valid
    mutable bool m_bRowsIndexed = false;
    IconRequest m_onIconRequest;
    QString m_strFirstHeading = QStringLiteral("From");
    char m_chDateOrder = '1';
    char m_chDateSep = '-';
    QIcon m_iconEmpty;
    QIcon m_iconClip;
};

} // namespace vt

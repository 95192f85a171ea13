#pragma once
// The message list's model: one MessageRecord per row; texts and images are produced only
// when the view asks for a row it paints.

#include "MessageRecord.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <memory>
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
    /// Row of the record with that message id, or -1.
    int FindRow(DWORD dwMessageId) const;
    EImage Image(int nRow) const;
    void SetImage(int nRow, EImage image);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole) const override;

private:
    std::vector<std::unique_ptr<MessageRecord>> m_records;
    mutable std::vector<signed char> m_images;
    IconRequest m_onIconRequest;
    QString m_strFirstHeading = QStringLiteral("From");
    char m_chDateOrder = '1';
    char m_chDateSep = '-';
    QIcon m_iconEmpty;
    QIcon m_iconClip;
};

} // namespace vt

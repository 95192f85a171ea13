#pragma once
// A plain word where the message list would be: no mail open yet, a store that is missing, a
// load the user cancelled.

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QAbstractScrollArea;
class QLabel;
class QVBoxLayout;

namespace vt
{

/// Covers the rows of a list (its header stays) with a centred text and up to a few buttons
/// under it, and follows the list's size. Hidden until ShowText.
class CListHint : public QWidget
{
public:
    using CButton = std::pair<QString, std::function<void()>>;

    explicit CListHint(QAbstractScrollArea* pList);

    /// Shows strText with these buttons (text, action), in this order.
    void ShowText(const QString& strText, const std::vector<CButton>& vecButtons = {});
    /// Hides the hint: the list shows again.
    void Clear();
    /// The text shown ("" while hidden).
    QString Text() const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QWidget* m_pViewport;
    QLabel* m_pLabel;
    QWidget* m_pButtons;
};

} // namespace vt

#pragma once
// A ring in the highlight colour around whichever of the main window's lists and views has the
// keyboard focus: their own styles show focus on a row at most, and in the preview not at all.

#include <QPointer>
#include <QWidget>

#include <vector>

namespace vt
{

/// Draws around, never over, the watched widget that holds the focus (itself or a child of it,
/// as in the web view), and follows it as the window's layout moves it. Hidden otherwise.
class CFocusMarker : public QWidget
{
public:
    explicit CFocusMarker(QWidget* pParent);

    /// Marks pWidget (a descendant of the parent) while the focus is in it.
    void Watch(QWidget* pWidget);
    /// The widget marked now, or nullptr.
    QWidget* Target() const { return m_pTarget; }
    /// How far the ring reaches outside the marked widget, in pixels.
    static constexpr int kWidth = 2;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void OnFocusChanged(QWidget* pNow);
    void Place();

    std::vector<QPointer<QWidget>> m_vecWatched;
    QPointer<QWidget> m_pTarget;
};

} // namespace vt

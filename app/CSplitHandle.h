#pragma once
// The thin handle between the message list and the preview that the user drags to share the
// height between them.

#include <QWidget>
#include <functional>

namespace vt
{

/// A horizontal bar that reports how far it has been dragged up or down since the press.
class CSplitHandle : public QWidget
{
public:
    /// The parent (the main dialog) owns the handle.
    explicit CSplitHandle(QWidget* pParent);

    /// Called on the press that starts a drag.
    std::function<void()> m_fnOnDragStart;
    /// Called while dragging with the distance in pixels from the press (down is positive).
    std::function<void(int nDelta)> m_fnOnDrag;
    /// Called when the button is released.
    std::function<void()> m_fnOnDragEnd;

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    bool m_bDragging = false;
    int m_nPressY = 0; // global y of the press
};

} // namespace vt

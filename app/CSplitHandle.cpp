/*
 * Turns a left-button press, move and release on a thin widget into start, offset and end
 * callbacks, and draws it as the style's splitter handle. Other buttons, and moves outside a drag,
 * go to QWidget.
 */
#include "app/CSplitHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace vt
{

CSplitHandle::CSplitHandle(QWidget* pParent) : QWidget(pParent)
{
    setCursor(Qt::SplitVCursor);
    setObjectName(QStringLiteral("listPreviewSplit"));
}

void CSplitHandle::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
    {
        QWidget::mousePressEvent(pEvent);
        return;
    }
    m_bDragging = true;
    // A global y is used because the drag callback may move the handle, which would shift local
    // positions under the cursor.
    m_nPressY = qRound(pEvent->globalPosition().y());
    if (m_fnOnDragStart)
        m_fnOnDragStart();
    pEvent->accept();
}

void CSplitHandle::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (!m_bDragging)
    {
        QWidget::mouseMoveEvent(pEvent);
        return;
    }
    if (m_fnOnDrag)
        m_fnOnDrag(qRound(pEvent->globalPosition().y()) - m_nPressY);
    pEvent->accept();
}

void CSplitHandle::mouseReleaseEvent(QMouseEvent* pEvent)
{
    // Releasing another button during a drag leaves the drag running.
    if (!m_bDragging || pEvent->button() != Qt::LeftButton)
    {
        QWidget::mouseReleaseEvent(pEvent);
        return;
    }
    // The last move already placed the border where the button is let go.
    m_bDragging = false;
    if (m_fnOnDragEnd)
        m_fnOnDragEnd();
    pEvent->accept();
}

void CSplitHandle::paintEvent(QPaintEvent*)
{
    // Drawn as the style draws a splitter's handle between widgets stacked on each other.
    QPainter painter(this);
    QStyleOption opt;
    opt.initFrom(this);
    // The state is set afresh, so only enabled and, while dragging, sunken reach the style.
    opt.state = QStyle::State_None;
    if (isEnabled())
        opt.state |= QStyle::State_Enabled;
    if (m_bDragging)
        opt.state |= QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_Splitter, &opt, &painter, this);
}

} // namespace vt

/*
 * Keeps a ring widget, a child of the parent, around whichever watched widget holds the focus.
 * Watch registers widgets and filters their events, the application's focusChanged signal picks
 * the target, and Place sizes and masks the ring to it. The event filter places the ring again
 * whenever the target moves, resizes, shows or hides.
 */
#include "app/CFocusMarker.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QRegion>

namespace vt
{

CFocusMarker::CFocusMarker(QWidget* pParent) : QWidget(pParent)
{
    // Clicks pass through to the widgets below, and the marker never takes the focus itself, which
    // would move the mark onto nothing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* pNow) { OnFocusChanged(pNow); });
}

void CFocusMarker::Watch(QWidget* pWidget)
{
    if (!pWidget)
        return;
    m_vecWatched.emplace_back(pWidget);
    pWidget->installEventFilter(this);
    if (QWidget* pFocus = QApplication::focusWidget())
        OnFocusChanged(pFocus);
}

void CFocusMarker::OnFocusChanged(QWidget* pNow)
{
    QWidget* pTarget = nullptr;
    // When watched widgets nest, the last one registered that contains pNow wins. When the focus
    // leaves the application, Qt passes a null pNow, and that clears the mark.
    for (const QPointer<QWidget>& pWatched : m_vecWatched)
        if (pWatched && pNow && (pWatched == pNow || pWatched->isAncestorOf(pNow)))
            pTarget = pWatched;
    // A dialog of our own or another program taking the focus leaves the last mark: it is where
    // the focus comes back.
    if (!pTarget && pNow && pNow->window() != window())
        return;
    m_pTarget = pTarget;
    Place();
}

void CFocusMarker::Place()
{
    if (!m_pTarget || !m_pTarget->isVisible())
    {
        hide();
        return;
    }
    const QRect rcTarget(m_pTarget->mapTo(parentWidget(), QPoint(0, 0)), m_pTarget->size());
    setGeometry(rcTarget.adjusted(-kWidth, -kWidth, kWidth, kWidth));
    // Only the ring belongs to the marker, so nothing of the view below is covered.
    setMask(QRegion(rect()) - QRegion(rect().adjusted(kWidth, kWidth, -kWidth, -kWidth)));
    show();
    raise();
    update();
}

bool CFocusMarker::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pTarget)
    {
        switch (pEvent->type())
        {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            Place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CFocusMarker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
}

} // namespace vt

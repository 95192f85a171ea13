#include "app/CWindowKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vt
{

CWindowKeys::CWindowKeys(QWidget* pWindow, std::function<void()> fnClose)
    : QObject(pWindow), m_pWindow(pWindow), m_fnClose(std::move(fnClose))
{
    QCoreApplication::instance()->installEventFilter(this);
}

CWindowKeys::~CWindowKeys()
{
    if (QCoreApplication* pApp = QCoreApplication::instance())
        pApp->removeEventFilter(this);
}

bool CWindowKeys::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(pEvent)->key() != Qt::Key_Escape || !pWatched->isWidgetType())
        return false;
    // Only this window's own controls: a message box or dialog over it has a window of its own
    // and closes itself.
    const auto* pWidget = static_cast<QWidget*>(pWatched);
    if (pWidget->window() != m_pWindow)
        return false;
    m_fnClose();
    return true;
}

} // namespace vt

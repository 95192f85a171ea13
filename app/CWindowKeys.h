#pragma once
// Escape closes the main window from whichever of its controls has the focus. The HTML preview
// keeps the keys it is given to itself, so the window cannot rely on them reaching it; this
// looks at every key press of the program before the control does.

#include <QObject>
#include <functional>

class QWidget;

namespace vt
{

class CWindowKeys : public QObject
{
public:
    /// Watches the key presses of pWindow's controls for as long as it lives; fnClose runs on
    /// Escape.
    CWindowKeys(QWidget* pWindow, std::function<void()> fnClose);
    ~CWindowKeys() override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QWidget* m_pWindow;
    std::function<void()> m_fnClose;
};

} // namespace vt

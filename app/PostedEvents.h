#pragma once
// Timers and posted messages of the main dialog, with the numbers the program has always used.

#include <QEvent>
#include <cstdint>

namespace vt
{

inline constexpr int WM_USER = 0x0400;
inline constexpr int IDT_OPEN_STORE = 1;
inline constexpr int IDT_STARTUP = 2;
inline constexpr int kTimerDelayMs = 100;

inline constexpr QEvent::Type UM_SORT_COLUMN = static_cast<QEvent::Type>(WM_USER + 34);
inline constexpr QEvent::Type UM_STARTUP = static_cast<QEvent::Type>(WM_USER + 57);
inline constexpr QEvent::Type UM_RESOLVE_ICON = static_cast<QEvent::Type>(WM_USER + 63);

/// A posted message of the main dialog with its two parameters.
class CPostedEvent : public QEvent
{
public:
    CPostedEvent(QEvent::Type type, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(type), m_wParam(wParam), m_lParam(lParam)
    {
    }
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
};

} // namespace vt

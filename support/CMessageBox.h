#pragma once
// Warning boxes of the main window ("Velotrim", warning icon), observable in tests.

#include <QString>
#include <functional>

class QWidget;

namespace vt
{

/// Shows the program's warning message boxes; a test installs an observer instead.
class CMessageBox
{
public:
    using Observer = std::function<void(const QString& strCaption, const QString& strText)>;

    /// Shows `strText` with caption "Velotrim" and the warning icon, modal to `pOwner`.
    /// With an observer installed, hands caption and text to it and shows nothing.
    static void Warning(QWidget* pOwner, const QString& strText);

    /// Installs (or, with an empty function, removes) the observer.
    static void SetObserver(Observer observer);
};

/// printf-style formatting into a QString (the store messages are printf formats).
QString FormatText(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

} // namespace vt

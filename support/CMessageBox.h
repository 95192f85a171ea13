#pragma once
// Warning boxes of the main window ("Velotrim", warning icon), observable in tests.

#include <QString>
#include <string>

class QWidget;

namespace vt
{

/// The program's warning message boxes (through the user interface seam, CUserInterface).
class CMessageBox
{
public:
    /// Shows `strText` (its final line breaks left out) with caption "Velotrim" and the warning
    /// icon, modal to `pOwner`.
    static void Warning(QWidget* pOwner, const QString& strText);
    /// The same with a second line under the text: the failure's details in words
    /// (CErrorWording). Without details (empty) the box holds the text alone.
    static void Warning(QWidget* pOwner, const QString& strText, const std::string& strDetail);
};

/// printf-style formatting into a QString (the store messages are printf formats).
QString FormatText(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

} // namespace vt

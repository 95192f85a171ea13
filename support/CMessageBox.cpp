/*
 * Shows warning boxes through the user interface seam with trailing line breaks trimmed, and
 * formats printf-style text into a QString. The detail overload puts the detail on its own line
 * and then goes through the plain one.
 */
#include "support/CMessageBox.h"

#include "store/StringFormat.h"
#include "support/CUserInterface.h"

#include <cstdarg>

namespace vt
{
void CMessageBox::Warning(QWidget* pOwner, const QString& strText)
{
    // The formats end in "\n"; a trailing line break only makes the box taller.
    QString strShown = strText;
    while (strShown.endsWith('\n'))
        strShown.chop(1);
    UserInterface().ShowMessage(pOwner, QStringLiteral("Velotrim"), strShown, true);
}

void CMessageBox::Warning(QWidget* pOwner, const QString& strText, const std::string& strDetail)
{
    if (strDetail.empty())
    {
        Warning(pOwner, strText);
        return;
    }
    QString strFirst = strText;
    while (strFirst.endsWith('\n'))
        strFirst.chop(1);
    // The joined text is trimmed again, so "Failed\n" with detail "Disk full\n" shows as
    // "Failed\nDisk full".
    Warning(pOwner, strFirst + '\n' + QString::fromStdString(strDetail));
}

QString FormatText(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const std::string str = FormatStringV(pszFormat, args);
    va_end(args);
    return QString::fromStdString(str);
}

} // namespace vt

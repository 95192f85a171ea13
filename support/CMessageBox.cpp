#include "CMessageBox.h"

#include <QMessageBox>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace vt
{
namespace
{
CMessageBox::Observer& TheObserver()
{
    static CMessageBox::Observer observer;
    return observer;
}
} // namespace

void CMessageBox::Warning(QWidget* pOwner, const QString& strText)
{
    const QString strCaption = QStringLiteral("Velotrim");
    if (TheObserver())
    {
        TheObserver()(strCaption, strText);
        return;
    }
    // The formats end in "\n"; a trailing line break only makes the box taller.
    QString strShown = strText;
    while (strShown.endsWith('\n'))
        strShown.chop(1);
    QMessageBox::warning(pOwner, strCaption, strShown);
}

void CMessageBox::SetObserver(Observer observer)
{
    TheObserver() = std::move(observer);
}

QString FormatText(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    va_copy(copy, args);
    const int nLen = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    QString strResult;
    if (nLen > 0)
    {
        std::vector<char> buf(static_cast<size_t>(nLen) + 1);
        std::vsnprintf(buf.data(), buf.size(), pszFormat, args);
        strResult = QString::fromUtf8(buf.data(), nLen);
    }
    va_end(args);
    return strResult;
}

} // namespace vt

/*
 * Keeps the text as given in m_strFullText and rewraps it after every resize and font change. Wrap
 * fills lines greedily from that full text, and Rewrap calls setText only when the wrapped result
 * changes.
 */
#include "resources/CMultiLineButton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>

namespace vt
{

CMultiLineButton::CMultiLineButton(const QString& strText, QWidget* pParent)
    : QPushButton(strText, pParent), m_strFullText(strText)
{
}

void CMultiLineButton::resizeEvent(QResizeEvent* pEvent)
{
    QPushButton::resizeEvent(pEvent);
    Rewrap();
}

void CMultiLineButton::changeEvent(QEvent* pEvent)
{
    QPushButton::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange)
        Rewrap();
}

QString CMultiLineButton::Wrap(const QString& strText, const QFontMetrics& fm, int nWidth)
{
    const int nRoom = nWidth - 8; // the frame and a little air on each side
    const QStringList words = strText.split(' ');
    QString strResult;
    QString strLine;
    // The mnemonic '&' is not drawn, so it is removed before measuring. The lambda works on its
    // own copy.
    auto visible = [](QString s) { return s.remove('&'); };
    for (const QString& strWord : words)
    {
        const QString strTry = strLine.isEmpty() ? strWord : strLine + ' ' + strWord;
        // The first word of a line is taken however wide it is, so a word longer than the room
        // overflows its line instead of being split.
        if (!strLine.isEmpty() && fm.horizontalAdvance(visible(strTry)) > nRoom)
        {
            strResult += strLine + '\n';
            strLine = strWord;
        }
        else
        {
            strLine = strTry;
        }
    }
    strResult += strLine;
    return strResult;
}

void CMultiLineButton::Rewrap()
{
    const QString strResult = Wrap(m_strFullText, QFontMetrics(font()), width());
    // Comparing with text() first avoids a setText when a resize leaves the wrapping unchanged.
    if (strResult != text())
        setText(strResult);
}

} // namespace vt

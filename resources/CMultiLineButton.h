#pragma once
// A push button whose text wraps over several lines to fit its width, like a multi-line
// button of a dialog template.

#include <QFontMetrics>
#include <QPushButton>
#include <QString>

namespace vt
{

/// Push button that breaks its text at spaces so that each line fits its width.
class CMultiLineButton : public QPushButton
{
public:
    /// `strText` may hold a mnemonic '&'; the parent owns the button.
    CMultiLineButton(const QString& strText, QWidget* pParent);

    /// The text as given, without the inserted line breaks.
    QString FullText() const { return m_strFullText; }

    /// `strText` broken at spaces so that each line fits a button `nWidth` pixels wide.
    static QString Wrap(const QString& strText, const QFontMetrics& fm, int nWidth);

    /// Breaks the text anew for the button's present width and font.
    void Rewrap();

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    QString m_strFullText;
};

} // namespace vt

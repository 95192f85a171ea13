/*
 * Turns a dialog's static label into a clickable link. SubclassDlgItem copies the label's place,
 * text and ID and deletes it, then PreSubclassWindow derives the target, the underlined and hover
 * fonts and the hand cursor. Mouse movement starts hover and a 100 ms timer, which polls the
 * cursor and ends hover once it leaves the control. A left click opens the target through
 * OpenWebAddress: a result above 32 marks the link visited, and anything else beeps and shows a
 * warning built from kOpenErrors and the string table.
 */
#include "support/CHyperLink.h"

#include "resources/LinkStrings.h"

#include "support/CUserInterface.h"

#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "support/LinkPolicy.h"
#include "support/UpdateCheck.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <array>
#include <utility>

namespace vt
{
namespace
{

// The open failure codes (the shell's numbering) and the string table entries of their texts.
constexpr std::array<std::pair<int, int>, 13> kOpenErrors{{
    {0, 2403},
    {2, 2404},
    {3, 2405},
    {5, 2406},
    {8, 2407},
    {11, 2408},
    {26, 2409},
    {27, 2410},
    {28, 2411},
    {29, 2412},
    {30, 2413},
    {31, 2414},
    {32, 2415},
}};

QString Text(int nId)
{
    return QString::fromStdString(LoadResString(nId));
}

// A tooltip that looks like rich text to Qt would be drawn as such: an address from a setting
// could show an image or a link there.
QString PlainToolTip(const QString& strText)
{
    // Text that Qt would treat as plain is returned as is; anything else is escaped and wrapped in
    // a paragraph that keeps its spaces, so for example "<b>x</b>" shows those characters
    // literally.
    if (!Qt::mightBeRichText(strText))
        return strText;
    return QStringLiteral("<p style='white-space:pre'>") + strText.toHtmlEscaped() +
           QStringLiteral("</p>");
}
} // namespace

CHyperLink::CHyperLink(QWidget* pParent) : QLabel(pParent)
{
    setMouseTracking(true);
}

CHyperLink::~CHyperLink()
{
    if (m_nQtTimerId)
        killTimer(m_nQtTimerId);
}

bool CHyperLink::SubclassDlgItem(int nId, QWidget* pParent)
{
    auto* pStatic = qobject_cast<QLabel*>(GetDlgItem(pParent, nId));
    // Also fails when the control found is this link itself, so a second call cannot delete it.
    if (!pStatic || pStatic == this)
        return false;
    setParent(pParent);
    setGeometry(pStatic->geometry());
    setText(pStatic->text());
    setAlignment(pStatic->alignment());
    // Plain format keeps the copied label text from being rendered as rich text.
    setTextFormat(Qt::PlainText);
    SetDlgCtrlID(this, nId);
    delete pStatic;
    PreSubclassWindow();
    show();
    return true;
}

void CHyperLink::PreSubclassWindow()
{
    // Without a target set beforehand, the label's text becomes the target, and an empty label
    // shows the target instead.
    if (m_strLinkTarget.isEmpty())
        m_strLinkTarget = text();
    if (text().isEmpty())
        setText(m_strLinkTarget);
    const QFont fontBase = font();
    m_fontUnderlined = fontBase;
    m_fontUnderlined.setUnderline(true);
    m_fontHover = fontBase;
    // The hover font is italic without underline; the normal one is the base font underlined.
    m_fontHover.setItalic(true);
    m_fontHover.setUnderline(false);
    LoadHandCursor();
    // The mode starts at 1, so this -1 always differs and installs the underlined font.
    SetUnderlineMode(-1);
    setToolTip(PlainToolTip(m_strLinkTarget));
}

void CHyperLink::LoadHandCursor()
{
    if (m_hHandCursor)
        return;
    m_hHandCursor = QCursor(Qt::PointingHandCursor);
    setCursor(*m_hHandCursor);
}

void CHyperLink::SetLinkTarget(const QString& strTarget)
{
    m_strLinkTarget = strTarget;
    setToolTip(PlainToolTip(m_strLinkTarget));
}

void CHyperLink::SetVisitedState(bool bVisited)
{
    m_bWasVisited = bVisited;
    update();
}

void CHyperLink::SetUnderlineMode(int nMode)
{
    if (nMode == m_nUnderlineMode)
        return;
    setFont(nMode == 1 ? m_fontHover : m_fontUnderlined);
    update();
    m_nUnderlineMode = nMode;
}

QColor CHyperLink::CurrentColour() const
{
    if (m_bHovering)
        return m_clrHover;
    return m_bWasVisited ? m_clrVisited : m_clrNormal;
}

void CHyperLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background of a button face, the text in the link's colour without a background.
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setFont(font());
    painter.setPen(CurrentColour());
    painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

void CHyperLink::OnMouseMove()
{
    // Only the first move of a hover does anything; the timer then takes over until the cursor
    // leaves.
    if (m_bHovering)
        return;
    m_bHovering = true;
    // Mode -1 swaps to the hover font; mode 1 already shows it, and other modes keep the
    // underline.
    if (m_nUnderlineMode == -1)
        setFont(m_fontHover);
    update();
    if (m_nQtTimerId)
        killTimer(m_nQtTimerId);
    m_nQtTimerId = startTimer(100);
}

void CHyperLink::OnHoverTimer(const QPoint& ptClient)
{
    // The cursor is still over the control, so hover and the timer go on.
    if (rect().contains(ptClient))
        return;
    m_bHovering = false;
    if (m_nQtTimerId)
    {
        killTimer(m_nQtTimerId);
        m_nQtTimerId = 0;
    }
    // Mode 1 keeps the hover font even when not hovering.
    if (m_nUnderlineMode != 1)
        setFont(m_fontUnderlined);
    update();
}

void CHyperLink::mouseMoveEvent(QMouseEvent* pEvent)
{
    OnMouseMove();
    QLabel::mouseMoveEvent(pEvent);
}

void CHyperLink::timerEvent(QTimerEvent* pEvent)
{
    // Ticks of any other timer go on to QLabel.
    if (m_nQtTimerId != 0 && pEvent->timerId() == m_nQtTimerId)
    {
        OnHoverTimer(mapFromGlobal(QCursor::pos()));
        return;
    }
    QLabel::timerEvent(pEvent);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton && rect().contains(pEvent->position().toPoint()))
    {
        OnLinkClicked();
        return;
    }
    QLabel::mouseReleaseEvent(pEvent);
}

void CHyperLink::OnLinkClicked()
{
    m_bHovering = false;
    const int nResult = OpenWebAddress(m_strLinkTarget, SW_SHOWNORMAL);
    // A failed open also clears an earlier visited state.
    m_bWasVisited = nResult > 32;
    if (m_bWasVisited)
    {
        SetVisitedState(true);
        return;
    }
    update();
    QApplication::beep();
    ShowOpenError(nResult, m_strLinkTarget);
}

QString CHyperLink::OpenErrorText(int nCode)
{
    for (const auto& [nKey, nTextId] : kOpenErrors)
    {
        if (nKey == nCode)
            return Text(nTextId);
    }
    // Codes not in the table get the generic text with its "%d" replaced, so code 99 yields that
    // text with 99 in it.
    return Text(IDS_UNKNOWN_OPEN_ERROR).replace(QStringLiteral("%d"), QString::number(nCode));
}

QString CHyperLink::OpenErrorMessage(int nCode, const QString& strAddress)
{
    QString strText = Text(IDS_OPEN_FAILED) + QStringLiteral("\n\n");
    // The address on a line of its own, so that the user can copy it and open it by hand.
    if (!strAddress.isEmpty())
        strText += ShownAddress(strAddress) + QStringLiteral("\n\n");
    strText += OpenErrorText(nCode);
    // What the desktop lacks, when nothing could be started for the address.
    if (nCode == 31 || nCode == 2)
    {
        // For example, code 2 with "mailto:someone" adds the missing mail program line, while the
        // same code with a web address adds the missing browser line.
        const bool bMail = strAddress.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
        strText += u'\n' + Text(bMail ? IDS_NO_MAIL_PROGRAM : IDS_NO_BROWSER);
    }
    return strText;
}

void CHyperLink::ShowOpenError(int nCode, const QString& strAddress)
{
    // The caption is the program's file name, as no other name was ever given to these boxes.
    const QString strCaption =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // For example, "/opt/app/tool.bin" gives the caption "tool".
    UserInterface().ShowMessage(nullptr, strCaption, OpenErrorMessage(nCode, strAddress), true);
}

} // namespace vt

#include "CHyperLink.h"

#include "CUserInterface.h"

#include "CTemplateBuilder.h"
#include "UpdateCheck.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <array>
#include <utility>

namespace vt
{
namespace
{

constexpr std::array<std::pair<int, const char*>, 13> kOpenErrors{{
    {0, "The operating system is out\nof memory or resources."},
    {2, "The specified file was not found."},
    {3, "The specified path was not found."},
    {5, "The operating system denied\naccess to the specified file."},
    {8, "There was not enough memory to complete the operation."},
    {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
    {26, "A sharing violation occurred. "},
    {27, "The filename association is\nincomplete or invalid."},
    {28, "The DDE transaction could not\nbe completed because the request timed out."},
    {29, "The DDE transaction failed."},
    {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
         "being processed."},
    {31, "There is no application associated\nwith the given filename extension."},
    {32, "The specified dynamic-link library was not found."},
}};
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
    if (!pStatic || pStatic == this)
        return false;
    setParent(pParent);
    setGeometry(pStatic->geometry());
    setText(pStatic->text());
    setAlignment(pStatic->alignment());
    setTextFormat(Qt::PlainText);
    SetDlgCtrlID(this, nId);
    delete pStatic;
    PreSubclassWindow();
    show();
    return true;
}

void CHyperLink::PreSubclassWindow()
{
    if (m_strLinkTarget.isEmpty())
        m_strLinkTarget = text();
    if (text().isEmpty())
        setText(m_strLinkTarget);
    const QFont fontBase = font();
    m_fontUnderlined = fontBase;
    m_fontUnderlined.setUnderline(true);
    m_fontHover = fontBase;
    m_fontHover.setItalic(true);
    m_fontHover.setUnderline(false);
    LoadHandCursor();
    SetUnderlineMode(-1);
    setToolTip(m_strLinkTarget);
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
    setToolTip(m_strLinkTarget);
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
    if (m_bHovering)
        return;
    m_bHovering = true;
    if (m_nUnderlineMode == -1)
        setFont(m_fontHover);
    update();
    if (m_nQtTimerId)
        killTimer(m_nQtTimerId);
    m_nQtTimerId = startTimer(100);
}

void CHyperLink::OnHoverTimer(const QPoint& ptClient)
{
    if (rect().contains(ptClient))
        return;
    m_bHovering = false;
    if (m_nQtTimerId)
    {
        killTimer(m_nQtTimerId);
        m_nQtTimerId = 0;
    }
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
    m_bWasVisited = nResult > 32;
    if (m_bWasVisited)
    {
        SetVisitedState(true);
        return;
    }
    update();
    QApplication::beep();
    ShowOpenError(nResult);
}

QString CHyperLink::OpenErrorText(int nCode)
{
    for (const auto& [nKey, pszText] : kOpenErrors)
    {
        if (nKey == nCode)
            return QString::fromLatin1(pszText);
    }
    return QStringLiteral("Unknown Error (%1) occurred.").arg(nCode);
}

void CHyperLink::ShowOpenError(int nCode)
{
    const QString strText = QStringLiteral("Unable to open hyperlink:\n\n") + OpenErrorText(nCode);
    // The caption is the program's file name, as no other name was ever given to these boxes.
    const QString strCaption =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    UserInterface().ShowMessage(nullptr, strCaption, strText, true);
}

} // namespace vt

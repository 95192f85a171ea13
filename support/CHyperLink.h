#pragma once
// A static text that behaves like a web link: link colours, hover font, hand cursor, a tooltip
// with the address, and a click that opens the address.

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <functional>
#include <optional>

namespace vt
{

/// Takes over a static control of a dialog (SubclassDlgItem) and makes it a link.
class CHyperLink : public QLabel
{
public:
    explicit CHyperLink(QWidget* pParent = nullptr);
    ~CHyperLink() override;

    /// Replaces the static `nId` of `pParent` (its place, text, alignment and ID) with this link
    /// and attaches it. False when there is no such static.
    bool SubclassDlgItem(int nId, QWidget* pParent);

    /// The address opened on a click; also the tooltip.
    void SetLinkTarget(const QString& strTarget);
    const QString& GetLinkTarget() const { return m_strLinkTarget; }
    /// Marks the link visited (its colour) and repaints.
    void SetVisitedState(bool bVisited);
    bool GetVisitedState() const { return m_bWasVisited; }
    /// 1: hover font; any other mode: underlined font (the mode after attaching is -1).
    void SetUnderlineMode(int nMode);
    int GetUnderlineMode() const { return m_nUnderlineMode; }
    bool IsHovering() const { return m_bHovering; }
    /// The text colour now: hover, else visited, else normal.
    QColor CurrentColour() const;
    const QFont& HoverFont() const { return m_fontHover; }
    const QFont& UnderlinedFont() const { return m_fontUnderlined; }
    bool HasHandCursor() const { return m_hHandCursor.has_value(); }

    /// A click: opens the address; on failure beeps and shows ShowOpenError.
    void OnLinkClicked();
    /// The mouse moved over the link.
    void OnMouseMove();
    /// A tick of the hover timer with the cursor at `ptClient` (control coordinates).
    void OnHoverTimer(const QPoint& ptClient);

    /// The text for an open failure code (the shell's numbering), in Dutch.
    static QString OpenErrorText(int nCode);
    /// The whole text of the open error box: that the link cannot be opened, the address on a
    /// line of its own (when given), the code's text and, when nothing could be started for it,
    /// what the desktop lacks (a mail program for mailto:, else a web browser).
    static QString OpenErrorMessage(int nCode, const QString& strAddress);
    /// Warning box with OpenErrorMessage, captioned with the program's file name, through the
    /// user interface seam.
    static void ShowOpenError(int nCode, const QString& strAddress = {});

protected:
    void PreSubclassWindow();
    void LoadHandCursor();
    void paintEvent(QPaintEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;

private:
    QColor m_clrNormal{0, 127, 0};
    QColor m_clrVisited{85, 26, 139};
    QColor m_clrHover{255, 0, 0};
    bool m_bHovering = false;
    bool m_bWasVisited = false;
    int m_nUnderlineMode = 1;
    QString m_strLinkTarget;
    QFont m_fontHover;
    QFont m_fontUnderlined;
    std::optional<QCursor> m_hHandCursor;
    int m_nHoverTimerId = 100; // the program's number; Qt hands out its own
    int m_nQtTimerId = 0;
};

} // namespace vt

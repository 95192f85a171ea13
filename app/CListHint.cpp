/*
 * Lays a hint panel over a list's viewport, so the header stays visible, with a wrapped label and
 * a row of buttons that ShowText rebuilds each time. An event filter on the viewport keeps the
 * panel covering it after every resize.
 */
#include "app/CListHint.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vt
{

CListHint::CListHint(QAbstractScrollArea* pList)
    : QWidget(pList->viewport()), m_pViewport(pList->viewport()), m_pLabel(new QLabel(this)),
      m_pButtons(new QWidget(this))
{
    setObjectName(QStringLiteral("listHint"));
    m_pLabel->setWordWrap(true);
    m_pLabel->setAlignment(Qt::AlignCenter);
    m_pLabel->setTextFormat(Qt::PlainText);
    auto* pButtonRow = new QHBoxLayout(m_pButtons);
    pButtonRow->setContentsMargins(0, 0, 0, 0);
    auto* pLayout = new QVBoxLayout(this);
    // Stretches of 1 above and 2 below put a third of the free height over the text and two thirds
    // under the buttons.
    pLayout->addStretch(1);
    pLayout->addWidget(m_pLabel);
    pLayout->addWidget(m_pButtons, 0, Qt::AlignHCenter);
    pLayout->addStretch(2);
    m_pViewport->installEventFilter(this);
    hide();
}

void CListHint::ShowText(const QString& strText, const std::vector<CButton>& vecButtons)
{
    m_pLabel->setText(strText);
    // Later: the text may change from within a click on one of these buttons.
    for (QPushButton* pOld : m_pButtons->findChildren<QPushButton*>())
    {
        // Hiding and unparenting take the old button out of the row and out of findChildren at
        // once; only its deletion waits.
        pOld->hide();
        pOld->setParent(nullptr);
        pOld->deleteLater();
    }
    for (const CButton& button : vecButtons)
    {
        auto* pButton = new QPushButton(button.first, m_pButtons);
        connect(pButton, &QPushButton::clicked, this, button.second);
        m_pButtons->layout()->addWidget(pButton);
    }
    m_pButtons->setVisible(!vecButtons.empty());
    setGeometry(m_pViewport->rect());
    show();
    raise();
}

void CListHint::Clear()
{
    hide();
    m_pLabel->clear();
}

QString CListHint::Text() const
{
    // Goes by visibility rather than by the label, so a hint hidden any other way also reads as
    // empty.
    return isHidden() ? QString() : m_pLabel->text();
}

bool CListHint::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pViewport && pEvent->type() == QEvent::Resize)
        setGeometry(m_pViewport->rect());
    return QWidget::eventFilter(pWatched, pEvent);
}

} // namespace vt

#include "app/CActivityDialog.h"

#include "app/CStoreWorker.h"
#include "resources/CTemplateBuilder.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

namespace vt
{
namespace
{
// Where the bar sits, in dialog units: between the text and the button.
constexpr int kBarX = 20, kBarY = 33, kBarWidth = 223, kBarHeight = 6;
// How long showing waits for the window system to map the window before painting it.
constexpr int kExposeWaitMs = 500;
// Slow work repaints the dialog no more often than this.
constexpr int kPaintIntervalMs = 100;
} // namespace

CActivityDialog::CActivityDialog(QWidget* pParent) : QDialog(pParent)
{
    const DialogTemplate* pTemplate = FindDialogTemplate("ACTIVITY");
    const QSize base = CTemplateBuilder::Build(*pTemplate, this);
    setFixedSize(size());
    setModal(false);
    // Its Cancel must reach a call on the store's thread that the window is waiting for.
    setProperty(CStoreWorker::kInputWhileWaiting, true);
    if (auto* pButton = qobject_cast<QPushButton*>(GetDlgItem(this, IDCANCEL)))
    {
        pButton->setAutoDefault(true);
        connect(pButton, &QPushButton::clicked, this, &CActivityDialog::reject);
    }
    m_pBar = new QProgressBar(this);
    m_pBar->setGeometry(
        CTemplateBuilder::MapDialogRect(QRect(kBarX, kBarY, kBarWidth, kBarHeight), base));
    m_pBar->setTextVisible(false);
    m_pBar->hide();
    hide();
}

void CActivityDialog::ShowText(const QString& strText)
{
    if (auto* pLabel = qobject_cast<QLabel*>(GetDlgItem(this, IDC_ACTIVITY_TEXT)))
        pLabel->setText(strText);
    const bool bWasVisible = isVisible();
    show();
    if (!bWasVisible)
    {
        // The work that follows runs on this thread and paints nothing: the window must be
        // mapped and painted before it starts, or it stays an empty box.
        QElapsedTimer wait;
        wait.start();
        while (windowHandle() && !windowHandle()->isExposed() && wait.elapsed() < kExposeWaitMs)
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    m_lastPaint.invalidate();
    PaintNow();
}

void CActivityDialog::ShowProgress(const QString& strText, int nDone, int nTotal)
{
    m_pBar->setRange(0, std::max(nTotal, 1));
    m_pBar->setValue(std::clamp(nDone, 0, std::max(nTotal, 1)));
    m_pBar->show();
    if (auto* pLabel = qobject_cast<QLabel*>(GetDlgItem(this, IDC_ACTIVITY_TEXT)))
        pLabel->setText(strText);
    if (!isVisible())
        ShowText(strText);
}

void CActivityDialog::HideProgress()
{
    m_pBar->hide();
}

void CActivityDialog::PaintNow()
{
    if (!isVisible() || (m_lastPaint.isValid() && m_lastPaint.elapsed() < kPaintIntervalMs))
        return;
    repaint();
    m_lastPaint.start();
}

void CActivityDialog::reject()
{
    m_bCancelled = true;
    // A call waiting for the server stops now, not when the server answers.
    CStoreWorker::CancelWaiting();
}

} // namespace vt

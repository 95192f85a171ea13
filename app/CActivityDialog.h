#pragma once
// The small progress window shown while slow work runs; Cancel raises a flag and cuts a call that
// waits for a mail server.

#include <QDialog>
#include <QElapsedTimer>

class QProgressBar;

namespace vt
{

/// Modeless progress dialog built from template "ACTIVITY".
class CActivityDialog : public QDialog
{
public:
    /// Builds the controls, hidden; `pParent` (the main dialog) owns it.
    explicit CActivityDialog(QWidget* pParent);

    /// Puts `strText` into the text control and shows the dialog, painted before the slow work
    /// that follows starts.
    void ShowText(const QString& strText);
    /// ShowText, with a bar showing nDone of nTotal below the text.
    void ShowProgress(const QString& strText, int nDone, int nTotal);
    /// Removes the bar again (the dialog stays as it is).
    void HideProgress();
    /// Paints the dialog now, when it is shown: slow work on this thread calls it now and then
    /// so that the dialog never stands there empty.
    void PaintNow();

    /// Set by Cancel; cleared when a folder load or a batch starts.
    bool IsCancelled() const { return m_bCancelled; }
    void ClearCancelled() { m_bCancelled = false; }

protected:
    /// Every way of cancelling lands here: the flag is set, a store call waited for is cut, the
    /// dialog stays.
    void reject() override;

private:
    QProgressBar* m_pBar = nullptr;
    QElapsedTimer m_lastPaint;
    bool m_bCancelled = false;
};

} // namespace vt

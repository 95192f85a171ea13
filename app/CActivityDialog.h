#pragma once
// The small progress window shown while slow work runs; Cancel only raises a flag.

#include <QDialog>

namespace vt
{

/// Modeless progress dialog built from template "ACTIVITY".
class CActivityDialog : public QDialog
{
public:
    /// Builds the controls, hidden; `pParent` (the main dialog) owns it.
    explicit CActivityDialog(QWidget* pParent);

    /// Puts `strText` into the text control and shows the dialog.
    void ShowText(const QString& strText);

    /// Set by Cancel; cleared when a folder load or a batch starts.
    bool IsCancelled() const { return m_bCancelled; }
    void ClearCancelled() { m_bCancelled = false; }

protected:
    /// Every way of cancelling lands here: only the flag is set, the dialog stays.
    void reject() override;

private:
    bool m_bCancelled = false;
};

} // namespace vt

#pragma once
// The small progress window shown while slow work runs; Cancel only raises a flag.

#include <QDialog>

namespace vt
{

/// Set by the activity dialog's Cancel, cleared when a folder load or a batch starts.
extern bool g_bActivityCancelled;

/// Modeless progress dialog built from template "ACTIVITY".
class CActivityDialog : public QDialog
{
public:
    /// Builds the controls, hidden; `pParent` (the main dialog) owns it.
    explicit CActivityDialog(QWidget* pParent);

    /// Puts `strText` into the text control and shows the dialog.
    void ShowText(const QString& strText);

protected:
    /// Every way of cancelling lands here: only the flag is set, the dialog stays.
    void reject() override;
};

/// The program's one activity dialog; created by the main dialog.
extern CActivityDialog* g_activityDlg;

} // namespace vt

#pragma once
// The new-version dialog (template 103): opens the download page or just closes, and can switch
// the check off for good.

#include <QDialog>

namespace vt
{

/// Dialog 103, shown when the maker publishes a higher version. Either button writes
/// "ShowCheck" from the check box.
class CUpdateDlg : public QDialog
{
public:
    explicit CUpdateDlg(QWidget* pParent = nullptr);

    /// Check box 2380 ("Deze melding niet meer tonen"); starts unchecked.
    int m_bDontShowAgain = 0;

    /// "Meer informatie...": stores the choice, opens the download page, closes with OK.
    void OnOK();
    /// "Afsluiten" or closing the window: stores the choice, closes with Cancel.
    void OnCancel();

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    /// The address of the download page ("host/download.php", no scheme).
    static QString DownloadAddress();

private:
    void DoDataExchange(bool bSaveAndValidate);
};

} // namespace vt

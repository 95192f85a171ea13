#pragma once
// The preferences dialog (template "PREFERENCES"): the main window's font, the log switch, the
// identity to open at start-up and the language.

#include <QDialog>
#include <QFont>
#include <QString>
#include <functional>
#include <string>

struct CIdentity;

namespace vt
{

/// Modal preferences dialog, run by the main window's button 1024.
class CPreferencesDlg : public QDialog
{
public:
    /// Puts a new font on the main window's controls (and keeps it as the window's font).
    using FontApplier = std::function<void(const QFont& font)>;

    explicit CPreferencesDlg(QWidget* pParent = nullptr);

    /// OnInitDialog, then runs the dialog; QDialog::Accepted after OK, else Rejected.
    int DoModal();

    int m_bSelectId = 0;           ///< check box 1026
    int m_bLogfile = 0;            ///< check box 1031
    QString m_strMyUsername;       ///< identity to open at start-up
    QString m_strLanguage;         ///< "Language": "" automatic, "nl" or "en" (radio 3150-3152)
    std::string m_szLastUsername;  ///< the identities file's "Last Username" (at most 255 bytes)
    QString m_szCurrentIdentity;   ///< identity selected in the main window when opened
    QWidget* m_pMainDlg = nullptr; ///< the main dialog, whose list 1029 gives the current font
    FontApplier m_fnApplyFont;     ///< set by the main dialog; the font button applies through it

    void OnInitDialog();
    /// OK: stores "SelectID", "MyUsername" (with several identities and 1026 on), "Logfile",
    /// "Language".
    void OnOK();
    /// Check box 1026 clicked: stores "SelectID" at once and enables the list with it.
    void OnSelectId();
    /// Button 1025: chooses a font, applies it to the main window at once and stores it.
    void OnChooseFont();

    /// "Toevoegen...": a new IMAP account, written to the identities file at once.
    void OnAddAccount();
    /// "Wijzigen...": changes the selected IMAP account in the identities file.
    void OnEditAccount();
    /// "Verwijderen": after a question, removes the selected IMAP account (and its remembered
    /// password); the mail on the server stays.
    void OnRemoveAccount();
    /// Whether accounts were added, changed or removed while the dialog was open.
    bool AccountsChanged() const { return m_bAccountsChanged; }

    void accept() override { OnOK(); }

private:
    void DoDataExchange(bool bSaveAndValidate);
    void ExchangeLanguage(bool bSaveAndValidate);
    void SelectString(const QString& strPrefix);

    /// Fills the IMAP account list from the identities file (the ids in the items' data).
    void FillAccounts();
    /// Adds the identities to list 1014 again after an account changed, keeping the selection.
    void RefillIdentities();
    /// Runs the account dialog on identity and writes the result; true when written.
    bool EditAccount(const CIdentity& identity);
    void UpdateAccountButtons();

    int m_bLogfileAtOpen = 0; ///< "Logfile" when the dialog opened: OK checks a log switched on
    bool m_bAccountsChanged = false;
};

} // namespace vt

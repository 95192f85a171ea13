#pragma once
// One IMAP account of the identities file (template "ACCOUNT"): added or changed.

#include "store/CIdentities.h"
#include "support/CAccountCheck.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

namespace vt
{

/// Modal: display name, server, security (TLS or STARTTLS, the port following it until the
/// user types another), port and user name. "Controleren" logs in off the user-interface
/// thread and says how it went. The password is asked (or taken from this run or the keyring)
/// and never written to the identities file.
class CAccountDlg : public QDialog
{
public:
    /// identity: the account to change, or a new one (empty id: an id is made). vecTakenNames:
    /// display names of the other identities, which the name must differ from.
    CAccountDlg(CIdentity identity, std::vector<std::string> vecTakenNames,
                QWidget* pParent = nullptr);
    ~CAccountDlg() override;

    /// The account as the user left it (after OK: with its "Store" address and a pinned
    /// fingerprint, if any).
    const CIdentity& Identity() const { return m_identity; }
    /// The "Store" address the fields make ("" when they are incomplete).
    std::string StoreAddress() const;

    /// "Controleren": asks for the password if need be and starts the check.
    void OnCheck();
    /// Whether a check is under way.
    bool IsChecking() const { return m_bChecking; }
    /// The result of the last check that ended (E_UNEXPECTED before any).
    HRESULT LastCheckResult() const { return m_hrLastCheck; }
    /// The text the last check left for the user.
    QString ResultText() const;

    void accept() override;

private:
    void OnSecurityChanged();
    void OnCheckDone(const CAccountCheckResult& result);
    void StartCheck();
    void SetResultText(const QString& strText);
    QString PasswordKey() const;

    CIdentity m_identity;
    std::vector<std::string> m_vecTakenNames;
    bool m_bChecking = false;
    HRESULT m_hrLastCheck = E_UNEXPECTED;
    QString m_strCheckPassword; ///< held only while a check runs
    bool m_bRememberPassword = false;
    std::string m_strPinnedFor; ///< "host:port" the identity's fingerprint was taken for
};

} // namespace vt

/*
 * Edits one IMAP account: the constructor fills the fields from the identity's parsed "Store"
 * address, and StoreAddress builds a new address from the fields whenever one is needed. OnCheck
 * finds or asks for a password, and StartCheck runs CAccountCheck::Run on a worker thread.
 * OnCheckDone then keeps or forgets the password, or pins a trusted certificate and starts the
 * check again. accept validates the fields and writes the name, address and id into m_identity.
 * m_strCheckPassword, m_bChecking and m_strPinnedFor carry state between these steps.
 */
#include "support/CAccountDlg.h"

#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "store/CStoreLocation.h"
#include "support/CPasswordKeeper.h"
#include "support/CUserInterface.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <algorithm>

namespace vt
{
namespace
{
// Default ports: StoreAddress leaves out the port when it equals the default for the chosen
// security, and OnSecurityChanged swaps one default for the other.
constexpr int kTlsPort = 993;
constexpr int kStartTlsPort = 143;

// Trimmed text of a line edit; empty when the id is missing or is not a QLineEdit.
QString FieldText(const QWidget* pDlg, int nId)
{
    const auto* pEdit = qobject_cast<const QLineEdit*>(GetDlgItem(pDlg, nId));
    return pEdit ? pEdit->text().trimmed() : QString();
}

void SetFieldText(QWidget* pDlg, int nId, const QString& strText)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(pDlg, nId)))
        pEdit->setText(strText);
}

// "host:port" of an address, what a pinned certificate belongs to.
std::string ServerKey(const std::string& strStore)
{
    // accept compares these keys to decide whether a pinned fingerprint still belongs to the
    // entered server.
    const CStoreLocation location = CStoreLocation::Parse(strStore);
    return location.strHost + ':' + std::to_string(location.nPort);
}

bool IsChecked(const QWidget* pDlg, int nId)
{
    const auto* pButton = qobject_cast<const QAbstractButton*>(GetDlgItem(pDlg, nId));
    return pButton && pButton->isChecked();
}
} // namespace

CAccountDlg::CAccountDlg(CIdentity identity, std::vector<std::string> vecTakenNames,
                         QWidget* pParent)
    : QDialog(pParent), m_identity(std::move(identity)), m_vecTakenNames(std::move(vecTakenNames))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    CTemplateBuilder::Build(*FindDialogTemplate("ACCOUNT"), this);
    setFixedSize(size());

    // Only an address that parses as IMAP with a host counts as an existing account; anything else
    // opens as new, with TLS and port 993.
    const CStoreLocation location = CStoreLocation::Parse(m_identity.m_strStore);
    m_strPinnedFor = ServerKey(m_identity.m_strStore);
    const bool bExisting =
        location.kind == CStoreLocation::EKind::Imap && !location.strHost.empty();
    SetFieldText(this, IDC_ACCOUNT_NAME, QString::fromStdString(m_identity.m_strUsername));
    SetFieldText(this, IDC_ACCOUNT_SERVER, QString::fromStdString(location.strHost));
    SetFieldText(this, IDC_ACCOUNT_USER, QString::fromStdString(location.strUser));
    // A new account starts with TLS from the first byte, what most providers offer.
    const bool bTls = bExisting ? location.bTls : true;
    if (auto* pTls = qobject_cast<QRadioButton*>(GetDlgItem(this, IDC_ACCOUNT_TLS)))
        pTls->setChecked(bTls);
    if (auto* pStartTls = qobject_cast<QRadioButton*>(GetDlgItem(this, IDC_ACCOUNT_STARTTLS)))
        pStartTls->setChecked(!bTls);
    SetFieldText(this, IDC_ACCOUNT_PORT, QString::number(bExisting ? location.nPort : kTlsPort));
    if (auto* pPort = qobject_cast<QLineEdit*>(GetDlgItem(this, IDC_ACCOUNT_PORT)))
        pPort->setMaxLength(5);
    if (auto* pResult = qobject_cast<QLabel*>(GetDlgItem(this, IDC_ACCOUNT_RESULT)))
        pResult->setTextFormat(Qt::PlainText);

    // Reacting only to toggled(true) runs OnSecurityChanged once per switch, although each switch
    // toggles both radio buttons.
    for (int nId : {IDC_ACCOUNT_TLS, IDC_ACCOUNT_STARTTLS})
        if (auto* pRadio = qobject_cast<QRadioButton*>(GetDlgItem(this, nId)))
            connect(pRadio, &QRadioButton::toggled, this,
                    [this](bool bOn)
                    {
                        if (bOn)
                            OnSecurityChanged();
                    });
    if (auto* pCheck = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_ACCOUNT_CHECK)))
        connect(pCheck, &QPushButton::clicked, this, &CAccountDlg::OnCheck);
    if (auto* pOk = qobject_cast<QPushButton*>(GetDlgItem(this, IDOK)))
        connect(pOk, &QPushButton::clicked, this, &CAccountDlg::accept);
    if (auto* pCancel = qobject_cast<QPushButton*>(GetDlgItem(this, IDCANCEL)))
        connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The labels' mnemonics lead to their fields (a label without a buddy shows the "&").
    const std::pair<const char*, int> kBuddies[] = {{"&Naam:", IDC_ACCOUNT_NAME},
                                                    {"&Server:", IDC_ACCOUNT_SERVER},
                                                    {"&Poort:", IDC_ACCOUNT_PORT},
                                                    {"&Gebruikersnaam:", IDC_ACCOUNT_USER}};
    // Labels are matched by their built text, so these strings must equal the template's label
    // texts exactly.
    for (QLabel* pLabel : findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        for (const auto& [pszText, nId] : kBuddies)
            if (pLabel->text() == CTemplateBuilder::TemplateText(pszText))
                pLabel->setBuddy(GetDlgItem(this, nId));
    if (QWidget* pName = GetDlgItem(this, IDC_ACCOUNT_NAME))
        pName->setFocus();
}

CAccountDlg::~CAccountDlg()
{
    // Overwrites the password's characters before the QString releases its buffer.
    std::fill(m_strCheckPassword.begin(), m_strCheckPassword.end(), QChar(0));
}

void CAccountDlg::OnSecurityChanged()
{
    // The port follows the security while it is a default one (or empty); a port the user
    // typed stays.
    const QString strPort = FieldText(this, IDC_ACCOUNT_PORT);
    // Example: with STARTTLS chosen, a port of 993 becomes 143, while 1993 stays.
    if (strPort.isEmpty() || strPort == QString::number(kTlsPort) ||
        strPort == QString::number(kStartTlsPort))
        SetFieldText(this, IDC_ACCOUNT_PORT,
                     QString::number(IsChecked(this, IDC_ACCOUNT_TLS) ? kTlsPort : kStartTlsPort));
}

std::string CAccountDlg::StoreAddress() const
{
    const QString strHost = FieldText(this, IDC_ACCOUNT_SERVER);
    const QString strUser = FieldText(this, IDC_ACCOUNT_USER);
    bool bNumber = false;
    const int nPort = FieldText(this, IDC_ACCOUNT_PORT).toInt(&bNumber);
    if (strHost.isEmpty() || strUser.isEmpty() || !bNumber || nPort < 1 || nPort > 65535 ||
        strHost.contains(QLatin1Char('/')) || strHost.contains(QLatin1Char('@')) ||
        strHost.contains(QLatin1Char(' ')))
        return {};
    const bool bTls = IsChecked(this, IDC_ACCOUNT_TLS);
    // An IPv6 address needs its brackets before the port.
    const QString strHostPart = strHost.contains(QLatin1Char(':'))
                                    ? QLatin1Char('[') + strHost + QLatin1Char(']')
                                    : strHost;
    QString strAddress = (bTls ? QStringLiteral("imaps://") : QStringLiteral("imap://")) +
                         QString::fromLatin1(QUrl::toPercentEncoding(strUser)) + QLatin1Char('@') +
                         strHostPart;
    if (nPort != (bTls ? kTlsPort : kStartTlsPort))
        strAddress += QLatin1Char(':') + QString::number(nPort);
    return (strAddress + QLatin1Char('/')).toStdString();
}

QString CAccountDlg::PasswordKey() const
{
    // Built from the parsed address, so the keyring key uses the host and port as the store will
    // see them.
    const CStoreLocation location = CStoreLocation::Parse(StoreAddress());
    return CPasswordKeeper::AccountKey(QString::fromStdString(location.strUser),
                                       QString::fromStdString(location.strHost), location.nPort);
}

QString CAccountDlg::ResultText() const
{
    const auto* pLabel = qobject_cast<const QLabel*>(GetDlgItem(this, IDC_ACCOUNT_RESULT));
    return pLabel ? pLabel->text() : QString();
}

void CAccountDlg::SetResultText(const QString& strText)
{
    if (auto* pLabel = qobject_cast<QLabel*>(GetDlgItem(this, IDC_ACCOUNT_RESULT)))
        pLabel->setText(strText);
}

void CAccountDlg::OnCheck()
{
    // Ignores clicks while a check runs.
    if (m_bChecking)
        return;
    if (StoreAddress().empty())
    {
        SetResultText(QString::fromStdString(LoadResString(IDS_CHECK_BAD_ADDRESS)));
        return;
    }
    // Only AskPassword sets this, so a password found in the keeper is kept later with remember
    // off.
    m_bRememberPassword = false;
    // The keeper is tried first; the user is asked only when it has no password, and cancelling
    // ends the check.
    if (!CPasswordKeeper::Find(PasswordKey(), &m_strCheckPassword) &&
        !UserInterface().AskPassword(this, FieldText(this, IDC_ACCOUNT_USER),
                                     FieldText(this, IDC_ACCOUNT_SERVER), QString(),
                                     &m_strCheckPassword, &m_bRememberPassword))
    {
        SetResultText(QString::fromStdString(LoadResString(IDS_CHECK_NO_PASSWORD)));
        return;
    }
    StartCheck();
}

void CAccountDlg::StartCheck()
{
    // Stays true until OnCheckDone, which also re-enables the button.
    m_bChecking = true;
    SetResultText(QString::fromStdString(LoadResString(IDS_CHECK_RUNNING)));
    if (QWidget* pCheck = GetDlgItem(this, IDC_ACCOUNT_CHECK))
        pCheck->setEnabled(false);
    // The login may wait for the network for many seconds: it runs on a thread of its own so
    // that the dialog stays responsive; the result comes back through the thread's end.
    auto pResult = std::make_shared<CAccountCheckResult>();
    QThread* pThread = QThread::create(
        [pResult, strStore = StoreAddress(), strPassword = m_strCheckPassword.toStdString(),
         strFingerprint = m_identity.m_strFingerprint]() mutable
        {
            *pResult = CAccountCheck::Run(strStore, strPassword, strFingerprint);
            std::fill(strPassword.begin(), strPassword.end(), '\0');
        });
    // `this` is the context object, so the handler runs on the dialog's thread.
    connect(pThread, &QThread::finished, this, [this, pResult]() { OnCheckDone(*pResult); });
    connect(pThread, &QThread::finished, pThread, &QObject::deleteLater);
    pThread->start();
}

void CAccountDlg::OnCheckDone(const CAccountCheckResult& result)
{
    m_bChecking = false;
    m_hrLastCheck = result.hr;
    if (QWidget* pCheck = GetDlgItem(this, IDC_ACCOUNT_CHECK))
        pCheck->setEnabled(true);
    SetResultText(QString::fromStdString(CAccountCheck::Describe(result)));
    // On success the password is kept; a failed login forgets the stored one so the next check
    // asks again; a refused certificate is shown for the user to trust or not.
    if (SUCCEEDED(result.hr))
        CPasswordKeeper::Keep(PasswordKey(), m_strCheckPassword, m_bRememberPassword);
    else if (result.hr == STORE_E_LOGONFAILED)
        CPasswordKeeper::Forget(PasswordKey());
    else if (result.hr == STORE_E_CERTIFICATE && result.certificate.HasCertificate() &&
             UserInterface().TrustCertificate(this, result.certificate))
    {
        // Trusted: pinned for this account (written with it at OK), and checked again with it.
        m_identity.m_strFingerprint = result.certificate.strSha256;
        // Records the server the pin was taken for, which accept compares with the final address.
        m_strPinnedFor = ServerKey(StoreAddress());
        // Returns before the wipe below because the restarted check still needs
        // m_strCheckPassword.
        StartCheck();
        return;
    }
    // Reached after every outcome but a trusted certificate, so the password lives only for one
    // check.
    std::fill(m_strCheckPassword.begin(), m_strCheckPassword.end(), QChar(0));
    m_strCheckPassword.clear();
}

void CAccountDlg::accept()
{
    const QString strName = FieldText(this, IDC_ACCOUNT_NAME);
    const std::string strStore = StoreAddress();
    if (strName.isEmpty() || strStore.empty())
    {
        UserInterface().ShowMessage(this, windowTitle(),
                                    QString::fromStdString(LoadResString(IDS_ACCOUNT_INCOMPLETE)),
                                    true);
        return;
    }
    const std::string strUsername = strName.toStdString();
    // Names must differ exactly: the comparison is case-sensitive.
    if (std::find(m_vecTakenNames.begin(), m_vecTakenNames.end(), strUsername) !=
        m_vecTakenNames.end())
    {
        UserInterface().ShowMessage(
            this, windowTitle(),
            QString::fromStdString(LoadResString(IDS_ACCOUNT_NAME_TAKEN)).arg(strName), true);
        return;
    }
    // A pin belongs to one server: another server's certificate is decided about anew.
    if (m_strPinnedFor != ServerKey(strStore))
        m_identity.m_strFingerprint.clear();
    // A new account gets a braced, upper-case UUID as its id.
    if (m_identity.m_strId.empty())
        m_identity.m_strId =
            QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString();
    m_identity.m_strUsername = strUsername;
    m_identity.m_strStore = strStore;
    QDialog::accept();
}

} // namespace vt

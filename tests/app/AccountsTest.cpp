// IMAP accounts in the window: the account dialog with its check, the password and the
// certificate of an account, against a private Dovecot.
#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "store/CStoreLocation.h"
#include "support/CAccountDlg.h"
#include "support/CCertificateDlg.h"
#include "support/CPasswordDlg.h"
#include "support/CPasswordKeeper.h"
#include "support/CPreferencesDlg.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/support/CImapTestAccount.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>
#include <fstream>
#include <sstream>

namespace vt
{
namespace
{

using test::CDovecotServer;
using test::WaitFor;

// Reads the whole file byte for byte; a file that cannot be opened yields an empty string, since
// the failed stream inserts nothing.
std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Loads the same string-table entry the dialogs load, so expectations hold in whichever language
// the table carries.
QString Res(int nId)
{
    return QString::fromStdString(LoadResString(nId));
}

// The ASSERT_NE only leaves this helper, not the calling test, when the id is not a line edit; the
// test then goes on with the field unset.
void SetField(QWidget* pDlg, int nId, const QString& strText)
{
    auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(pDlg, nId));
    ASSERT_NE(pEdit, nullptr);
    pEdit->setText(strText);
}

// A missing control or one that is not a line edit gives an empty text, so a wrong id shows up as
// a failed comparison instead of a null dereference.
QString Field(QWidget* pDlg, int nId)
{
    auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(pDlg, nId));
    return pEdit ? pEdit->text() : QString();
}

// click() emits the button's signals and toggles a checkable one, so the dialog's handlers run as
// they would for a user's click.
void Click(QWidget* pDlg, int nId)
{
    auto* pButton = qobject_cast<QAbstractButton*>(GetDlgItem(pDlg, nId));
    ASSERT_NE(pButton, nullptr);
    pButton->click();
}

// Neither the desktop's keyring nor any other service of the developer's session is reached:
// the session bus is one that does not exist, as on a build machine.
class NoKeyring : public ::testing::Test
{
protected:
    // Runs before every test of the derived fixtures; ForgetRun drops any password kept for the
    // run, so no test sees one from an earlier test.
    void SetUp() override
    {
        // The last argument 1 overwrites an address the session already set, so the real bus is
        // never used.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velotrim-test-bus", 1);
        CPasswordKeeper::ForgetRun();
    }
    void TearDown() override { CPasswordKeeper::ForgetRun(); }
};

// --- The account dialog on its own ---

class AccountDialog : public NoKeyring
{
protected:
    // Records what the dialogs would have shown or asked (warnings, password questions,
    // certificates, confirmations) in vectors the tests read; its answers are set through its
    // fields and callbacks.
    test::CTestUserInterface m_ui;
};

// A new account defaults to TLS on 993; the security choice sets the port (STARTTLS 143) only
// while the port still holds a default.
TEST_F(AccountDialog, ANewAccountStartsWithTlsAndThePortFollowsTheSecurity)
{
    CAccountDlg dlg(CIdentity(), {});
    EXPECT_TRUE(qobject_cast<QRadioButton*>(GetDlgItem(&dlg, IDC_ACCOUNT_TLS))->isChecked());
    EXPECT_EQ(Field(&dlg, IDC_ACCOUNT_PORT), "993");
    Click(&dlg, IDC_ACCOUNT_STARTTLS);
    EXPECT_EQ(Field(&dlg, IDC_ACCOUNT_PORT), "143");
    Click(&dlg, IDC_ACCOUNT_TLS);
    EXPECT_EQ(Field(&dlg, IDC_ACCOUNT_PORT), "993");
    // A port the user typed is theirs.
    SetField(&dlg, IDC_ACCOUNT_PORT, "10993");
    Click(&dlg, IDC_ACCOUNT_STARTTLS);
    EXPECT_EQ(Field(&dlg, IDC_ACCOUNT_PORT), "10993");
}

TEST_F(AccountDialog, TheFieldsMakeTheStoreAddress)
{
    struct CRow
    {
        const char* pszServer;
        bool bStartTls;
        const char* pszPort;
        const char* pszUser;
        // An empty text means the dialog must give no address for the row.
        const char* pszAddress; ///< "" : incomplete or not an address
    };
    // Rows cover default ports left out (993 with imaps, 143 with imap), an explicit port kept, an
    // @ in the user sent as %40, an IPv6 host bracketed, spaces trimmed, and refusals for an empty
    // field, port 0, port 65536, non-digits, and a slash or @ in the host.
    const CRow rows[] = {
        {"imap.example.org", false, "993", "anna", "imaps://anna@imap.example.org/"},
        {"imap.example.org", true, "143", "anna", "imap://anna@imap.example.org/"},
        {"imap.example.org", false, "10993", "anna", "imaps://anna@imap.example.org:10993/"},
        {"imap.example.org", false, "993", "anna@example.org",
         "imaps://anna%40example.org@imap.example.org/"},
        {"::1", false, "993", "anna", "imaps://anna@[::1]/"},
        {" imap.example.org ", false, "993", " anna ", "imaps://anna@imap.example.org/"},
        {"", false, "993", "anna", ""},
        {"imap.example.org", false, "993", "", ""},
        {"imap.example.org", false, "0", "anna", ""},
        {"imap.example.org", false, "65536", "anna", ""},
        {"imap.example.org", false, "99a", "anna", ""},
        {"imap.example.org/evil", false, "993", "anna", ""},
        {"x@imap.example.org", false, "993", "anna", ""},
    };
    for (const CRow& row : rows)
    {
        // Names the row in any failure message, since all rows share the same expectations.
        SCOPED_TRACE(std::string(row.pszServer) + " " + row.pszPort + " " + row.pszUser);
        // A fresh dialog per row, so a security click from an earlier row cannot carry over.
        CAccountDlg dlg(CIdentity(), {});
        SetField(&dlg, IDC_ACCOUNT_SERVER, QString::fromUtf8(row.pszServer));
        // Security is chosen before the port is typed, so the click cannot replace the row's port
        // with its default.
        if (row.bStartTls)
            Click(&dlg, IDC_ACCOUNT_STARTTLS);
        SetField(&dlg, IDC_ACCOUNT_PORT, QString::fromUtf8(row.pszPort));
        SetField(&dlg, IDC_ACCOUNT_USER, QString::fromUtf8(row.pszUser));
        EXPECT_EQ(dlg.StoreAddress(), row.pszAddress);
        // Only valid addresses are parsed back: the user must come back trimmed, and TLS is the
        // opposite of choosing STARTTLS.
        if (*row.pszAddress)
        {
            // What the store reads back is what the user typed.
            const CStoreLocation location = CStoreLocation::Parse(row.pszAddress);
            EXPECT_EQ(QString::fromStdString(location.strUser),
                      QString::fromUtf8(row.pszUser).trimmed());
            EXPECT_EQ(location.bTls, !row.bStartTls);
        }
    }
}

TEST_F(AccountDialog, AnExistingAccountIsShownAndAnIncompleteOneIsNotTaken)
{
    CAccountDlg dlg(CIdentity("id-w", "Werk", "imap://piet@mail.example.nl:1143/"), {"Thuis"});
    EXPECT_EQ(Field(&dlg, IDC_ACCOUNT_NAME), "Werk");
    EXPECT_EQ(Field(&dlg, IDC_ACCOUNT_SERVER), "mail.example.nl");
    EXPECT_EQ(Field(&dlg, IDC_ACCOUNT_PORT), "1143");
    EXPECT_EQ(Field(&dlg, IDC_ACCOUNT_USER), "piet");
    EXPECT_TRUE(qobject_cast<QRadioButton*>(GetDlgItem(&dlg, IDC_ACCOUNT_STARTTLS))->isChecked());

    SetField(&dlg, IDC_ACCOUNT_NAME, "");
    // An empty name keeps the dialog open, so result() stays at its initial Rejected.
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    SetField(&dlg, IDC_ACCOUNT_NAME, "Thuis");
    dlg.accept();
    // Thuis is in the list of taken names, so this accept is refused as well.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Warnings are recorded in order: the incomplete fields first, then the taken name with the
    // name filled into the text.
    ASSERT_EQ(m_ui.Warnings().size(), 2u);
    EXPECT_EQ(m_ui.Warnings()[0], Res(IDS_ACCOUNT_INCOMPLETE));
    EXPECT_EQ(m_ui.Warnings()[1], Res(IDS_ACCOUNT_NAME_TAKEN).arg("Thuis"));
    SetField(&dlg, IDC_ACCOUNT_NAME, "Werk 2");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Renaming keeps the identity's id and its store address.
    EXPECT_EQ(dlg.Identity().m_strId, "id-w");
    EXPECT_EQ(dlg.Identity().m_strUsername, "Werk 2");
    EXPECT_EQ(dlg.Identity().m_strStore, "imap://piet@mail.example.nl:1143/");
}

TEST_F(AccountDialog, CheckingWithoutAPasswordSaysSoAndConnectsNowhere)
{
    CAccountDlg dlg(CIdentity(), {});
    SetField(&dlg, IDC_ACCOUNT_SERVER, "imap.example.org");
    SetField(&dlg, IDC_ACCOUNT_USER, "anna");
    // Without a password the check ends at once, before anything runs in the background, so
    // IsChecking is already false.
    dlg.OnCheck(); // the test's interface cancels the password question
    EXPECT_FALSE(dlg.IsChecking());
    ASSERT_EQ(m_ui.m_vecPasswordQuestions.size(), 1u);
    EXPECT_EQ(m_ui.m_vecPasswordQuestions[0].strUser, "anna");
    EXPECT_EQ(m_ui.m_vecPasswordQuestions[0].strHost, "imap.example.org");
    EXPECT_EQ(dlg.ResultText(), Res(IDS_CHECK_NO_PASSWORD));
}

// Describe maps a result code and a certificate problem to one text: certificate problems get the
// certificate text, a space and the problem, STORE_E_CERTIFICATE with no problem means no TLS, and
// only E_FAIL appends the server's reason.
TEST(AccountCheck, EveryOutcomeHasItsOwnWords)
{
    struct CRow
    {
        HRESULT hr;
        ECertificateProblem problem;
        QString strText;
    };
    const QString strUntrusted = Res(IDS_CHECK_CERTIFICATE) + " ";
    const CRow rows[] = {
        {S_OK, ECertificateProblem::None, Res(IDS_CHECK_OK)},
        {STORE_E_LOGONFAILED, ECertificateProblem::None, Res(IDS_CHECK_LOGON_FAILED)},
        {STORE_E_CONNECTIONLOST, ECertificateProblem::None, Res(IDS_CHECK_UNREACHABLE)},
        {STORE_E_TIMEOUT, ECertificateProblem::None, Res(IDS_CHECK_UNREACHABLE)},
        {STORE_E_CERTIFICATE, ECertificateProblem::None, Res(IDS_CHECK_NO_TLS)},
        {STORE_E_CERTIFICATE, ECertificateProblem::NotSent, strUntrusted + Res(IDS_CERT_NOT_SENT)},
        {STORE_E_CERTIFICATE, ECertificateProblem::Unreadable,
         strUntrusted + Res(IDS_CERT_UNREADABLE)},
        {STORE_E_CERTIFICATE, ECertificateProblem::UnknownIssuer,
         strUntrusted + Res(IDS_CERT_UNKNOWN_ISSUER)},
        {STORE_E_CERTIFICATE, ECertificateProblem::SelfSigned,
         strUntrusted + Res(IDS_CERT_SELF_SIGNED)},
        {STORE_E_CERTIFICATE, ECertificateProblem::Expired, strUntrusted + Res(IDS_CERT_EXPIRED)},
        {STORE_E_CERTIFICATE, ECertificateProblem::NotYetValid,
         strUntrusted + Res(IDS_CERT_NOT_YET_VALID)},
        {STORE_E_CERTIFICATE, ECertificateProblem::WrongHost,
         strUntrusted + Res(IDS_CERT_WRONG_HOST)},
        {STORE_E_CERTIFICATE, ECertificateProblem::Other, strUntrusted + Res(IDS_CERT_OTHER)},
        {STORE_E_UNSUPPORTED, ECertificateProblem::None, Res(IDS_CHECK_BAD_ADDRESS)},
        {E_FAIL, ECertificateProblem::None, Res(IDS_CHECK_OTHER) + " BYE going away"},
    };
    for (const CRow& row : rows)
    {
        SCOPED_TRACE(row.strText.toStdString());
        CAccountCheckResult result;
        result.hr = row.hr;
        result.certificate.problem = row.problem;
        // Every row sets a reason, so the rows prove the other codes leave it out of their texts.
        result.error.strReason = "BYE going away";
        const QString strText = QString::fromStdString(CAccountCheck::Describe(result));
        EXPECT_EQ(strText, row.strText);
        // No outcome may give an empty or blank text, whatever the table expects.
        EXPECT_FALSE(strText.trimmed().isEmpty());
    }
}

TEST(PasswordDialog, ThePasswordIsNotEchoedAndRememberingIsOffAtFirst)
{
    // The third argument is a note shown in front of the prompt, joined by one space, as the check
    // of the label text below shows.
    CPasswordDlg dlg(QStringLiteral("anna"), QStringLiteral("imap.example.org"),
                     Res(IDS_PASSWORD_WRONG));
    auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(&dlg, IDC_PASSWORD_EDIT));
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dlg.Remember());
    const auto* pText = qobject_cast<QLabel*>(GetDlgItem(&dlg, IDC_PASSWORD_TEXT));
    EXPECT_EQ(pText->text(), Res(IDS_PASSWORD_WRONG) + " " +
                                 Res(IDS_PASSWORD_PROMPT).arg("anna", "imap.example.org"));
    pEdit->setText(QStringLiteral("geheim"));
    // The remember box starts cleared, so one click turns Remember on.
    Click(&dlg, IDC_PASSWORD_REMEMBER);
    EXPECT_EQ(dlg.Password(), "geheim");
    EXPECT_TRUE(dlg.Remember());
}

// Refusing is the default button and Trust is not even auto-default, so pressing Enter never
// trusts a certificate.
TEST(CertificateDialog, RefusingIsTheDefaultAndTheDetailsAreShown)
{
    CPeerCertificate certificate;
    certificate.problem = ECertificateProblem::Expired;
    certificate.strHost = "imap.example.org";
    certificate.strSubject = "CN=<b>imap</b>";
    certificate.strIssuer = "CN=CA";
    certificate.strNotBefore = "2020-01-01 00:00:00 UTC";
    certificate.strNotAfter = "2021-01-01 00:00:00 UTC";
    certificate.strSha256 = "00ff" + std::string(60, '1');
    CCertificateDlg dlg(certificate);
    auto* pRefuse = qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDCANCEL));
    auto* pTrust = qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDOK));
    ASSERT_TRUE(pRefuse && pTrust);
    EXPECT_TRUE(pRefuse->isDefault());
    EXPECT_FALSE(pTrust->isDefault());
    EXPECT_FALSE(pTrust->autoDefault());
    auto Text = [&dlg](int nId) { return qobject_cast<QLabel*>(GetDlgItem(&dlg, nId))->text(); };
    EXPECT_EQ(Text(IDC_CERT_TEXT),
              Res(IDS_CERT_INTRO).arg("imap.example.org", Res(IDS_CERT_EXPIRED)));
    // A server's texts are never markup.
    EXPECT_EQ(Text(IDC_CERT_SUBJECT), "CN=<b>imap</b>");
    EXPECT_EQ(qobject_cast<QLabel*>(GetDlgItem(&dlg, IDC_CERT_SUBJECT))->textFormat(),
              Qt::PlainText);
    EXPECT_EQ(Text(IDC_CERT_ISSUER), "CN=CA");
    EXPECT_EQ(Text(IDC_CERT_NOT_BEFORE), "2020-01-01 00:00:00 UTC");
    EXPECT_EQ(Text(IDC_CERT_NOT_AFTER), "2021-01-01 00:00:00 UTC");
    EXPECT_TRUE(Text(IDC_CERT_FINGERPRINT).startsWith("00:FF:11:11:"));
    // 64 hex digits are 32 bytes shown as upper-case pairs with colons between: 32 times 2 digits
    // plus 31 colons, which is 95, or 32 times 3 minus 1.
    EXPECT_EQ(Text(IDC_CERT_FINGERPRINT).size(), 32 * 3 - 1);
}

// --- Against the private Dovecot ---

class AccountsOnServer : public NoKeyring
{
protected:
    // Each test starts with no settings and no identities file; std::remove fails silently when
    // there is no file.
    void SetUp() override
    {
        NoKeyring::SetUp();
        ASSERT_TRUE(m_account.IsRunning());
        CSettings::RemoveAll();
        std::remove(CIdentities::DefaultPath().c_str());
    }

    /// The account dialog filled in for the server's user.
    void FillIn(CAccountDlg& dlg)
    {
        SetField(&dlg, IDC_ACCOUNT_NAME, "Server");
        SetField(&dlg, IDC_ACCOUNT_SERVER, "127.0.0.1");
        // The security stays TLS, so the port is the server's imaps port.
        SetField(&dlg, IDC_ACCOUNT_PORT, QString::number(m_account.Server().ImapsPort()));
        SetField(&dlg, IDC_ACCOUNT_USER, QString::fromStdString(m_account.User()));
    }

    /// Checks and waits for the result.
    HRESULT CheckAndWait(CAccountDlg& dlg)
    {
        // The check runs in the background, so IsChecking must be true right after OnCheck; the
        // wait gives it up to 60000 ms.
        dlg.OnCheck();
        EXPECT_TRUE(dlg.IsChecking());
        EXPECT_TRUE(WaitFor([&] { return !dlg.IsChecking(); }, 60000));
        return dlg.LastCheckResult();
    }

    /// Writes an identities file with only the server's account (fingerprint pinned or not).
    void WriteAccount(const std::string& strFingerprint)
    {
        CIdentities identities;
        // The fields are id, name, store address, password command left empty, and fingerprint; an
        // empty fingerprint pins nothing.
        identities.SetIdentity({"id-imap", "Server", m_account.Address(), "", strFingerprint});
        ASSERT_EQ(identities.Save(), S_OK);
    }

    void AnswerPassword(const char* pszPassword)
    {
        // The lambda keeps only the pointer, so the text must outlive the test's dialogs; the
        // callers pass literals and constants.
        m_ui.m_fnAskPassword = [pszPassword](const auto&) -> std::optional<QString>
        { return QString::fromUtf8(pszPassword); };
    }

    // Declared before m_ui, so the server account is set up first and torn down last.
    test::CImapTestAccount m_account;
    test::CTestUserInterface m_ui;
};

TEST_F(AccountsOnServer, TheCheckSaysOkAfterTheCertificateIsTrusted)
{
    AnswerPassword(CDovecotServer::kPassword);
    // The test's interface trusts a certificate only when this is set; otherwise it refuses.
    m_ui.m_bTrustCertificate = true;
    CAccountDlg dlg(CIdentity(), {});
    FillIn(dlg);
    // Refused first; trusted, so checked again at once with the pin.
    EXPECT_EQ(CheckAndWait(dlg), S_OK);
    EXPECT_EQ(dlg.ResultText(), Res(IDS_CHECK_OK));
    // One certificate question over the refused check and the pinned one: the repeat does not ask
    // again.
    ASSERT_EQ(m_ui.m_vecCertificates.size(), 1u);
    const CPeerCertificate& certificate = m_ui.m_vecCertificates[0];
    EXPECT_EQ(certificate.strSha256, m_account.Server().Fingerprint());
    EXPECT_EQ(certificate.strHost, "127.0.0.1");
    // Signed by the run's own CA, which the system does not know.
    EXPECT_EQ(certificate.problem, ECertificateProblem::UnknownIssuer);
    EXPECT_NE(certificate.strSubject.find("CN=localhost"), std::string::npos);
    EXPECT_FALSE(certificate.strIssuer.empty());
    EXPECT_NE(certificate.strIssuer, certificate.strSubject);
    // Only the length of the sample text matters: the dates must have the same form as it.
    EXPECT_EQ(certificate.strNotBefore.size(), std::string("2026-12-13 12:00:00 UTC").size());
    EXPECT_LT(certificate.strNotBefore, certificate.strNotAfter);

    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    // Accepting after the trusted check stores the server's fingerprint as the identity's pin.
    EXPECT_EQ(dlg.Identity().m_strFingerprint, m_account.Server().Fingerprint());
    EXPECT_EQ(dlg.Identity().m_strStore, "imaps://" + m_account.User() + "@127.0.0.1:" +
                                             std::to_string(m_account.Server().ImapsPort()) + "/");
    // Asked once: the second check took the password kept for the run.
    EXPECT_EQ(m_ui.m_vecPasswordQuestions.size(), 1u);
}

TEST_F(AccountsOnServer, TheCheckTellsAWrongPasswordAndARefusedCertificate)
{
    // With the fingerprint pinned, the check gets past the certificate to the login, so the wrong
    // password is what fails.
    AnswerPassword("wrong");
    CIdentity pinned;
    pinned.m_strFingerprint = m_account.Server().Fingerprint();
    {
        CAccountDlg dlg(pinned, {});
        FillIn(dlg);
        EXPECT_EQ(CheckAndWait(dlg), STORE_E_LOGONFAILED);
        EXPECT_EQ(dlg.ResultText(), Res(IDS_CHECK_LOGON_FAILED));
        // The refused password is not kept: the next check asks again.
        EXPECT_EQ(CheckAndWait(dlg), STORE_E_LOGONFAILED);
        EXPECT_EQ(m_ui.m_vecPasswordQuestions.size(), 2u);
    }
    AnswerPassword(CDovecotServer::kPassword);
    // A new dialog without a pin, and m_bTrustCertificate left unset, so the certificate is shown
    // and refused.
    CAccountDlg dlg(CIdentity(), {});
    FillIn(dlg);
    EXPECT_EQ(CheckAndWait(dlg), STORE_E_CERTIFICATE); // the test's interface refuses
    EXPECT_EQ(dlg.ResultText(), Res(IDS_CHECK_CERTIFICATE) + " " + Res(IDS_CERT_UNKNOWN_ISSUER));
    EXPECT_EQ(m_ui.m_vecCertificates.size(), 1u);
    // A refused certificate leaves no pin in the identity.
    EXPECT_TRUE(dlg.Identity().m_strFingerprint.empty());
}

TEST_F(AccountsOnServer, AnUnreachableServerIsSaidSo)
{
    AnswerPassword(CDovecotServer::kPassword);
    CAccountDlg dlg(CIdentity(), {});
    FillIn(dlg);
    // Port 1 of this machine, where nobody listens.
    SetField(&dlg, IDC_ACCOUNT_PORT, "1");
    // A refused connection is reported with the same code as a lost one.
    EXPECT_EQ(CheckAndWait(dlg), STORE_E_CONNECTIONLOST);
    EXPECT_EQ(dlg.ResultText(), Res(IDS_CHECK_UNREACHABLE));
}

TEST_F(AccountsOnServer, AnAccountAddedInThePreferencesIsWrittenWithoutItsPassword)
{
    AnswerPassword(CDovecotServer::kPassword);
    m_ui.m_bTrustCertificate = true;
    // The tests run with no keyring, so remembering keeps the password only for this run.
    m_ui.m_bRememberPassword = true; // no keyring: kept for the run only, and quietly
    CPreferencesDlg prefs;
    prefs.OnInitDialog();
    bool bDriven = false;
    // OnAddAccount runs the account dialog modally and does not return until it closes, so the
    // dialog is driven from a zero timer that fires inside that loop.
    QTimer::singleShot(
        0,
        [&]
        {
            // If the active modal widget is not the account dialog, any visible top-level account
            // dialog is taken instead.
            auto* pDlg = dynamic_cast<CAccountDlg*>(QApplication::activeModalWidget());
            if (!pDlg)
                for (QWidget* p : QApplication::topLevelWidgets())
                    if (auto* pAccount = dynamic_cast<CAccountDlg*>(p); pAccount && p->isVisible())
                        pDlg = pAccount;
            ASSERT_NE(pDlg, nullptr);
            FillIn(*pDlg);
            pDlg->OnCheck();
            ASSERT_TRUE(WaitFor([&] { return pDlg->LastCheckResult() == S_OK; }, 60000));
            // Set only after a successful check, so the later EXPECT_TRUE proves the lambda got
            // through to the OK click.
            bDriven = true;
            Click(pDlg, IDOK);
        });
    prefs.OnAddAccount();
    EXPECT_TRUE(bDriven);
    EXPECT_TRUE(prefs.AccountsChanged());
    CIdentities identities;
    ASSERT_EQ(identities.Load(), S_OK);
    // Without a file before, the local Maildir that stood in stays an identity beside it.
    ASSERT_EQ(identities.GetIdentities().size(), 2u);
    EXPECT_EQ(identities.GetIdentities()[0].m_strId, CIdentities::DEFAULT_ID);
    const CIdentity& added = identities.GetIdentities()[1];
    EXPECT_EQ(added.m_strUsername, "Server");
    EXPECT_EQ(added.m_strFingerprint, m_account.Server().Fingerprint());
    EXPECT_TRUE(added.m_strPasswordCommand.empty());
    const std::string strFile = ReadFile(CIdentities::DefaultPath());
    EXPECT_NE(strFile.find("Store="), std::string::npos);
    // The password text must appear nowhere in the identities file.
    EXPECT_EQ(strFile.find(CDovecotServer::kPassword), std::string::npos);
    EXPECT_EQ(m_ui.Warnings().size(), 0u);
    auto* pAccounts = qobject_cast<QListWidget*>(GetDlgItem(&prefs, IDC_PREF_ACCOUNTS));
    // The list shows only the added account, not the default identity.
    ASSERT_EQ(pAccounts->count(), 1);
    EXPECT_EQ(pAccounts->item(0)->text(), "Server");

    // Removing asks, then takes it out of the file.
    pAccounts->setCurrentRow(0);
    // The confirmation is answered yes, and m_vecQuestions must record that one question.
    m_ui.m_fnConfirm = [](const QString&) { return true; };
    prefs.OnRemoveAccount();
    ASSERT_EQ(identities.Load(), S_OK);
    ASSERT_EQ(identities.GetIdentities().size(), 1u);
    EXPECT_EQ(identities.GetIdentities()[0].m_strId, CIdentities::DEFAULT_ID);
    EXPECT_EQ(pAccounts->count(), 0);
    EXPECT_EQ(m_ui.m_vecQuestions.size(), 1u);
}

// --- Opening an account in the window ---

class AccountInWindow : public AccountsOnServer
{
protected:
    /// Starts a window on the identities file and waits until it shows the Inbox or failed.
    bool Open(CParclipDlg& dlg)
    {
        // True once the window has ended, warned or shown the Inbox; false only when Create fails
        // or nothing happens within 60000 ms.
        if (!dlg.Create())
            return false;
        return WaitFor([&] { return dlg.IsEnded() || !m_ui.Warnings().empty() || dlg.InboxItem(); },
                       60000);
    }
};

// Two windows in one run ask once, the password never reaches the identities file or the settings
// file, and after ForgetRun a third window asks again.
TEST_F(AccountInWindow, WithoutAKeyringThePasswordIsAskedOncePerRun)
{
    WriteAccount(m_account.Server().Fingerprint());
    AnswerPassword(CDovecotServer::kPassword);
    m_ui.m_bRememberPassword = true;
    {
        CParclipDlg dlg;
        ASSERT_TRUE(Open(dlg));
        EXPECT_NE(dlg.InboxItem(), nullptr);
        dlg.reject();
    }
    {
        CParclipDlg dlg;
        ASSERT_TRUE(Open(dlg));
        EXPECT_NE(dlg.InboxItem(), nullptr);
        dlg.reject();
    }
    EXPECT_EQ(m_ui.m_vecPasswordQuestions.size(), 1u);
    // Nothing alarming about the missing keyring, and the password went nowhere.
    EXPECT_TRUE(m_ui.m_vecMessages.empty());
    EXPECT_EQ(ReadFile(CIdentities::DefaultPath()).find(CDovecotServer::kPassword),
              std::string::npos);
    // The settings file is found through QSettings with the same organisation and application
    // names, so its path matches the one the program writes.
    EXPECT_EQ(ReadFile(QSettings(QStringLiteral("Brannick"), QStringLiteral("parclip"))
                           .fileName()
                           .toStdString())
                  .find(CDovecotServer::kPassword),
              std::string::npos);

    // A new run asks again.
    CPasswordKeeper::ForgetRun();
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    EXPECT_EQ(m_ui.m_vecPasswordQuestions.size(), 2u);
    dlg.reject();
}

TEST_F(AccountInWindow, AWrongPasswordIsAskedForAgain)
{
    WriteAccount(m_account.Server().Fingerprint());
    int nAsked = 0;
    // The first answer is wrong and every later one right, so the window must ask exactly twice,
    // the second time with the wrong-password note.
    m_ui.m_fnAskPassword = [&nAsked](const auto&) -> std::optional<QString> {
        return ++nAsked == 1 ? QStringLiteral("wrong")
                             : QString::fromUtf8(CDovecotServer::kPassword);
    };
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    EXPECT_NE(dlg.InboxItem(), nullptr);
    ASSERT_EQ(m_ui.m_vecPasswordQuestions.size(), 2u);
    EXPECT_EQ(m_ui.m_vecPasswordQuestions[0].strNote, "");
    EXPECT_EQ(m_ui.m_vecPasswordQuestions[1].strNote, Res(IDS_PASSWORD_WRONG));
    EXPECT_EQ(m_ui.m_vecPasswordQuestions[1].strUser, QString::fromStdString(m_account.User()));
    dlg.reject();
}

TEST_F(AccountInWindow, ARefusedCertificateOpensNothingAndPinsNothing)
{
    // No pin and m_bTrustCertificate left unset, so the certificate is shown once and refused.
    WriteAccount("");
    AnswerPassword(CDovecotServer::kPassword);
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    EXPECT_EQ(m_ui.m_vecCertificates.size(), 1u);
    ASSERT_EQ(m_ui.Warnings().size(), 1u);
    // The warning must carry the refusal's code in hex; its text is printed when the check fails.
    EXPECT_TRUE(m_ui.Warnings()[0].contains("0x800b0109")) << m_ui.Warnings()[0].toStdString();
    CIdentities identities;
    ASSERT_EQ(identities.Load(), S_OK);
    // The refusal leaves the stored identity without a pin.
    EXPECT_TRUE(identities.FindById("id-imap")->m_strFingerprint.empty());
}

// The first window pins the trusted certificate in the file; the second window trusts it without a
// question, and over both windows the password is asked once.
TEST_F(AccountInWindow, ATrustedCertificateIsPinnedAndNotAskedAgain)
{
    WriteAccount("");
    AnswerPassword(CDovecotServer::kPassword);
    m_ui.m_bTrustCertificate = true;
    {
        CParclipDlg dlg;
        ASSERT_TRUE(Open(dlg));
        EXPECT_NE(dlg.InboxItem(), nullptr);
        EXPECT_TRUE(m_ui.Warnings().empty());
        dlg.reject();
    }
    ASSERT_EQ(m_ui.m_vecCertificates.size(), 1u);
    EXPECT_EQ(m_ui.m_vecCertificates[0].strSha256, m_account.Server().Fingerprint());
    CIdentities identities;
    ASSERT_EQ(identities.Load(), S_OK);
    EXPECT_EQ(identities.FindById("id-imap")->m_strFingerprint, m_account.Server().Fingerprint());

    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    EXPECT_NE(dlg.InboxItem(), nullptr);
    EXPECT_EQ(m_ui.m_vecCertificates.size(), 1u);
    EXPECT_EQ(m_ui.m_vecPasswordQuestions.size(), 1u);
    EXPECT_EQ(ReadFile(CIdentities::DefaultPath()).find(CDovecotServer::kPassword),
              std::string::npos);
    dlg.reject();
}

TEST_F(AccountInWindow, AChangedCertificateIsAskedAboutAgain)
{
    // A pin of another certificate: the server's is refused and shown again.
    WriteAccount(std::string(64, 'a'));
    AnswerPassword(CDovecotServer::kPassword);
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    ASSERT_EQ(m_ui.m_vecCertificates.size(), 1u);
    // The question shows the server's real fingerprint, not the pin.
    EXPECT_EQ(m_ui.m_vecCertificates[0].strSha256, m_account.Server().Fingerprint());
}

} // namespace
} // namespace vt

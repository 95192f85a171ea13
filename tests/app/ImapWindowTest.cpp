// The window on an IMAP account of a private Dovecot, reached through a relay that can stall or
// cut the connection: listing, preview and removal as on a Maildir, a window that stays live
// and cancels at once while the server keeps it waiting, lost connections, and mail that
// another program removes or delivers meanwhile.
#include "app/CActivityDialog.h"
#include "app/CCleanupDlg.h"
#include "app/CMessageListModel.h"
#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "store/CMessageEnumerator.h"
#include "store/imap/CImapSession.h"
#include "support/CPasswordKeeper.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/support/CImapTestAccount.h"
#include "tests/support/CSecretService.h"
#include "tests/support/CTcpRelay.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <fstream>

namespace vt
{
namespace
{

using test::CDovecotServer;
using test::CTcpRelay;
using test::WaitFor;

std::string WithFile(const std::string& strSubject)
{
    std::string strText = "From: Anna <anna@example.org>\r\nTo: Bert <bert@example.org>\r\n"
                          "Subject: " +
                          strSubject +
                          "\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                          "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
                          "Here it is.\r\n--b1\r\n"
                          "Content-Type: image/jpeg; name=\"beach.jpg\"\r\n"
                          "Content-Disposition: attachment; filename=\"beach.jpg\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n";
    for (int i = 0; i < 200; ++i)
        strText += "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYI\r\n";
    return strText + "--b1--\r\n";
}

constexpr int64_t kReceived = test::CImapTestAccount::kReceived;

class ImapWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No keyring of the developer's session is reached.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velotrim-test-bus", 1);
        CPasswordKeeper::ForgetRun();
        CSettings::RemoveAll();
        std::remove(CIdentities::DefaultPath().c_str());
        CStoreSession::SetNamespaceFactory({});
        ASSERT_TRUE(m_account.IsRunning());
        ASSERT_GT(m_relay.Port(), 0);
        CIdentities identities;
        identities.SetIdentity(
            {"id-imap", "Server",
             "imaps://" + m_account.User() + "@127.0.0.1:" + std::to_string(m_relay.Port()) + "/",
             "", m_account.Server().Fingerprint()});
        ASSERT_EQ(identities.Save(), S_OK);
        m_ui.m_fnAskPassword = [](const auto&) -> std::optional<QString>
        { return QString::fromUtf8(CDovecotServer::kPassword); };
    }
    void TearDown() override { CPasswordKeeper::ForgetRun(); }

    /// A connection of another mail program, straight to the server.
    void ConnectOther(CImapSession& session) const
    {
        ASSERT_NO_FATAL_FAILURE(m_account.ConnectOther(session));
        CImapSelectInfo info;
        ASSERT_EQ(session.Select("INBOX", &info), S_OK);
    }
    uint32_t Append(const std::string& strText, DWORD dwState, int nMinutes)
    {
        return m_account.Deliver("INBOX", strText, dwState, "$label1", kReceived + 60 * nMinutes);
    }
    /// The Inbox as another program sees it: each message's text.
    std::vector<std::string> InboxTexts()
    {
        CImapSession session;
        ConnectOther(session);
        std::vector<uint32_t> vecUids;
        EXPECT_EQ(session.SearchAll(&vecUids), S_OK);
        std::vector<std::string> vecTexts;
        for (uint32_t nUid : vecUids)
        {
            std::string strText;
            EXPECT_EQ(session.FetchText(nUid, &strText), S_OK);
            vecTexts.push_back(strText);
        }
        return vecTexts;
    }
    static int WithAttachment(const std::vector<std::string>& vecTexts)
    {
        return static_cast<int>(std::count_if(
            vecTexts.begin(), vecTexts.end(),
            [](const std::string& str) { return str.find("/9j/4AAQ") != std::string::npos; }));
    }

    std::string AllWarnings() const
    {
        std::string str;
        for (const QString& strBox : m_ui.Warnings())
            str += strBox.toStdString() + "\n";
        return str;
    }

    bool Open(CParclipDlg& dlg)
    {
        if (!dlg.Create())
            return false;
        return WaitFor([&] { return dlg.IsEnded() || !m_ui.Warnings().empty() || dlg.InboxItem(); },
                       60000) &&
               dlg.InboxItem() && WaitFor([&] { return !dlg.ActivityDialog()->isVisible(); });
    }
    QTreeView* List(CParclipDlg& dlg) { return qobject_cast<QTreeView*>(GetDlgItem(&dlg, 1001)); }
    void SelectRow(CParclipDlg& dlg, int nRow)
    {
        List(dlg)->selectionModel()->setCurrentIndex(dlg.MessageModel()->index(nRow, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    }
    void SelectAll(CParclipDlg& dlg)
    {
        for (int i = 0; i < dlg.MessageModel()->rowCount(); ++i)
            List(dlg)->selectionModel()->select(dlg.MessageModel()->index(i, 0),
                                                QItemSelectionModel::Select |
                                                    QItemSelectionModel::Rows);
    }
    int RowOf(CParclipDlg& dlg, const QString& strSubject)
    {
        for (int i = 0; i < dlg.MessageModel()->rowCount(); ++i)
            if (dlg.MessageModel()->index(i, 1).data().toString() == strSubject)
                return i;
        return -1;
    }

    test::CImapTestAccount m_account;
    CTcpRelay m_relay{m_account.Server().ImapsPort()};
    test::CTestUserInterface m_ui;
};

// The second namespace of a cleanup preview reaches the account on screen, whatever the
// identities file names once the choice is restored: the other server sees no login at all.
TEST_F(ImapWindow, TheTwinOfAnAccountLogsInToThatAccountAlone)
{
    CDovecotServer other;
    ASSERT_TRUE(other.IsRunning());
    CTcpRelay otherRelay(other.ImapsPort());
    const std::string strOtherUser = other.AddUser();
    Append(WithFile("One"), 0, 0);
    Append(WithFile("Two"), 0, 1);
    for (const bool bCommand : {false, true})
    {
        SCOPED_TRACE(bCommand ? "password command" : "typed password");
        const std::string strCommand = bCommand ? "echo secret" : "";
        CIdentities identities;
        identities.SetIdentity(
            {"id-imap", "Server",
             "imaps://" + m_account.User() + "@127.0.0.1:" + std::to_string(m_relay.Port()) + "/",
             strCommand, m_account.Server().Fingerprint()});
        identities.SetIdentity(
            {"id-other", "Other",
             "imaps://" + strOtherUser + "@127.0.0.1:" + std::to_string(otherRelay.Port()) + "/",
             strCommand, other.Fingerprint()});
        identities.SetValue(CIdentities::LAST_USER_ID, "id-other");
        ASSERT_EQ(identities.Save(), S_OK);

        CStoreSession session;
        ASSERT_TRUE(session.ApplyIdentityChoice("Server"));
        session.SetPassword(bCommand ? "" : CDovecotServer::kPassword);
        ASSERT_EQ(session.CreateNamespace(), S_OK);
        ASSERT_EQ(session.Initialize(1), S_OK);
        CIdentities after;
        ASSERT_EQ(after.Load(), S_OK);
        ASSERT_EQ(after.GetCurrent()->m_strId, "id-other"); // the file names the other again

        CStorePtr<IStoreNamespace> pTwin;
        ASSERT_EQ(session.TwinFactory()(pTwin.Put()), S_OK);
        CStorePtr<IStoreFolder> pInbox;
        ASSERT_EQ(pTwin->OpenFolder(FOLDERID_INBOX, 0, pInbox.Put()), S_OK);
        CMessageEnumerator messages(pInbox.Get());
        int nMessages = 0;
        while (messages.Next())
            ++nMessages;
        EXPECT_EQ(nMessages, 2);
        EXPECT_EQ(otherRelay.Connections(), 0);
        session.Close();
    }
}

// Closing the cleanup dialog while its preview waits for a server that sends nothing gives
// the window back at once: the preview's thread is left to end by itself.
TEST_F(ImapWindow, ClosingTheCleanupWhileItsPreviewWaitsDoesNotWaitForTheServer)
{
    Append(WithFile("One"), 0, 0);
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    ASSERT_EQ(CCleanupDlg::PreviewsRunning(), 0);
    const int nConnections = m_relay.Connections();
    m_relay.Stall(true);
    std::unique_ptr<CCleanupDlg> pCleanup = dlg.MakeCleanupDialog();
    ASSERT_TRUE(pCleanup);
    // The preview's own login reached the relay and waits there.
    ASSERT_TRUE(WaitFor([&] { return m_relay.Connections() > nConnections; }));
    EXPECT_FALSE(pCleanup->HasPreview());
    pCleanup.reset();
    // Closed while the server still holds its preview back.
    EXPECT_EQ(CCleanupDlg::PreviewsRunning(), 1);
    m_relay.Stall(false);
    EXPECT_TRUE(WaitFor([] { return CCleanupDlg::PreviewsRunning() == 0; }, 60000));
    QTest::qWait(50); // its last word to the closed dialog is dropped
    dlg.reject();
}

TEST_F(ImapWindow, ListsPreviewsAndRemovesAsOnAMaildir)
{
    Append(WithFile("Holiday"), MSG_STATE_SEEN | MSG_STATE_FLAGGED, 0);
    Append(test::PlainMessage("b@example.org", "a@example.org", "Thanks", "Lovely.\r\n"), 0, 1);
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    ASSERT_EQ(dlg.MessageModel()->rowCount(), 2);
    const int nRow = RowOf(dlg, "Holiday");
    ASSERT_GE(nRow, 0);
    // The paper clip comes from the listing's structure, without the message being read.
    EXPECT_EQ(dlg.MessageModel()->Image(nRow), CMessageListModel::kImagePaperClip);

    SelectRow(dlg, nRow);
    auto* pAttachments = qobject_cast<QListWidget*>(GetDlgItem(&dlg, 1003));
    ASSERT_TRUE(WaitFor([&] { return pAttachments->count() > 0; }));
    const auto found = pAttachments->findItems(QStringLiteral("beach.jpg"), Qt::MatchContains);
    ASSERT_EQ(found.size(), 1);
    found[0]->setSelected(true);
    dlg.OnRemoveAttachment();

    EXPECT_TRUE(m_ui.Warnings().empty()) << AllWarnings();
    EXPECT_EQ(m_ui.Notices(),
              std::vector<QString>{QStringLiteral("Bijlage(n) succesvol verwijderd")});
    const std::vector<std::string> vecTexts = InboxTexts();
    ASSERT_EQ(vecTexts.size(), 2u);
    EXPECT_EQ(WithAttachment(vecTexts), 0);
    // The window shows the new message in the old one's place.
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 2);
    EXPECT_EQ(RowOf(dlg, "Holiday"), nRow);
    dlg.reject();
}

TEST_F(ImapWindow, WithAKeyringARememberedPasswordIsNotAskedForInTheNextRun)
{
    ASSERT_TRUE(test::CSecretService::Shared().IsRunning());
    const QString strKey = CPasswordKeeper::AccountKey(QString::fromStdString(m_account.User()),
                                                       QStringLiteral("127.0.0.1"), m_relay.Port());
    m_ui.m_bRememberPassword = true; // "Onthouden"
    {
        CParclipDlg dlg;
        ASSERT_TRUE(Open(dlg));
        dlg.reject();
    }
    ASSERT_EQ(m_ui.m_vecPasswordQuestions.size(), 1u);
    // A new run takes it from the keyring.
    CPasswordKeeper::ForgetRun();
    {
        CParclipDlg dlg;
        ASSERT_TRUE(Open(dlg));
        EXPECT_NE(dlg.InboxItem(), nullptr);
        dlg.reject();
    }
    EXPECT_EQ(m_ui.m_vecPasswordQuestions.size(), 1u);
    // Only the keyring has it: not the identities file, not the settings.
    for (const std::string& strPath :
         {CIdentities::DefaultPath(),
          QSettings(QStringLiteral("Brannick"), QStringLiteral("parclip"))
              .fileName()
              .toStdString()})
    {
        std::ifstream in(strPath, std::ios::binary);
        const std::string strText((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        EXPECT_EQ(strText.find(CDovecotServer::kPassword), std::string::npos) << strPath;
    }

    // A remembered password the server no longer takes goes from the keyring and is asked for.
    ASSERT_TRUE(CPasswordKeeper::Keep(strKey, QStringLiteral("outdated"), true));
    CPasswordKeeper::ForgetRun();
    {
        CParclipDlg dlg;
        ASSERT_TRUE(Open(dlg));
        dlg.reject();
    }
    ASSERT_EQ(m_ui.m_vecPasswordQuestions.size(), 2u);
    EXPECT_EQ(m_ui.m_vecPasswordQuestions[1].strNote,
              QString::fromStdString(LoadResString(IDS_PASSWORD_WRONG)));
    CPasswordKeeper::ForgetRun();
    QString strKept;
    ASSERT_TRUE(CPasswordKeeper::Find(strKey, &strKept));
    EXPECT_EQ(strKept, QString::fromUtf8(CDovecotServer::kPassword));
    // The keyring stays for the rest of the process: no later test may find the password.
    CPasswordKeeper::Forget(strKey);
}

TEST_F(ImapWindow, AServerUnreachableAtTheStartIsAskedAboutAndTriedAgain)
{
    Append(WithFile("Holiday"), 0, 0);
    m_relay.CutAll(true);
    std::vector<QString> vecQuestions;
    m_ui.m_fnConfirm = [&](const QString& strText)
    {
        vecQuestions.push_back(strText);
        m_relay.Accept(); // the server is back before the user answers
        return true;
    };
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    ASSERT_EQ(vecQuestions.size(), 1u);
    EXPECT_TRUE(vecQuestions[0].startsWith(QStringLiteral("De mailserver 127.0.0.1 is niet "
                                                          "bereikbaar: ")))
        << vecQuestions[0].toStdString();
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 1);
    EXPECT_TRUE(m_ui.Warnings().empty()) << AllWarnings();
    dlg.reject();
}

TEST_F(ImapWindow, TheFolderTreeFollowsTheServersSpecialUse)
{
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    auto* pTree = qobject_cast<QTreeWidget*>(GetDlgItem(&dlg, 1000));
    ASSERT_NE(pTree, nullptr);
    // The Inbox, then Sent and Trash, named by their attributes, not their names; Drafts,
    // special by its name, stays out of the tree as it does on a Maildir.
    std::vector<QString> vecTop;
    for (int i = 0; i < pTree->topLevelItemCount(); ++i)
        vecTop.push_back(pTree->topLevelItem(i)->text(0));
    const std::vector<QString> vecWant{QStringLiteral("Inbox"), QStringLiteral("Verzonden"),
                                       QStringLiteral("Prullenbak")};
    EXPECT_EQ(vecTop, vecWant);
    // The sent folder's list names the recipients.
    dlg.LoadFolder(pTree->topLevelItem(1)->data(0, Qt::UserRole).toUInt());
    EXPECT_EQ(dlg.MessageModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("To"));
    EXPECT_TRUE(m_ui.Warnings().empty()) << AllWarnings();
    dlg.reject();
}

TEST_F(ImapWindow, AStalledServerLeavesTheWindowLiveAndCancelEndsTheWaitAtOnce)
{
    Append(WithFile("Holiday"), 0, 0);
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    ASSERT_EQ(dlg.MessageModel()->rowCount(), 1);

    m_relay.Stall(true);
    // While the folder is read, the event loop keeps running: timers fire, the activity dialog
    // with its Cancel is up, and Cancel ends the wait.
    int nTicks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++nTicks; });
    ticker.start(10);
    bool bActivityShown = false;
    QElapsedTimer sinceCancel;
    QTimer::singleShot(1500,
                       [&]
                       {
                           bActivityShown = dlg.ActivityDialog()->isVisible();
                           sinceCancel.start();
                           if (auto* pCancel = qobject_cast<QPushButton*>(
                                   GetDlgItem(dlg.ActivityDialog(), IDCANCEL)))
                               pCancel->click();
                       });
    QElapsedTimer loading;
    loading.start();
    dlg.LoadFolder(dlg.Session().CurrentFolderId());
    const qint64 nAfterCancelMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    ticker.stop();
    EXPECT_TRUE(bActivityShown);
    EXPECT_GE(nTicks, 50);
    // Cut by the Cancel, not ended by the server's time-out (30 s).
    EXPECT_GE(nAfterCancelMs, 0);
    EXPECT_LT(loading.elapsed(), 15000);
    EXPECT_TRUE(m_ui.Warnings().empty());
    EXPECT_TRUE(m_ui.m_vecQuestions.empty());
    EXPECT_FALSE(dlg.ActivityDialog()->isVisible());
    // The list says so, rather than show part of the folder or nothing at all.
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 0);
    EXPECT_EQ(dlg.ListHintText(), QStringLiteral("Laden afgebroken - F5 om opnieuw te laden"));
    // The picture of it for the documentation (VT_SCREENSHOT_DIR, see docs/building.md).
    if (const char* pszDir = std::getenv("VT_SCREENSHOT_DIR"))
    {
        EXPECT_TRUE(dlg.grab().save(QString::fromLocal8Bit(pszDir) + "/load-cancelled.png"));
    }

    // The server answers again: F5 reads the folder on a new connection.
    m_relay.Stall(false);
    QTest::keyClick(&dlg, Qt::Key_F5);
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 1);
    EXPECT_TRUE(dlg.ListHintText().isEmpty());
    EXPECT_TRUE(m_ui.Warnings().empty());

    // Cancelled once more; this time a click on the folder loads it again.
    m_relay.Stall(true);
    QTimer::singleShot(500,
                       [&]
                       {
                           if (auto* pCancel = qobject_cast<QPushButton*>(
                                   GetDlgItem(dlg.ActivityDialog(), IDCANCEL)))
                               pCancel->click();
                       });
    dlg.RefreshFolder();
    ASSERT_FALSE(dlg.ListHintText().isEmpty());
    m_relay.Stall(false);
    auto* pTree = qobject_cast<QTreeWidget*>(GetDlgItem(&dlg, 1000));
    ASSERT_TRUE(pTree && dlg.InboxItem());
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {},
                      pTree->visualItemRect(dlg.InboxItem()).center());
    ASSERT_TRUE(WaitFor([&] { return dlg.MessageModel()->rowCount() == 1; }));
    EXPECT_TRUE(dlg.ListHintText().isEmpty());
    EXPECT_TRUE(m_ui.Warnings().empty());
    dlg.reject();
}

TEST_F(ImapWindow, CancelStopsABatchThatWaitsForTheServer)
{
    for (int i = 0; i < 3; ++i)
        Append(WithFile("Picture " + std::to_string(i)), MSG_STATE_SEEN, i);
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    SelectAll(dlg);
    // The server stops answering as the run starts; Cancel comes a moment later.
    m_ui.m_fnConfirm = [&](const QString&)
    {
        m_relay.Stall(true);
        QTimer::singleShot(800,
                           [&]
                           {
                               if (auto* pCancel = qobject_cast<QPushButton*>(
                                       GetDlgItem(dlg.ActivityDialog(), IDCANCEL)))
                                   pCancel->click();
                           });
        return true;
    };
    QElapsedTimer batch;
    batch.start();
    dlg.OnRemoveAllAttachments();
    EXPECT_LT(batch.elapsed(), 15000); // cut by Cancel, not by the server's time-out
    EXPECT_FALSE(dlg.IsBatchRunning());
    EXPECT_EQ(m_ui.m_vecQuestions.size(), 1u); // the batch's own; no retry question
    EXPECT_TRUE(m_ui.Warnings().empty()) << AllWarnings();
    m_relay.Stall(false);
    const std::vector<std::string> vecTexts = InboxTexts();
    EXPECT_EQ(vecTexts.size(), 3u);
    EXPECT_EQ(WithAttachment(vecTexts), 3);
    dlg.reject();
}

TEST_F(ImapWindow, AConnectionCutInTheBatchIsMadeAnewByItselfAndNothingIsDoubled)
{
    for (int i = 0; i < 3; ++i)
        Append(WithFile("Picture " + std::to_string(i)), MSG_STATE_SEEN, i);
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    ASSERT_EQ(dlg.MessageModel()->rowCount(), 3);
    SelectAll(dlg);
    const int nConnections = m_relay.Connections();
    // Cut once the run has sent a little: in the middle of the first message's replace.
    m_ui.m_fnConfirm = [&](const QString& strText)
    {
        if (strText.contains(QStringLiteral("niet bereikbaar")))
            return false;
        m_relay.CutAfterClientBytes(400);
        return true;
    };
    dlg.OnRemoveAllAttachments();

    EXPECT_GT(m_relay.Connections(), nConnections);
    // One question: the batch's own; the lost connection was made anew without asking.
    EXPECT_EQ(m_ui.m_vecQuestions.size(), 1u);
    EXPECT_TRUE(m_ui.Warnings().empty()) << AllWarnings();
    const std::vector<std::string> vecTexts = InboxTexts();
    EXPECT_EQ(vecTexts.size(), 3u);
    EXPECT_EQ(WithAttachment(vecTexts), 0);
    dlg.reject();
}

TEST_F(ImapWindow, AServerGoneInTheBatchIsToldInDutchAndTheRetryFinishesTheJob)
{
    for (int i = 0; i < 3; ++i)
        Append(WithFile("Picture " + std::to_string(i)), MSG_STATE_SEEN, i);
    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    SelectAll(dlg);
    std::vector<QString> vecRetryQuestions;
    m_ui.m_fnConfirm = [&](const QString& strText)
    {
        if (strText.contains(QStringLiteral("niet bereikbaar")))
        {
            vecRetryQuestions.push_back(strText);
            return false;
        }
        m_relay.CutAfterClientBytes(400, true);
        return true;
    };
    dlg.OnRemoveAllAttachments();

    ASSERT_EQ(vecRetryQuestions.size(), 1u);
    EXPECT_TRUE(vecRetryQuestions[0].startsWith(QStringLiteral("De mailserver 127.0.0.1 is niet "
                                                               "bereikbaar: ")))
        << vecRetryQuestions[0].toStdString();
    EXPECT_TRUE(vecRetryQuestions[0].endsWith(QStringLiteral("Opnieuw proberen?")));
    EXPECT_TRUE(m_ui.Warnings().empty()) << AllWarnings();
    EXPECT_FALSE(dlg.IsBatchRunning());
    // Nothing lost: every message is there, the one cut half-way perhaps twice (its rebuilt
    // message stored, the original not yet removed) until the next run finishes it.
    const std::vector<std::string> vecBetween = InboxTexts();
    EXPECT_LE(vecBetween.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::any_of(vecBetween.begin(), vecBetween.end(),
                                [i](const std::string& str) {
                                    return str.find("Subject: Picture " + std::to_string(i)) !=
                                           std::string::npos;
                                }))
            << i;

    // The server is back: the same command finishes the job.
    m_relay.Accept();
    m_ui.m_fnConfirm = [](const QString&) { return true; };
    QTest::keyClick(&dlg, Qt::Key_F5);
    SelectAll(dlg);
    dlg.OnRemoveAllAttachments();
    EXPECT_TRUE(m_ui.Warnings().empty()) << AllWarnings();
    const std::vector<std::string> vecTexts = InboxTexts();
    EXPECT_EQ(vecTexts.size(), 3u);
    EXPECT_EQ(WithAttachment(vecTexts), 0);
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 3);
    dlg.reject();
}

TEST_F(ImapWindow, MailRemovedElsewhereGoesQuietlyAndNewMailComesOnF5)
{
    const uint32_t nGone = Append(WithFile("Going"), 0, 0);
    Append(WithFile("Staying"), 0, 1);

    CParclipDlg dlg;
    ASSERT_TRUE(Open(dlg));
    ASSERT_EQ(dlg.MessageModel()->rowCount(), 2);
    {
        CImapSession other;
        ConnectOther(other);
        ASSERT_EQ(other.MarkDeleted(nGone), S_OK);
        ASSERT_EQ(other.ExpungeUid(nGone), S_OK);
    }
    // Choosing it shows no error: the list is read anew without it.
    SelectRow(dlg, RowOf(dlg, "Going"));
    EXPECT_TRUE(WaitFor([&] { return dlg.MessageModel()->rowCount() == 1; }));
    EXPECT_EQ(RowOf(dlg, "Staying"), 0);
    EXPECT_TRUE(m_ui.Warnings().empty()) << AllWarnings();

    Append(WithFile("New"), 0, 2);
    QTest::keyClick(&dlg, Qt::Key_F5);
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 2);
    EXPECT_GE(RowOf(dlg, "New"), 0);
    EXPECT_TRUE(m_ui.Warnings().empty());
    dlg.reject();
}

} // namespace
} // namespace vt

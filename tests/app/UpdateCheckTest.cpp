// The update check: version comparison, the own version, the check end to end against a small
// HTTP server on 127.0.0.1 that the test runs itself, the new-version dialog and opening an
// address with the browser fallback.
#include "support/UpdateCheck.h"
#include "resources/CTemplateBuilder.h"
#include "support/CUpdateDlg.h"
#include "tests/app/CScratchDesktop.h"
#include "tests/app/DialogTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace vt
{
namespace
{

using test::WaitFor;

// ---- CompareVersions ------------------------------------------------------------------------

struct CompareRow
{
    const char* pszPublished;
    const char* pszOwn;
    // 1 when the published version is newer, 0 when equal, -1 when older. -21 when the published
    // text is not a version and -22 when the own text is not.
    int nExpected;
};

TEST(CompareVersions, Table)
{
    // The rows imply these rules: up to four dot-separated decimal parts, missing parts count as
    // 0, empty parts between dots are skipped, and leading zeros are allowed. Any other character,
    // including a space or a line break, or a fifth part makes the text invalid. Parts beyond 32
    // bits still compare by value.
    const CompareRow rows[] = {
        {"1.0.7.0", "1.0.7.0", 0},
        {"1.0.7", "1.0.7.0", 0}, // missing parts are 0
        {"1.0.8", "1.0.7.0", 1},
        {"1.1", "1.0.7.0", 1},
        {"2", "1.0.7.0", 1},
        {"1.0.6.9", "1.0.7.0", -1},
        {"0.9", "1.0.7.0", -1},
        {"1.0.10.0", "1.0.9.0", 1}, // numbers, not text
        {"1.0.9.0", "1.0.10.0", -1},
        {"1..8", "1.8.0.0", 0}, // runs of dots are one separator
        {".1.8.", "1.8", 0},
        {"001.0.8", "1.0.8", 0},     // leading zeros
        {"1.0.8\n", "1.0.7.0", -21}, // a trailing line break is not part of a version
        {"1.0.8\r\n", "1.0.7.0", -21},
        {"1. 0.8", "1.0.7.0", -21},
        {" 1.0.8", "1.0.7.0", -21},
        {"1.0.8.0.0", "1.0.7.0", -21}, // five parts
        {"1.0.8a", "1.0.7.0", -21},
        {"v1.0.8", "1.0.7.0", -21},
        {"1.0.-8", "1.0.7.0", -21},
        {"", "1.0.7.0", -21},
        {"...", "1.0.7.0", -21},
        {"1.0.8", "", -22},
        {"1.0.8", "1.0.7.x", -22},
        {"1.0.8", "1.0.7.0.1", -22},
        {"abc", "abc", -21},                           // the published text is judged first
        {"99999999999999999999.0", "4294967295.0", 1}, // beyond 32 bits still compares
        {"4294967296", "4294967295", 1},
    };
    for (const CompareRow& row : rows)
        EXPECT_EQ(CompareVersions(row.pszPublished, row.pszOwn), row.nExpected)
            << '"' << row.pszPublished << "\" vs \"" << row.pszOwn << '"';
}

TEST(GetFileVersionString, OwnFileHasTheVersionOthersHaveNone)
{
    // This test program carries the same record as trimlet.
    EXPECT_EQ(GetFileVersionString(QCoreApplication::applicationFilePath().toStdString()),
              "1.0.7.0");
    EXPECT_EQ(GetFileVersionString("/no/such/file"), "");
    QTemporaryDir dir;
    const QString strText = dir.filePath(QStringLiteral("text"));
    QFile file(strText);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1.0.7.0\n");
    file.close();
    EXPECT_EQ(GetFileVersionString(strText.toStdString()), "");
}

// ---- A tiny HTTP server ---------------------------------------------------------------------

/// Answers HEAD and GET on 127.0.0.1 from a fixed table, counting connections and recording the
/// request lines and user agents. Lives on the test's thread.
class CLocalHttpServer
{
public:
    struct Answer
    {
        // The defaults make an empty 200 answer, and the constructor lets Set take a braced
        // {status, body[, headers]}.
        Answer(int nStatusIn = 200, QByteArray bodyIn = {}, QByteArray extraHeadersIn = {})
            : nStatus(nStatusIn), body(std::move(bodyIn)), extraHeaders(std::move(extraHeadersIn))
        {
        }
        int nStatus;
        QByteArray body;
        QByteArray extraHeaders; ///< whole "Name: value\r\n" lines
        bool bEndless = false;   ///< after the body, fill bytes without end (up to a limit)
        char chFill = '\0';
    };

    /// What an endless answer may send at most before the server gives up itself.
    static constexpr qint64 kMaxEndlessBytes = 256LL * 1024 * 1024;

    CLocalHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server,
                         [this] { OnConnection(); });
    }
    // Port 0 lets the system choose a free port; Port() reports the one it chose.
    bool Listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return m_server.serverPort(); }
    void Close() { m_server.close(); }
    // Setting the same path again replaces the earlier answer.
    void Set(const QByteArray& path, Answer answer) { m_answers[path] = std::move(answer); }

    int m_nConnections = 0;
    QList<QByteArray> m_requestLines;
    QList<QByteArray> m_userAgents;
    qint64 m_nEndlessBytes = 0;    ///< fill bytes written by endless answers
    bool m_bEndlessClosed = false; ///< the client closed an endless answer's connection

private:
    void OnConnection()
    {
        // Every pending connection is taken on each signal. Each socket deletes itself once its
        // peer disconnects.
        while (QTcpSocket* pSocket = m_server.nextPendingConnection())
        {
            ++m_nConnections;
            QObject::connect(pSocket, &QTcpSocket::disconnected, pSocket, &QObject::deleteLater);
            QObject::connect(pSocket, &QTcpSocket::readyRead, pSocket,
                             [this, pSocket] { OnReadyRead(pSocket); });
        }
    }
    void OnReadyRead(QTcpSocket* pSocket)
    {
        // Bytes collect per socket until a blank line ends a request head. Several requests on one
        // connection are answered in turn. Any bytes after a head are treated as the start of the
        // next request.
        QByteArray& buffer = m_buffers[pSocket];
        buffer += pSocket->readAll();
        qsizetype nEnd;
        while ((nEnd = buffer.indexOf("\r\n\r\n")) >= 0)
        {
            const QByteArray head = buffer.left(nEnd);
            buffer.remove(0, nEnd + 4);
            const QList<QByteArray> lines = head.split('\n');
            // Lines are split at '\n' and trimmed, which also drops the '\r' at the end of each
            // line.
            const QByteArray requestLine = lines.value(0).trimmed();
            m_requestLines << requestLine;
            for (const QByteArray& line : lines)
            {
                // Header names are compared in lower case; 11 is the length of "user-agent:".
                if (line.toLower().startsWith("user-agent:"))
                    m_userAgents << line.mid(11).trimmed();
            }
            const QList<QByteArray> parts = requestLine.split(' ');
            const bool bHead = parts.value(0) == "HEAD";
            // A path with no answer set gets 404 "not found".
            const Answer answer = m_answers.value(parts.value(1), Answer{404, "not found"});
            // Only GET gets the endless stream. A HEAD on that path gets the normal headers below.
            if (answer.bEndless && !bHead)
            {
                StartEndless(pSocket, answer);
                continue;
            }
            // The reason phrase is only "OK" or "Error". Content-Length always gives the body's
            // size, even for HEAD, which receives the headers alone.
            QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.nStatus) +
                                  (answer.nStatus == 200 ? " OK" : " Error") +
                                  "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  QByteArray::number(answer.body.size()) + "\r\n" +
                                  answer.extraHeaders + "\r\n";
            if (!bHead)
                response += answer.body;
            pSocket->write(response);
        }
    }
    // An answer without length that goes on until the client closes it.
    void StartEndless(QTcpSocket* pSocket, const Answer& answer)
    {
        // There is no Content-Length and the header says Connection: close, so the client can find
        // the end only when the connection closes.
        pSocket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n" +
                       answer.extraHeaders + "\r\n" + answer.body);
        const QByteArray chunk(64 * 1024, answer.chFill);
        auto pump = [this, pSocket, chunk]
        {
            // Keeps at most about 1 MB queued in the socket and refills it on each bytesWritten.
            // At kMaxEndlessBytes it stops and disconnects by itself.
            while (pSocket->state() == QAbstractSocket::ConnectedState &&
                   pSocket->bytesToWrite() < 1024 * 1024 && m_nEndlessBytes < kMaxEndlessBytes)
                m_nEndlessBytes += pSocket->write(chunk);
            if (m_nEndlessBytes >= kMaxEndlessBytes)
                pSocket->disconnectFromHost();
        };
        QObject::connect(pSocket, &QTcpSocket::bytesWritten, pSocket, pump);
        // m_bEndlessClosed is set only when the connection ends before the limit, that is, when
        // the client closed it, not the server's own cut.
        QObject::connect(pSocket, &QTcpSocket::disconnected, pSocket,
                         [this]
                         {
                             if (m_nEndlessBytes < kMaxEndlessBytes)
                                 m_bEndlessClosed = true;
                         });
        // The first pump starts the flow; later pumps come from bytesWritten.
        pump();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

class UpdateCheck : public test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        for (const char* pszName : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(pszName);
        ASSERT_TRUE(m_server.Listen());
        CSettings::WriteString(QStringLiteral("UpdateHost"),
                               QStringLiteral("127.0.0.1:%1").arg(m_server.Port()));
        // The check asks for "/" with HEAD before the version file, so the home page must answer
        // 200.
        m_server.Set("/", {200, "<html>maker</html>"});
        // The fake opener records each address and reports success, so no real browser starts.
        m_ui.m_fnOpenUrl = [this](const QString& strUrl)
        {
            m_opened << strUrl;
            return true;
        };
    }
    void TearDown() override
    {
        // Update dialogs a test left open are deleted before the base tear-down.
        for (CUpdateDlg* pDlg : UpdateDialogs())
            delete pDlg;
        DialogTest::TearDown();
    }

    static QList<CUpdateDlg*> UpdateDialogs()
    {
        QList<CUpdateDlg*> list;
        for (QWidget* pWidget : QApplication::topLevelWidgets())
        {
            // Only visible dialogs count, so closed ones waiting for deferred deletion are not
            // seen.
            if (auto* pDlg = dynamic_cast<CUpdateDlg*>(pWidget); pDlg && pDlg->isVisible())
                list << pDlg;
        }
        return list;
    }

    /// Runs the check as the program does and waits for its thread to end and the events it
    /// posted to be handled.
    void RunCheck()
    {
        // The QPointer becomes null if the thread object is deleted, which also ends the wait. The
        // second processEvents handles events that were posted while the first round was being
        // handled.
        QPointer<QThread> pThread = StartUpdateCheck();
        ASSERT_TRUE(WaitFor([&] { return !pThread || pThread->isFinished(); }, 30000));
        QApplication::processEvents();
        QApplication::processEvents();
    }

    CLocalHttpServer m_server;
    QStringList m_opened;
};

struct PublishedRow
{
    int nStatus;
    QByteArray body;
    bool bDialog;
};

TEST_F(UpdateCheck, PublishedVersionsDecideTheDialog)
{
    // The first 512 bytes decide. In the 510-zeros row those bytes are 510 zeros then "1.", which
    // reads as version 1: older than the own version, so no dialog even though the whole text says
    // 1.0.8. A zero byte ends the text early, so "1.0.8" before garbage still counts.
    const PublishedRow rows[] = {
        {200, "1.0.8", true},
        {200, "1.1", true},
        {200, "1.0.10.0", true},
        {200, "1.0.7.0", false},
        {200, "1.0.7", false},
        {200, "1.0.6", false},
        {200, "1.0.8\n", false},
        {200, "1.0.8.0.0", false},
        {200, "", false},
        {200, QByteArray("1.0.8\0garbage", 13), true}, // the text ends at the first zero byte
        // One read of 512 bytes: the whole text would be 1.0.8, its first 512 bytes are "0...01."
        {200, QByteArray(510, '0') + "1.0.8", false},
        {404, "1.0.8", false}, // an error page is not a version file
        {500, "1.0.8", false},
    };
    for (const PublishedRow& row : rows)
    {
        // Each row replaces the answer and clears the log. Every run must send exactly a HEAD for
        // "/" and then a GET for the version file, even when the answer is not a version.
        m_server.Set("/vtrmversion.txt", {row.nStatus, row.body});
        m_server.m_requestLines.clear();
        RunCheck();
        const QList<CUpdateDlg*> dialogs = UpdateDialogs();
        EXPECT_EQ(dialogs.size(), row.bDialog ? 1 : 0)
            << row.nStatus << " " << row.body.constData();
        for (CUpdateDlg* pDlg : dialogs)
            delete pDlg;
        EXPECT_EQ(m_server.m_requestLines,
                  QList<QByteArray>({"HEAD / HTTP/1.1", "GET /vtrmversion.txt HTTP/1.1"}));
    }
    // Every request carries the same fixed user agent.
    ASSERT_FALSE(m_server.m_userAgents.isEmpty());
    for (const QByteArray& agent : m_server.m_userAgents)
        EXPECT_EQ(agent, "BrannickUpdateAgent");
}

TEST_F(UpdateCheck, AServerThatIsDownGivesNothing)
{
    const quint16 nPort = m_server.Port();
    // The port is closed but stays in UpdateHost, so the connection is refused. This gives neither
    // a dialog nor a message box.
    m_server.Close();
    CSettings::WriteString(QStringLiteral("UpdateHost"), QStringLiteral("127.0.0.1:%1").arg(nPort));
    RunCheck();
    EXPECT_TRUE(UpdateDialogs().isEmpty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UpdateCheck, ShowCheckOneSendsNothingAtAll)
{
    // With ShowCheck at 1, no connection is made at all, even though a newer version is offered.
    m_server.Set("/vtrmversion.txt", {200, "9.9"});
    CSettings::WriteInt(QStringLiteral("ShowCheck"), 1);
    RunCheck();
    // Give a stray request every chance to arrive.
    QThread::msleep(200);
    QApplication::processEvents();
    EXPECT_EQ(m_server.m_nConnections, 0);
    EXPECT_TRUE(UpdateDialogs().isEmpty());
}

TEST_F(UpdateCheck, NoHostOrAMalformedOneSendsNothing)
{
    m_server.Set("/vtrmversion.txt", {200, "9.9"});
    // An empty or blank host, one with a path, one with a user part and one with a scheme are all
    // refused before any connection is made.
    for (const char* pszHost : {"", "   ", "127.0.0.1:1/x", "user@127.0.0.1", "http://127.0.0.1"})
    {
        CSettings::WriteString(QStringLiteral("UpdateHost"), QString::fromLatin1(pszHost));
        RunCheck();
        EXPECT_TRUE(UpdateDialogs().isEmpty()) << pszHost;
    }
    EXPECT_EQ(m_server.m_nConnections, 0);
}

TEST_F(UpdateCheck, TheDialogNamesTheHostAndEitherButtonStoresTheCheckBox)
{
    m_server.Set("/vtrmversion.txt", {200, "1.0.8"});
    const QString strHost = QStringLiteral("127.0.0.1:%1").arg(m_server.Port());
    struct ButtonRow
    {
        int nButton;
        bool bTick;
        int nShowCheck;
        bool bOpens;
    };
    for (const ButtonRow& row :
         {ButtonRow{IDCANCEL, true, 1, false}, ButtonRow{IDOK, false, 0, true},
          ButtonRow{IDOK, true, 1, true}, ButtonRow{IDCANCEL, false, 0, false}})
    {
        CSettings::WriteInt(QStringLiteral("ShowCheck"), 0);
        m_opened.clear();
        RunCheck();
        const QList<CUpdateDlg*> dialogs = UpdateDialogs();
        ASSERT_EQ(dialogs.size(), 1);
        CUpdateDlg* pDlg = dialogs.front();
        EXPECT_EQ(pDlg->windowTitle(), QStringLiteral("Velotrim - Nieuwe versie beschikbaar"));
        // The dialog has no parent and is not modal, so it does not block the program's other
        // windows.
        EXPECT_EQ(pDlg->parent(), nullptr);
        EXPECT_FALSE(pDlg->isModal());
        EXPECT_EQ(qobject_cast<QLabel*>(GetDlgItem(pDlg, IDC_STATIC))->text(),
                  QStringLiteral("Een nieuwere versie van\nVelotrim\n is beschikbaar op ") +
                      strHost + QStringLiteral(" !"));
        auto* pCheck = qobject_cast<QCheckBox*>(GetDlgItem(pDlg, IDC_DONT_SHOW_AGAIN));
        EXPECT_FALSE(pCheck->isChecked());
        pCheck->setChecked(row.bTick);
        // The click may delete the dialog later, so a guarded pointer is used to see when it is
        // gone.
        QPointer<CUpdateDlg> pGuard = pDlg;
        qobject_cast<QPushButton*>(GetDlgItem(pDlg, row.nButton))->click();
        EXPECT_EQ(CSettings::GetInt(QStringLiteral("ShowCheck")), row.nShowCheck);
        EXPECT_EQ(m_opened, row.bOpens ? QStringList{QStringLiteral("http://") + strHost +
                                                     QStringLiteral("/download.php")}
                                       : QStringList{});
        // The dialog goes away by itself once closed.
        EXPECT_TRUE(WaitFor(
            [&]
            {
                // deleteLater takes effect only when deferred-delete events are sent, so each poll
                // sends them explicitly.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return pGuard.isNull();
            },
            2000));
    }
}

TEST_F(UpdateCheck, ClosingTheWindowCountsAsAfsluiten)
{
    CUpdateDlg dlg;
    qobject_cast<QCheckBox*>(GetDlgItem(&dlg, IDC_DONT_SHOW_AGAIN))->setChecked(true);
    dlg.show();
    // Closing with the window's own button is a rejection, yet the ticked box is still stored as
    // ShowCheck 1 and nothing is opened.
    dlg.close();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("ShowCheck")), 1);
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(UpdateCheck, AnEndlessReplyIsReadOnlyAsFarAsTheVersion)
{
    // The body is "1.0.8" and a zero byte, followed by endless zero fill. The dialog appearing
    // shows that the check read only its first bytes instead of waiting for an end that never
    // comes.
    CLocalHttpServer::Answer answer{200, QByteArray("1.0.8\0", 6)};
    answer.bEndless = true;
    m_server.Set("/vtrmversion.txt", answer);
    RunCheck();
    // The 512 bytes are enough: a check that waited for the end of the reply would meet its time
    // limit first, and that gives no dialog.
    EXPECT_EQ(UpdateDialogs().size(), 1);
    // The rest is not read: the connection is closed, after little more than the socket buffers.
    EXPECT_TRUE(WaitFor([&] { return m_server.m_bEndlessClosed; }, 3000));
    // The client closed the connection before the server's 256 MB limit and after far less than 64
    // MB had been written.
    EXPECT_LT(m_server.m_nEndlessBytes, 64LL * 1024 * 1024);
}

TEST_F(UpdateCheck, AnEndlessReplyWithoutAVersionIsNotReadToItsEnd)
{
    CLocalHttpServer::Answer answer{200, "x"};
    answer.bEndless = true;
    // Fill with 'y' leaves no zero byte, so the text "xyyy…" is no version and gives no dialog.
    // The reply must still be cut off early.
    answer.chFill = 'y';
    m_server.Set("/vtrmversion.txt", answer);
    RunCheck();
    EXPECT_TRUE(UpdateDialogs().isEmpty());
    EXPECT_TRUE(WaitFor([&] { return m_server.m_bEndlessClosed; }, 3000));
    EXPECT_LT(m_server.m_nEndlessBytes, 64LL * 1024 * 1024);
}

// Lines of a kilobyte each: Qt itself gives up on a reply with very many header lines, so short
// lines would test Qt's limit instead of ours.
QByteArray PaddingHeaders(int nBytes)
{
    // Each line is "X-Pad-i: " plus 1000 'p' and CRLF: 1011 bytes for i below 10, 1012 from 10 on.
    // For 12 KB (12288 bytes) that makes 13 lines (13146 bytes); for 20 KB (20480 bytes), 21 lines
    // (21242 bytes).
    QByteArray headers;
    for (int i = 0; headers.size() < nBytes; ++i)
        headers += "X-Pad-" + QByteArray::number(i) + ": " + QByteArray(1000, 'p') + "\r\n";
    return headers;
}

TEST_F(UpdateCheck, OversizedHeadersAreNotAnAnswer)
{
    // Headers under the limit are fine.
    m_server.Set("/vtrmversion.txt", {200, "1.0.8", PaddingHeaders(12 * 1024)});
    RunCheck();
    EXPECT_EQ(UpdateDialogs().size(), 1);
    for (CUpdateDlg* pDlg : UpdateDialogs())
        delete pDlg;
    // Over 16 KB of header lines: not the maker's version file.
    m_server.Set("/vtrmversion.txt", {200, "1.0.8", PaddingHeaders(20 * 1024)});
    RunCheck();
    EXPECT_TRUE(UpdateDialogs().isEmpty());
    // Nor an answer of the site at all: the version file is not even asked for.
    m_server.Set("/vtrmversion.txt", {200, "1.0.8"});
    // The oversized headers are now on the home page's answer. The check gives up after the HEAD,
    // as the request log shows.
    m_server.Set("/", {200, "<html>maker</html>", PaddingHeaders(20 * 1024)});
    m_server.m_requestLines.clear();
    RunCheck();
    EXPECT_TRUE(UpdateDialogs().isEmpty());
    EXPECT_EQ(m_server.m_requestLines, QList<QByteArray>({"HEAD / HTTP/1.1"}));
}

TEST_F(UpdateCheck, ADownloadPageThatCannotBeOpenedIsShownInDutch)
{
    // The desktop opener fails and the scratch desktop offers no browser, so the Dutch message box
    // names the address. The dialog is still accepted.
    test::CScratchDesktop desktop; // no browser to fall back on
    m_ui.m_fnOpenUrl = [](const QString&) { return false; };
    const QString strHost = QStringLiteral("127.0.0.1:%1").arg(m_server.Port());
    CUpdateDlg dlg;
    dlg.show();
    qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDOK))->click();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("De link kan niet worden geopend:\n\nhttp://") + strHost +
                              QStringLiteral("/download.php\n\nEr is geen programma gekoppeld "
                                             "aan dit soort bestand of adres.\nEr is geen "
                                             "webbrowser ingesteld, of hij kan niet worden "
                                             "gestart. Kopieer het adres hierboven om het in uw "
                                             "webbrowser te openen."));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(UpdateCheck, TheDialogShowsAHostThatLooksLikeMarkupAsText)
{
    // A host made of markup must be shown literally: the label uses plain text, and the text
    // contains the host unchanged.
    const QString strHost = QStringLiteral("<img src=\"file:///etc/hostname\"><b>x</b>");
    CSettings::WriteString(QStringLiteral("UpdateHost"), strHost);
    CUpdateDlg dlg;
    auto* pText = qobject_cast<QLabel*>(GetDlgItem(&dlg, IDC_STATIC));
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->textFormat(), Qt::PlainText);
    EXPECT_TRUE(pText->text().contains(strHost));
}

// ---- OpenWebAddress -------------------------------------------------------------------------

class OpenAddress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The XDG variables point into the temporary directory, so the desktop-file lookup sees
        // only the files this fixture writes. The earlier values are saved for TearDown.
        ASSERT_TRUE(m_dir.isValid());
        for (const char* pszName :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            m_saved.emplace_back(pszName, qEnvironmentVariable(pszName));
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath(QStringLiteral("etc")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("share")).toUtf8());
        QDir().mkpath(m_dir.filePath(QStringLiteral("config")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("data/applications")));
        // By default the desktop opener fails, which forces OpenWebAddress onto its browser
        // fallback.
        m_ui.m_fnOpenUrl = [this](const QString& strUrl)
        {
            m_tried << strUrl;
            return false;
        };
    }
    void TearDown() override
    {
        for (const auto& [strName, strValue] : m_saved)
            qputenv(strName.c_str(), strValue.toUtf8());
    }
    void WriteFile(const QString& strRel, const QByteArray& content, bool bExec = false)
    {
        QFile file(m_dir.filePath(strRel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (bExec)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // A browser that writes its arguments, one a line, to args.txt.
    void InstallBrowser(const QByteArray& execLine)
    {
        // The script writes each argument it receives on its own line to args.txt, so the test can
        // see exactly how the address was passed.
        WriteFile(QStringLiteral("browser.sh"),
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                      m_dir.filePath(QStringLiteral("args.txt")).toUtf8() + "\"\n",
                  true);
        // The default list names missing.desktop first and testbrowser.desktop second, so the
        // lookup must skip an entry that has no file. The added association points at a file that
        // does not exist either.
        WriteFile(QStringLiteral("config/mimeapps.list"),
                  "[Added Associations]\ntext/html=other.desktop\n\n[Default Applications]\n"
                  "text/html=missing.desktop;testbrowser.desktop;\n");
        WriteFile(QStringLiteral("data/applications/testbrowser.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Test\nExec=" + execLine + "\n");
    }
    QString Args()
    {
        const QString strPath = m_dir.filePath(QStringLiteral("args.txt"));
        // Waits up to five seconds for a non-empty file, then 50 ms more so that the script has
        // finished writing.
        WaitFor([&] { return QFile::exists(strPath) && QFileInfo(strPath).size() > 0; }, 5000);
        QThread::msleep(50);
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir m_dir;
    std::vector<std::pair<std::string, QString>> m_saved;
    QStringList m_tried;
    test::CTestUserInterface m_ui;
};

TEST_F(OpenAddress, TheDesktopOpenerComesFirstWithASchemeAdded)
{
    m_ui.m_fnOpenUrl = [this](const QString& strUrl)
    {
        m_tried << strUrl;
        return true;
    };
    EXPECT_GT(OpenWebAddress(QStringLiteral("example.invalid/download.php"), SW_SHOWNORMAL), 32);
    EXPECT_GT(OpenWebAddress(QStringLiteral("mailto:a@example.invalid"), SW_SHOWNORMAL), 32);
    EXPECT_GT(OpenWebAddress(QStringLiteral("localhost:8/x"), SW_SHOWNORMAL), 32);
    EXPECT_EQ(m_tried, QStringList({"http://example.invalid/download.php",
                                    "mailto:a@example.invalid", "http://localhost:8/x"}));
}

TEST_F(OpenAddress, WithoutABrowserEntryTheDesktopCodeIsReturned)
{
    // With the desktop opener failing and no browser entry, the desktop's own code 31 comes back.
    // ReadDefaultBrowserCommand reports 2 and leaves the command empty.
    EXPECT_EQ(OpenWebAddress(QStringLiteral("example.invalid/x"), SW_SHOWNORMAL), 31);
    QString strCommand;
    EXPECT_EQ(ReadDefaultBrowserCommand(&strCommand), 2);
    EXPECT_TRUE(strCommand.isEmpty());
}

struct ExecRow
{
    const char* pszExec;
    const char* pszArgs; // what the browser receives, one argument a line
};

TEST_F(OpenAddress, TheFallbackStartsTheBrowserCutAtItsFieldCode)
{
    const QString strBrowser = m_dir.filePath(QStringLiteral("browser.sh"));
    const QString strAddress = QStringLiteral("example.invalid/download.php?a=1 & b=\"2\"");
    // The command is cut at its first %u or %U: what comes before stays, with quotes removed, and
    // the address is added as one argument. Without %u the whole line is used, its other field
    // codes are dropped, and the address is added at the end.
    const ExecRow rows[] = {
        {"\"%1\" --new-window %u", "--new-window\n"},
        {"%1 --flag \"%U\" --after", "--flag\n"},
        {"%1 %f --x", "--x\n"}, // no %u: the whole line, other field codes dropped
        {"%1 --a %U --b %u", "--a\n"},
    };
    for (const ExecRow& row : rows)
    {
        QFile::remove(m_dir.filePath(QStringLiteral("args.txt")));
        InstallBrowser(QString::fromLatin1(row.pszExec).arg(strBrowser).toUtf8());
        QString strCommand;
        ASSERT_EQ(ReadDefaultBrowserCommand(&strCommand), 0);
        EXPECT_EQ(strCommand, QString::fromLatin1(row.pszExec).arg(strBrowser));
        EXPECT_GT(OpenWebAddress(strAddress, SW_SHOWNORMAL), 32) << row.pszExec;
        // The address arrives whole, as one argument, shell characters and all.
        EXPECT_EQ(Args(), QString::fromLatin1(row.pszArgs) + strAddress + u'\n') << row.pszExec;
    }
}

TEST_F(OpenAddress, ABrowserThatCannotBeStartedGivesFileNotFound)
{
    InstallBrowser("/no/such/browser --x %u");
    // A browser entry whose program cannot start gives 2.
    EXPECT_EQ(OpenWebAddress(QStringLiteral("example.invalid"), SW_SHOWNORMAL), 2);
}

} // namespace
} // namespace vt

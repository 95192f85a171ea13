// The window on an IMAP account of a private Dovecot, headless: from the click on a folder of
// many messages to its painted list, cold (nothing cached yet) and warm (opened again), and the
// longest the event loop stood still meanwhile (a 5 ms timer's largest gap); then the time from
// Cancel to the end of the wait while the server holds its answers back. The folder is
// "Groot", next to the Inbox, so that the window's start (which opens the Inbox) caches nothing
// of it.
// Usage: imap_window_bench [messages] [runs]   (default 10000 and 3; prints the medians)
#include "app/CActivityDialog.h"
#include "app/CMessageListModel.h"
#include "bench/BenchWindow.h"
#include "store/CIdentities.h"
#include "store/imap/CImapSession.h"
#include "tests/support/CDovecotServer.h"
#include "tests/support/CTcpRelay.h"

#include <QAbstractButton>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct CClick
{
    qint64 nMs = -1;     ///< click to the list painted with the folder's rows
    qint64 nDoneMs = 0;  ///< click to the end of its work (the last message's preview shown)
    qint64 nStallMs = 0; ///< longest gap between two ticks of a 5 ms timer meanwhile
    int nRows = 0;
};

// Notes when the list first paints with the rows wanted.
class CPaintWatch : public QObject
{
public:
    CPaintWatch(const vt::CParclipDlg& dlg, int nRows, const QElapsedTimer& timer, qint64* pnMs)
        : m_dlg(dlg), m_nRows(nRows), m_timer(timer), m_pnMs(pnMs)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint && *m_pnMs < 0 &&
            m_dlg.MessageModel()->rowCount() == m_nRows)
            *m_pnMs = m_timer.elapsed();
        return false;
    }

private:
    const vt::CParclipDlg& m_dlg;
    int m_nRows;
    const QElapsedTimer& m_timer;
    qint64* m_pnMs;
};

CClick ClickAndMeasure(vt::CParclipDlg& dlg, QTreeWidgetItem* pItem, int nRows)
{
    CClick click;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { click.nStallMs = std::max(click.nStallMs, sinceTick.restart()); });
    auto* pList = qobject_cast<QTreeView*>(vt::GetDlgItem(&dlg, 1001));
    QElapsedTimer timer;
    CPaintWatch watch(dlg, nRows, timer, &click.nMs);
    pList->viewport()->installEventFilter(&watch);
    timer.start();
    sinceTick.start();
    ticker.start(5);
    bench::ClickFolder(dlg, pItem);
    // A list painted only now, after the click's work, counts from here.
    pList->viewport()->repaint();
    click.nDoneMs = timer.elapsed();
    click.nStallMs = std::max(click.nStallMs, sinceTick.elapsed());
    ticker.stop();
    pList->viewport()->removeEventFilter(&watch);
    click.nRows = dlg.MessageModel()->rowCount();
    return click;
}

qint64 Median(std::vector<qint64> vec)
{
    std::sort(vec.begin(), vec.end());
    return vec.empty() ? 0 : vec[(vec.size() - 1) / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int nMessages = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int nRuns = argc > 2 ? std::atoi(argv[2]) : 3;
    bench::CBenchHome home("/nonexistent");
    if (!home.IsValid())
        return 2;
    QApplication app(argc, argv);
    bench::CBenchInterface ui;
    vt::SetUserInterface(&ui);

    std::vector<qint64> vecCold, vecWarm, vecColdStall, vecWarmStall, vecCancel;
    int nRows = 0;
    for (int nRun = 0; nRun < nRuns; ++nRun)
    {
        // A server per run, so that each cold click meets an empty cache.
        vt::test::CDovecotServer server;
        if (!server.IsRunning())
            return 2;
        const std::string strUser = server.AddUser();
        const std::string strMaildir = server.Dir() + "/mail/" + strUser + "/Maildir";
        bench::MakeFolder(strMaildir, {nMessages, 3, true, true});
        // Named as Dovecot's own delivery names them, with the size, which the server's SELECT
        // takes from the name instead of asking the file system.
        for (const auto& entry : fs::directory_iterator(strMaildir + "/.Groot/cur"))
        {
            const std::string strName = entry.path().filename().string();
            const size_t nColon = strName.find(':');
            fs::rename(entry.path(),
                       entry.path().parent_path() /
                           (strName.substr(0, nColon) + ",S=" + std::to_string(entry.file_size()) +
                            strName.substr(nColon)));
        }
        if (geteuid() == 0)
        {
            // The server's mail user is "nobody" when the bench runs as root.
            const std::string strChown = "chown -R nobody: '" + server.Dir() + "/mail'";
            if (std::system(strChown.c_str()) != 0)
                return 2;
        }
        {
            // The server indexes new files on their first listing, which a real account did
            // long before: not part of the window's time.
            CImapSession session;
            CImapSettings settings;
            settings.m_strHost = "127.0.0.1";
            settings.m_nPort = server.ImapsPort();
            settings.m_strUser = strUser;
            settings.m_strPassword = vt::test::CDovecotServer::kPassword;
            settings.m_strFingerprint = server.Fingerprint();
            CImapSelectInfo info;
            std::vector<CImapMessageInfo> vecInfo;
            if (session.Connect(settings) != S_OK || session.Select("Groot", &info) != S_OK ||
                session.FetchInfo(1, 0, &vecInfo) != S_OK)
                return 2;
        }
        // Through a relay, which holds the server's answers back for the Cancel measurement.
        vt::test::CTcpRelay relay(server.ImapsPort());
        CIdentities identities;
        identities.SetIdentity(
            {"id-imap", "Server",
             "imaps://" + strUser + "@127.0.0.1:" + std::to_string(relay.Port()) + "/",
             std::string("echo ") + vt::test::CDovecotServer::kPassword, server.Fingerprint()});
        if (identities.Save() != S_OK)
            return 2;

        vt::CParclipDlg dlg;
        if (!dlg.Create() || !bench::WaitForStore(dlg))
            return 2;
        QTreeWidgetItem* pGroot = bench::FolderItem(dlg);
        if (!pGroot)
            return 2;
        const CClick cold = ClickAndMeasure(dlg, pGroot, nMessages);
        ClickAndMeasure(dlg, dlg.InboxItem(), 0);
        const CClick warm = ClickAndMeasure(dlg, pGroot, nMessages);
        std::printf("run %d: cold %lld ms to the painted list (%lld ms with the preview, longest "
                    "stall %lld ms), warm %lld ms (%lld ms, stall %lld ms), %d rows\n",
                    nRun + 1, static_cast<long long>(cold.nMs),
                    static_cast<long long>(cold.nDoneMs), static_cast<long long>(cold.nStallMs),
                    static_cast<long long>(warm.nMs), static_cast<long long>(warm.nDoneMs),
                    static_cast<long long>(warm.nStallMs), warm.nRows);
        // A server that stops answering while the folder loads: Cancel after half a second.
        ClickAndMeasure(dlg, dlg.InboxItem(), 0);
        relay.Stall(true);
        QElapsedTimer sinceCancel;
        QTimer::singleShot(500,
                           [&]
                           {
                               sinceCancel.start();
                               if (auto* pCancel = qobject_cast<QAbstractButton*>(
                                       vt::GetDlgItem(dlg.ActivityDialog(), vt::IDCANCEL)))
                                   pCancel->click();
                           });
        bench::ClickFolder(dlg, pGroot);
        const qint64 nCancelMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        relay.Stall(false);
        std::printf("run %d: Cancel to the end of the wait %lld ms\n", nRun + 1,
                    static_cast<long long>(nCancelMs));
        vecCancel.push_back(nCancelMs);
        vecCold.push_back(cold.nMs);
        vecWarm.push_back(warm.nMs);
        vecColdStall.push_back(cold.nStallMs);
        vecWarmStall.push_back(warm.nStallMs);
        nRows = warm.nRows;
        dlg.reject();
    }
    std::printf(
        "imap window: messages=%d cold_ms=%lld warm_ms=%lld cold_stall_ms=%lld "
        "warm_stall_ms=%lld cancel_ms=%lld boxes=%d\n",
        nRows, static_cast<long long>(Median(vecCold)), static_cast<long long>(Median(vecWarm)),
        static_cast<long long>(Median(vecColdStall)), static_cast<long long>(Median(vecWarmStall)),
        static_cast<long long>(Median(vecCancel)), ui.m_nWarnings + ui.m_nNotices);
    home.Clean();
    return nRows == nMessages ? 0 : 1;
}

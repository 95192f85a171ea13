// Opening a folder of many messages in the real main dialog, headless: time from the folder
// click until the list is painted, memory, and the cost of scrolling (icons are resolved only
// for painted rows).
// Usage: trimlet_bench [messages] [--lf] (default 100000). The Maildir is made once under /tmp
// and reused by later runs; --lf writes its files with LF line ends, as Maildir files on Linux are.
#include "CMessageListModel.h"
#include "CParclipDlg.h"
#include "CSafeWebPage.h"
#include "CTemplateBuilder.h"
#include "CUserInterface.h"
#include "store/CLineEnds.h"
#include "store/Store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace
{

// The store's own share: enumerating the folder's properties without any window.
qint64 StoreOnlyMs(const std::string& strRoot, DWORD dwFolderId, int* pnCount)
{
    CStoreOptions options;
    options.m_strStore = strRoot;
    CStorePtr<IStoreNamespace> pNamespace;
    CreateStoreNamespace(pNamespace.Put(), &options);
    pNamespace->Initialize(nullptr, 0);
    QElapsedTimer timer;
    timer.start();
    CStorePtr<IStoreFolder> pFolder;
    pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
    int n = 0;
    if (pFolder)
    {
        CMessageEnumerator messages(pFolder.Get());
        while (messages.Next())
            ++n;
    }
    *pnCount = n;
    return timer.elapsed();
}

long StatusKb(const char* pszKey)
{
    std::ifstream in("/proc/self/status");
    std::string strLine;
    while (std::getline(in, strLine))
    {
        if (strLine.rfind(pszKey, 0) == 0)
            return std::stol(strLine.substr(std::string(pszKey).size()));
    }
    return -1;
}

std::string MakeStore(int nMessages, bool bLf)
{
    const std::string strRoot =
        "/tmp/vt-bench-maildir-" + std::to_string(nMessages) + (bLf ? "-lf" : "");
    const fs::path marker = fs::path(strRoot) / ".complete";
    if (fs::exists(marker))
        return strRoot;
    fs::remove_all(strRoot);
    for (const char* pszDir : {"cur", "new", "tmp", ".Groot/cur", ".Groot/new", ".Groot/tmp"})
        fs::create_directories(fs::path(strRoot) / pszDir);
    for (int i = 0; i < nMessages; ++i)
    {
        const std::string strPath = strRoot + "/.Groot/cur/" + std::to_string(1600000000 + i) +
                                    ".M" + std::to_string(i) + ".bench:2,S";
        std::ostringstream out;
        out << "From: Afzender " << (i % 977) << " <a" << i << "@example.org>\r\n"
            << "To: Ontvanger <to@example.org>\r\nSubject: Bericht nummer " << i
            << " over de =?UTF-8?B?Y2Fmw6k=?=\r\nMIME-Version: 1.0\r\n";
        if (i % 3 == 0)
            out << "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: "
                   "text/plain\r\n\r\ntekst\r\n--b\r\nContent-Type: application/pdf; "
                   "name=\"f.pdf\"\r\nContent-Transfer-Encoding: "
                   "base64\r\n\r\nJVBERi0=\r\n--b--\r\n";
        else
            out << "Content-Type: text/plain\r\n\r\nkorte tekst " << i << "\r\n";
        std::ofstream(strPath, std::ios::binary) << (bLf ? CLineEnds::ToLf(out.str()) : out.str());
        const time_t t = 1600000000 + i * 60;
        struct timeval times[2] = {{t, 0}, {t, 0}};
        utimes(strPath.c_str(), times);
    }
    std::ofstream(marker) << "ok\n";
    return strRoot;
}

// A box would wait for a click: it is printed and counted instead, and questions are declined.
class CCountingInterface : public vt::IUserInterface
{
public:
    void ShowMessage(QWidget*, const QString&, const QString& strText, bool) override
    {
        ++m_nBoxes;
        std::fprintf(stderr, "message box: %s\n", strText.toUtf8().constData());
    }
    bool Confirm(QWidget*, const QString&) override { return false; }
    QString AskSavePath(QWidget*, const QString&) override { return {}; }
    bool ChooseFont(QFont*) override { return false; }
    bool OpenUrl(const QString&) override { return false; }
    int m_nBoxes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    int nMessages = 100000;
    bool bLf = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--lf") == 0)
            bLf = true;
        else
            nMessages = std::atoi(argv[i]);
    }
    std::fprintf(stderr, "preparing a folder of %d messages (%s)...\n", nMessages,
                 bLf ? "LF" : "CR LF");
    const std::string strStore = MakeStore(nMessages, bLf);

    char szHome[] = "/tmp/vt-bench-home-XXXXXX";
    if (!mkdtemp(szHome))
        return 1;
    setenv("HOME", szHome, 1);
    setenv("XDG_CONFIG_HOME", (std::string(szHome) + "/.config").c_str(), 1);
    setenv("MAILDIR", strStore.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 0);

    vt::RegisterPreviewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    CCountingInterface ui;
    vt::SetUserInterface(&ui);
    const int& nBoxes = ui.m_nBoxes;

    vt::CParclipDlg dlg;
    dlg.Create();
    auto* pTree = qobject_cast<QTreeWidget*>(vt::GetDlgItem(&dlg, 1000));
    auto* pList = qobject_cast<QTreeView*>(vt::GetDlgItem(&dlg, 1001));
    QElapsedTimer wait;
    wait.start();
    while (!dlg.InboxItem() && wait.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    const long nRssBefore = StatusKb("VmRSS:");

    const auto found =
        pTree->findItems(QStringLiteral("Groot"), Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
    {
        std::fprintf(stderr, "folder not found\n");
        return 1;
    }
    int nStoreCount = 0;
    const DWORD dwFolderId = found.first()->data(0, Qt::UserRole).toUInt();
    const qint64 nStoreMs = StoreOnlyMs(strStore, dwFolderId, &nStoreCount);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {},
                      pTree->visualItemRect(found.first()).center());
    pList->viewport()->repaint();
    const qint64 nOpenMs = timer.elapsed();
    const int nRows = dlg.MessageModel()->rowCount();
    QApplication::processEvents(); // the icon requests of the painted rows
    const long nRssAfter = StatusKb("VmRSS:");

    // Scrolling: page by page through the first 50 pages, each painted and its icons resolved.
    QElapsedTimer scroll;
    scroll.start();
    const int nPages = 50;
    QScrollBar* pBar = pList->verticalScrollBar();
    for (int i = 0; i < nPages; ++i)
    {
        pBar->setValue(pBar->value() - pBar->pageStep());
        pList->viewport()->repaint();
        QApplication::processEvents();
    }
    const double dPageMs = static_cast<double>(scroll.elapsed()) / nPages;
    // Icons the listing told, and icons the window had to read a message for.
    int nFromListing = 0, nResolved = 0;
    for (int i = 0; i < nRows; ++i)
    {
        const auto image = dlg.MessageModel()->Image(i);
        const bool bKnown = image == vt::CMessageListModel::kImageEmpty ||
                            image == vt::CMessageListModel::kImagePaperClip;
        if (dlg.MessageModel()->Record(i)->nAttachments >= 0)
            ++nFromListing;
        else if (bKnown)
            ++nResolved;
    }

    std::printf("folder of %d messages: listed %d rows\n", nMessages, nRows);
    std::printf("click to painted list: %lld ms (target < 2000 ms)\n",
                static_cast<long long>(nOpenMs));
    std::printf("  of which the store's enumeration alone takes about %lld ms (%d messages)\n",
                static_cast<long long>(nStoreMs), nStoreCount);
    std::printf("memory: %ld MB resident before, %ld MB after, peak %ld MB (target < 250 MB)\n",
                nRssBefore / 1024, nRssAfter / 1024, StatusKb("VmHWM:") / 1024);
    std::printf("scrolling: %.1f ms per page; icons of %d rows known from the listing, %d rows "
                "read for theirs (painted ones only)\n",
                dPageMs, nFromListing, nResolved);
    std::printf("message boxes: %d\n", nBoxes);
    dlg.reject();
    fs::remove_all(szHome);
    return nRows == nMessages && nBoxes == 0 ? 0 : 1;
}

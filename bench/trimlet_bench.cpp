// Opening a folder of many messages in the real main dialog, headless: time from the folder
// click until the list is painted, memory, and the cost of scrolling (icons are resolved only
// for painted rows).
// Usage: trimlet_bench [messages] [--lf] (default 100000). The Maildir is made once under /tmp
// and reused by later runs; --lf writes its files with LF line ends, as Maildir files on Linux are.
#include "app/CMessageListModel.h"
#include "app/CParclipDlg.h"
#include "bench/BenchWindow.h"
#include "resources/CTemplateBuilder.h"
#include "store/CLineEnds.h"
#include "store/Store.h"
#include "support/CSafeWebPage.h"
#include "support/CUserInterface.h"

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

// The folder is made once and reused by later runs.
std::string MakeStore(int nMessages, bool bLf)
{
    const std::string strRoot =
        "/tmp/vt-bench-maildir-" + std::to_string(nMessages) + (bLf ? "-lf" : "");
    const fs::path marker = fs::path(strRoot) / ".complete";
    if (fs::exists(marker))
        return strRoot;
    bench::CFolderShape shape;
    shape.nMessages = nMessages;
    shape.bLf = bLf;
    bench::MakeFolder(strRoot, shape);
    std::ofstream(marker) << "ok\n";
    return strRoot;
}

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

    const bench::CBenchHome home(strStore);
    if (!home.IsValid())
        return 1;

    vt::RegisterPreviewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    bench::CBenchInterface ui;
    vt::SetUserInterface(&ui);

    vt::CParclipDlg dlg;
    dlg.Create();
    auto* pList = qobject_cast<QTreeView*>(vt::GetDlgItem(&dlg, 1001));
    bench::WaitForStore(dlg);
    const long nRssBefore = StatusKb("VmRSS:");

    QTreeWidgetItem* pFolder = bench::FolderItem(dlg);
    if (!pFolder)
    {
        std::fprintf(stderr, "folder not found\n");
        return 1;
    }
    int nStoreCount = 0;
    const DWORD dwFolderId = pFolder->data(0, Qt::UserRole).toUInt();
    const qint64 nStoreMs = StoreOnlyMs(strStore, dwFolderId, &nStoreCount);
    QElapsedTimer timer;
    timer.start();
    bench::ClickFolder(dlg, pFolder);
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
    std::printf("message boxes: %d\n", ui.m_nWarnings + ui.m_nNotices);
    dlg.reject();
    home.Clean();
    return nRows == nMessages && ui.m_nWarnings + ui.m_nNotices == 0 ? 0 : 1;
}

// The window's batch over a whole big folder, headless: every message of a generated folder is
// selected and "Alle bijlagen verwijderen van geselecteerde mails" runs to its summary. Prints the
// messages processed per second (all selected ones: rewritten and skipped alike).
// Usage: batch_bench [messages] [--every N] [--lf] (default 20000 messages, every 10th with an
// attachment). The folder is made afresh for every run, since the batch changes it.
#include "app/CMessageListModel.h"
#include "bench/BenchWindow.h"
#include "resources/CTemplateBuilder.h"
#include "support/CSafeWebPage.h"

#include <QPushButton>
#include <QTreeView>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    bench::CFolderShape shape;
    shape.nMessages = 20000;
    shape.nAttachmentEvery = 10;
    shape.bAlternative = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--lf") == 0)
            shape.bLf = true;
        else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc)
            shape.nAttachmentEvery = std::max(1, std::atoi(argv[++i]));
        else
            shape.nMessages = std::atoi(argv[i]);
    }
    const std::string strStore = "/tmp/vt-batch-bench-" + std::to_string(shape.nMessages);
    std::fprintf(stderr, "making a folder of %d messages, every %d-th with an attachment...\n",
                 shape.nMessages, shape.nAttachmentEvery);
    bench::MakeFolder(strStore, shape);
    const bench::CBenchHome home(strStore);
    if (!home.IsValid())
        return 1;

    vt::RegisterPreviewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    bench::CBenchInterface ui;
    ui.m_bAnswer = true;
    vt::SetUserInterface(&ui);

    vt::CParclipDlg dlg;
    dlg.Create();
    if (!bench::WaitForStore(dlg))
        return 1;
    QTreeWidgetItem* pFolder = bench::FolderItem(dlg);
    if (!pFolder)
        return 1;
    bench::ClickFolder(dlg, pFolder);
    QApplication::processEvents();
    auto* pList = qobject_cast<QTreeView*>(vt::GetDlgItem(&dlg, 1001));
    pList->selectAll();
    QApplication::processEvents();
    const int nSelected = static_cast<int>(pList->selectionModel()->selectedRows().size());

    QElapsedTimer timer;
    timer.start();
    qobject_cast<QPushButton*>(vt::GetDlgItem(&dlg, 1033))->click();
    const double dSeconds = static_cast<double>(timer.elapsed()) / 1000.0;

    std::printf("folder of %d messages (every %d-th with an attachment, %s), %d selected\n",
                shape.nMessages, shape.nAttachmentEvery, shape.bLf ? "LF" : "CR LF", nSelected);
    std::printf("batch: %.2f s, %.0f messages/s processed (target >= 500)\n", dSeconds,
                dSeconds > 0 ? nSelected / dSeconds : 0.0);
    std::printf("summary: %s; warnings: %d\n", ui.m_strLast.toUtf8().constData(), ui.m_nWarnings);
    dlg.reject();
    home.Clean();
    std::filesystem::remove_all(strStore);
    return ui.m_nWarnings == 0 ? 0 : 1;
}

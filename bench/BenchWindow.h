// What the window benchmarks share: a generated Maildir folder, a scratch home, a user interface
// that answers without showing anything, and the headless main dialog with its folder opened.
#pragma once

#include "app/CParclipDlg.h"
#include "resources/CTemplateBuilder.h"
#include "store/CLineEnds.h"
#include "support/CUserInterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/time.h>

namespace bench
{

/// How the generated folder "Groot" is made.
struct CFolderShape
{
    int nMessages = 100000;
    int nAttachmentEvery = 3;  ///< every n-th message carries a PDF attachment
    bool bAlternative = false; ///< the others alternate plain text and text + HTML
    bool bLf = false;          ///< LF line ends, as Maildir files on Linux have
};

/// Writes folder "Groot" of the given shape into strRoot (made afresh).
inline void MakeFolder(const std::string& strRoot, const CFolderShape& shape)
{
    namespace fs = std::filesystem;
    fs::remove_all(strRoot);
    for (const char* pszDir : {"cur", "new", "tmp", ".Groot/cur", ".Groot/new", ".Groot/tmp"})
        fs::create_directories(fs::path(strRoot) / pszDir);
    for (int i = 0; i < shape.nMessages; ++i)
    {
        const std::string strPath = strRoot + "/.Groot/cur/" + std::to_string(1600000000 + i) +
                                    ".M" + std::to_string(i) + ".bench:2,S";
        std::ostringstream out;
        out << "From: Afzender " << (i % 977) << " <a" << i << "@example.org>\r\n"
            << "To: Ontvanger <to@example.org>\r\nSubject: Bericht nummer " << i
            << " over de =?UTF-8?B?Y2Fmw6k=?=\r\nMIME-Version: 1.0\r\n";
        if (i % shape.nAttachmentEvery == 0)
            out << "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: "
                   "text/plain\r\n\r\ntekst\r\n--b\r\nContent-Type: application/pdf; "
                   "name=\"f.pdf\"\r\nContent-Transfer-Encoding: "
                   "base64\r\n\r\nJVBERi0=\r\n--b--\r\n";
        else if (shape.bAlternative && i % 2 == 1)
            out << "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n"
                   "Content-Type: text/plain\r\n\r\nkorte tekst\r\n--a\r\nContent-Type: "
                   "text/html\r\n\r\n<p>korte tekst</p>\r\n--a--\r\n";
        else
            out << "Content-Type: text/plain\r\n\r\nkorte tekst " << i << "\r\n";
        const std::string strText = out.str();
        std::ofstream(strPath, std::ios::binary)
            << (shape.bLf ? CLineEnds::ToLf(strText) : strText);
        const time_t t = 1600000000 + i * 60;
        struct timeval times[2] = {{t, 0}, {t, 0}};
        utimes(strPath.c_str(), times);
    }
}

/// A box would wait for a click: it is printed and counted instead; questions get m_bAnswer.
class CBenchInterface : public vt::IUserInterface
{
public:
    void ShowMessage(QWidget*, const QString&, const QString& strText, bool bWarning) override
    {
        (bWarning ? m_nWarnings : m_nNotices) += 1;
        m_strLast = strText;
        std::fprintf(stderr, "message box: %s\n", strText.toUtf8().constData());
    }
    bool Confirm(QWidget*, const QString& strText) override
    {
        std::fprintf(stderr, "question: %s\n", strText.toUtf8().constData());
        return m_bAnswer;
    }
    bool ConfirmWithOption(QWidget* pOwner, const QString& strText, const QString&,
                           bool* pbOption) override
    {
        *pbOption = false;
        return Confirm(pOwner, strText);
    }
    QString AskSavePath(QWidget*, const QString&) override { return {}; }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    bool ChooseFont(QFont*) override { return false; }
    bool OpenUrl(const QString&) override { return false; }

    bool m_bAnswer = false;
    int m_nWarnings = 0;
    int m_nNotices = 0;
    QString m_strLast;
};

/// A scratch home and settings for the run, the store in MAILDIR, a headless platform; removed
/// again by Clean().
class CBenchHome
{
public:
    explicit CBenchHome(const std::string& strStore)
    {
        char szHome[] = "/tmp/vt-bench-home-XXXXXX";
        if (mkdtemp(szHome))
            m_strHome = szHome;
        setenv("HOME", m_strHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_strHome + "/.config").c_str(), 1);
        setenv("MAILDIR", strStore.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 0);
    }
    bool IsValid() const { return !m_strHome.empty(); }
    void Clean() const { std::filesystem::remove_all(m_strHome); }

private:
    std::string m_strHome;
};

/// Waits until the dialog has opened its store.
inline bool WaitForStore(vt::CParclipDlg& dlg)
{
    QElapsedTimer wait;
    wait.start();
    while (!dlg.InboxItem() && wait.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return dlg.InboxItem() != nullptr;
}

/// The tree item of folder "Groot", or null.
inline QTreeWidgetItem* FolderItem(vt::CParclipDlg& dlg)
{
    auto* pTree = qobject_cast<QTreeWidget*>(vt::GetDlgItem(&dlg, 1000));
    const auto found =
        pTree->findItems(QStringLiteral("Groot"), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

/// Clicks a folder's item as the user would.
inline void ClickFolder(vt::CParclipDlg& dlg, QTreeWidgetItem* pItem)
{
    auto* pTree = qobject_cast<QTreeWidget*>(vt::GetDlgItem(&dlg, 1000));
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {}, pTree->visualItemRect(pItem).center());
}

} // namespace bench

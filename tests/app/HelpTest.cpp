// The manual: the desktop's CHM viewer when it has one, else the HTML pages in the program's
// help window, else a message; which programs the desktop has for a type; the help window's
// links and resources.
#include "resources/CLanguage.h"
#include "resources/CTemplateBuilder.h"
#include "support/CHelpBrowser.h"
#include "support/CHelpWindow.h"
#include "support/MimeApps.h"
#include "tests/app/CScratchDesktop.h"
#include "tests/app/DialogTestSupport.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

namespace vt
{
namespace
{

// The type the desktop is asked about for the CHM manual. Programs that list the older alias
// application/x-chm count for it too, as tested below.
const QString kChmType = QStringLiteral("application/vnd.ms-htmlhelp");

// ---- What the desktop has -------------------------------------------------------------------

TEST(MimeApps, AnEmptyDesktopHasNothing)
{
    test::CScratchDesktop desktop;
    // With no program added, neither the type nor any of these URLs finds a program, including a
    // local .CHM file.
    EXPECT_FALSE(HasApplicationFor(kChmType));
    EXPECT_FALSE(CHelpWindow::IsChmViewerRegistered());
    for (const char* pszUrl : {"mailto:a@example.com", "https://example.com/", "http://a.test/",
                               "ssh://host", "file:///tmp/TRIMLET.CHM"})
        EXPECT_FALSE(HasApplicationForUrl(QUrl(QString::fromLatin1(pszUrl)))) << pszUrl;
}

TEST(MimeApps, AnInstalledProgramForTheTypeOrAnAliasCounts)
{
    test::CScratchDesktop desktop;
    desktop.AddProgram(QStringLiteral("other.desktop"), "text/plain;");
    EXPECT_FALSE(HasApplicationFor(kChmType));
    // xchm names the older alias of the type.
    desktop.AddProgram(QStringLiteral("xchm.desktop"), "application/x-chm;");
    // A program that lists only text/plain does not count. One that lists the alias counts, both
    // for the type and for a .CHM file's URL.
    EXPECT_TRUE(HasApplicationFor(kChmType));
    EXPECT_TRUE(CHelpWindow::IsChmViewerRegistered());
    EXPECT_TRUE(HasApplicationForUrl(QUrl::fromLocalFile(desktop.Path(QStringLiteral("X.CHM")))));
}

TEST(MimeApps, AHiddenOrRemovedProgramDoesNotCount)
{
    test::CScratchDesktop desktop;
    desktop.AddProgram(QStringLiteral("viewer.desktop"), "application/vnd.ms-htmlhelp;",
                       "Exec=viewer %f\nHidden=true\n");
    // A program marked Hidden does not count, and neither does one added with its extra lines left
    // empty.
    EXPECT_FALSE(HasApplicationFor(kChmType));
    desktop.AddProgram(QStringLiteral("noexec.desktop"), "application/vnd.ms-htmlhelp;", "");
    EXPECT_FALSE(HasApplicationFor(kChmType));
    desktop.AddProgram(QStringLiteral("viewer2.desktop"), "application/vnd.ms-htmlhelp;");
    desktop.SetUserMimeApps(
        "[Removed Associations]\napplication/vnd.ms-htmlhelp=viewer2.desktop;\n");
    // A Removed Associations entry for this type in the user's list takes the program away. An
    // entry for another type leaves it in place.
    EXPECT_FALSE(HasApplicationFor(kChmType));
    desktop.SetUserMimeApps("[Removed Associations]\napplication/pdf=viewer2.desktop;\n");
    EXPECT_TRUE(HasApplicationFor(kChmType));
}

TEST(MimeApps, DefaultsAndAddedAssociationsCount)
{
    test::CScratchDesktop desktop;
    // Programs that do not list the type themselves.
    desktop.AddProgram(QStringLiteral("a.desktop"), "");
    // A program in a subfolder is named by its path with the slash turned into a dash, so
    // kde4/b.desktop is kde4-b.desktop.
    desktop.AddProgram(QStringLiteral("kde4/b.desktop"), "");
    desktop.SetUserMimeApps(
        "[Default Applications]\napplication/vnd.ms-htmlhelp=missing.desktop;\n");
    // A default that names a program which is not installed does not count.
    EXPECT_FALSE(HasApplicationFor(kChmType));
    desktop.SetUserMimeApps("[Default Applications]\napplication/vnd.ms-htmlhelp=a.desktop;\n");
    EXPECT_TRUE(HasApplicationFor(kChmType));
    desktop.SetUserMimeApps("[Added Associations]\napplication/x-chm=kde4-b.desktop;\n");
    EXPECT_TRUE(HasApplicationFor(kChmType));
    // The desktop's own list counts for that desktop only.
    desktop.SetUserMimeApps("");
    desktop.WriteFile(QStringLiteral("config/kde-mimeapps.list"),
                      "[Default Applications]\nx-scheme-handler/mailto=a.desktop\n");
    // The desktop-specific list is read only when XDG_CURRENT_DESKTOP names that desktop. The
    // value is a colon-separated list, and any entry matches.
    EXPECT_FALSE(HasApplicationForUrl(QUrl(QStringLiteral("mailto:a@example.com"))));
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:KDE");
    EXPECT_TRUE(HasApplicationForUrl(QUrl(QStringLiteral("mailto:a@example.com"))));
    // That list names mailto only, so web addresses still find nothing.
    EXPECT_FALSE(HasApplicationForUrl(QUrl(QStringLiteral("https://example.com/"))));
}

TEST(MimeApps, ABrowserOpensWebAddressesOnly)
{
    test::CScratchDesktop desktop;
    desktop.AddProgram(QStringLiteral("browser.desktop"), "text/html;");
    // A program for text/html takes http and https addresses, but not mailto or smb.
    EXPECT_TRUE(HasApplicationForUrl(QUrl(QStringLiteral("https://example.com/"))));
    EXPECT_TRUE(HasApplicationForUrl(QUrl(QStringLiteral("http://example.com/"))));
    EXPECT_FALSE(HasApplicationForUrl(QUrl(QStringLiteral("mailto:a@example.com"))));
    EXPECT_FALSE(HasApplicationForUrl(QUrl(QStringLiteral("smb://server/share"))));
    test::CScratchDesktop bare;
    // In a desktop without programs, setting BROWSER makes web addresses count, while mailto still
    // does not.
    qputenv("BROWSER", "firefox");
    EXPECT_TRUE(HasApplicationForUrl(QUrl(QStringLiteral("https://example.com/"))));
    EXPECT_FALSE(HasApplicationForUrl(QUrl(QStringLiteral("mailto:a@example.com"))));
}

// ---- Where the manual is ---------------------------------------------------------------------

TEST(HelpFolder, BesideTheProgramFirstThenTheInstalledFolder)
{
    // What each folder holds: nothing, the CHM file, the HTML start page, or a help/ folder
    // without its start page (not a manual).
    enum EHolds
    {
        None,
        Chm,
        Html,
        EmptyHelp,
    };
    // Each case says what the folder beside the program and the installed folder hold, and whether
    // the installed one must be chosen. That happens only when the folder beside holds no manual
    // (nothing, or a help folder without index.html) and the installed one holds one.
    struct Case
    {
        EHolds eBeside;
        EHolds eInstalled;
        bool bInstalledChosen;
    };
    const Case cases[] = {
        {None, None, false},     {None, Chm, true},        {None, Html, true},
        {Chm, Html, false},      {Html, Chm, false},       {Html, Html, false},
        {EmptyHelp, Html, true}, {None, EmptyHelp, false}, {EmptyHelp, EmptyHelp, false},
    };
    const auto fill = [](const QString& strDir, EHolds eHolds)
    {
        const auto write = [&strDir](const QString& strRel)
        {
            // Creates the parent folders and then an empty file; empty files are enough for these
            // cases.
            QDir().mkpath(QFileInfo(strDir + u'/' + strRel).path());
            QFile file(strDir + u'/' + strRel);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        };
        if (eHolds == Chm)
            write(QStringLiteral("TRIMLET.CHM"));
        if (eHolds == Html)
            write(QStringLiteral("help/index.html"));
        if (eHolds == EmptyHelp)
            write(QStringLiteral("help/gebruik.html"));
    };
    for (const Case& c : cases)
    {
        QTemporaryDir beside, installed;
        ASSERT_TRUE(beside.isValid() && installed.isValid());
        fill(beside.path(), c.eBeside);
        fill(installed.path(), c.eInstalled);
        // The trace shows the enum values as numbers, 0 to 3 in declaration order.
        SCOPED_TRACE(testing::Message()
                     << "beside " << c.eBeside << ", installed " << c.eInstalled);
        EXPECT_EQ(CHelpWindow::ManualFolder(beside.path(), installed.path()),
                  c.bInstalledChosen ? installed.path() : beside.path());
    }
    // A program built without an install folder looks beside itself only.
    QTemporaryDir beside;
    // An empty install folder leaves the folder beside the program.
    EXPECT_EQ(CHelpWindow::ManualFolder(beside.path(), QString()), beside.path());
}

// ---- Showing the manual -----------------------------------------------------------------------

class Help : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary folder as the manual's folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strDir = m_dir.path();
    }
    void TearDown() override
    {
        // Help windows are deleted here, before the members go. As the last member, m_owner is
        // destroyed first, before m_ui and m_desktop.
        for (CHelpWindow* pWindow : Windows())
            delete pWindow;
    }
    void WriteFile(const QString& strRel, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(m_dir.filePath(strRel)).path());
        QFile file(m_dir.filePath(strRel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Writes a manual in both forms: a CHM file of four bytes, and two HTML pages where the start
    // page links to the other.
    void WriteManual()
    {
        WriteFile(QStringLiteral("TRIMLET.CHM"), "ITSF");
        WriteFile(QStringLiteral("help/index.html"),
                  "<html><head><title>Welkom</title></head><body><h1>Velotrim 1.07</h1>"
                  "<a href=\"gebruik.html\">Mail bekijken</a></body></html>");
        WriteFile(QStringLiteral("help/gebruik.html"),
                  "<html><body><h1>Mail bekijken</h1></body></html>");
    }
    // The help windows the owner holds (a dialog without a meta object of its own: findChild
    // would take any dialog for one).
    std::vector<CHelpWindow*> Windows() const
    {
        std::vector<CHelpWindow*> vec;
        for (QObject* pChild : m_owner.children())
        {
            if (auto* pWindow = dynamic_cast<CHelpWindow*>(pChild))
                vec.push_back(pWindow);
        }
        return vec;
    }
    // Returns the first help window found, or null when the owner holds none.
    CHelpWindow* Window() const { return Windows().empty() ? nullptr : Windows().front(); }
    QString ChmUrl() const
    {
        // The file URL the desktop's opener is expected to receive for the Dutch CHM file.
        return QUrl::fromLocalFile(m_strDir + QStringLiteral("/TRIMLET.CHM")).toString();
    }

    test::CScratchDesktop m_desktop;
    test::CTestUserInterface m_ui;
    QTemporaryDir m_dir;
    QString m_strDir;
    QWidget m_owner;
};

TEST_F(Help, WithACHMViewerTheChmFileOpens)
{
    WriteManual();
    m_desktop.AddProgram(QStringLiteral("xchm.desktop"), "application/x-chm;");
    // With a viewer for the alias, the CHM's URL goes to the opener, and no help window or message
    // appears.
    EXPECT_EQ(CHelpWindow::ShowManual(&m_owner, m_strDir), CHelpWindow::EShown::ChmViewer);
    EXPECT_EQ(m_ui.m_vecOpened, std::vector<QString>{ChmUrl()});
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(m_ui.m_vecMessages.empty());
}

TEST_F(Help, WithoutAViewerTheHtmlManualShowsInTheHelpWindow)
{
    WriteManual();
    // The main window owns other dialogs as well (its activity dialog), made before.
    auto* pOther = new QDialog(&m_owner);
    EXPECT_EQ(CHelpWindow::ShowManual(&m_owner, m_strDir), CHelpWindow::EShown::HelpWindow);
    // The desktop's opener is not even asked: it would start and fail out of sight.
    EXPECT_TRUE(m_ui.m_vecOpened.empty());
    EXPECT_TRUE(m_ui.m_vecMessages.empty());
    CHelpWindow* pWindow = Window();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_TRUE(pWindow->isVisible());
    // The help window is a separate, modeless top-level window.
    EXPECT_FALSE(pWindow->isModal());
    EXPECT_TRUE(pWindow->isWindow());
    EXPECT_EQ(pWindow->windowTitle(), QStringLiteral("Velotrim - Handleiding"));
    CHelpBrowser* pBrowser = pWindow->Browser();
    EXPECT_TRUE(pBrowser->isReadOnly());
    EXPECT_EQ(pBrowser->source(),
              QUrl::fromLocalFile(m_strDir + QStringLiteral("/help/index.html")));
    EXPECT_TRUE(pBrowser->toPlainText().contains(QStringLiteral("Velotrim 1.07")));
    QStringList buttons;
    for (QPushButton* pButton : pWindow->findChildren<QPushButton*>())
        buttons << pButton->text();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("&Inhoud"), QStringLiteral("&Vorige"),
                                    QStringLiteral("&Sluiten")}));

    // A link to another page of the manual opens in the window; "Inhoud" goes back to the start,
    // and a second call uses the same window.
    pBrowser->OnAnchorClicked(QUrl(QStringLiteral("gebruik.html")));
    EXPECT_TRUE(pBrowser->toPlainText().contains(QStringLiteral("Mail bekijken")));
    EXPECT_FALSE(pBrowser->toPlainText().contains(QStringLiteral("Velotrim 1.07")));
    // After closing, a second ShowManual shows the same window again, back on the start page, and
    // creates no second one.
    pWindow->close();
    EXPECT_EQ(CHelpWindow::ShowManual(&m_owner, m_strDir), CHelpWindow::EShown::HelpWindow);
    EXPECT_EQ(Window(), pWindow);
    EXPECT_EQ(Windows().size(), 1u);
    EXPECT_FALSE(pOther->isVisible());
    EXPECT_TRUE(pWindow->isVisible());
    EXPECT_TRUE(pBrowser->toPlainText().contains(QStringLiteral("Velotrim 1.07")));
}

TEST_F(Help, InEnglishTheEnglishPagesShowAndTheDutchChmIsNotOffered)
{
    WriteManual();
    WriteFile(QStringLiteral("help/en/index.html"),
              "<html><head><title>Welcome</title></head><body><h1>Welcome to Velotrim</h1>"
              "</body></html>");
    m_desktop.AddProgram(QStringLiteral("xchm.desktop"), "application/x-chm;");
    CLanguage::SetCurrent(ELanguage::English);
    // The language is set back right after the call, so that a failing ASSERT below, which returns
    // at once, leaves no English setting for later tests.
    const CHelpWindow::EShown shown = CHelpWindow::ShowManual(&m_owner, m_strDir);
    CLanguage::SetCurrent(ELanguage::Dutch);
    EXPECT_EQ(shown, CHelpWindow::EShown::HelpWindow);
    // English pages exist, so the Dutch CHM is not offered even though a viewer is there.
    EXPECT_TRUE(m_ui.m_vecOpened.empty());
    CHelpWindow* pWindow = Window();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->windowTitle(), QStringLiteral("Velotrim - Manual"));
    EXPECT_EQ(pWindow->Browser()->source(),
              QUrl::fromLocalFile(m_strDir + QStringLiteral("/help/en/index.html")));
    EXPECT_TRUE(pWindow->Browser()->toPlainText().contains(QStringLiteral("Welcome to Velotrim")));
}

TEST_F(Help, InEnglishTheEnglishChmOpensWhereThereIsOne)
{
    WriteManual();
    // In English the order is: the English CHM when it and a viewer exist, else the English HTML
    // pages, else the Dutch manual.
    WriteFile(QStringLiteral("TRIMLET_EN.CHM"), "ITSF");
    WriteFile(QStringLiteral("help/en/index.html"), "<html><body>Welcome</body></html>");
    m_desktop.AddProgram(QStringLiteral("xchm.desktop"), "application/x-chm;");
    CLanguage::SetCurrent(ELanguage::English);
    const CHelpWindow::EShown shown = CHelpWindow::ShowManual(&m_owner, m_strDir);
    CLanguage::SetCurrent(ELanguage::Dutch);
    EXPECT_EQ(shown, CHelpWindow::EShown::ChmViewer);
    EXPECT_EQ(m_ui.m_vecOpened,
              std::vector<QString>{
                  QUrl::fromLocalFile(m_strDir + QStringLiteral("/TRIMLET_EN.CHM")).toString()});
    // In Dutch the Dutch one, as before.
    m_ui.m_vecOpened.clear();
    EXPECT_EQ(CHelpWindow::ShowManual(&m_owner, m_strDir), CHelpWindow::EShown::ChmViewer);
    EXPECT_EQ(m_ui.m_vecOpened, std::vector<QString>{ChmUrl()});
}

TEST_F(Help, InEnglishWithoutEnglishPagesTheDutchManualStillShows)
{
    WriteManual();
    m_desktop.AddProgram(QStringLiteral("xchm.desktop"), "application/x-chm;");
    CLanguage::SetCurrent(ELanguage::English);
    // Without help/en, English falls back to the Dutch CHM.
    const CHelpWindow::EShown shown = CHelpWindow::ShowManual(&m_owner, m_strDir);
    CLanguage::SetCurrent(ELanguage::Dutch);
    EXPECT_EQ(shown, CHelpWindow::EShown::ChmViewer);
    EXPECT_EQ(m_ui.m_vecOpened, std::vector<QString>{ChmUrl()});
}

TEST_F(Help, AViewerThatDoesNotTakeTheFileLeavesTheHelpWindow)
{
    WriteManual();
    m_desktop.AddProgram(QStringLiteral("xchm.desktop"), "application/vnd.ms-htmlhelp;");
    // The opener reports failure. The URL was still offered once, and the help window opens in its
    // place.
    m_ui.m_fnOpenUrl = [](const QString&) { return false; };
    EXPECT_EQ(CHelpWindow::ShowManual(&m_owner, m_strDir), CHelpWindow::EShown::HelpWindow);
    EXPECT_EQ(m_ui.m_vecOpened, std::vector<QString>{ChmUrl()});
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->isVisible());
}

TEST_F(Help, WithoutTheChmFileTheViewerIsNotAsked)
{
    WriteManual();
    // A viewer alone is not enough: with no CHM file the opener is not called, and the HTML pages
    // show.
    QFile::remove(m_dir.filePath(QStringLiteral("TRIMLET.CHM")));
    m_desktop.AddProgram(QStringLiteral("xchm.desktop"), "application/vnd.ms-htmlhelp;");
    EXPECT_EQ(CHelpWindow::ShowManual(&m_owner, m_strDir), CHelpWindow::EShown::HelpWindow);
    EXPECT_TRUE(m_ui.m_vecOpened.empty());
}

TEST_F(Help, WithNothingToShowADutchMessageNamesBothFiles)
{
    // Neither way works, so ShowManual returns Nothing, opens no window and warns once, listing
    // the CHM path and then the start page path.
    WriteFile(QStringLiteral("TRIMLET.CHM"), "ITSF"); // but no viewer, and no HTML pages
    EXPECT_EQ(CHelpWindow::ShowManual(&m_owner, m_strDir), CHelpWindow::EShown::Nothing);
    EXPECT_TRUE(m_ui.m_vecOpened.empty());
    EXPECT_EQ(Window(), nullptr);
    ASSERT_EQ(m_ui.Warnings().size(), 1u);
    EXPECT_EQ(m_ui.m_vecMessages[0].strCaption, QStringLiteral("Velotrim"));
    EXPECT_EQ(m_ui.Warnings()[0],
              QStringLiteral("De handleiding kan niet worden getoond: er is geen programma voor "
                             "CHM-bestanden ingesteld en de handleiding als HTML ontbreekt. "
                             "Gezocht is naar:\n\n") +
                  m_strDir + QStringLiteral("/TRIMLET.CHM\n") + m_strDir +
                  QStringLiteral("/help/index.html"));
}

TEST_F(Help, TheHelpWindowKeepsToTheManual)
{
    WriteManual();
    WriteFile(QStringLiteral("outside.html"), "<p>buiten</p>");
    WriteFile(QStringLiteral("help/plaatje.png"), "PNG");
    // help/link.html is a symbolic link that points to a file outside the manual's folder.
    QFile::link(m_dir.filePath(QStringLiteral("outside.html")),
                m_dir.filePath(QStringLiteral("help/link.html")));
    ASSERT_EQ(CHelpWindow::ShowManual(&m_owner, m_strDir), CHelpWindow::EShown::HelpWindow);
    CHelpBrowser* pBrowser = Window()->Browser();
    // The opener accepts everything, so only the browser's own judgement decides which links reach
    // it.
    m_ui.m_fnOpenUrl = [](const QString&) { return true; };

    struct Row
    {
        const char* pszHref;
        const char* pszOpened; // handed to the desktop, or null
        bool bRefused;         // a message that it is not opened
    };
    // Web addresses and a plain mailto go to the desktop. A mailto with an attach parameter, other
    // schemes, paths that leave the folder, the link out and a missing page are each refused with
    // one message. A fragment on the page does neither.
    const Row rows[] = {
        {"https://example.com/a", "https://example.com/a", false},
        {"mailto:support@brannick.example", "mailto:support@brannick.example", false},
        {"../outside.html", nullptr, true},
        {"link.html", nullptr, true}, // a symbolic link out of the folder
        {"file:///etc/passwd", nullptr, true},
        {"smb://server/share", nullptr, true},
        {"mailto:a@example.com?attach=/etc/passwd", nullptr, true},
        {"javascript:alert(1)", nullptr, true},
        {"ontbreekt.html", nullptr, true},
        {"#boven", nullptr, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.pszHref);
        // Both lists are cleared for each row, so the counts below belong to this link alone.
        m_ui.m_vecOpened.clear();
        m_ui.m_vecMessages.clear();
        pBrowser->OnAnchorClicked(QUrl(QString::fromLatin1(row.pszHref)));
        EXPECT_EQ(m_ui.m_vecOpened, row.pszOpened
                                        ? std::vector<QString>{QString::fromLatin1(row.pszOpened)}
                                        : std::vector<QString>{});
        EXPECT_EQ(m_ui.m_vecMessages.size(), row.bRefused ? 1u : 0u);
        if (row.bRefused && !m_ui.m_vecMessages.empty())
        {
            EXPECT_TRUE(m_ui.m_vecMessages[0].strText.startsWith(
                QStringLiteral("Deze link wordt om veiligheidsredenen niet geopend:")));
        }
        // The window still shows the manual's start page.
        EXPECT_EQ(pBrowser->source(),
                  QUrl::fromLocalFile(m_strDir + QStringLiteral("/help/index.html")));
    }

    // Resources load from the manual's folder only.
    const QUrl index = QUrl::fromLocalFile(m_strDir + QStringLiteral("/help/index.html"));
    // A relative image in help/ loads from the manual's folder.
    EXPECT_TRUE(
        pBrowser->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("plaatje.png")))
            .isValid());
    // Everything else fails as a resource: paths that leave the folder, the symbolic link, file
    // URLs, web addresses and qrc resources.
    for (const char* pszName : {"../outside.html", "link.html", "file:///etc/passwd",
                                "https://example.com/track.png", "qrc:/icons/icon128.png"})
        EXPECT_FALSE(
            pBrowser->loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(pszName)))
                .isValid())
            << pszName;
    // Loading resources leaves the page shown unchanged.
    EXPECT_EQ(pBrowser->source(), index);
}

TEST_F(Help, AClickOnALinkInTheWindowIsJudgedLikeTheOthers)
{
    WriteFile(QStringLiteral("help/index.html"),
              "<html><body><p><a href=\"file:///etc/passwd\">WACHTWOORDEN</a></p>"
              "<p><a href=\"gebruik.html\">VOLGENDE</a></p></body></html>");
    WriteFile(QStringLiteral("help/gebruik.html"),
              "<html><body><h1>Mail bekijken</h1></body></html>");
    ASSERT_EQ(CHelpWindow::ShowManual(&m_owner, m_strDir), CHelpWindow::EShown::HelpWindow);
    CHelpBrowser* pBrowser = Window()->Browser();
    // Lets pending events run before positions in the page are read.
    QApplication::processEvents();
    auto clickOn = [&](const QString& strText)
    {
        const QTextCursor cursor = pBrowser->document()->find(strText);
        ASSERT_FALSE(cursor.isNull());
        QTextCursor at(pBrowser->document());
        // Two characters into the match puts the click point inside the link text rather than at
        // its edge.
        at.setPosition(cursor.selectionStart() + 2);
        const QPoint pt = pBrowser->cursorRect(at).center();
        QTest::mouseClick(pBrowser->viewport(), Qt::LeftButton, {}, pt);
    };
    clickOn(QStringLiteral("WACHTWOORDEN"));
    // A real click on the file link gives the refusal message and opens nothing, and the page
    // stays as it was.
    EXPECT_TRUE(test::WaitFor([&] { return !m_ui.m_vecMessages.empty(); }, 2000));
    EXPECT_TRUE(m_ui.m_vecOpened.empty());
    EXPECT_TRUE(pBrowser->toPlainText().contains(QStringLiteral("WACHTWOORDEN")));
    clickOn(QStringLiteral("VOLGENDE"));
    EXPECT_TRUE(test::WaitFor(
        [&] { return pBrowser->toPlainText().contains(QStringLiteral("Mail bekijken")); }, 2000));
    // The allowed link navigates and adds no second message.
    EXPECT_EQ(m_ui.m_vecMessages.size(), 1u);
}

#ifdef VT_TRIMLET_PATH
// The pages of one manual are all there, and every link of its contents page leads to one.
void ExpectWholeManual(const QString& strHelp)
{
    // All eight pages of a manual must be files in the folder.
    for (const char* pszPage :
         {"index.html", "eerste-start.html", "gebruik.html", "verwijderen.html", "opruimen.html",
          "archief.html", "imap.html", "instellingen.html"})
        EXPECT_TRUE(QFileInfo(strHelp + QLatin1String(pszPage)).isFile()) << pszPage;
    // Every page the contents page links to is there.
    CHelpBrowser browser(strHelp);
    // The contents page is loaded through a help browser rooted at the same folder.
    browser.setSource(QUrl::fromLocalFile(strHelp + QStringLiteral("index.html")));
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Velotrim")));
    int nLinks = 0;
    // Each text fragment with an anchor is a link, and each href is taken as a file name relative
    // to the folder.
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next())
    {
        for (auto it = block.begin(); !it.atEnd(); ++it)
        {
            const QString strHref = it.fragment().charFormat().anchorHref();
            if (strHref.isEmpty())
                continue;
            ++nLinks;
            EXPECT_TRUE(QFileInfo(strHelp + strHref).isFile()) << strHref.toStdString();
        }
    }
    // At least three links are needed, so a contents page that lost its links fails.
    EXPECT_GE(nLinks, 3);
}

TEST(HelpBuild, TheHtmlManualLiesBesideTheProgram)
{
    // The Dutch manual and the English one in help/en.
    for (const char* pszFolder : {"/help/", "/help/en/"})
    {
        SCOPED_TRACE(pszFolder);
        // strHelp ends with a slash, so page names and hrefs are appended to it directly.
        ExpectWholeManual(QFileInfo(QStringLiteral(VT_TRIMLET_PATH)).path() +
                          QLatin1String(pszFolder));
    }
}
#endif

// ---- The main window's Help button and F1 -----------------------------------------------------

class MainWindowHelp : public test::DialogTest
{
protected:
    // As a member of the derived fixture, the scratch desktop is made after the dialog fixture's
    // own setup members.
    test::CScratchDesktop m_desktop;
};

TEST_F(MainWindowHelp, F1AndTheHelpButtonLookBesideTheProgram)
{
    // Beside the test program there is neither TRIMLET.CHM nor help/: the message names where
    // the manual was looked for.
    const QString strDir = QCoreApplication::applicationDirPath();
    // Precondition: the test program's folder has no HTML manual, so each request ends in the
    // warning.
    ASSERT_FALSE(QFileInfo::exists(strDir + QStringLiteral("/help/index.html")));
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // F1 and the Help button (control 1019) each give one warning, two in all.
    QTest::keyClick(&dlg, Qt::Key_F1);
    qobject_cast<QPushButton*>(GetDlgItem(&dlg, 1019))->click();
    const std::vector<QString> warnings = Boxes();
    ASSERT_EQ(warnings.size(), 2u);
    for (const QString& strText : warnings)
    {
        EXPECT_TRUE(strText.startsWith(QStringLiteral("De handleiding kan niet worden getoond")));
        // Each warning ends with the two paths that were looked for, the CHM file first.
        EXPECT_TRUE(strText.endsWith(QStringLiteral("\n") + strDir +
                                     QStringLiteral("/TRIMLET.CHM\n") + strDir +
                                     QStringLiteral("/help/index.html")));
    }
    // No CHM viewer is added, so nothing reaches the opener.
    EXPECT_TRUE(m_ui.m_vecOpened.empty());
    dlg.reject();
}

} // namespace
} // namespace vt

// The HTML view's safe form: which navigations and requests it lets through, and the text it
// shows.
#include "resources/CTemplateBuilder.h"
#include "support/CHTMLCtrl.h"
#include "support/CSafeWebPage.h"
#include "support/ScreenText.h"
#include "tests/app/CTestUserInterface.h"
#include "tests/app/DialogTestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <gtest/gtest.h>

namespace vt
{
namespace
{

// Makes the page's navigation decision callable from the test.
class CTestPage : public CSafeWebPage
{
public:
    using CSafeWebPage::CSafeWebPage;
    bool Decide(const QString& strUrl, NavigationType type, bool bMainFrame)
    {
        return acceptNavigationRequest(QUrl(strUrl), type, bMainFrame);
    }
};

struct NavRow
{
    const char* pszUrl;
    QWebEnginePage::NavigationType type;
    bool bMainFrame;
    bool bAccepted;
    const char* pszAppLink; // what OnAppLink receives, or null
    bool bExternal;         // handed to the user's browser
};

TEST(HtmlView, NavigationDecisions)
{
    using P = QWebEnginePage;
    const NavRow rows[] = {
        // The document itself loads only when its owner announced it (below).
        {"vtmsg:doc/3", P::NavigationTypeTyped, true, false, nullptr, false},
        {"vtmsg:doc/3", P::NavigationTypeOther, true, false, nullptr, false},
        {"app:remove/1", P::NavigationTypeLinkClicked, true, false, "remove/1", false},
        {"APP:Foo", P::NavigationTypeLinkClicked, true, false, "Foo", false},
        // A step to "app:" that the page takes itself is no click.
        {"app:remove/1", P::NavigationTypeRedirect, true, false, nullptr, false},
        {"app:remove/1", P::NavigationTypeOther, false, false, nullptr, false},
        // Every clicked link goes to the external handler, which decides what the desktop gets.
        {"https://example.com/", P::NavigationTypeLinkClicked, true, false, nullptr, true},
        {"mailto:a@example.com", P::NavigationTypeLinkClicked, true, false, nullptr, true},
        {"file:///etc/passwd", P::NavigationTypeLinkClicked, true, false, nullptr, true},
        {"vtmsg:doc/page2.html", P::NavigationTypeLinkClicked, true, false, nullptr, true},
        {"https://example.com/", P::NavigationTypeLinkClicked, false, false, nullptr, true},
        {"https://example.com/", P::NavigationTypeTyped, true, false, nullptr, false},
        {"file:///etc/passwd", P::NavigationTypeOther, true, false, nullptr, false},
        {"https://example.com/frame", P::NavigationTypeOther, false, false, nullptr, false},
        {"data:text/html,hi", P::NavigationTypeOther, false, true, nullptr, false},
        {"data:text/html,hi", P::NavigationTypeOther, true, false, nullptr, false},
        {"vtmsg:doc/3", P::NavigationTypeOther, false, false, nullptr, false},
        // What the page starts itself: refresh or redirect, reload, history, forms; in frames too.
        {"vtmsg:doc/3", P::NavigationTypeRedirect, true, false, nullptr, false},
        {"vtmsg:doc/3", P::NavigationTypeReload, true, false, nullptr, false},
        {"vtmsg:doc/2", P::NavigationTypeBackForward, true, false, nullptr, false},
        {"vtmsg:doc/doc/3?q=1", P::NavigationTypeFormSubmitted, true, false, nullptr, false},
        {"https://example.com/", P::NavigationTypeRedirect, true, false, nullptr, false},
        {"data:text/html,hi", P::NavigationTypeRedirect, false, false, nullptr, false},
        {"data:text/html,hi", P::NavigationTypeReload, false, false, nullptr, false},
        {"data:text/html,hi", P::NavigationTypeFormSubmitted, false, false, nullptr, false},
    };
    QWebEngineProfile profile;
    CTestPage page(&profile, nullptr);
    QString strAppLink;
    bool bAppLink = false;
    QUrl external;
    page.SetAppLinkHandler(
        [&](const QString& s)
        {
            strAppLink = s;
            bAppLink = true;
        });
    page.SetExternalLinkHandler([&](const QUrl& url) { external = url; });
    for (const NavRow& row : rows)
    {
        SCOPED_TRACE(row.pszUrl);
        bAppLink = false;
        external.clear();
        EXPECT_EQ(page.Decide(QString::fromLatin1(row.pszUrl), row.type, row.bMainFrame),
                  row.bAccepted);
        EXPECT_EQ(bAppLink, row.pszAppLink != nullptr);
        if (row.pszAppLink)
        {
            EXPECT_EQ(strAppLink, QString::fromLatin1(row.pszAppLink));
        }
        EXPECT_EQ(!external.isEmpty(), row.bExternal);
        if (row.bExternal)
        {
            EXPECT_EQ(external, QUrl(QString::fromLatin1(row.pszUrl)));
        }
    }

    // The announced document loads once; a second request for it (a refresh) does not.
    page.ExpectDocument(QUrl(QStringLiteral("vtmsg:doc/3")));
    EXPECT_FALSE(page.Decide(QStringLiteral("vtmsg:doc/2"), P::NavigationTypeTyped, true));
    EXPECT_FALSE(page.Decide(QStringLiteral("vtmsg:doc/3"), P::NavigationTypeTyped, false));
    EXPECT_FALSE(page.Decide(QStringLiteral("vtmsg:doc/3"), P::NavigationTypeRedirect, true));
    EXPECT_TRUE(page.Decide(QStringLiteral("vtmsg:doc/3"), P::NavigationTypeTyped, true));
    EXPECT_FALSE(page.Decide(QStringLiteral("vtmsg:doc/3"), P::NavigationTypeTyped, true));
    EXPECT_FALSE(page.Decide(QStringLiteral("vtmsg:doc/3"), P::NavigationTypeOther, true));
    // Another scheme is never the document, announced or not.
    page.ExpectDocument(QUrl(QStringLiteral("https://example.com/")));
    EXPECT_FALSE(page.Decide(QStringLiteral("https://example.com/"), P::NavigationTypeTyped, true));
}

TEST(HtmlView, ClickedAddressesShowAsTheMailWroteThem)
{
    EXPECT_EQ(CSafeWebPage::DisplayAddress(QUrl(QStringLiteral("vtmsg:doc/page2.html"))),
              QStringLiteral("page2.html"));
    EXPECT_EQ(CSafeWebPage::DisplayAddress(QUrl(QStringLiteral("vtmsg:doc/map/a%20b.html?x=1"))),
              QStringLiteral("map/a%20b.html?x=1"));
    EXPECT_EQ(CSafeWebPage::DisplayAddress(QUrl(QStringLiteral("file:///etc/passwd"))),
              QStringLiteral("file:///etc/passwd"));
    // Encoded as it is, so that no right-to-left mark or look-alike hides what the address is.
    EXPECT_EQ(
        CSafeWebPage::DisplayAddress(QUrl(QString::fromUtf8("https://example.com/\u202Efdp.exe"))),
        QStringLiteral("https://example.com/%E2%80%AEfdp.exe"));
}

TEST(HtmlView, RequestFilterAllowsOnlyTheDocumentAndData)
{
    const std::pair<const char*, bool> rows[] = {
        {"vtmsg:doc/1", true},
        {"data:image/png;base64,AAAA", true},
        {"about:blank", true},
        {"http://example.com/track.gif", false},
        {"https://example.com/a.css", false},
        {"ftp://example.com/x", false},
        {"file:///home/u/.ssh/id_rsa", false},
        {"cid:part1@example", false},
    };
    for (const auto& [pszUrl, bAllowed] : rows)
        EXPECT_EQ(CSafeUrlInterceptor::IsAllowed(QUrl(QString::fromLatin1(pszUrl))), bAllowed)
            << pszUrl;
}

TEST(HtmlView, AccentsBecomeEntitiesOnlyForTheTen)
{
    EXPECT_EQ(EncodeAccents(QString::fromUtf8("à á è é ì í ò ó ù ú")),
              QStringLiteral("&agrave; &aacute; &egrave; &eacute; &igrave; &iacute; &ograve; "
                             "&oacute; &ugrave; &uacute;"));
    EXPECT_EQ(EncodeAccents(QString::fromUtf8("É ë ï ö ü ç")), QString::fromUtf8("É ë ï ö ü ç"));
}

TEST(HtmlView, ScreenTextByCharsetThenUtf8ThenWindows1252)
{
    EXPECT_EQ(DecodeForScreen("caf\xC3\xA9"), QString::fromUtf8("café"));
    EXPECT_EQ(DecodeForScreen("caf\xE9"), QString::fromUtf8("café"));
    EXPECT_EQ(DecodeForScreen("\x80 \x93x\x94"), QString::fromUtf8("€ “x”"));
    EXPECT_EQ(DecodeForScreen("caf\xE9", "iso-8859-1"), QString::fromUtf8("café"));
    EXPECT_EQ(DecodeForScreen("caf\xC3\xA9", "no-such-charset"), QString::fromUtf8("café"));
    // A surrogate is not UTF-8; an unassigned Windows-1252 byte becomes U+FFFD.
    EXPECT_EQ(DecodeForScreen("\xED\xA0\x80"), QString::fromUtf8("\xC3\xAD\xC2\xA0\xE2\x82\xAC"));
    EXPECT_EQ(DecodeForScreen("a\x81"), QString::fromUtf8("a\xEF\xBF\xBD"));
    EXPECT_EQ(DecodeForScreen("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x80"));
}

TEST(HtmlView, StoredTextIsCutAtNulAndShownOnceReady)
{
    QWidget parent;
    auto* pPlaceholder = new QWidget(&parent);
    SetDlgCtrlID(pPlaceholder, 1013);
    pPlaceholder->setGeometry(10, 20, 300, 200);
    CHTMLCtrl view;
    view.SetHtmlText(std::string("<p>eerste</p>"), true);
    view.SetHtmlText(std::string("<p>caf\xC3\xA9</p>\0<p>na NUL</p>", 26), true);
    EXPECT_EQ(view.WrittenCount(), 0);
    ASSERT_TRUE(view.CreateOverPlaceholder(1013, &parent));
    EXPECT_EQ(GetDlgItem(&parent, 1013), &view);
    EXPECT_EQ(view.geometry(), QRect(10, 20, 300, 200));
    parent.show();
    // The first document written already carries the last text handed in.
    ASSERT_TRUE(test::WaitFor([&] { return view.IsDocumentReady(); }, 30000));
    EXPECT_EQ(view.WrittenCount(), 1);
    EXPECT_EQ(view.HtmlText(), QStringLiteral("<p>caf&eacute;</p>"));
    // A body of several megabytes is served whole.
    const std::string strBig = "<p>" + std::string(3 * 1024 * 1024, 'x') + "</p>";
    view.SetHtmlText(strBig, true);
    bool bLoaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool bOk) { bLoaded = bOk; });
    // Three megabytes through the page's scheme take long in the sanitizer build on a busy
    // machine: the wait is generous, the check is that it loads at all.
    ASSERT_TRUE(test::WaitFor([&] { return bLoaded; }, 90000));
    EXPECT_EQ(view.HtmlText().size(), static_cast<qsizetype>(strBig.size()));
}

TEST(HtmlView, MissingPlaceholderCreatesNothing)
{
    QWidget parent;
    CHTMLCtrl view;
    EXPECT_FALSE(view.CreateOverPlaceholder(4711, &parent));
    EXPECT_EQ(view.WrittenCount(), 0);
}

// ---- The real view: what a page starts itself, links clicked, the default font -------------

// A preview that records the "app:" links handed to it.
class CRecordingHtmlCtrl : public CHTMLCtrl
{
public:
    std::vector<std::string> m_vecAppLinks;
    using CHTMLCtrl::OnDocumentComplete;

protected:
    void OnAppLink(const std::string& strRest) override { m_vecAppLinks.push_back(strRest); }
};

// The view over its placeholder in a dialog-like parent, beside the text view 1002 whose font
// it takes, shown and ready.
class PreviewView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent.resize(500, 460);
        m_pText = new QPlainTextEdit(&m_parent);
        SetDlgCtrlID(m_pText, 1002);
        m_pText->setGeometry(0, 0, 420, 420);
        m_pText->hide();
        auto* pPlaceholder = new QWidget(&m_parent);
        SetDlgCtrlID(pPlaceholder, 1013);
        pPlaceholder->setGeometry(0, 0, 420, 420);
        m_pView = new CRecordingHtmlCtrl;
        ASSERT_TRUE(m_pView->CreateOverPlaceholder(1013, &m_parent));
        QObject::connect(m_pView, &QWebEngineView::loadFinished,
                         [this](bool bOk)
                         {
                             if (bOk)
                                 ++m_nLoads;
                         });
        m_parent.show();
        ASSERT_TRUE(test::WaitFor([&] { return m_pView->IsDocumentReady(); }, 30000));
    }

    /// Hands `strHtml` to the view and waits until it is loaded.
    bool Show(const std::string& strHtml)
    {
        const int nLoads = m_nLoads;
        m_pView->SetHtmlText(strHtml, true);
        return test::WaitFor([&] { return m_nLoads > nLoads; }, 30000);
    }
    CSafeWebPage* Page() const { return static_cast<CSafeWebPage*>(m_pView->page()); }
    /// Processes events for `nMs` milliseconds.
    static void Settle(int nMs)
    {
        test::WaitFor([] { return false; }, nMs);
    }
    /// A JavaScript expression evaluated in the page's isolated world (the page's own scripts
    /// stay off).
    QString Evaluate(const QString& strScript) const
    {
        QString strResult;
        bool bDone = false;
        m_pView->page()->runJavaScript(strScript, QWebEngineScript::ApplicationWorld,
                                       [&](const QVariant& value)
                                       {
                                           strResult = value.toString();
                                           bDone = true;
                                       });
        test::WaitFor([&] { return bDone; }, 10000);
        return strResult;
    }

    test::CTestUserInterface m_ui;
    QWidget m_parent;
    QPlainTextEdit* m_pText = nullptr;
    CRecordingHtmlCtrl* m_pView = nullptr;
    int m_nLoads = 0;
};

TEST_F(PreviewView, NoRefreshOrRedirectOfThePageRuns)
{
    const struct
    {
        const char* pszPage;
        int nRefused; // refresh requests the page refuses
    } pages[] = {
        {"<meta http-equiv=\"refresh\" content=\"0\"><p>zichzelf</p>", 1},
        {"<meta http-equiv=\"refresh\" content=\"0;url=vtmsg:doc/99\"><p>ander document</p>", 1},
        {"<meta http-equiv=\"refresh\" content=\"0;url=doc2.html\"><p>relatief</p>", 1},
        {"<meta http-equiv=\"refresh\" content=\"0; URL='https://example.com/'\"><p>web</p>", 1},
        // The engine itself never lets a page take its main frame to a data: URL.
        {"<meta http-equiv=\"refresh\" content=\"0;url=data:text/html,weg\"><p>data</p>", 0},
        {"<meta http-equiv=\"refresh\" content=\"0;url=app:remove/1\"><p>app</p>", 1},
        {"<iframe src=\"data:text/html,<meta http-equiv=refresh content=0>kader\"></iframe>", 1},
    };
    for (const auto& page : pages)
    {
        SCOPED_TRACE(page.pszPage);
        const int nRefused = Page()->RefusedCount();
        ASSERT_TRUE(Show(page.pszPage));
        const QUrl urlShown = m_pView->url();
        EXPECT_EQ(urlShown.scheme(), QStringLiteral("vtmsg"));
        const int nLoads = m_nLoads;
        const int nWritten = m_pView->WrittenCount();
        // The refresh is asked for once and refused; the page stays as it is.
        if (page.nRefused > 0)
        {
            EXPECT_TRUE(test::WaitFor([&] { return Page()->RefusedCount() > nRefused; }, 5000));
        }
        Settle(1200);
        EXPECT_EQ(Page()->RefusedCount(), nRefused + page.nRefused);
        EXPECT_EQ(m_nLoads, nLoads);
        EXPECT_EQ(m_pView->WrittenCount(), nWritten);
        EXPECT_EQ(m_pView->url(), urlShown);
    }
    EXPECT_TRUE(m_ui.m_vecOpened.empty());
    EXPECT_TRUE(m_ui.m_vecMessages.empty());
    EXPECT_TRUE(m_pView->m_vecAppLinks.empty());
}

TEST_F(PreviewView, AForeignPageIsReplacedOncePerText)
{
    // What the engine puts in place of a navigation it drops itself: the stored text comes back,
    // but a page that keeps replacing itself does not make the view reload without end.
    const QUrl urlForeign(QStringLiteral("about:blank#blocked"));
    for (const char* pszText : {"<p>een</p>", "<p>twee</p>"})
    {
        SCOPED_TRACE(pszText);
        ASSERT_TRUE(Show(pszText));
        const int nWritten = m_pView->WrittenCount();
        const int nLoads = m_nLoads;
        m_pView->OnDocumentComplete(urlForeign, true);
        EXPECT_EQ(m_pView->WrittenCount(), nWritten + 1);
        ASSERT_TRUE(test::WaitFor([&] { return m_nLoads > nLoads; }, 30000));
        m_pView->OnDocumentComplete(urlForeign, true);
        EXPECT_EQ(m_pView->WrittenCount(), nWritten + 1);
        EXPECT_EQ(m_pView->url().scheme(), QStringLiteral("vtmsg"));
    }
}

TEST_F(PreviewView, OnlyWebAndMailLinksReachTheDesktop)
{
    struct Link
    {
        const char* pszHref;
        const char* pszTarget;
        const char* pszOpened; // handed to the desktop
        const char* pszShown;  // the refusal shows this address
        const char* pszApp;    // handed to OnAppLink
    };
    const Link links[] = {
        {"file:///etc/passwd", "", nullptr, "file:///etc/passwd", nullptr},
        {"smb://server/share/x.exe", "", nullptr, "smb://server/share/x.exe", nullptr},
        {"ssh://root@example.com/", "", nullptr, "ssh://root@example.com/", nullptr},
        {"mailto:a@example.com?subject=hoi&amp;attach=/etc/passwd", "", nullptr,
         "mailto:a@example.com?subject=hoi&attach=/etc/passwd", nullptr},
        {"page2.html", "", nullptr, "page2.html", nullptr},
        {"https://example.com/x?a=1", "", "https://example.com/x?a=1", nullptr, nullptr},
        {"mailto:a@example.com?subject=Hoi", "", "mailto:a@example.com?subject=Hoi", nullptr,
         nullptr},
        {"https://example.com/nieuw", "_blank", "https://example.com/nieuw", nullptr, nullptr},
        {"ssh://host/nieuw", "_blank", nullptr, "ssh://host/nieuw", nullptr},
        {"app:remove/1", "", nullptr, nullptr, "remove/1"},
    };
    std::string strHtml = "<html><body style=\"margin:0\">";
    int nTop = 0;
    for (const Link& link : links)
    {
        strHtml += "<a href=\"" + std::string(link.pszHref) + "\" target=\"" + link.pszTarget +
                   "\" style=\"position:absolute;left:0;top:" + std::to_string(nTop) +
                   "px;width:300px;height:36px;display:block\">link</a>";
        nTop += 40;
    }
    strHtml += "</body></html>";
    ASSERT_TRUE(Show(strHtml));
    Settle(300);
    nTop = 0;
    for (const Link& link : links)
    {
        SCOPED_TRACE(link.pszHref);
        m_ui.m_vecOpened.clear();
        m_ui.m_vecMessages.clear();
        m_pView->m_vecAppLinks.clear();
        auto reacted = [&]
        {
            return !m_ui.m_vecOpened.empty() || !m_ui.m_vecMessages.empty() ||
                   !m_pView->m_vecAppLinks.empty();
        };
        // The first click may come before the page is drawn; a click that did nothing is
        // repeated.
        for (int nTry = 0; nTry < 5 && !reacted(); ++nTry)
        {
            QTest::mouseClick(m_pView->focusProxy(), Qt::LeftButton, {}, QPoint(20, nTop + 18));
            test::WaitFor(reacted, 2000);
        }
        Settle(200);
        EXPECT_EQ(m_ui.m_vecOpened, link.pszOpened
                                        ? std::vector<QString>{QString::fromLatin1(link.pszOpened)}
                                        : std::vector<QString>{});
        if (link.pszShown)
        {
            ASSERT_EQ(m_ui.m_vecMessages.size(), 1u);
            EXPECT_EQ(m_ui.m_vecMessages[0].strText.section(u'\n', 2, 2),
                      QString::fromLatin1(link.pszShown));
            EXPECT_TRUE(m_ui.m_vecMessages[0].strText.startsWith(
                QStringLiteral("Deze link wordt om veiligheidsredenen niet geopend:")));
        }
        else
        {
            EXPECT_TRUE(m_ui.m_vecMessages.empty());
        }
        EXPECT_EQ(m_pView->m_vecAppLinks,
                  link.pszApp ? std::vector<std::string>{link.pszApp} : std::vector<std::string>{});
        nTop += 40;
    }
    // The preview still shows the message.
    EXPECT_EQ(m_pView->url().scheme(), QStringLiteral("vtmsg"));
}

TEST_F(PreviewView, MailWithoutAFontTakesTheWindowsFont)
{
    // Two faces of the desktop; the desktop's sans face where there is only one.
    QStringList families;
    for (const char* pszFamily : {"DejaVu Sans", "DejaVu Serif", "Liberation Sans", "Cantarell"})
    {
        if (QFontDatabase::hasFamily(QString::fromLatin1(pszFamily)))
            families << QString::fromLatin1(pszFamily);
    }
    if (families.isEmpty())
        families << QFontInfo(QFont()).family();
    const QString strFirst = families.front();
    const QString strSecond = families.back();
    QFont font(strFirst);
    font.setPixelSize(19);
    m_pText->setFont(font);
    EXPECT_EQ(m_pView->DefaultFontFamily(), QFontInfo(font).family());
    EXPECT_EQ(m_pView->DefaultFontSize(), 19);
    ASSERT_TRUE(Show("<p id=\"p\">tekst</p><p id=\"q\" style=\"font-size:30px;font-family:"
                     "monospace\">eigen</p>"));
    const QString strStyle =
        QStringLiteral("(function(){var s=getComputedStyle(document.getElementById('%1'));"
                       "return s.fontSize+'|'+s.fontFamily;})()");
    const QString strShown = Evaluate(strStyle.arg(QLatin1String("p")));
    EXPECT_TRUE(strShown.startsWith(QStringLiteral("19px|"))) << strShown.toStdString();
    EXPECT_TRUE(strShown.contains(QFontInfo(font).family())) << strShown.toStdString();
    // Mail that sets its own font keeps it.
    EXPECT_EQ(Evaluate(strStyle.arg(QLatin1String("q"))), QStringLiteral("30px|monospace"));

    // The preferences change the window's font at run time: the preview follows at once.
    QFont other(strSecond);
    other.setPixelSize(23);
    m_pText->setFont(other);
    EXPECT_EQ(m_pView->DefaultFontSize(), 23);
    EXPECT_EQ(m_pView->DefaultFontFamily(), QFontInfo(other).family());
    EXPECT_TRUE(test::WaitFor(
        [&]
        {
            const QString str = Evaluate(strStyle.arg(QLatin1String("p")));
            return str.startsWith(QStringLiteral("23px|")) &&
                   str.contains(QFontInfo(other).family());
        },
        5000));
}

class PreviewFont : public test::DialogTest
{
};

TEST_F(PreviewFont, TheMainWindowsFontIsThePreviewsDefault)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    ASSERT_NE(dlg.HtmlView(), nullptr);
    // The font from the settings (12 pixels by default).
    EXPECT_EQ(dlg.HtmlView()->DefaultFontSize(),
              QFontInfo(GetDlgItem(&dlg, 1002)->font()).pixelSize());
    EXPECT_EQ(dlg.HtmlView()->DefaultFontFamily(),
              QFontInfo(GetDlgItem(&dlg, 1002)->font()).family());
    QFont font = GetDlgItem(&dlg, 1002)->font();
    font.setPixelSize(21);
    dlg.SetControlFont(font);
    EXPECT_EQ(dlg.HtmlView()->DefaultFontSize(), 21);
    dlg.reject();
}

} // namespace
} // namespace vt

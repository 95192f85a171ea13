// The HTML view's safe form: which navigations and requests it lets through, and the text it
// shows.
#include "CHTMLCtrl.h"
#include "CSafeWebPage.h"
#include "CTemplateBuilder.h"
#include "DialogTestSupport.h"
#include "ScreenText.h"

#include <QWebEngineProfile>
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
        {"vtmsg:doc/3", P::NavigationTypeOther, true, true, nullptr, false},
        {"app:remove/1", P::NavigationTypeLinkClicked, true, false, "remove/1", false},
        {"APP:Foo", P::NavigationTypeLinkClicked, true, false, "Foo", false},
        {"https://example.com/", P::NavigationTypeLinkClicked, true, false, nullptr, true},
        {"mailto:a@example.com", P::NavigationTypeLinkClicked, true, false, nullptr, true},
        {"https://example.com/", P::NavigationTypeTyped, true, false, nullptr, false},
        {"file:///etc/passwd", P::NavigationTypeOther, true, false, nullptr, false},
        {"https://example.com/frame", P::NavigationTypeOther, false, false, nullptr, false},
        {"data:text/html,hi", P::NavigationTypeOther, false, true, nullptr, false},
        {"data:text/html,hi", P::NavigationTypeOther, true, false, nullptr, false},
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
    }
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
    ASSERT_TRUE(test::WaitFor([&] { return bLoaded; }, 30000));
    EXPECT_EQ(view.HtmlText().size(), static_cast<qsizetype>(strBig.size()));
}

TEST(HtmlView, MissingPlaceholderCreatesNothing)
{
    QWidget parent;
    CHTMLCtrl view;
    EXPECT_FALSE(view.CreateOverPlaceholder(4711, &parent));
    EXPECT_EQ(view.WrittenCount(), 0);
}

} // namespace
} // namespace vt

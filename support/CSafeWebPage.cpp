#include "support/CSafeWebPage.h"

#include <QBuffer>
#include <QTimer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vt
{
namespace
{
// How long a page that catches a link for a new window waits for its navigation.
constexpr int kCatcherLifetimeMs = 10000;
} // namespace

void RegisterPreviewSchemes()
{
    QWebEngineUrlScheme doc(kDocumentScheme);
    doc.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    doc.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(doc);
    QWebEngineUrlScheme app("app");
    app.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(app);
}

bool CSafeUrlInterceptor::IsAllowed(const QUrl& url)
{
    const QString strScheme = url.scheme().toLower();
    return strScheme == QLatin1String(kDocumentScheme) || strScheme == QLatin1String("data") ||
           strScheme == QLatin1String("about");
}

void CSafeUrlInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // Mail is untrusted: a remote image is a read receipt, a file: URL a local probe.
    if (!IsAllowed(info.requestUrl()))
        info.block(true);
}

void CDocumentSchemeHandler::requestStarted(QWebEngineUrlRequestJob* pJob)
{
    auto* pBuffer = new QBuffer(pJob);
    pBuffer->setData(m_document);
    pBuffer->open(QIODevice::ReadOnly);
    pJob->reply("text/html;charset=utf-8", pBuffer);
}

CSafeWebPage::CSafeWebPage(QWebEngineProfile* pProfile, QObject* pParent)
    : QWebEnginePage(pProfile, pParent)
{
}

bool CSafeWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool bMainFrame)
{
    if (m_bCatcher)
    {
        // Only a clicked link counts; the page is done after its first navigation.
        if (type == NavigationTypeLinkClicked && bMainFrame)
            Decide(url, type, bMainFrame);
        ++m_nRefused;
        deleteLater();
        return false;
    }
    const bool bAccepted = Decide(url, type, bMainFrame);
    if (!bAccepted)
        ++m_nRefused;
    return bAccepted;
}

bool CSafeWebPage::Decide(const QUrl& url, NavigationType type, bool bMainFrame)
{
    if (type == NavigationTypeLinkClicked)
    {
        if (url.scheme().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
        {
            if (m_onAppLink)
                m_onAppLink(url.toString(QUrl::FullyEncoded).mid(4));
        }
        else if (m_onExternal && !url.isEmpty())
        {
            m_onExternal(url);
        }
        return false;
    }
    // What the page starts itself: a refresh or redirect (also to itself), a form, a step in
    // the history, a reload. None of it runs; an "app:" address reached that way neither.
    if (type == NavigationTypeRedirect || type == NavigationTypeReload ||
        type == NavigationTypeBackForward || type == NavigationTypeFormSubmitted ||
        url.scheme().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
        return false;
    if (bMainFrame)
    {
        // Only the document the owner announced, and that only once.
        if (url.isEmpty() || url != m_urlExpected || url.scheme() != QLatin1String(kDocumentScheme))
            return false;
        m_urlExpected.clear();
        return true;
    }
    // A frame may show data: content at most (loaded as the document is built).
    return type == NavigationTypeOther && CSafeUrlInterceptor::IsAllowed(url) &&
           url.scheme() != QLatin1String(kDocumentScheme);
}

QString CSafeWebPage::DisplayAddress(const QUrl& url)
{
    const QString strAddress = url.toString(QUrl::FullyEncoded);
    const QString strOwn = QLatin1String(kDocumentScheme) + QStringLiteral(":doc/");
    if (strAddress.startsWith(strOwn))
        return strAddress.mid(strOwn.size());
    return strAddress;
}

QWebEnginePage* CSafeWebPage::createWindow(WebWindowType)
{
    // A link that asks for a window of its own (target="_blank") is still a link: a page without
    // a view takes its one navigation to the same handlers and goes; no window is ever shown.
    auto* pCatcher = new CSafeWebPage(profile(), this);
    pCatcher->m_onAppLink = m_onAppLink;
    pCatcher->m_onExternal = m_onExternal;
    pCatcher->m_bCatcher = true;
    QTimer::singleShot(kCatcherLifetimeMs, pCatcher, &QObject::deleteLater);
    return pCatcher;
}

} // namespace vt

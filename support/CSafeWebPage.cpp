#include "CSafeWebPage.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vt
{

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
    if (url.scheme().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
    {
        if (m_onAppLink)
            m_onAppLink(url.toString(QUrl::FullyEncoded).mid(4));
        return false;
    }
    if (type == NavigationTypeLinkClicked)
    {
        if (m_onExternal && !url.isEmpty())
            m_onExternal(url);
        return false;
    }
    // Only our own document loads; a frame may show data: content at most.
    if (url.scheme() == QLatin1String(kDocumentScheme))
        return bMainFrame;
    return !bMainFrame && CSafeUrlInterceptor::IsAllowed(url);
}

QWebEnginePage* CSafeWebPage::createWindow(WebWindowType)
{
    return nullptr;
}

} // namespace vt

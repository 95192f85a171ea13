#pragma once
// The pieces that keep the message preview safe: a page that never navigates away and opens
// no windows, a request filter that lets only the document and data: URLs load, and the
// handler that serves the document from memory (so documents of any size show).

#include <QByteArray>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>
#include <functional>

namespace vt
{

/// Scheme under which the preview document is served.
inline constexpr const char* kDocumentScheme = "vtmsg";

/// Registers the document and "app" schemes; must run before the QApplication exists.
void RegisterPreviewSchemes();

/// Refuses every request but the preview document itself, data: and about: URLs.
class CSafeUrlInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    /// True when a URL of this scheme may load inside the preview.
    static bool IsAllowed(const QUrl& url);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

/// Serves the current preview document, whatever its size.
class CDocumentSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    /// The bytes (UTF-8 HTML) served for every document request from now on.
    void SetDocument(QByteArray document) { m_document = std::move(document); }
    void requestStarted(QWebEngineUrlRequestJob* pJob) override;

private:
    QByteArray m_document;
};

/// Page whose navigations are vetted: "app:" links go to the link handler, other clicked
/// links to the user's browser, and nothing but the preview document is ever shown.
class CSafeWebPage : public QWebEnginePage
{
public:
    using AppLinkHandler = std::function<void(const QString& strRest)>;
    using ExternalLinkHandler = std::function<void(const QUrl& url)>;

    CSafeWebPage(QWebEngineProfile* pProfile, QObject* pParent);

    void SetAppLinkHandler(AppLinkHandler handler) { m_onAppLink = std::move(handler); }
    void SetExternalLinkHandler(ExternalLinkHandler handler) { m_onExternal = std::move(handler); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool bMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override
    {
    }

private:
    AppLinkHandler m_onAppLink;
    ExternalLinkHandler m_onExternal;
};

} // namespace vt

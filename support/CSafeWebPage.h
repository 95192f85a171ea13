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

/// Page whose navigations are vetted. A clicked "app:" link goes to the link handler, any other
/// clicked link to the external handler, which decides what the desktop gets; the only document
/// the main frame ever loads is the one its owner announced with ExpectDocument, once, so that
/// nothing the page starts itself runs: no refresh or redirect, no form, no history step, no
/// reload. Frames may show data: content, loaded once. A link for a new window is caught by a
/// page without a view and handled like any other link.
class CSafeWebPage : public QWebEnginePage
{
public:
    using AppLinkHandler = std::function<void(const QString& strRest)>;
    using ExternalLinkHandler = std::function<void(const QUrl& url)>;

    CSafeWebPage(QWebEngineProfile* pProfile, QObject* pParent);

    void SetAppLinkHandler(AppLinkHandler handler) { m_onAppLink = std::move(handler); }
    void SetExternalLinkHandler(ExternalLinkHandler handler) { m_onExternal = std::move(handler); }

    /// The next main-frame navigation to `url` is the owner's own and may load (once).
    void ExpectDocument(const QUrl& url) { m_urlExpected = url; }
    /// Navigations refused so far (links clicked included).
    int RefusedCount() const { return m_nRefused; }

    /// The address of a clicked link as the user should see it: links relative to the preview
    /// document show as they were written in the mail, without the document's own scheme.
    static QString DisplayAddress(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool bMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override
    {
    }

private:
    bool Decide(const QUrl& url, NavigationType type, bool bMainFrame);

    AppLinkHandler m_onAppLink;
    ExternalLinkHandler m_onExternal;
    QUrl m_urlExpected;
    int m_nRefused = 0;
    bool m_bCatcher = false; ///< stands in for a new window: catches one link, then goes
};

} // namespace vt

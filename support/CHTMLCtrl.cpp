#include "support/CHTMLCtrl.h"

#include "resources/CTemplateBuilder.h"
#include "resources/DialogTemplates.h"
#include "support/CSafeWebPage.h"
#include "support/LinkPolicy.h"
#include "support/ScreenText.h"

#include <QEvent>
#include <QFontInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

namespace vt
{
namespace
{
// Answers every "app:" request with a refusal. With a handler the engine treats the scheme as
// its own, so each navigation to it is put to the page's decision (a click becomes OnAppLink);
// without one the engine drops the navigation to a blocked blank page behind the page's back.
class CRefusingSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* pJob) override
    {
        pJob->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};
} // namespace

QString EncodeAccents(const QString& strHtml)
{
    static const std::pair<char16_t, const char*> kTable[] = {
        {0xE0, "&agrave;"}, {0xE1, "&aacute;"}, {0xE8, "&egrave;"}, {0xE9, "&eacute;"},
        {0xEC, "&igrave;"}, {0xED, "&iacute;"}, {0xF2, "&ograve;"}, {0xF3, "&oacute;"},
        {0xF9, "&ugrave;"}, {0xFA, "&uacute;"}};
    QString strResult = strHtml;
    for (const auto& [ch, pszEntity] : kTable)
        strResult.replace(QChar(ch), QLatin1String(pszEntity));
    return strResult;
}

CHTMLCtrl::CHTMLCtrl(QWidget* pParent) : QWebEngineView(pParent)
{
    // An off-the-record profile of our own: nothing of a message reaches the disk, and the
    // filters apply to this view only.
    auto* pProfile = new QWebEngineProfile(this);
    pProfile->setUrlRequestInterceptor(new CSafeUrlInterceptor(pProfile));
    m_pHandler = new CDocumentSchemeHandler(pProfile);
    pProfile->installUrlSchemeHandler(kDocumentScheme, m_pHandler);
    pProfile->installUrlSchemeHandler("app", new CRefusingSchemeHandler(pProfile));
    QWebEngineSettings* pSettings = pProfile->settings();
    pSettings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    pSettings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    pSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    pSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    pSettings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    pSettings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    pSettings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    pSettings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);

    m_pPage = new CSafeWebPage(pProfile, this);
    m_pPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_pPage->SetAppLinkHandler([this](const QString& strRest)
                               { OnAppLink(strRest.toStdString()); });
    // Only web and mail addresses reach the desktop; anything else is shown, not opened.
    m_pPage->SetExternalLinkHandler(
        [this](const QUrl& url) { OpenClickedLink(this, url, CSafeWebPage::DisplayAddress(url)); });
    setPage(m_pPage);
    setContextMenuPolicy(Qt::NoContextMenu);
    SetDefaultFont(font());
    connect(this, &QWebEngineView::loadFinished, this,
            [this](bool bOk) { OnDocumentComplete(url(), bOk); });
}

CHTMLCtrl::~CHTMLCtrl()
{
    // The page must go before the profile it was made with.
    setPage(nullptr);
    delete m_pPage;
}

bool CHTMLCtrl::CreateOverPlaceholder(int nPlaceholderId, QWidget* pParent)
{
    QWidget* pPlaceholder = GetDlgItem(pParent, nPlaceholderId);
    if (!pPlaceholder)
        return false;
    const QRect rc = pPlaceholder->geometry();
    const bool bVisible = !pPlaceholder->isHidden();
    setParent(pParent);
    stackUnder(pPlaceholder);
    delete pPlaceholder;
    SetDlgCtrlID(this, nPlaceholderId);
    setGeometry(rc);
    setVisible(bVisible);
    // The text view that takes this place for plain mail carries the window's font, which the
    // preferences change at run time; mail that sets no font is shown in it too.
    QWidget* pSource = GetDlgItem(pParent, IDC_BODYTEXT);
    FollowFontOf(pSource ? pSource : pParent);
    WriteDocument(); // the blank start page: our document with the (empty) stored text
    return true;
}

void CHTMLCtrl::SetHtmlText(const std::string& strHtml, bool bEncodeAccents,
                            const std::string& strCharset)
{
    const std::string_view bytes(strHtml.data(), strHtml.find('\0') == std::string::npos
                                                     ? strHtml.size()
                                                     : strHtml.find('\0'));
    m_strHtml = DecodeForScreen(bytes, strCharset);
    if (bEncodeAccents)
        m_strHtml = EncodeAccents(m_strHtml);
    ++m_nGeneration;
    if (m_bDocumentReady)
        WriteDocument();
}

void CHTMLCtrl::OnAppLink(const std::string&) {}

QUrl CHTMLCtrl::CurrentDocumentUrl() const
{
    return QUrl(QStringLiteral("%1:doc/%2").arg(QLatin1String(kDocumentScheme)).arg(m_nGeneration));
}

void CHTMLCtrl::OnDocumentComplete(const QUrl& url, bool)
{
    m_bDocumentReady = true;
    // Anything other than the current document (an older one still completing) is replaced by
    // the stored text at once; the current one is what we want on screen. Once per text only:
    // a page that gets itself replaced again and again must not reload without end.
    if (url != CurrentDocumentUrl() && m_nRewritten != m_nGeneration)
    {
        m_nRewritten = m_nGeneration;
        WriteDocument();
    }
}

void CHTMLCtrl::WriteDocument()
{
    m_pHandler->SetDocument(m_strHtml.toUtf8());
    ++m_nWritten;
    const QUrl url = CurrentDocumentUrl();
    m_pPage->ExpectDocument(url);
    load(url);
}

void CHTMLCtrl::SetDefaultFont(const QFont& font)
{
    // The family and size Qt really uses for the font, so that a missing face ("Segoe UI")
    // becomes the one the window shows instead.
    const QFontInfo info(font);
    QWebEngineSettings* pSettings = m_pPage->settings();
    pSettings->setFontFamily(QWebEngineSettings::StandardFont, info.family());
    if (info.pixelSize() > 0)
        pSettings->setFontSize(QWebEngineSettings::DefaultFontSize, info.pixelSize());
}

QString CHTMLCtrl::DefaultFontFamily() const
{
    return m_pPage->settings()->fontFamily(QWebEngineSettings::StandardFont);
}

int CHTMLCtrl::DefaultFontSize() const
{
    return m_pPage->settings()->fontSize(QWebEngineSettings::DefaultFontSize);
}

void CHTMLCtrl::FollowFontOf(QWidget* pSource)
{
    if (m_pFontSource)
        m_pFontSource->removeEventFilter(this);
    m_pFontSource = pSource;
    if (!pSource)
        return;
    pSource->installEventFilter(this);
    SetDefaultFont(pSource->font());
}

bool CHTMLCtrl::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pFontSource && pEvent->type() == QEvent::FontChange)
        SetDefaultFont(m_pFontSource->font());
    return QWebEngineView::eventFilter(pWatched, pEvent);
}

void CHTMLCtrl::changeEvent(QEvent* pEvent)
{
    // A font put on the view itself counts as well.
    if (pEvent->type() == QEvent::FontChange && testAttribute(Qt::WA_SetFont))
        SetDefaultFont(font());
    QWebEngineView::changeEvent(pEvent);
}

} // namespace vt

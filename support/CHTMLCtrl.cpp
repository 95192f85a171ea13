#include "CHTMLCtrl.h"

#include "CSafeWebPage.h"
#include "CTemplateBuilder.h"
#include "ScreenText.h"

#include <QDesktopServices>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace vt
{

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
    m_pPage->SetExternalLinkHandler([](const QUrl& url) { QDesktopServices::openUrl(url); });
    setPage(m_pPage);
    setContextMenuPolicy(Qt::NoContextMenu);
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
    // the stored text at once; the current one is what we want on screen.
    if (url != CurrentDocumentUrl())
        WriteDocument();
}

void CHTMLCtrl::WriteDocument()
{
    m_pHandler->SetDocument(m_strHtml.toUtf8());
    ++m_nWritten;
    load(CurrentDocumentUrl());
}

} // namespace vt

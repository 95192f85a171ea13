#pragma once
// The HTML preview of the main window: a web view in the safe form that shows the HTML text
// handed to it and nothing else.

#include <QPointer>
#include <QWebEngineView>
#include <string>

namespace vt
{

class CDocumentSchemeHandler;
class CSafeWebPage;

/// Replaces the accented lower-case vowels à á è é ì í ò ó ù ú by their HTML entities.
QString EncodeAccents(const QString& strHtml);

/// The preview view; lives as a child control of the main dialog.
class CHTMLCtrl : public QWebEngineView
{
public:
    explicit CHTMLCtrl(QWidget* pParent = nullptr);
    ~CHTMLCtrl() override;

    /// Takes the place, style and control ID of placeholder `nPlaceholderId` of `pParent`, which
    /// is destroyed. False (nothing created, nothing loaded) when there is no such control.
    bool CreateOverPlaceholder(int nPlaceholderId, QWidget* pParent);

    /// Stores `strHtml` (message bytes, cut at a NUL; decoded by `strCharset`, else UTF-8, else
    /// Windows-1252), optionally with the accents encoded, and shows it once the view is ready.
    void SetHtmlText(const std::string& strHtml, bool bEncodeAccents,
                     const std::string& strCharset = {});

    /// The stored text as the view shows it.
    const QString& HtmlText() const { return m_strHtml; }
    /// True once the first document completed.
    bool IsDocumentReady() const { return m_bDocumentReady; }
    /// Number of documents written into the view so far.
    int WrittenCount() const { return m_nWritten; }

    /// The font of mail that sets none: the family and pixel size `font` has on the screen.
    void SetDefaultFont(const QFont& font);
    /// The family and pixel size of the default font now.
    QString DefaultFontFamily() const;
    int DefaultFontSize() const;
    /// Follows the font of `pSource` (its FontChange) as the default font from now on.
    /// CreateOverPlaceholder follows the dialog's text view 1002, else the dialog.
    void FollowFontOf(QWidget* pSource);

protected:
    /// Hook for links of the form "app:<rest>"; does nothing here.
    virtual void OnAppLink(const std::string& strRest);
    /// A completed document: the view becomes ready and shows the stored text again.
    void OnDocumentComplete(const QUrl& url, bool bOk);
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    void WriteDocument();
    QUrl CurrentDocumentUrl() const;

    QString m_strHtml;
    bool m_bDocumentReady = false;
    int m_nGeneration = 0;
    int m_nRewritten = -1; ///< the generation last rewritten after a foreign document
    int m_nWritten = 0;
    CDocumentSchemeHandler* m_pHandler = nullptr;
    CSafeWebPage* m_pPage = nullptr;
    QPointer<QWidget> m_pFontSource;
};

} // namespace vt

#pragma once
// The page view of the help window: shows the manual's HTML pages, read-only, and loads nothing
// from outside the manual's folder.

#include <QTextBrowser>

namespace vt
{

/// A text browser over one folder of HTML pages. Links to pages of that folder open in it;
/// web and mail links go to the desktop (LinkPolicy); anything else is refused with a message.
/// Pages, images and style sheets load only from files inside the folder.
class CHelpBrowser : public QTextBrowser
{
public:
    CHelpBrowser(const QString& strFolder, QWidget* pParent = nullptr);

    /// The manual's folder (canonical path).
    const QString& Folder() const { return m_strFolder; }
    /// True when `url` is a file inside the folder (after resolving "..", links and the like).
    bool IsInsideFolder(const QUrl& url) const;

    /// What a click on a link to `url` (as written in the page) does.
    void OnAnchorClicked(const QUrl& url);

    QVariant loadResource(int nType, const QUrl& name) override;

private:
    QString m_strFolder;
};

} // namespace vt

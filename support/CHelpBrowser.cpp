#include "support/CHelpBrowser.h"

#include "support/LinkPolicy.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace vt
{

CHelpBrowser::CHelpBrowser(const QString& strFolder, QWidget* pParent)
    : QTextBrowser(pParent), m_strFolder(QFileInfo(strFolder).canonicalFilePath())
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Every link is judged here; the browser follows none by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CHelpBrowser::OnAnchorClicked);
}

bool CHelpBrowser::IsInsideFolder(const QUrl& url) const
{
    if (m_strFolder.isEmpty() || !url.isLocalFile())
        return false;
    // The real path: "..", symbolic links and doubled slashes cannot lead out of the folder.
    const QString strPath = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !strPath.isEmpty() && strPath.startsWith(m_strFolder + u'/');
}

void CHelpBrowser::OnAnchorClicked(const QUrl& url)
{
    const QUrl resolved = source().resolved(url);
    // A jump within the page shown.
    if (resolved.hasFragment() &&
        resolved.adjusted(QUrl::RemoveFragment) == source().adjusted(QUrl::RemoveFragment))
    {
        scrollToAnchor(resolved.fragment());
        return;
    }
    if (IsInsideFolder(resolved) && resolved.scheme() == QLatin1String("file"))
    {
        setSource(resolved);
        return;
    }
    OpenClickedLink(window(), resolved, resolved.toString(QUrl::FullyEncoded));
}

QVariant CHelpBrowser::loadResource(int nType, const QUrl& name)
{
    const QUrl resolved = name.isRelative() ? source().resolved(name) : name;
    // Pages, images and style sheets of the manual only: nothing from elsewhere on the disk,
    // nothing from the network.
    if (!IsInsideFolder(resolved))
        return {};
    return QTextBrowser::loadResource(nType, resolved);
}

} // namespace vt

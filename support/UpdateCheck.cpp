#include "support/UpdateCheck.h"

#include "support/CUserInterface.h"

#include "support/CFileVersionInfo.h"
#include "support/CSettings.h"
#include "support/CUpdateDlg.h"
#include "support/MimeApps.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <array>
#include <atomic>

namespace vt
{
namespace
{
// How long one network step may take before the check gives up (silently).
constexpr int kStepTimeoutMs = 8000;
constexpr qint64 kMaxVersionBytes = 512;
// A reply whose header lines together are larger than this is not the maker's version file;
// real answers carry a few hundred bytes.
constexpr qint64 kMaxHeaderBytes = 16 * 1024;
// Results in the shell's numbering: above 32 is success.
constexpr int kOpenSucceeded = 33;
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;

// The desktop's view of the connection, taken on the GUI thread before the worker starts.
std::atomic<int> g_nReachability{static_cast<int>(QNetworkInformation::Reachability::Unknown)};
QPointer<QThread> g_pUpdateThread;

// "host" or "host:port" as the root URL of the site; invalid when the setting is not that.
QUrl SiteUrl(const QString& strHost)
{
    QUrl url(QStringLiteral("http://") + strHost + QStringLiteral("/"));
    if (!url.isValid() || url.host().isEmpty() || url.path() != QStringLiteral("/") ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    return url;
}

QNetworkRequest MakeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("BrannickUpdateAgent"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setTransferTimeout(kStepTimeoutMs);
    return request;
}

// The user's proxy for `url` (none for this machine itself).
void UseSystemProxy(QNetworkAccessManager& manager, const QUrl& url)
{
    const QHostAddress address(url.host());
    if (address.isLoopback() || url.host() == QStringLiteral("localhost"))
    {
        manager.setProxy(QNetworkProxy::NoProxy);
        return;
    }
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    manager.setProxy(proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first());
}

// The size of a reply's header block as it came over the wire ("Name: value" lines).
qint64 HeaderBytes(const QNetworkReply* pReply)
{
    qint64 nBytes = 0;
    for (const QNetworkReply::RawHeaderPair& pair : pReply->rawHeaderPairs())
        nBytes += pair.first.size() + pair.second.size() + 4;
    return nBytes;
}

// Runs this thread's events until the reply is finished or, with nWantBytes, until that many
// bytes of its body are buffered. The reply is aborted when its headers are over
// kMaxHeaderBytes, the step times out or the program is ending; false then.
bool WaitForReply(QNetworkReply* pReply, qint64 nWantBytes = 0)
{
    QEventLoop loop;
    QTimer poll;
    int nWaitedMs = 0;
    bool bHeadersTooLarge = false;
    auto isDone = [&]
    { return pReply->isFinished() || (nWantBytes > 0 && pReply->bytesAvailable() >= nWantBytes); };
    auto checkHeaders = [&]
    {
        if (HeaderBytes(pReply) > kMaxHeaderBytes)
        {
            bHeadersTooLarge = true;
            loop.quit();
        }
    };
    QObject::connect(pReply, &QNetworkReply::metaDataChanged, &loop, checkHeaders);
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(pReply, &QNetworkReply::readyRead, &loop,
                     [&]
                     {
                         if (isDone())
                             loop.quit();
                     });
    QObject::connect(&poll, &QTimer::timeout, &loop,
                     [&]
                     {
                         nWaitedMs += 100;
                         if (nWaitedMs >= kStepTimeoutMs ||
                             QThread::currentThread()->isInterruptionRequested())
                             loop.quit();
                     });
    poll.start(100);
    checkHeaders();
    if (!bHeadersTooLarge && !isDone())
        loop.exec();
    if (bHeadersTooLarge || HeaderBytes(pReply) > kMaxHeaderBytes || !isDone())
    {
        pReply->abort();
        return false;
    }
    return true;
}

// A version text split into its decimal parts (leading zeros dropped, so that parts of any
// length compare as numbers); false when it is not one to four parts of digits.
bool SplitVersion(const std::string& strText, std::array<std::string, 4>* pParts)
{
    pParts->fill(std::string());
    size_t nParts = 0;
    size_t nPos = 0;
    while (nPos <= strText.size())
    {
        size_t nEnd = strText.find('.', nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strPiece = strText.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        if (strPiece.empty())
            continue;
        if (nParts == 4)
            return false;
        for (char ch : strPiece)
        {
            if (ch < '0' || ch > '9')
                return false;
        }
        const size_t nFirst = strPiece.find_first_not_of('0');
        (*pParts)[nParts++] = nFirst == std::string::npos ? std::string() : strPiece.substr(nFirst);
    }
    return nParts > 0;
}

int CompareParts(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return a.size() > b.size() ? 1 : -1;
    const int n = a.compare(b);
    return n > 0 ? 1 : (n < 0 ? -1 : 0);
}

void ShowUpdateDialog()
{
    // No owner: the main window stays usable while the dialog is up.
    auto* pDlg = new CUpdateDlg();
    QObject::connect(pDlg, &QDialog::finished, pDlg, &QObject::deleteLater);
    pDlg->show();
}

void StopUpdateCheck()
{
    if (g_pUpdateThread && g_pUpdateThread->isRunning())
    {
        g_pUpdateThread->requestInterruption();
        g_pUpdateThread->wait();
    }
}
} // namespace

int CompareVersions(const std::string& strPublished, const std::string& strOwn)
{
    std::array<std::string, 4> published;
    std::array<std::string, 4> own;
    if (!SplitVersion(strPublished, &published))
        return kPublishedNotAVersion;
    if (!SplitVersion(strOwn, &own))
        return kOwnNotAVersion;
    for (size_t i = 0; i < 4; ++i)
    {
        const int n = CompareParts(published[i], own[i]);
        if (n != 0)
            return n;
    }
    return kVersionEqual;
}

std::string GetFileVersionString(const std::string& strPath)
{
    CFileVersionInfo info;
    if (!info.ReadFrom(strPath))
        return {};
    const VS_FIXEDFILEINFO& fixed = info.GetFixedInfo();
    char szVersion[64];
    if (fixed.dwFileVersionLS != 0)
    {
        std::snprintf(szVersion, sizeof szVersion, "%u.%u.%u.%u", fixed.dwFileVersionMS >> 16,
                      fixed.dwFileVersionMS & 0xFFFF, fixed.dwFileVersionLS >> 16,
                      fixed.dwFileVersionLS & 0xFFFF);
        return szVersion;
    }
    if (fixed.dwFileVersionMS != 0)
    {
        std::snprintf(szVersion, sizeof szVersion, "%u.%u", fixed.dwFileVersionMS >> 16,
                      fixed.dwFileVersionMS & 0xFFFF);
        return szVersion;
    }
    return {};
}

QString UpdateHost()
{
    return CSettings::GetString(QStringLiteral("UpdateHost")).trimmed();
}

QString MakerWebHost()
{
    const QString strHost = UpdateHost();
    return strHost.isEmpty() ? QString::fromLatin1(kMakerWebHost) : strHost;
}

bool CheckForUpdate()
{
    // 1. No connection at all, as far as the desktop knows; without a network manager the
    //    reachability test below decides.
    if (g_nReachability.load() == static_cast<int>(QNetworkInformation::Reachability::Disconnected))
        return false;
    // The settings object of the GUI thread must not be used here.
    const QString strHost =
        CSettings::GetStringOnThisThread(QStringLiteral("UpdateHost")).trimmed();
    const QUrl urlSite = SiteUrl(strHost);
    if (!urlSite.isValid())
        return false;

    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    UseSystemProxy(manager, urlSite);

    // 2. The site must answer at all (any HTTP status counts).
    {
        std::unique_ptr<QNetworkReply> pReply(manager.head(MakeRequest(urlSite)));
        if (!WaitForReply(pReply.get()) ||
            !pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return false;
    }

    // 3.-5. One read of at most 512 bytes of the version file.
    QByteArray published;
    {
        QUrl urlVersion = urlSite;
        urlVersion.setPath(QStringLiteral("/vtrmversion.txt"));
        std::unique_ptr<QNetworkReply> pReply(manager.get(MakeRequest(urlVersion)));
        // Qt buffers no more than the one read takes; the rest stays unread on the wire.
        pReply->setReadBufferSize(kMaxVersionBytes);
        if (!WaitForReply(pReply.get(), kMaxVersionBytes) ||
            pReply->error() != QNetworkReply::NoError)
            return false;
        // An error page is not a version file, whatever its text.
        const int nStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (nStatus < 200 || nStatus > 299)
            return false;
        published = pReply->read(kMaxVersionBytes);
        // Whatever else the server sends is not read: the connection is closed now.
        if (!pReply->isFinished())
            pReply->abort();
        if (published.isEmpty())
            return false;
        const qsizetype nZero = published.indexOf('\0');
        if (nZero >= 0)
            published.truncate(nZero);
    }

    // 6.-7.
    const std::string strOwn =
        GetFileVersionString(QCoreApplication::applicationFilePath().toStdString());
    if (strOwn.empty())
        return false;
    return CompareVersions(published.toStdString(), strOwn) == kVersionHigher;
}

int UpdateCheckThread()
{
    if (CSettings::GetIntOnThisThread(QStringLiteral("ShowCheck"), 0) != 0)
        return 0;
    if (!CheckForUpdate())
        return 0;
    if (QThread::currentThread()->isInterruptionRequested())
        return 0;
    // Widgets live on the GUI thread; the dialog is made there.
    if (QCoreApplication* pApp = QCoreApplication::instance())
        QMetaObject::invokeMethod(pApp, &ShowUpdateDialog, Qt::QueuedConnection);
    return 0;
}

QThread* StartUpdateCheck()
{
    // Asking the desktop about the connection is local, but "ShowCheck" (or no host) means
    // nothing at all.
    if (CSettings::GetInt(QStringLiteral("ShowCheck"), 0) == 0 && !UpdateHost().isEmpty())
    {
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        if (const QNetworkInformation* pInfo = QNetworkInformation::instance())
            g_nReachability = static_cast<int>(pInfo->reachability());
    }
    QThread* pThread = QThread::create([] { UpdateCheckThread(); });
    QObject::connect(pThread, &QThread::finished, pThread, &QObject::deleteLater);
    static bool bStopRegistered = false;
    if (!bStopRegistered)
    {
        // The worker must be gone before the application object it reports to.
        qAddPostRoutine(&StopUpdateCheck);
        bStopRegistered = true;
    }
    g_pUpdateThread = pThread;
    pThread->start();
    return pThread;
}

int ReadDefaultBrowserCommand(QString* pstrCommand)
{
    // HTML files first, as the browser registered for them is the one meant.
    const QString strExec = DefaultApplicationExec(
        {QStringLiteral("text/html"), QStringLiteral("x-scheme-handler/http")});
    if (strExec.isEmpty())
        return kFileNotFound;
    *pstrCommand = strExec;
    return 0;
}

int OpenWebAddress(const QString& strAddress, int nShowCmd)
{
    (void)nShowCmd; // windows open as the desktop places them
    // An address without a scheme (the download page) is a web address.
    const QUrl url = strAddress.contains(QStringLiteral("://")) ||
                             strAddress.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)
                         ? QUrl(strAddress)
                         : QUrl(QStringLiteral("http://") + strAddress);
    const bool bOpened = UserInterface().OpenUrl(url.toString());
    if (bOpened)
        return kOpenSucceeded;

    QString strCommand;
    if (ReadDefaultBrowserCommand(&strCommand) != 0)
        return kNoAssociation;
    // Cut the command where the address belongs: at a quoted field code, else at a bare one.
    qsizetype nCut = -1;
    for (const QString& strCode : {QStringLiteral("\"%u\""), QStringLiteral("\"%U\"")})
    {
        const qsizetype n = strCommand.indexOf(strCode);
        if (n >= 0 && (nCut < 0 || n < nCut))
            nCut = n;
    }
    if (nCut < 0)
    {
        for (const QString& strCode : {QStringLiteral("%u"), QStringLiteral("%U")})
        {
            const qsizetype n = strCommand.indexOf(strCode);
            if (n >= 0 && (nCut < 0 || n < nCut))
                nCut = n;
        }
    }
    if (nCut >= 0)
        strCommand.truncate(nCut);
    QStringList args = QProcess::splitCommand(strCommand);
    // Other field codes before the cut stand for nothing here.
    args.removeIf([](const QString& str) { return str.size() == 2 && str.startsWith(u'%'); });
    if (args.isEmpty())
        return kFileNotFound;
    const QString strProgram = args.takeFirst();
    // The address goes in as one argument of its own, never through a shell.
    args << strAddress;
    return QProcess::startDetached(strProgram, args) ? kOpenSucceeded : kFileNotFound;
}

} // namespace vt

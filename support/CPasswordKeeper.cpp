#include "support/CPasswordKeeper.h"

#include "support/DebugLog.h"

#include <QEventLoop>
#include <map>
#include <qt6keychain/keychain.h>

namespace vt
{
namespace
{
std::map<QString, QString>& RunPasswords()
{
    static std::map<QString, QString> map;
    return map;
}

// The keyring's jobs report back through the event loop; the window waits for them as it waits
// for any short question, so the calling code stays a plain sequence.
void RunJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    // Never the plain-text fallback: a password must not land in a settings file.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

QString CPasswordKeeper::AccountKey(const QString& strUser, const QString& strHost, int nPort)
{
    return QStringLiteral("imap://%1@%2:%3").arg(strUser, strHost.toLower()).arg(nPort);
}

bool CPasswordKeeper::Find(const QString& strKey, QString* pstrPassword)
{
    const auto it = RunPasswords().find(strKey);
    if (it != RunPasswords().end())
    {
        *pstrPassword = it->second;
        return true;
    }
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(strKey);
    RunJob(job);
    if (job.error() != QKeychain::NoError || job.textData().isEmpty())
    {
        // No keyring on the bus is the normal case on many machines: only the log hears of it.
        if (job.error() != QKeychain::EntryNotFound)
            WriteLog("Keyring: %s\n", job.errorString().toUtf8().constData());
        return false;
    }
    *pstrPassword = job.textData();
    RunPasswords()[strKey] = *pstrPassword;
    return true;
}

bool CPasswordKeeper::Keep(const QString& strKey, const QString& strPassword, bool bRemember)
{
    RunPasswords()[strKey] = strPassword;
    if (!bRemember)
        return false;
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(strKey);
    job.setTextData(strPassword);
    RunJob(job);
    if (job.error() != QKeychain::NoError)
    {
        WriteLog("Keyring: %s\n", job.errorString().toUtf8().constData());
        return false;
    }
    return true;
}

void CPasswordKeeper::Forget(const QString& strKey)
{
    RunPasswords().erase(strKey);
    QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
    job.setKey(strKey);
    RunJob(job);
}

void CPasswordKeeper::ForgetRun()
{
    RunPasswords().clear();
}

} // namespace vt

#pragma once
// A desktop of the test's own: the XDG folders point into a scratch folder for the test's
// lifetime, so that the test decides which programs the desktop has and which are defaults.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::test
{

/// Points XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS into a scratch
/// folder (config/, etc/, data/, share/) and clears XDG_CURRENT_DESKTOP and BROWSER; restores
/// all of them at the end. The system's MIME database stays visible (share/mime links to it),
/// so that types and their aliases are known.
class CScratchDesktop
{
public:
    CScratchDesktop()
    {
        for (const char* pszName : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                    "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "BROWSER"})
            m_saved.emplace_back(pszName, qEnvironmentVariableIsSet(pszName)
                                              ? std::optional(qgetenv(pszName))
                                              : std::nullopt);
        const QString strMime =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                   QStandardPaths::LocateDirectory);
        for (const char* pszDir : {"config", "etc", "data/applications", "share/applications"})
            QDir().mkpath(Path(QString::fromLatin1(pszDir)));
        if (!strMime.isEmpty())
            QFile::link(strMime, Path(QStringLiteral("share/mime")));
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path(QStringLiteral("etc")).toUtf8());
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", Path(QStringLiteral("share")).toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("BROWSER");
    }
    ~CScratchDesktop()
    {
        for (const auto& [strName, value] : m_saved)
        {
            if (value)
                qputenv(strName.c_str(), *value);
            else
                qunsetenv(strName.c_str());
        }
    }
    CScratchDesktop(const CScratchDesktop&) = delete;
    CScratchDesktop& operator=(const CScratchDesktop&) = delete;

    QString Path(const QString& strRel) const { return m_dir.filePath(strRel); }

    void WriteFile(const QString& strRel, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(Path(strRel)).path());
        QFile file(Path(strRel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << strRel.toStdString();
        file.write(content);
    }

    /// An installed program: share/applications/<id> (a '/' in strId makes a sub-folder)
    /// reading `mimeTypes` (";"-separated), with extra lines for its [Desktop Entry].
    void AddProgram(const QString& strId, const QByteArray& mimeTypes,
                    const QByteArray& extra = "Exec=true %f\n") const
    {
        WriteFile(QStringLiteral("share/applications/") + strId,
                  "[Desktop Entry]\nType=Application\nName=Test\nMimeType=" + mimeTypes + "\n" +
                      extra);
    }

    /// The user's mimeapps.list (config/mimeapps.list) with this content.
    void SetUserMimeApps(const QByteArray& content) const
    {
        WriteFile(QStringLiteral("config/mimeapps.list"), content);
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<std::string, std::optional<QByteArray>>> m_saved;
};

} // namespace vt::test

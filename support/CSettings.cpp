#include "CSettings.h"

#include <QSettings>

namespace vt
{
namespace
{
QSettings& Store()
{
    static QSettings settings(QStringLiteral("Brannick"), QStringLiteral("parclip"));
    return settings;
}

QString Key(const QString& strName)
{
    return QStringLiteral("Settings/") + strName;
}
} // namespace

int CSettings::GetInt(const QString& strName, int nDefault)
{
    bool bOk = false;
    const int n = Store().value(Key(strName)).toInt(&bOk);
    return bOk ? n : nDefault;
}

void CSettings::WriteInt(const QString& strName, int nValue)
{
    Store().setValue(Key(strName), nValue);
    Store().sync();
}

QString CSettings::GetString(const QString& strName, const QString& strDefault)
{
    const QVariant v = Store().value(Key(strName));
    return v.isValid() ? v.toString() : strDefault;
}

void CSettings::WriteString(const QString& strName, const QString& strValue)
{
    Store().setValue(Key(strName), strValue);
    Store().sync();
}

void CSettings::RemoveAll()
{
    Store().remove(QStringLiteral("Settings"));
    Store().sync();
}

bool CSettings::Contains(const QString& strName)
{
    return Store().contains(Key(strName));
}

} // namespace vt

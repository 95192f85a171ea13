#include "support/CTranslation.h"

#include "support/CSettings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>
#include <cstdlib>

namespace vt
{
namespace
{
// One translator, owned by the application object and installed only while English is in force;
// whoever cleans up the application's children may delete it, so it is made again when gone.
QTranslator* Translator()
{
    static QPointer<QTranslator> s_pTranslator;
    if (!s_pTranslator)
        s_pTranslator = new QTranslator(QCoreApplication::instance());
    return s_pTranslator;
}
} // namespace

ELanguage CTranslation::Chosen()
{
    return CLanguage::Choose(CSettings::GetString(QStringLiteral("Language")).toStdString(),
                             [](const char* pszName) { return std::getenv(pszName); });
}

QString CTranslation::SettingValue(ELanguage language, bool bAutomatic)
{
    if (bAutomatic)
        return {};
    return language == ELanguage::English ? QStringLiteral("en") : QStringLiteral("nl");
}

bool CTranslation::Apply(ELanguage language)
{
    QTranslator* pTranslator = Translator();
    QCoreApplication::removeTranslator(pTranslator);
    if (language == ELanguage::Dutch)
    {
        CLanguage::SetCurrent(language);
        return true;
    }
    if (pTranslator->isEmpty() && !pTranslator->load(QStringLiteral(":/i18n/trimlet_en.qm")))
        return false;
    CLanguage::SetCurrent(language);
    return QCoreApplication::installTranslator(pTranslator);
}

} // namespace vt

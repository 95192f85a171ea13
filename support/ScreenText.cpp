#include "support/ScreenText.h"

#include "resources/CLanguage.h"
#include "store/CDisplayText.h"

#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <iterator>
#include <string>

namespace vt
{

QString DecodeForScreen(std::string_view bytes, std::string_view strCharset)
{
    if (!strCharset.empty())
    {
        const QByteArray name(strCharset.data(), static_cast<qsizetype>(strCharset.size()));
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
        {
            QString str = decoder.decode(QByteArrayView(bytes.data(), bytes.size()));
            if (!decoder.hasError())
                return str;
        }
    }
    if (CDisplayText::IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    std::string strUtf8;
    CDisplayText::AppendCp1252(strUtf8, bytes);
    return QString::fromStdString(strUtf8);
}

QString StoreText(std::string_view bytes)
{
    return DecodeForScreen(bytes);
}

QString SizeText(long long cb)
{
    // The message list writes "56KB": dialogs use the same units, kilobytes of 1000 and "KB",
    // with the language's decimal sign.
    const QLocale locale(CLanguage::Current() == ELanguage::Dutch ? QLocale::Dutch
                                                                  : QLocale::English);
    cb = std::max(cb, 0LL);
    if (cb < 1000)
        return QString::number(cb) + (cb == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    double dValue = static_cast<double>(cb) / 1000;
    std::size_t nUnit = 0;
    // 999,96 KB would round to "1000,0 KB": such a size is written in the next unit.
    while (dValue >= 999.95 && nUnit + 1 < std::size(kUnits))
    {
        dValue /= 1000;
        ++nUnit;
    }
    return locale.toString(dValue, 'f', 1) + QLatin1Char(' ') + QLatin1String(kUnits[nUnit]);
}

} // namespace vt

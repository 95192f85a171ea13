#include "ScreenText.h"

#include "CLanguage.h"
#include "store/CDisplayText.h"

#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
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
    const QLocale locale(CLanguage::Current() == ELanguage::Dutch ? QLocale::Dutch
                                                                  : QLocale::English);
    return locale.formattedDataSize(std::max(cb, 0LL), 1, QLocale::DataSizeSIFormat);
}

} // namespace vt

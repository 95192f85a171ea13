#include "ScreenText.h"

#include <QStringDecoder>
#include <array>

namespace vt
{

bool IsValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int nMore = 0;
        unsigned cp = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
            nMore = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            nMore = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            nMore = 3, cp = c & 0x07;
        else
            return false;
        if (i + static_cast<size_t>(nMore) >= n)
            return false;
        for (int k = 1; k <= nMore; ++k)
        {
            const auto cc = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((nMore == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (nMore == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += static_cast<size_t>(nMore) + 1;
    }
    return true;
}

namespace
{
// Windows-1252 0x80-0x9F; unassigned positions map to themselves.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromCp1252(std::string_view bytes)
{
    QString str;
    str.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes)
    {
        const auto u = static_cast<unsigned char>(c);
        str += (u >= 0x80 && u < 0xA0) ? QChar(kCp1252High[u - 0x80]) : QChar(u);
    }
    return str;
}
} // namespace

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
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return FromCp1252(bytes);
}

QString StoreText(std::string_view bytes)
{
    return DecodeForScreen(bytes);
}

} // namespace vt

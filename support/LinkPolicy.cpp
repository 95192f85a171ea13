/*
 * Decides whether a link is handed to the desktop and reports the outcome. SafeExternalAddress
 * accepts http and https addresses that have a host, and rebuilds mailto addresses from their
 * checked parts; it returns empty for everything else. OpenClickedLink acts on that result: an
 * empty address goes to ShowRefusedLink, which shows the address shortened by ShownAddress. Any
 * other address goes to OpenWebAddress, whose results above 32 count as success.
 */
#include "support/LinkPolicy.h"

#include "resources/StringTable.h"
#include "support/CHyperLink.h"
#include "support/CUserInterface.h"
#include "support/UpdateCheck.h"

#include <QApplication>
#include <QUrl>
#include <QUrlQuery>
#include <array>

namespace vt
{
namespace
{
// The mailto fields a mail program only puts into the new message's header and text. Any
// other field may mean more: attach, attachment, file or whatever a program reads.
constexpr std::array<const char*, 6> kMailtoFields{"to",      "cc",   "bcc",
                                                   "subject", "body", "in-reply-to"};

// Compares the lower-cased name with the six listed fields, so "Subject" and "BODY" pass while
// "attach" fails.
bool IsMailtoField(const QString& strName)
{
    const QString strLower = strName.toLower();
    for (const char* pszField : kMailtoFields)
    {
        if (strLower == QLatin1String(pszField))
            return true;
    }
    return false;
}

// Checks UTF-16 code units below 0x20 and DEL, so a line feed or tab anywhere in the addresses
// refuses the link.
bool HasControlCharacter(const QString& str)
{
    for (QChar ch : str)
    {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return true;
    }
    return false;
}

QString MailtoAddress(const QUrl& url)
{
    if (url.hasFragment() || !url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    // The addresses: a '?' or '#' in them was hidden from the parser by encoding, which a mail
    // program might undo before it looks for the fields.
    const QString strTo = url.path(QUrl::FullyDecoded);
    if (strTo.contains(u'?') || strTo.contains(u'#') || HasControlCharacter(strTo))
        return {};
    QString strResult =
        QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(strTo, "@,+"));
    QStringList fields;
    // One unknown field refuses the whole address rather than being dropped. Names and values are
    // decoded and then fully re-encoded, so a decoded '&' in a subject becomes %26 and cannot
    // start a new field.
    for (const auto& [strName, strValue] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
    {
        if (!IsMailtoField(strName))
            return {};
        fields << QString::fromLatin1(QUrl::toPercentEncoding(strName)) + u'=' +
                      QString::fromLatin1(QUrl::toPercentEncoding(strValue));
    }
    // With no fields the rebuilt address has no '?'.
    if (!fields.isEmpty())
        strResult += u'?' + fields.join(u'&');
    return strResult;
}

QString Text(int nId)
{
    return QString::fromStdString(LoadResString(nId));
}
} // namespace

QString SafeExternalAddress(const QUrl& url)
{
    if (!url.isValid())
        return {};
    const QString strScheme = url.scheme().toLower();
    if (strScheme == QLatin1String("http") || strScheme == QLatin1String("https"))
        return url.host().isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
    if (strScheme == QLatin1String("mailto"))
        return MailtoAddress(url);
    return {};
}

QString ShownAddress(const QString& strAddress)
{
    // A 1005-character address shows as its first 1000 characters plus "…", 1001 in all.
    if (strAddress.size() <= kMaxShownAddress)
        return strAddress;
    return strAddress.left(kMaxShownAddress) + QChar(0x2026);
}

bool OpenClickedLink(QWidget* pOwner, const QUrl& url, const QString& strShown)
{
    const QString strAddress = SafeExternalAddress(url);
    if (strAddress.isEmpty())
    {
        ShowRefusedLink(pOwner, strShown);
        return false;
    }
    // OpenWebAddress uses the shell's numbering, where only results above 32 mean the desktop took
    // the address. Any other value is an error code that ShowOpenError reports.
    const int nResult = OpenWebAddress(strAddress, SW_SHOWNORMAL);
    if (nResult > 32)
        return true;
    QApplication::beep();
    CHyperLink::ShowOpenError(nResult, strAddress);
    return false;
}

void ShowRefusedLink(QWidget* pOwner, const QString& strAddress)
{
    // The message holds the refusal text, the shown address and the reason, separated by blank
    // lines.
    UserInterface().ShowMessage(pOwner, QStringLiteral("Velotrim"),
                                Text(IDS_LINK_REFUSED) + QStringLiteral("\n\n") +
                                    ShownAddress(strAddress) + QStringLiteral("\n\n") +
                                    Text(IDS_LINK_REFUSED_WHY),
                                true);
}

} // namespace vt

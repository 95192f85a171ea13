#pragma once
// Which addresses from a mail or a page the program hands to the desktop, and what the user
// is told when it does not, or when the desktop cannot open one.

#include "resources/LinkStrings.h"

#include <QString>

class QUrl;
class QWidget;

namespace vt
{

/// The longest address a message shows; a longer one is cut and ends in "…".
inline constexpr qsizetype kMaxShownAddress = 1000;

/// The address to hand to the desktop for a link to `url`, or empty when the program does not
/// hand it on. Handed on are http and https addresses with a host, and mailto addresses whose
/// query holds only to, cc, bcc, subject, body and in-reply-to (names without case), with no
/// fragment and no '?', '#' or control character in the addresses; a mailto address is rebuilt
/// from what was checked, every value percent-encoded, so that the mail program reads exactly
/// that. Everything else (file, smb, ssh, javascript, data, the preview's own documents, mailto
/// with attach or any other field) is refused.
QString SafeExternalAddress(const QUrl& url);

/// `strAddress` as a message shows it: at most kMaxShownAddress characters.
QString ShownAddress(const QString& strAddress);

/// A link the user clicked: a safe address goes to OpenWebAddress, and a failure beeps and
/// shows the open error with the address; any other address is refused with a message that
/// shows `strShown`. True when the desktop took it.
bool OpenClickedLink(QWidget* pOwner, const QUrl& url, const QString& strShown);

/// The box that says a link is not opened, with its address (selectable).
void ShowRefusedLink(QWidget* pOwner, const QString& strAddress);

} // namespace vt

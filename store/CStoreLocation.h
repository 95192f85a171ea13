// Where an identity's mail is kept: a Maildir on this machine, or an account on a mail server.
#pragma once

#include <string>
#include <string_view>

/// A store location as an identity's "Store" value names it. A value that begins with
/// "imap://" or "imaps://" names an IMAP account (imap://user@host:port, imaps:// for TLS from
/// the start); anything else is the path of a Maildir root.
struct CStoreLocation
{
    enum class EKind
    {
        Maildir,
        Imap,
    };

    EKind kind = EKind::Maildir;
    std::string strPath; ///< Maildir root
    std::string strHost; ///< server (IMAP)
    int nPort = 0;       ///< port (IMAP; 993 for imaps, 143 for imap when none is given)
    bool bTls = false;   ///< TLS from the start (imaps)
    std::string strUser; ///< login name (IMAP), percent-escapes decoded

    /// Reads a "Store" value (a leading "~/" is expanded by the identities file before).
    /// An address that cannot be read (no host, a bad port) gives kind Imap with an empty host.
    static CStoreLocation Parse(std::string_view strValue);
};

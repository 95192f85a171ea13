// The server certificate an IMAP connection refused, as values the window can show.
#pragma once

#include <string>

/// What the certificate check found wrong; the window words it.
enum class ECertificateProblem
{
    None,          ///< nothing was refused
    NotSent,       ///< the server sent no certificate
    Unreadable,    ///< it cannot be read, or the trust store cannot be loaded
    UnknownIssuer, ///< signed by nobody the system trusts
    SelfSigned,    ///< signed by itself
    Expired,       ///< past its "not after"
    NotYetValid,   ///< before its "not before"
    WrongHost,     ///< made for another name or address
    Other,         ///< any other verification failure (strProblem says which)
};

/// The details of the last certificate an IMAP connection refused (empty when none was).
struct CPeerCertificate
{
    ECertificateProblem problem = ECertificateProblem::None;
    std::string strHost;      ///< the server's name or address as the account gives it
    std::string strProblem;   ///< the check's own words (English, for the log)
    std::string strSubject;   ///< one line, RFC 2253 order, UTF-8
    std::string strIssuer;    ///< one line, RFC 2253 order, UTF-8
    std::string strNotBefore; ///< "YYYY-MM-DD HH:MM:SS UTC", "" when unreadable
    std::string strNotAfter;  ///< the same form
    std::string strSha256;    ///< SHA-256 of the DER bytes, lower-case hex without separators

    /// Whether there is a certificate the user could decide about.
    bool HasCertificate() const { return !strSha256.empty(); }
};

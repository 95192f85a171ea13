/*
 * Splits a store value into a Maildir path or an IMAP address. The scheme sets the kind, TLS and
 * default port; then user, host and port are cut out of the address part.
 */
#include "store/CStoreLocation.h"

#include "store/PercentDecoding.h"

#include <cctype>

namespace
{
bool StartsWithNoCase(std::string_view str, std::string_view prefix)
{
    if (str.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(str[i])) != prefix[i])
            return false;
    return true;
}
} // namespace

CStoreLocation CStoreLocation::Parse(std::string_view strValue)
{
    CStoreLocation location;
    const bool bImaps = StartsWithNoCase(strValue, "imaps://");
    if (!bImaps && !StartsWithNoCase(strValue, "imap://"))
    {
        location.strPath = std::string(strValue);
        return location;
    }
    location.kind = EKind::Imap;
    location.bTls = bImaps;
    location.nPort = bImaps ? 993 : 143;
    std::string_view rest = strValue.substr(bImaps ? 8 : 7);
    // Everything from the first '/', '?' or '#' is dropped, so any path or query after the address
    // is ignored.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' splits off the user, so an unescaped '@' inside the login name stays in the
    // user part.
    const size_t nAt = rest.rfind('@');
    if (nAt != std::string_view::npos)
    {
        location.strUser = PercentDecoded(rest.substr(0, nAt));
        rest = rest.substr(nAt + 1);
    }
    // "[::1]:993" for an IPv6 address, else "host:port".
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with('['))
    {
        const size_t nClose = rest.find(']');
        // On this early return the kind is already Imap and strHost is still empty, which marks
        // the address as unreadable.
        if (nClose == std::string_view::npos)
            return location;
        host = rest.substr(1, nClose - 1);
        if (nClose + 1 < rest.size() && rest[nClose + 1] == ':')
            port = rest.substr(nClose + 2);
    }
    else if (const size_t nColon = rest.rfind(':'); nColon != std::string_view::npos)
    {
        host = rest.substr(0, nColon);
        port = rest.substr(nColon + 1);
    }
    if (!port.empty())
    {
        int nPort = 0;
        for (char c : port)
        {
            // Stopping when nPort is above 6553 keeps the value at most 65539 after one more
            // digit, so it cannot overflow before the range check.
            if (c < '0' || c > '9' || nPort > 6553)
                return location;
            nPort = nPort * 10 + (c - '0');
        }
        if (nPort < 1 || nPort > 65535)
            return location;
        location.nPort = nPort;
    }
    location.strHost = std::string(host);
    return location;
}

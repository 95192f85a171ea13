// Folder names in modified UTF-7 (RFC 3501, 5.1.3): as IMAP sends them and as Maildir++
// folders on disk are named.
#pragma once

#include <string>
#include <string_view>

/// Decodes modified UTF-7 into *pstrOut; false, with *pstrOut untouched, when strName is not
/// well-formed in it (a byte outside printable ASCII included).
bool DecodeModifiedUtf7(std::string_view strName, std::string* pstrOut);
/// Decodes a modified UTF-7 mailbox name to UTF-8. A malformed name is returned as it came, so
/// that it still shows as something.
std::string DecodeImapUtf7(std::string_view strName);

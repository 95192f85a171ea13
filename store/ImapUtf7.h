// Mailbox names as IMAP sends them: modified UTF-7 (RFC 3501, 5.1.3).
#pragma once

#include <string>
#include <string_view>

/// Decodes a modified UTF-7 mailbox name to UTF-8. A malformed name is returned as it came, so
/// that it still shows as something.
std::string DecodeImapUtf7(std::string_view strName);

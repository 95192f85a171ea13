// Text for JSON documents and logs that programs read: quoted strings and UTC times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// A JSON string literal (with quotes). Valid UTF-8 passes through; other bytes are taken as
/// Windows-1252; control characters are escaped.
std::string JsonQuoted(std::string_view str);
/// ISO 8601 UTC with seconds, "2024-05-01T12:34:56Z"; times before 1970 give
/// "1970-01-01T00:00:00Z".
std::string IsoUtcTime(int64_t nSeconds);

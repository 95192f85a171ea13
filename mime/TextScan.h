#pragma once

#include <cstddef>

// Bounded scanning helpers of the header and body parsers. Every search stops at
// `end`, so no caller depends on a NUL byte after its data; NUL bytes inside the
// data are ordinary bytes for FindString.

/// First position in [p, end) holding `ch`, scanning stops at NUL, CR or LF (a field
/// name never spans lines). Returns null when `ch` is not met before one of those.
const char* FindChar(const char* p, const char* end, char ch);

/// First position q with p <= q <= end - len at which the `len` bytes of `s` occur;
/// null when there is none (or when p > end).
const char* FindString(const char* p, const char* end, const char* s, std::size_t len);

/// FindString for a NUL-terminated pattern.
const char* FindString(const char* p, const char* end, const char* s);

/// Case-insensitive (ASCII letters only) equality of `len` bytes.
bool EqualNoCase(const char* a, const char* b, std::size_t len);

/// Case-insensitive (ASCII letters only) equality of two NUL-terminated texts.
bool EqualNoCase(const char* a, const char* b);

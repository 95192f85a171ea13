// printf-style formatting into a std::string, for every layer.
#pragma once

#include <cstdarg>
#include <string>

/// The text printf would print for pszFormat and the arguments ("" when the format is empty).
std::string FormatString(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
/// The same for an argument list (which is left as it was: the caller still calls va_end).
std::string FormatStringV(const char* pszFormat, va_list args);

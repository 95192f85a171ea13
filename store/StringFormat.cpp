/*
 * Formats printf-style text in two passes: it measures the length first, then prints into a string
 * of exactly that size.
 */
#include "store/StringFormat.h"

#include <cstdio>

std::string FormatStringV(const char* pszFormat, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    // This pass uses a null buffer and only counts. Each pass needs its own va_copy because
    // printing consumes a va_list. A negative or zero count leaves "".
    const int nLen = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    std::string str;
    if (nLen > 0)
    {
        va_copy(copy, args);
        // The extra byte takes vsnprintf's terminating NUL, which the next resize cuts off.
        str.resize(static_cast<size_t>(nLen) + 1);
        std::vsnprintf(str.data(), str.size(), pszFormat, copy);
        va_end(copy);
        str.resize(static_cast<size_t>(nLen));
    }
    return str;
}

std::string FormatString(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::string str = FormatStringV(pszFormat, args);
    va_end(args);
    return str;
}

#include "mime/TextScan.h"

#include <cstring>
#include <string.h> // memmem

namespace
{
inline unsigned char Lower(unsigned char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? static_cast<unsigned char>(ch + ('a' - 'A')) : ch;
}
} // namespace

const char* FindChar(const char* p, const char* end, char ch)
{
    for (; p < end; ++p)
    {
        const char c = *p;
        if (c == ch)
            return p;
        if (c == '\0' || c == '\r' || c == '\n')
            return nullptr;
    }
    return nullptr;
}

const char* FindString(const char* p, const char* end, const char* s, std::size_t len)
{
    if (p == nullptr || end == nullptr || p > end)
        return nullptr;
    const std::size_t avail = static_cast<std::size_t>(end - p);
    if (len > avail)
        return nullptr;
    if (len == 0)
        return p;

    // Delimiters ("\r\n--boundary") are searched through attachments of many MB. memchr on
    // the first byte after the leading line break finds the few candidates far faster than
    // memmem; base64 text holds no "-" at all. Should candidates turn out frequent, the
    // comparisons are budgeted and the rest goes to memmem, which stays linear on any input.
    std::size_t k = 0;
    while (k < len && (s[k] == '\r' || s[k] == '\n'))
        ++k;
    if (k == len)
        k = 0;
    const char* const lastStart = end - len;
    const char* from = p;
    std::size_t budget = 4096;
    while (from <= lastStart)
    {
        const void* hit =
            std::memchr(from + k, s[k], static_cast<std::size_t>(lastStart - from) + 1);
        if (hit == nullptr)
            return nullptr;
        const char* start = static_cast<const char*>(hit) - k;
        if (std::memcmp(start, s, len) == 0)
            return start;
        const std::size_t cost = len + 16;
        if (cost > budget)
            return static_cast<const char*>(
                memmem(start + 1, static_cast<std::size_t>(end - start - 1), s, len));
        budget -= cost;
        budget += static_cast<std::size_t>(start + 1 - from); // bytes skipped earn comparisons
        from = start + 1;
    }
    return nullptr;
}

const char* FindString(const char* p, const char* end, const char* s)
{
    return FindString(p, end, s, std::strlen(s));
}

bool EqualNoCase(const char* a, const char* b, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i)
    {
        if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        if (Lower(static_cast<unsigned char>(*a)) != Lower(static_cast<unsigned char>(*b)))
            return false;
        if (*a == '\0')
            return true;
    }
}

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
    // memmem is linear and vectorised in glibc; attachments of many MB are searched
    // for delimiters with it.
    return static_cast<const char*>(memmem(p, avail, s, len));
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

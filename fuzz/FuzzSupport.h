#pragma once

#include "mime/Mime.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// Registers the standard codings once per fuzz process.
inline void FuzzInitCodings()
{
    static const bool done = []
    {
        CMimeRegistry::RegisterStandardCodings();
        return true;
    }();
    (void)done;
}

// A property violation must stop the fuzzer with an input to reproduce.
#define FUZZ_CHECK(cond)                                                                           \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
        {                                                                                          \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);         \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Copies the input into a buffer that ends with a NUL byte which the data size does not count,
// as the parsers' callers provide.
inline std::vector<char> FuzzText(const unsigned char* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    return text;
}

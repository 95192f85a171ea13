/*
 * Builds multipart boundary strings from a shared counter and a small linear congruential
 * generator, reseeded on every call from the time and a caller's pointer.
 */
#include "mime/BoundaryGenerator.h"

#include <cstdio>
#include <ctime>

int g_nBoundaryCounter = 0;

namespace
{
std::uint32_t g_nRandomState = 1;
} // namespace

void BoundaryRandomSeed(std::uint32_t seed)
{
    g_nRandomState = seed;
}

int BoundaryRandomNext()
{
    g_nRandomState = g_nRandomState * 214013u + 2531011u;
    // Returns bits 16 to 30 of the new state, giving 0..32767.
    return static_cast<int>((g_nRandomState >> 16) & 0x7FFF);
}

std::string GenerateBoundary(const void* salt)
{
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(salt));
    BoundaryRandomSeed(static_cast<std::uint32_t>(now ^ address));
    ++g_nBoundaryCounter;
    const int r1 = BoundaryRandomNext();
    const int r2 = BoundaryRandomNext();
    char text[64];
    std::snprintf(text, sizeof(text), "__=_Part_Boundary_%03d_%06d.%06d", g_nBoundaryCounter, r2,
                  r1);
    // The counter is raised before use and reset after 9, so boundaries are numbered 1 to 9.
    if (g_nBoundaryCounter >= 9)
        g_nBoundaryCounter = 0;
    return text;
}

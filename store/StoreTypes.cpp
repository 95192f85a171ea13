/*
 * Converts between FILETIME's two 32-bit halves, one 64-bit count of 100 ns ticks since 1601, and
 * Unix seconds plus nanoseconds, shifting by the fixed tick offset between 1601 and 1970.
 */
#include "store/StoreTypes.h"

namespace
{
// Ticks between 1601-01-01 and 1970-01-01.
constexpr uint64_t UNIX_EPOCH_TICKS = 116444736000000000ull;
} // namespace

uint64_t FileTimeToU64(const FILETIME& ft)
{
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FileTimeFromU64(uint64_t nTicks)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(nTicks);
    ft.dwHighDateTime = static_cast<DWORD>(nTicks >> 32);
    return ft;
}

FILETIME FileTimeFromUnix(int64_t nSeconds, int64_t nNanoseconds)
{
    // Nanoseconds are truncated to whole 100 ns ticks. For example, 1 s and 250 ns give 10,000,000
    // + 2 = 10,000,002 ticks after 1970.
    const int64_t nTicks = nSeconds * 10000000 + nNanoseconds / 100;
    // Times before 1601 cannot be expressed; clamp instead of wrapping around.
    if (nTicks < -static_cast<int64_t>(UNIX_EPOCH_TICKS))
        return FileTimeFromU64(0);
    return FileTimeFromU64(UNIX_EPOCH_TICKS + static_cast<uint64_t>(nTicks));
}

bool UnixFromFileTime(const FILETIME& ft, int64_t* pnSeconds, int64_t* pnNanoseconds)
{
    const uint64_t nTicks = FileTimeToU64(ft);
    if (nTicks < UNIX_EPOCH_TICKS)
    {
        *pnSeconds = 0;
        *pnNanoseconds = 0;
        return false;
    }
    const uint64_t nSince = nTicks - UNIX_EPOCH_TICKS;
    *pnSeconds = static_cast<int64_t>(nSince / 10000000);
    *pnNanoseconds = static_cast<int64_t>(nSince % 10000000) * 100;
    return true;
}

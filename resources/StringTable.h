#pragma once
// The program's string table: user-facing texts addressed by number.

#include <string>

namespace vt
{

inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_OLD_BROWSER = 2359;
inline constexpr int IDS_LOADING_STORE = 2369;
inline constexpr int IDS_PROCESSING = 2370;

/// The UTF-8 text of string `nId`; empty when the table has no such entry.
std::string LoadResString(int nId);

} // namespace vt

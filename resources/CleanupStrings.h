/*
 * Named integer keys into the string table, so code that loads a text passes a name instead of a
 * bare number. Each constant is inline constexpr, so every file that includes this header shares
 * one definition and can use the value in constant expressions.
 */
#pragma once
// String table ids 2500-2599. Opruimen: the cleanup dialog, its preview, run and summary.
// The texts are in StringTable.cpp; LoadResString reads them.

namespace vt
{

inline constexpr int IDS_COMPUTING = 2500;
inline constexpr int IDS_LOOKED = 2501;
inline constexpr int IDS_CLEAN_COL_FOLDER = 2502;
inline constexpr int IDS_COL_MESSAGES = 2503;
inline constexpr int IDS_CLEAN_COL_ATTACHMENTS = 2504;
inline constexpr int IDS_COL_FREED = 2505;
inline constexpr int IDS_TOTAL = 2506;
inline constexpr int IDS_COL_NAME = 2507;
inline constexpr int IDS_CLEAN_COL_SIZE = 2508;
inline constexpr int IDS_COL_DATE = 2509;
inline constexpr int IDS_COL_FROM = 2510;
inline constexpr int IDS_QUESTION = 2511;
inline constexpr int IDS_PROGRESS = 2512;
inline constexpr int IDS_DONE = 2513;
inline constexpr int IDS_CANCELLED = 2514;
inline constexpr int IDS_SKIPPED = 2515;
inline constexpr int IDS_SKIPPED_LINE = 2516;
// The numbers jump here from 2516 to 2525, and later 2532 and 2537 are also skipped. Each name
// must still equal the number of its text in the string table, and no two names may share a
// number.
inline constexpr int IDS_BAD_SIZE = 2525;
inline constexpr int IDS_BAD_DATE = 2526;
inline constexpr int IDS_CLEAN_BAD_AGE = 2527;
inline constexpr int IDS_BAD_NAME = 2528;
inline constexpr int IDS_SAVED = 2529;
inline constexpr int IDS_RULES_FAILED = 2530;
inline constexpr int IDS_PREVIEW_FAILED = 2531;
inline constexpr int IDS_FIELD_MIN_MESSAGE = 2533;
inline constexpr int IDS_FIELD_MIN_ATTACHMENT = 2534;
inline constexpr int IDS_FIELD_BEFORE = 2535;
inline constexpr int IDS_FIELD_OLDER = 2536;
inline constexpr int IDS_MINUTES = 2538;
inline constexpr int IDS_SECONDS = 2539;

} // namespace vt

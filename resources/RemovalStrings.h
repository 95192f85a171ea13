#pragma once
// String table ids 2350-2399. Removing attachments: the notes written into mail, the removal
// commands and the batch over the selected messages. The texts are in StringTable.cpp;
// LoadResString reads them.

namespace vt
{

inline constexpr int IDS_REMOVED = 2351;
inline constexpr int IDS_SAVE_FAILED = 2352;
inline constexpr int IDS_SAVED_AND_REMOVED = 2353;
inline constexpr int IDS_HTML_SAVED_BEFORE = 2360;
inline constexpr int IDS_HTML_SAVED_AFTER = 2361;
inline constexpr int IDS_HTML_REMOVED_BEFORE = 2362;
inline constexpr int IDS_HTML_REMOVED_AFTER = 2363;
inline constexpr int IDS_TEXT_SAVED_BEFORE = 2364;
inline constexpr int IDS_TEXT_SAVED_AFTER = 2365;
inline constexpr int IDS_TEXT_REMOVED_BEFORE = 2366;
inline constexpr int IDS_TEXT_REMOVED_AFTER = 2367;
inline constexpr int IDS_SUMMARY = 2371;
inline constexpr int IDS_PROCESSING_OF = 2372;
inline constexpr int IDS_BATCH_QUESTION = 2373;
inline constexpr int IDS_COUNTING_OF = 2374;
inline constexpr int IDS_UNNAMED_ATTACHMENT = 2380;
inline constexpr int IDS_SUMMARY_FREED = 2381;
inline constexpr int IDS_BATCH_INLINE = 2383;
inline constexpr int IDS_ALSO_INLINE = 2384;
inline constexpr int IDS_BATCH_QUESTION_ARCHIVE = 2385;

} // namespace vt

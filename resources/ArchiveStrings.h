#pragma once
// String table ids 2650-2699. Archief: the archive dialog, restoring and pruning, and the archive's
// failures. The texts are in StringTable.cpp; LoadResString reads them.

namespace vt
{

inline constexpr int IDS_ARCHIVE_FAILED = 2650; ///< printf format with 0x%x
inline constexpr int IDS_COL_KEPT = 2651;
inline constexpr int IDS_ARCH_COL_FOLDER = 2652;
inline constexpr int IDS_COL_SUBJECT = 2653;
inline constexpr int IDS_ARCH_COL_ATTACHMENTS = 2654;
inline constexpr int IDS_ARCH_COL_SIZE = 2655;
inline constexpr int IDS_COL_STATE = 2656;
inline constexpr int IDS_STATE_KEPT = 2657;
inline constexpr int IDS_STATE_RESTORED = 2658;
inline constexpr int IDS_STATE_PRUNED = 2659;
inline constexpr int IDS_STATUS = 2660;
inline constexpr int IDS_RESTORED = 2661;
inline constexpr int IDS_RESTORE_FAILED = 2662;
inline constexpr int IDS_ADDED_BACK = 2663;
inline constexpr int IDS_OTHER_STORE = 2664;
inline constexpr int IDS_PRUNE_QUESTION = 2665;
inline constexpr int IDS_PRUNED = 2666;
inline constexpr int IDS_ARCH_BAD_AGE = 2667;
inline constexpr int IDS_NOTHING_TO_PRUNE = 2668;
inline constexpr int IDS_SETTING_FAILED = 2669;
inline constexpr int IDS_CHOOSE_FOLDER = 2670;
inline constexpr int IDS_UNREADABLE = 2671;
inline constexpr int IDS_OP_MAKE_ARCHIVE_FOLDER = 2672;
inline constexpr int IDS_OP_KEEP_IN_ARCHIVE = 2673;

} // namespace vt

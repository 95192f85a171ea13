/*
 * Ids of the texts an error box and a removal's refusals and checks use, kept here as named
 * constants so that callers and the table in StringTable.cpp agree on each number.
 */
#pragma once
// String table ids 2440-2499. Refusals and the wording of failures: what failed, and why.
// The texts are in StringTable.cpp; LoadResString reads them.

namespace vt
{

inline constexpr int IDS_REFUSE_ENCRYPTED = 2450;
inline constexpr int IDS_REFUSE_BODY_LOST = 2451;
inline constexpr int IDS_ASK_SIGNED = 2452;
// The %s takes a reason; the texts of 2455 to 2462 are lowercase phrases shaped to fill it.
inline constexpr int IDS_CHECK_FAILED = 2453; ///< printf format with %s for the reason
inline constexpr int IDS_BUILD_FAILED = 2454; ///< printf format with 0x%x
inline constexpr int IDS_CHECK_FIELD = 2455;  // printf format with %s (the field's name)
inline constexpr int IDS_CHECK_FIELD_RAW = 2456;
inline constexpr int IDS_CHECK_FIELDS = 2457;
inline constexpr int IDS_CHECK_PARTS = 2458;
inline constexpr int IDS_CHECK_BODY = 2459;
inline constexpr int IDS_CHECK_TEXT = 2460;
inline constexpr int IDS_CHECK_ATTACHMENT = 2461;
inline constexpr int IDS_CHECK_NO_REASON = 2462;
// 2463 to 2475 name the operation that failed, each as a short phrase ending in the failure.
inline constexpr int IDS_OP_NONE = 2463;
inline constexpr int IDS_OP_OPEN_STORE = 2464;
inline constexpr int IDS_OP_LIST_FOLDERS = 2465;
inline constexpr int IDS_OP_OPEN_FOLDER = 2466;
inline constexpr int IDS_OP_LIST_MESSAGES = 2467;
inline constexpr int IDS_OP_READ_MESSAGE = 2468;
inline constexpr int IDS_OP_WRITE_MESSAGE = 2469;
inline constexpr int IDS_OP_COMMIT_MESSAGE = 2470;
inline constexpr int IDS_OP_DELETE_MESSAGE = 2471;
inline constexpr int IDS_OP_CONNECT = 2472;
inline constexpr int IDS_OP_LOGIN = 2473;
inline constexpr int IDS_OP_SAVE_ATTACHMENT = 2474;
inline constexpr int IDS_OP_WRITE_LOG = 2475;
// 2476 and 2477 say where: a folder's name and a path, each through %s.
inline constexpr int IDS_AT_FOLDER = 2476;
inline constexpr int IDS_AT_PATH = 2477;
// 2478 to 2488 describe file-system failures in words, one per constant.
inline constexpr int IDS_ERR_ACCESS = 2478;
inline constexpr int IDS_ERR_NOENT = 2479;
inline constexpr int IDS_ERR_NOTDIR = 2480;
inline constexpr int IDS_ERR_NOSPC = 2481;
inline constexpr int IDS_ERR_DQUOT = 2482;
inline constexpr int IDS_ERR_ROFS = 2483;
inline constexpr int IDS_ERR_IO = 2484;
inline constexpr int IDS_ERR_EXIST = 2485;
inline constexpr int IDS_ERR_LOOP = 2486;
inline constexpr int IDS_ERR_NAMETOOLONG = 2487;
inline constexpr int IDS_ERR_MFILE = 2488;
// 2489 to 2496, together with 2449 and 2499 below, describe failures of a mail store or a mail
// server.
inline constexpr int IDS_HR_FILENOTFOUND = 2489;
inline constexpr int IDS_HR_PATHNOTFOUND = 2490;
inline constexpr int IDS_HR_INVALIDHEADER = 2491;
inline constexpr int IDS_HR_UNSUPPORTED = 2492;
inline constexpr int IDS_HR_OUTOFMEMORY = 2493;
inline constexpr int IDS_HR_LOGONFAILED = 2494;
inline constexpr int IDS_HR_TIMEOUT = 2495;
inline constexpr int IDS_HR_CONNECTIONLOST = 2496;
inline constexpr int IDS_HR_CERTIFICATE = 2499;
inline constexpr int IDS_HR_NOPASSWORD = 2449;
inline constexpr int IDS_SERVER_SAYS = 2497; // printf format with %s
// The text ends in a newline, like the other whole-sentence refusals above.
inline constexpr int IDS_LOG_UNWRITABLE = 2498;

} // namespace vt

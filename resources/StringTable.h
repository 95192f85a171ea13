#pragma once
// The program's string table: user-facing texts addressed by number.

#include <string>
#include <vector>

namespace vt
{

inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_OLD_BROWSER = 2359;
inline constexpr int IDS_LOADING_STORE = 2369;
inline constexpr int IDS_PROCESSING = 2370;

// 2674-2679: the window without mail open, and a load the user cancelled.
inline constexpr int IDS_NO_MAIL_YET = 2674;
inline constexpr int IDS_STORE_MISSING = 2675; ///< printf format: the store's path
inline constexpr int IDS_HINT_SETTINGS = 2676;
inline constexpr int IDS_HINT_CHOOSE_FOLDER = 2677;
inline constexpr int IDS_LOAD_CANCELLED = 2678;
inline constexpr int IDS_CHOOSE_STORE_FOLDER = 2679;

// 2680-2689: a mail server's folder in the window.
inline constexpr int IDS_LOADING_FOLDER = 2680;
inline constexpr int IDS_SERVER_RETRY = 2681; ///< printf format: the server, the reason
inline constexpr int IDS_WAITING_SERVER = 2682;

// 2600-2649: IMAP accounts, their check, the password and the certificate dialogs.
inline constexpr int IDS_CHECK_OK = 2600;
inline constexpr int IDS_CHECK_LOGON_FAILED = 2601;
inline constexpr int IDS_CHECK_UNREACHABLE = 2602;
inline constexpr int IDS_CHECK_CERTIFICATE = 2603;
inline constexpr int IDS_CHECK_NO_TLS = 2604;
inline constexpr int IDS_CHECK_BAD_ADDRESS = 2605;
inline constexpr int IDS_CHECK_OTHER = 2606;
inline constexpr int IDS_CHECK_RUNNING = 2607;
inline constexpr int IDS_CHECK_NO_PASSWORD = 2608;
inline constexpr int IDS_CERT_NOT_SENT = 2610;
inline constexpr int IDS_CERT_UNREADABLE = 2611;
inline constexpr int IDS_CERT_UNKNOWN_ISSUER = 2612;
inline constexpr int IDS_CERT_SELF_SIGNED = 2613;
inline constexpr int IDS_CERT_EXPIRED = 2614;
inline constexpr int IDS_CERT_NOT_YET_VALID = 2615;
inline constexpr int IDS_CERT_WRONG_HOST = 2616;
inline constexpr int IDS_CERT_OTHER = 2617;
inline constexpr int IDS_CERT_INTRO = 2618;
inline constexpr int IDS_PASSWORD_PROMPT = 2620;
inline constexpr int IDS_PASSWORD_WRONG = 2621;
inline constexpr int IDS_ACCOUNT_INCOMPLETE = 2625;
inline constexpr int IDS_ACCOUNT_REMOVE = 2626;
inline constexpr int IDS_ACCOUNT_NAME_TAKEN = 2627;

enum class ELanguage;

/// The UTF-8 text of string `nId` in the language in force (CLanguage::Current); empty when the
/// table has no such entry. A string without a translation comes in Dutch.
std::string LoadResString(int nId);
/// The same in a given language.
std::string LoadResString(int nId, ELanguage language);
/// Every string number of the table, in table order.
std::vector<int> ResStringIds();

} // namespace vt

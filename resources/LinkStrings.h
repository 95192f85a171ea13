#pragma once
// String table ids 2400-2439. Links, the help window and the manual.
// The texts are in StringTable.cpp; LoadResString reads them.

namespace vt
{

inline constexpr int IDS_OPEN_FAILED = 2400;
inline constexpr int IDS_NO_MAIL_PROGRAM = 2401;
inline constexpr int IDS_NO_BROWSER = 2402;
inline constexpr int IDS_UNKNOWN_OPEN_ERROR = 2416;
inline constexpr int IDS_LINK_REFUSED = 2417;
inline constexpr int IDS_LINK_REFUSED_WHY = 2418;
inline constexpr int IDS_HELP_TITLE = 2420;
inline constexpr int IDS_HELP_CONTENTS = 2421;
inline constexpr int IDS_HELP_BACK = 2422;
inline constexpr int IDS_HELP_CLOSE = 2423;
inline constexpr int IDS_HELP_MISSING = 2424;

} // namespace vt

#pragma once
// One message of the message list, and the pure rules for what its columns show.

#include "store/StoreTypes.h"

#include <string>
#include <string_view>

namespace vt
{

/// Per-item record of the message list; owned by the list's model.
struct MessageRecord
{
    LONG sfType = FOLDER_NOTSPECIAL; ///< type of the folder it was listed from (1, 2: show "To")
    DWORD dwMessageId = 0;
    std::string szDisplayFrom; ///< UTF-8, already cut by MakeDisplayText
    std::string szDisplayTo;
    std::string szSubject;
    FILETIME ftReceived;
    DWORD cbMessage = 0;
    DWORD dwReceivedKey = 0; ///< low half of ftReceived; finds the message's deleted copy later
    LONG nAttachments = -1;  ///< from the listing when it knows (0: none), else -1
};

/// Sort flags: one column bit and an optional descending bit.
enum ESortFlags : DWORD
{
    kSortDescending = 0x01,
    kSortSize = 0x10,
    kSortReceived = 0x20,
    kSortSubject = 0x40,
    kSortFrom = 0x80,
};

/// A store text for a record: null gives "", up to 255 bytes stay whole, a longer one gives its
/// first 250 bytes (backed up to the start of a UTF-8 character) followed by "...".
std::string MakeDisplayText(const char* pszText);

/// Fills a record from the store's message properties and the listing folder's type.
MessageRecord MakeMessageRecord(const MESSAGEPROPS& props, LONG sfType);

/// Text of column 0: the recipient for Outbox and Sent Items, else the sender.
const std::string& FirstColumnText(const MessageRecord& rec);

/// Column 2: the received time in local time as "AA-BB-CC HH:MM" with the date fields in the
/// locale's order ('0' M-D-Y, '1' D-M-Y, '2' Y-M-D; the year mod 100) and the hyphens replaced
/// by `chDateSep`. Empty when the time cannot be converted.
std::string FormatReceived(const MessageRecord& rec, char chDateOrder, char chDateSep);

/// Column 3: "<n>KB" with n = (size + 500) / 1000, kilobytes of 1000 rounded half up.
std::string FormatSize(DWORD cbMessage);

/// Negative, zero or positive as `a` sorts before, with or after `b` under `dwFlags`.
int CompareMessageRecords(const MessageRecord& a, const MessageRecord& b, DWORD dwFlags);

} // namespace vt

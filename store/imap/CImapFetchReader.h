#pragma once
// The readers of FETCH replies: flags, sizes, dates, the header fields and what BODYSTRUCTURE
// says of a message's attachments, from what libetpan's parser made of the reply.

#include "store/imap/CImapMessageInfo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct mailimap_msg_att;
struct mailimap_body;
struct mailimap_date_time;

/// Reads the parsed items of FETCH replies into what the listing keeps.
class CImapFetchReader
{
public:
    /// One message's reply; the body section goes to *pstrBody when given, else into the head.
    static CImapMessageInfo ReadMessage(const mailimap_msg_att* pAtt, std::string* pstrBody);
    /// The leaf parts that are attachments the way the MIME library decides.
    static LONG CountAttachments(const mailimap_body* pBody, int nDepth = 0);
    /// The size of the largest part; UINT32_MAX when it cannot be told.
    static uint32_t LargestPart(const mailimap_body* pBody, int nDepth = 0);
    /// An IMAP date and time as Unix seconds; 0 when a field is out of range.
    static int64_t UnixFromImapDate(const mailimap_date_time& dt);

    /// The most text ReadReplies takes.
    static constexpr size_t MAX_REPLIES = 64 * 1024;
    /// Parses strText (at most MAX_REPLIES bytes), untagged replies as a server sends them ("* 1
    /// FETCH (...)" with CR LF, literals included), with libetpan's parser behind the stream guard,
    /// and reads each FETCH reply into *pvecInfo: what a listing would make of that text. False
    /// when the parser refuses it. For tests and fuzzing; the session reads its own connection.
    static bool ReadReplies(std::string_view strText, std::vector<CImapMessageInfo>* pvecInfo);
};

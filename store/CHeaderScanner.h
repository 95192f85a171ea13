// Quick scan of a message's header block for the fields the message list shows.
#pragma once

#include "store/StoreTypes.h"

#include <string_view>

/// Finds the first Subject, From, To, Content-Type and Content-Disposition fields in the head of
/// a message without parsing the rest. Values are raw (folding kept) views into the scanned
/// buffer.
class CHeaderScanner
{
public:
    /// Length of the header block including its blank line, or 0 when the buffer holds no
    /// header end yet. A message whose first line is blank has an empty header.
    static size_t FindHeaderEnd(std::string_view strHead);
    /// Scans strHeader (the header block, or as much of it as was read).
    void Scan(std::string_view strHeader);
    /// The number of attachments when the scanned head tells it, else -1. A message that is not
    /// multipart is a single part, an attachment by its own header or not at all; a multipart
    /// message needs its body, and so does a head whose header did not end or names a content
    /// field oddly.
    LONG AttachmentCount() const;

    bool m_bHasSubject = false;
    bool m_bHasFrom = false;
    bool m_bHasTo = false;
    bool m_bHasType = false;
    bool m_bHasDisposition = false;
    /// A content field name with white space before its colon: the message model reads such
    /// a field under another name, so what the two fields above say is not certain.
    bool m_bOddContentField = false;
    bool m_bEnded = false; ///< the blank line that ends the header was seen
    std::string_view m_strSubject;
    std::string_view m_strFrom;
    std::string_view m_strTo;
    std::string_view m_strType;
    std::string_view m_strDisposition;
};

// Quick scan of a message's header block for the fields the message list shows.
#pragma once

#include <string_view>

/// Finds the first Subject, From and To fields in the head of a message without parsing the
/// rest. Values are raw (folding kept) views into the scanned buffer.
class CHeaderScanner
{
public:
    /// Length of the header block including its blank line, or 0 when the buffer holds no
    /// header end yet. A message whose first line is blank has an empty header.
    static size_t FindHeaderEnd(std::string_view strHead);
    /// Scans strHeader (the header block, or as much of it as was read).
    void Scan(std::string_view strHeader);

    bool m_bHasSubject = false;
    bool m_bHasFrom = false;
    bool m_bHasTo = false;
    std::string_view m_strSubject;
    std::string_view m_strFrom;
    std::string_view m_strTo;
};

// Mailbox names in modified UTF-7 turned into UTF-8 for display.
#include "store/ImapUtf7.h"

#include <gtest/gtest.h>

TEST(ImapUtf7, DecodesNamesAndKeepsMalformedOnesAsTheyCame)
{
    const struct
    {
        const char* pszName;
        const char* pszExpected;
    } rows[] = {
        {"INBOX", "INBOX"},
        {"Caf&AOk-", "Caf\xC3\xA9"},
        {"&-", "&"},
        {"Tom &- Jerry", "Tom & Jerry"},
        {"&ZeVnLIqe-", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}, // three CJK characters
        {"&2D3eAA-", "\xF0\x9F\x98\x80"},                       // a surrogate pair
        {"&AOk", "&AOk"},                                       // no end
        {"&A!k-", "&A!k-"},                                     // not base64
        {"&2D0-", "&2D0-"},                                     // a lone high surrogate
        {"&AOkA-", "&AOkA-"},                                   // bits left over
    };
    for (const auto& row : rows)
        EXPECT_EQ(DecodeImapUtf7(row.pszName), row.pszExpected) << row.pszName;
}

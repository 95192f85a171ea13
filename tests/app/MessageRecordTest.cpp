// What the message list's columns show and how they sort.
#include "app/MessageRecord.h"

#include <gtest/gtest.h>

namespace vt
{
namespace
{

struct TextRow
{
    std::string strIn;
    std::string strOut;
};

TEST(MessageRecord, DisplayTextCutRule)
{
    // At 255 bytes the text is kept whole; at 256 it is cut to 250 bytes followed by "...", as the
    // s256 row expects.
    const std::string s255(255, 'a');
    const std::string s256(256, 'b');
    // 249 ASCII bytes then a two-byte "é" across the 250-byte mark: cut before it.
    const std::string sSplit = std::string(249, 'c') + "\xC3\xA9" + std::string(10, 'd');
    // A three-byte UTF-8 sequence at bytes 248 to 250 would straddle the 250-byte cut, so the
    // whole sequence is dropped and only 248 bytes are kept before the "...".
    const std::string sThree = std::string(248, 'e') + "\xE2\x82\xAC" + std::string(10, 'f');
    const TextRow rows[] = {
        {"", ""},
        {"short", "short"},
        {s255, s255},
        {s256, std::string(250, 'b') + "..."},
        {sSplit, std::string(249, 'c') + "..."},
        {sThree, std::string(248, 'e') + "..."},
    };
    for (const TextRow& row : rows)
        EXPECT_EQ(MakeDisplayText(row.strIn.c_str()), row.strOut) << row.strIn.size();
    // A null pointer gives an empty string, the same as an empty input.
    EXPECT_EQ(MakeDisplayText(nullptr), "");
}

TEST(MessageRecord, SizeInKilobytesRoundedHalfUp)
{
    // Rows trace rounding half up to whole units of 1000 bytes: 499 gives 0, 500 gives 1, 1499
    // gives 1, 1500 gives 2. The largest DWORD, 4294967295, must give 4294967, so the rounding may
    // not wrap around in 32 bits.
    const std::pair<DWORD, const char*> rows[] = {
        {0, "0KB"},
        {499, "0KB"},
        {500, "1KB"},
        {1499, "1KB"},
        {1500, "2KB"},
        {999999, "1000KB"},
        {4294967295u, "4294967KB"},
    };
    for (const auto& [cb, pszText] : rows)
        EXPECT_EQ(FormatSize(cb), pszText) << cb;
}

// Builds a record whose only set field is the receive time.
MessageRecord AtUtc(int64_t nUnix)
{
    MessageRecord rec;
    rec.ftReceived = FileTimeFromUnix(nUnix, 0);
    return rec;
}

TEST(MessageRecord, ReceivedInLocaleOrderAndSeparator)
{
    // 2009-03-07 14:05 UTC; the tests run with TZ=UTC.
    const MessageRecord rec = AtUtc(1236434700);
    // The first argument picks the date order: '1' is day-month-year, '0' month-day-year, '2'
    // year-month-day. The second is the date separator; the year has two digits and the time is
    // 24-hour.
    EXPECT_EQ(FormatReceived(rec, '1', '.'), "07.03.09 14:05");
    EXPECT_EQ(FormatReceived(rec, '0', '/'), "03/07/09 14:05");
    EXPECT_EQ(FormatReceived(rec, '2', '-'), "09-03-07 14:05");
}

TEST(MessageRecord, ReceivedBefore1970IsEmpty)
{
    // A time before the Unix epoch yields an empty column rather than a date.
    MessageRecord rec; // FILETIME 0: the year 1601
    EXPECT_EQ(FormatReceived(rec, '1', '-'), "");
}

TEST(MessageRecord, FirstColumnFollowsTheFolderType)
{
    MESSAGEPROPS props;
    char szFrom[] = "Sender";
    char szTo[] = "Recipient";
    props.pszDisplayFrom = szFrom;
    props.pszDisplayTo = szTo;
    props.ftReceived = FileTimeFromUnix(1000, 0);
    // Inbox, deleted and ordinary folders show the sender; outbox and sent show the recipient.
    const std::pair<LONG, const char*> rows[] = {{FOLDER_INBOX, "Sender"},
                                                 {FOLDER_OUTBOX, "Recipient"},
                                                 {FOLDER_SENT, "Recipient"},
                                                 {FOLDER_DELETED, "Sender"},
                                                 {FOLDER_NOTSPECIAL, "Sender"}};
    for (const auto& [sfType, pszShown] : rows)
    {
        const MessageRecord rec = MakeMessageRecord(props, sfType);
        EXPECT_EQ(FirstColumnText(rec), pszShown) << sfType;
        // For every folder type the receive key is the low 32 bits of the receive FILETIME.
        EXPECT_EQ(rec.dwReceivedKey, props.ftReceived.dwLowDateTime);
    }
}

struct CompareRow
{
    // Per the rows below, 0x80 picks the sender column, 0x40 the subject, 0x20 the receive time
    // and 0x10 the size, and bit 0 reverses the order.
    DWORD dwFlags;
    int nSign; // sign of compare(a, b)
};

TEST(MessageRecord, CompareByEachColumnAndDirection)
{
    MessageRecord a;
    MessageRecord b;
    a.szDisplayFrom = "alice";
    b.szDisplayFrom = "BOB";
    a.szSubject = "Zeta";
    b.szSubject = "alpha";
    a.ftReceived = FileTimeFromUnix(2000, 0);
    b.ftReceived = FileTimeFromUnix(1000, 0);
    a.cbMessage = 10;
    b.cbMessage = 4000000000u; // more than 2^31 apart must still sort by size
    // Traced: "alice" before "BOB" once case is folded gives -1; "Zeta" after "alpha" gives +1;
    // 2000 after 1000 gives +1; 10 before 4000000000 gives -1. Each odd flag flips the sign.
    const CompareRow rows[] = {
        {0x80, -1}, {0x81, 1}, {0x40, 1}, {0x41, -1}, {0x20, 1}, {0x21, -1}, {0x10, -1}, {0x11, 1},
    };
    // Only the sign is checked, since the comparison may return any magnitude.
    auto sign = [](int n) { return (n > 0) - (n < 0); };
    for (const CompareRow& row : rows)
        EXPECT_EQ(sign(CompareMessageRecords(a, b, row.dwFlags)), row.nSign) << row.dwFlags;
    // A record compared with itself is equal.
    EXPECT_EQ(CompareMessageRecords(a, a, 0x40), 0);
}

TEST(MessageRecord, CompareFoldsOnlyAsciiCapitals)
{
    MessageRecord a;
    MessageRecord b;
    a.szSubject = "ABC";
    b.szSubject = "abc";
    // ASCII capitals fold to lower case, so the two subjects are equal.
    EXPECT_EQ(CompareMessageRecords(a, b, 0x40), 0);
    a.szSubject = "\xC3\x89"; // "É" as UTF-8 sorts after every ASCII letter
    b.szSubject = "z";
    // Non-ASCII bytes are compared unfolded: the lead byte 0xC3 is above 'z'.
    EXPECT_GT(CompareMessageRecords(a, b, 0x40), 0);
}

TEST(MessageRecord, SentFolderSortsColumnZeroByRecipient)
{
    MessageRecord a;
    MessageRecord b;
    a.sfType = b.sfType = FOLDER_SENT;
    a.szDisplayFrom = "a";
    b.szDisplayFrom = "b";
    a.szDisplayTo = "z";
    b.szDisplayTo = "y";
    // The senders "a" and "b" would give a negative result. A positive one shows that column 0
    // compares the recipients "z" and "y" here.
    EXPECT_GT(CompareMessageRecords(a, b, 0x80), 0);
}

} // namespace
} // namespace vt

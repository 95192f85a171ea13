// The readers of FETCH replies, fed what libetpan's parser makes of a server's text: flags,
// dates, sizes, the header fields, and what BODYSTRUCTURE says of attachments.
#include "store/imap/CImapFetchReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// A single text/plain part of 10 bytes and 1 line, with MD5, disposition, language and location
// all NIL; rows whose other parts are smaller report its 10 as the largest.
const char* const kText =
    R"(("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 10 1 NIL NIL NIL NIL))";

// One base64 application/pdf part of cb bytes; pszParams and pszDisposition are pasted in as raw
// list text or NIL.
std::string Pdf(const char* pszParams, const char* pszDisposition, int cb)
{
    return std::string(R"(("application" "pdf" )") + pszParams + R"( NIL NIL "base64" )" +
           std::to_string(cb) + " NIL " + pszDisposition + " NIL NIL)";
}

// Parts are written back to back with no separator, as IMAP lists the children of a multipart.
std::string Mixed(const std::string& strParts)
{
    return "(" + strParts + R"( "mixed" ("boundary" "b") NIL NIL NIL))";
}

// One untagged FETCH for sequence number 1 ending in CRLF, so several can be joined into one
// buffer.
std::string Reply(const std::string& strItems)
{
    return "* 1 FETCH (" + strItems + ")\r\n";
}

TEST(ImapFetchReader, ReadsWhatTheListingKeeps)
{
    std::vector<CImapMessageInfo> vec;
    // Two replies in one buffer give two entries in their order; the {15} literal counts exactly
    // the bytes of "Subject: test\r\n".
    ASSERT_TRUE(CImapFetchReader::ReadReplies(
        Reply(R"(UID 7 FLAGS (\Seen \Answered $Forwarded custom $Label1) INTERNALDATE )"
              R"("01-Jun-2020 10:00:00 +0200" RFC822.SIZE 1234 BODYSTRUCTURE )" +
              Mixed(kText + Pdf("(\"name\" \"a.pdf\")", "NIL", 5000)) +
              " BODY[HEADER.FIELDS (Subject)] {15}\r\nSubject: test\r\n") +
            Reply(R"(UID 9 FLAGS (\Deleted \Recent) INTERNALDATE "01-Jun-2020 10:00:00 -0500")"),
        &vec));
    ASSERT_EQ(vec.size(), 2u);
    EXPECT_EQ(vec[0].m_nUid, 7u);
    // $Forwarded maps to MSG_STATE_PASSED; flags with no state bit stay as keywords joined by a
    // space.
    EXPECT_EQ(vec[0].m_dwState, MSG_STATE_SEEN | MSG_STATE_ANSWERED | MSG_STATE_PASSED);
    EXPECT_EQ(vec[0].m_strKeywords, "custom $Label1");
    EXPECT_FALSE(vec[0].m_bDeleted);
    EXPECT_TRUE(vec[0].m_bHasDate);
    // 10:00 at +0200 is 08:00 UTC: the offset is subtracted from the wall time.
    EXPECT_EQ(vec[0].m_nReceived, 1591000000 - 1600); // 2020-06-01 08:00:00 UTC
    EXPECT_EQ(vec[0].m_nSize, 1234u);
    // Only the named PDF counts, and its 5000 bytes beat the text's 10.
    EXPECT_EQ(vec[0].m_nAttachments, 1);
    EXPECT_EQ(vec[0].m_cbLargestPart, 5000u);
    EXPECT_EQ(vec[0].m_strHead, "Subject: test\r\n");

    EXPECT_EQ(vec[1].m_nUid, 9u);
    EXPECT_TRUE(vec[1].m_bDeleted);
    // \Deleted sets both m_bDeleted and MSG_STATE_TRASHED; \Recent gives MSG_STATE_NEW.
    EXPECT_EQ(vec[1].m_dwState, MSG_STATE_TRASHED | MSG_STATE_NEW);
    // At -0500 the same wall time falls seven hours later than at +0200: 1590998400 + 25200.
    EXPECT_EQ(vec[1].m_nReceived, 1591000000 - 1600 + 7 * 3600); // 15:00 UTC
    // Nothing of the structure came: neither count nor size is made up.
    EXPECT_EQ(vec[1].m_nAttachments, -1);
    EXPECT_EQ(vec[1].m_cbLargestPart, UINT32_MAX);
}

TEST(ImapFetchReader, AttachmentsAsTheMimeLibraryCountsThem)
{
    // A message/rfc822 part of 9000 bytes with an envelope and kText inside; its whole size is the
    // largest, and nothing inside it is counted.
    const std::string strMessagePart =
        R"(("message" "rfc822" NIL NIL NIL "7bit" 9000 ("Mon, 1 Jun 2020 10:00:00 +0200" "x" )"
        R"(NIL NIL NIL NIL NIL NIL NIL NIL) )" +
        std::string(kText) + " 20 NIL NIL NIL NIL)";
    struct CRow
    {
        const char* pszCase;
        std::string strStructure;
        long nAttachments;
        uint32_t cbLargest;
    };
    // In "two levels" the nested multipart is walked, so both named PDFs count while the text's 10
    // bytes stays largest.
    const CRow rows[] = {
        {"text only", kText, 0, 10},
        {"a name in the type", Mixed(kText + Pdf("(\"name\" \"a.pdf\")", "NIL", 700)), 1, 700},
        {"the disposition attachment", Mixed(kText + Pdf("NIL", "(\"attachment\" NIL)", 800)), 1,
         800},
        {"a file name after RFC 2231",
         Mixed(kText + Pdf("NIL", "(\"inline\" (\"filename*0*\" \"utf-8''a%20b.pdf\"))", 900)), 1,
         900},
        {"inline without a name is text", Mixed(kText + Pdf("NIL", "(\"inline\" NIL)", 300)), 0,
         300},
        {"an empty name is none", Mixed(kText + Pdf("(\"name\" \"\")", "NIL", 300)), 0, 300},
        {"an attached message counts whole", Mixed(kText + strMessagePart), 0, 9000},
        {"two levels",
         Mixed(kText +
               Mixed(Pdf("(\"name\" \"a\")", "NIL", 1) + Pdf("(\"name\" \"b\")", "NIL", 2))),
         2, 10},
    };
    for (const CRow& row : rows)
    {
        std::vector<CImapMessageInfo> vec;
        ASSERT_TRUE(
            CImapFetchReader::ReadReplies(Reply("UID 1 BODYSTRUCTURE " + row.strStructure), &vec))
            << row.pszCase;
        ASSERT_EQ(vec.size(), 1u) << row.pszCase;
        EXPECT_EQ(vec[0].m_nAttachments, row.nAttachments) << row.pszCase;
        EXPECT_EQ(vec[0].m_cbLargestPart, row.cbLargest) << row.pszCase;
    }
}

TEST(ImapFetchReader, HostileRepliesEndAsRefusedOrAsNothingMadeUp)
{
    // Nested deeper than any mail: the reader stops counting and says it cannot tell the size.
    std::string strDeep = Pdf("(\"name\" \"a\")", "NIL", 5);
    // 80 multiparts nested around one named PDF.
    for (int i = 0; i < 80; ++i)
        strDeep = Mixed(strDeep);
    std::vector<CImapMessageInfo> vec;
    // A refusal passes too; only a reply the reader accepts is checked.
    if (CImapFetchReader::ReadReplies(Reply("UID 1 BODYSTRUCTURE " + strDeep), &vec))
    {
        ASSERT_EQ(vec.size(), 1u);
        EXPECT_EQ(vec[0].m_nAttachments, 0);
        EXPECT_EQ(vec[0].m_cbLargestPart, UINT32_MAX);
    }
    // Dates whose fields no calendar has are unreadable, not overflowed into some time.
    for (const char* pszDate : {"01-Jun-2020 10:00:00 +1145324626", "01-Jun-2020 10:00:00 -0099",
                                "01-Jun-99999 10:00:00 +0000", "01-Jun-2020 99:00:00 +0000"})
    {
        // vec is reused, so it is emptied before each case.
        vec.clear();
        ASSERT_TRUE(CImapFetchReader::ReadReplies(
            Reply(std::string("UID 1 INTERNALDATE \"") + pszDate + "\""), &vec))
            << pszDate;
        ASSERT_EQ(vec.size(), 1u) << pszDate;
        // Each case has one field no calendar allows: an offset too large, 99 minutes, a
        // five-digit year, hour 99.
        EXPECT_EQ(vec[0].m_nReceived, 0) << pszDate;
    }
    // A literal announced larger than any message, and replies cut short, are refused.
    for (const std::string& str :
         {Reply("UID 1 BODY[HEADER.FIELDS (Subject)] {4000000000}\r\nSubject: x\r\n"),
          // A count the parser would size its buffer by, though no line end follows it.
          Reply("UID 1 FLAGS (\\Seen) BODYSTRUCTURE (\"a\" {6666605261}{{{{)"),
          std::string("* 1 FETCH (UID 1 BODYSTRUCTURE (\"text\""), std::string("* 1 FETCH (UID")})
    {
        vec.clear();
        // A refused buffer must also leave vec empty, with no partial entry.
        EXPECT_FALSE(CImapFetchReader::ReadReplies(str, &vec)) << str;
        EXPECT_TRUE(vec.empty()) << str;
    }
}

} // namespace

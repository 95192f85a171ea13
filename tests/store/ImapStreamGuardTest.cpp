// The guard in front of libetpan's reader: it follows literals across reads, skips what they
// carry, and refuses a literal or a line larger than any message could be.
#include "store/imap/CImapStreamGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(ImapStreamGuard, FollowsLiteralsAndRefusesWhatNoMessageNeeds)
{
    // A literal's size is judged by its announced count alone, so no data of that size has to be
    // sent.
    const std::string strTooBig = std::to_string(CImapStreamGuard::MAX_LITERAL + 1);
    const std::string strLargest = std::to_string(CImapStreamGuard::MAX_LITERAL);
    struct CRow
    {
        const char* pszCase;
        std::vector<std::string> vecReads;
        bool bAccepted;
    };
    // In the second and third rows, the 20 bytes after "{20}\r\n" are literal content. The
    // oversized count inside them must not be parsed as an announcement.
    const CRow rows[] = {
        {"plain lines", {"* OK ready\r\n", "a1 OK done\r\n"}, true},
        {"a literal's bytes are not read as syntax",
         {"* 1 FETCH (BODY[] {20}\r\n{" + strTooBig + "}\r\n  )\r\n"},
         true},
        {"a literal announced across reads",
         {"* 1 FETCH (BODY[] {2", "0}\r", "\n{" + strTooBig, "}\r\n  ", ")\r\n"},
         true},
        {"the largest literal", {"* 1 FETCH (BODY[] {" + strLargest + "}\r\n"}, true},
        {"a literal too large", {"* 1 FETCH (BODY[] {" + strTooBig + "}\r\n"}, false},
        {"digits without end saturate",
         {"* 1 FETCH (BODY[] {" + std::string(60, '9') + "}\r\n"},
         false},
        {"a count too large is refused before its line end",
         {"* 1 FETCH (FLAGS {" + strTooBig + "}x\r\n"},
         false},
        {"braces in a quoted string are text",
         {"* 1 FETCH (BODYSTRUCTURE (\"name\" \"a\\\"{" + strTooBig + "}\"))\r\n"},
         true},
        {"a quoted string ends and braces count again",
         {"* 1 FETCH (X \"q\" {" + strTooBig + "}\r\n"},
         false},
    };
    for (const CRow& row : rows)
    {
        CImapStreamGuard guard;
        bool bAccepted = true;
        for (const std::string& str : row.vecReads)
            bAccepted = bAccepted && guard.Scan(str.data(), str.size());
        EXPECT_EQ(bAccepted, row.bAccepted) << row.pszCase;
    }
}

TEST(ImapStreamGuard, ALineWithoutEndIsRefusedAndLinesWithEndsAreNot)
{
    const std::string strMiB(1 << 20, 'x');
    CImapStreamGuard endless;
    bool bAccepted = true;
    // Chunks of 1 MiB with no CRLF are fed until the total passes MAX_LINE, stopping early at the
    // first refusal.
    for (uint64_t n = 0; n * strMiB.size() <= CImapStreamGuard::MAX_LINE && bAccepted; ++n)
        bAccepted = endless.Scan(strMiB.data(), strMiB.size());
    EXPECT_FALSE(bAccepted);

    // As much text in lines of their own is fine.
    const std::string strLine = strMiB + "\r\n";
    CImapStreamGuard lines;
    // The same volume is fed again, but each CRLF ends a line, so no single line grows past
    // MAX_LINE.
    for (uint64_t n = 0; n * strMiB.size() <= CImapStreamGuard::MAX_LINE; ++n)
        ASSERT_TRUE(lines.Scan(strLine.data(), strLine.size())) << n;
}

} // namespace

/*
 * Table tests for display text: decoding encoded words and raw 8-bit header text into UTF-8,
 * picking a display name from an address list, stripping reply and forward prefixes, and
 * validating UTF-8. They also cover the header scanner, which finds where the header ends and
 * reads Subject, From and To.
 */
#include "store/CDisplayText.h"
#include "store/CHeaderScanner.h"

#include "mime/CMimeRegistry.h"

#include <gtest/gtest.h>

namespace
{
class DisplayTextTest : public ::testing::Test
{
protected:
    // Registers the standard codings once for the suite, before any row is decoded.
    static void SetUpTestSuite() { CMimeRegistry::RegisterStandardCodings(); }
    // gtest builds a new fixture for each test, so only the rows of one test share this object.
    CDisplayText m_text;
};

struct CTextRow
{
    const char* m_pszRaw;
    const char* m_pszExpected;
};

TEST_F(DisplayTextTest, DecodesUnstructuredText)
{
    const CTextRow arrRows[] = {
        {" plain subject ", "plain subject"},
        {"=?iso-8859-1?Q?Caf=E9?=", "Caf\xC3\xA9"},
        {"=?UTF-8?B?SsO8cmdlbg==?=", "J\xC3\xBCrgen"},
        // adjacent words: the white space between them is dropped, even across a fold
        {"=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "ab"},
        {"=?UTF-8?Q?a?=\r\n =?UTF-8?Q?b?=", "ab"},
        // a character split across two words of one charset is joined again
        {"=?UTF-8?Q?caf=C3?= =?UTF-8?Q?=A9?=", "caf\xC3\xA9"},
        {"=?UTF-8?B?w6nD?=\r\n =?utf-8?B?qQ==?=", "\xC3\xA9\xC3\xA9"},
        // each word keeps its own charset
        {"=?iso-8859-1?Q?=E9?= =?UTF-8?Q?=E2=82=AC?=", "\xC3\xA9\xE2\x82\xAC"},
        {"x =?UTF-8?Q?y?= z", "x y z"},
        {"=?koi8-r?B?8NLJ18XU?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"=?windows-1252?Q?=93quoted=94?=", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        // raw 8-bit: UTF-8 when valid, else Windows-1252
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        // unknown charset: the bytes as they are when they are valid UTF-8
        {"=?x-unknown?Q?abc?=", "abc"},
        // not encoded words
        {"=?broken", "=?broken"},
        {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"a=?=b", "a=?=b"},
        // invalid bytes in the named charset are marked, not dropped silently
        {"=?UTF-8?Q?a=FFb?=", "a\xC3\xBF"
                              "b"},
        // folding and control characters
        {"line one\r\n line two", "line one line two"},
        {"tab\there\x01x", "tab here x"},
        {"", ""},
    };
    // The raw text is printed on failure; the expected strings are UTF-8 whatever charset the row
    // names.
    for (const CTextRow& row : arrRows)
        EXPECT_EQ(m_text.DecodeText(row.m_pszRaw), row.m_pszExpected) << row.m_pszRaw;
}

TEST_F(DisplayTextTest, TakesDisplayNameOfFirstAddress)
{
    // The display name of the first address wins. Without one, the address itself, an old-style
    // comment or a group name is taken, with quotes and encoded words undone.
    const CTextRow arrRows[] = {
        {"\"Doe, John\" <john@example.org>, other@example.org", "Doe, John"},
        {"Jan de Vries <jan@example.nl>", "Jan de Vries"},
        {"<only@example.org>", "only@example.org"},
        {"bare@example.org", "bare@example.org"},
        {"bare@example.org (Old Style)", "Old Style"},
        {"=?UTF-8?B?SsO8cmdlbg==?= <j@example.de>, b@c", "J\xC3\xBCrgen"},
        {"\"=?UTF-8?Q?Ren=C3=A9?=\" <r@example.fr>", "Ren\xC3\xA9"},
        {"\"Quote \\\"inside\\\"\" <q@x>", "Quote \"inside\""},
        {"Name (comment) <n@x>", "Name"},
        {", , second@example.org", "second@example.org"},
        {"undisclosed-recipients:;", "undisclosed-recipients"},
        {"Team: a@x, b@x;", "Team"},
        {":; c@x", "c@x"},
        {"  ", ""},
        {"\"unterminated <u@x>", "unterminated <u@x>"},
        {"Fold\r\n ed <f@x>", "Fold ed"},
    };
    for (const CTextRow& row : arrRows)
        EXPECT_EQ(m_text.DecodeAddress(row.m_pszRaw), row.m_pszExpected) << row.m_pszRaw;
}

TEST_F(DisplayTextTest, NormalSubjectDropsReplyPrefixes)
{
    // Prefixes are dropped only at the very start, repeatedly and in any case. A word such as
    // Reply without a colon stays, and so does a Re: later in the text.
    const CTextRow arrRows[] = {
        {"Re: hello", "hello"},
        {"RE: Fwd: FW: hello", "hello"},
        {"fwd:x", "x"},
        {"Reply", "Reply"},
        {"Re:", ""},
        {"hello Re: x", "hello Re: x"},
    };
    for (const CTextRow& row : arrRows)
        EXPECT_EQ(CDisplayText::NormalSubject(row.m_pszRaw), row.m_pszExpected) << row.m_pszRaw;
}

TEST(DisplayTextUtf8, ValidatesUtf8)
{
    const struct
    {
        const char* m_psz;
        bool m_bValid;
    } arrRows[] = {
        {"ascii", true},         {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},  {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},         {"\xC0\xAF", false},
        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
        {"\xE9t\xE9", false},
    };
    for (const auto& row : arrRows)
        EXPECT_EQ(CDisplayText::IsValidUtf8(row.m_psz), row.m_bValid) << row.m_psz;
}

TEST(HeaderScanner, FindsFieldsAndHeaderEnd)
{
    const std::string strMessage = "Received: x\r\nSUBJECT : first\r\n second line\r\nfrom: a@b\r\n"
                                   "Subject: ignored second\r\nX-To: no\r\nTo: c@d\r\n\r\n"
                                   "Subject: in body\r\n";
    // FindHeaderEnd returns the offset just past the blank line, so substr from it is the body.
    const size_t nEnd = CHeaderScanner::FindHeaderEnd(strMessage);
    ASSERT_EQ(strMessage.substr(nEnd), "Subject: in body\r\n");
    CHeaderScanner scanner;
    // Only the header is scanned, so the Subject line in the body is never seen.
    scanner.Scan(std::string_view(strMessage).substr(0, nEnd));
    // The first Subject wins, and the name matches regardless of case and a space before the
    // colon. The value keeps its leading space, its fold and a trailing CR, as lines are split on
    // LF. X-To is not taken for To.
    EXPECT_EQ(scanner.m_strSubject, " first\r\n second line\r");
    EXPECT_EQ(scanner.m_strFrom, " a@b\r");
    EXPECT_EQ(scanner.m_strTo, " c@d\r");
}

TEST(HeaderScanner, HeaderEndCases)
{
    const struct
    {
        const char* m_psz;
        size_t m_nEnd;
    } arrRows[] = {
        {"\nbody", 1},           {"\r\nbody", 2}, {"A: b\n\nbody", 6},
        {"A: b\r\n\r\nbody", 8}, {"A: b\r\n", 0}, {"", 0},
    };
    // A header with no blank line, or empty text, gives 0; a bare LF line ends the header as well
    // as CRLF does.
    for (const auto& row : arrRows)
        EXPECT_EQ(CHeaderScanner::FindHeaderEnd(row.m_psz), row.m_nEnd) << row.m_psz;
}

TEST(HeaderScanner, BlankLineEndsEvenBeforeIndentedBody)
{
    CHeaderScanner scanner;
    // The blank line ends the header, so the indented line after it is body, not a folded field.
    scanner.Scan("From: a@b\n\n To: not a field\n");
    EXPECT_TRUE(scanner.m_bHasFrom);
    EXPECT_FALSE(scanner.m_bHasTo);
}
} // namespace

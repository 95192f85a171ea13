/*
 * Unit tests for CMimeHeaderField that run row tables through Parse, serialization, GetParameter,
 * FindParameter and SetParameter, then compare the field's name, value and charset members with
 * expected text. Parse returns how many bytes it took, with 0 for failure, and the rows check that
 * count against hand-counted input. Serialized text goes through the shared mimetest helpers, and
 * one test parses and then writes back to check that the bytes come out unchanged.
 */
#include "mime/CMimeHeaderField.h"

#include "tests/mime/MimeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace
{
class CMimeHeaderFieldTest : public mimetest::MimeTest
{
};

// One Parse case: the input, the count Parse must return and, only when that count is non-zero,
// the name, value and charset the field must then hold.
struct ParseRow
{
    std::string input;
    int consumed; // 0: no field
    std::string name;
    std::string value;
    std::string charset;
};

TEST_F(CMimeHeaderFieldTest, ParseRows)
{
    // Counts include the field's own closing CR LF but not a following blank line. For example,
    // "Subject: Hello" is 14 bytes, its CR LF makes 16, "\tworld" makes 22 and its CR LF 24, so
    // the last CR LF is left for the header. Folded lines stay in the value with their CR LF, and
    // an encoded word yields the decoded bytes with the charset held apart.
    const ParseRow rows[] = {
        {"Subject: Hello\r\n\tworld\r\n\r\n", 24, "Subject", "Hello\r\n\tworld", ""},
        {"X-Empty:\r\n\r\n", 10, "X-Empty", "", ""},
        {"Name :value\r\n", 13, "Name ", "value", ""},
        {"Subject:\t\tHi\r\nNext: x\r\n", 14, "Subject", "Hi", ""},
        {":\r\n", 3, "", "", ""},
        {"no colon here\r\n\r\n", 15, "", "no colon here", ""},
        // A colon on a later line does not make a name.
        {"no colon\nA: b\r\n", 15, "", "no colon\nA: b", ""},
        // A line that begins with white space and follows no field is skipped.
        {"  stray\r\n\tmore\r\nA: b\r\n", 22, "A", "b", ""},
        {"A: b\r\n c\r\n\t\r\nX: y\r\n", 13, "A", "b\r\n c\r\n\t", ""},
        {"A: x\0y\r\n"s, 8, "A", "x\0y"s, ""},
        {"A: 8-bit \xE9\xFF\r\n", 13, "A", "8-bit \xE9\xFF", ""},
        {"Subject: =?iso-8859-1?Q?caf=E9?=\r\n", 34, "Subject", "caf\xE9", "iso-8859-1"},
        {"Subject: =?UTF-8?B?w6nDqQ==?=\r\n", 31, "Subject", "\xC3\xA9\xC3\xA9", "UTF-8"},
        // Failures: no CR LF ends the field, or the text starts at a blank line.
        {"A: b", 0, "", "", ""},
        {"A: b\n", 0, "", "", ""},
        {"A: b\r", 0, "", "", ""},
        {"\r\n", 0, "", "", ""},
        {" stray\r\n\r\n", 0, "", "", ""},
        {" stray without end", 0, "", "", ""},
        // A continuation line at the very end of the data has no end.
        {"A: b\r\n\tc", 0, "", "", ""},
        {"", 0, "", "", ""},
    };
    for (const ParseRow& row : rows)
    {
        // Each member starts as "stale" so that rows expecting an empty name, value or charset
        // prove Parse overwrites all three.
        CMimeHeaderField field;
        field.m_strName = "stale";
        field.m_strValue = "stale";
        field.m_strCharset = "stale";
        const int n = field.Parse(row.input.data(), static_cast<int>(row.input.size()));
        EXPECT_EQ(n, row.consumed) << row.input;
        if (row.consumed == 0)
            continue;
        EXPECT_EQ(field.m_strName, row.name) << row.input;
        EXPECT_EQ(field.m_strValue, row.value) << row.input;
        EXPECT_EQ(field.m_strCharset, row.charset) << row.input;
    }
}

// With len 8 the data stops before the CR LF, so Parse fails. With len 10 the field ends exactly
// at the limit and is taken whole, even though the bytes after it would fold " tail" into the
// value.
TEST_F(CMimeHeaderFieldTest, ParseNeverReadsPastLen)
{
    // The bytes behind len would complete the field; they must not be looked at.
    const std::string text = "A: value\r\n tail\r\n";
    CMimeHeaderField field;
    EXPECT_EQ(field.Parse(text.data(), 8), 0);
    EXPECT_EQ(field.Parse(text.data(), 10), 10);
    EXPECT_EQ(field.m_strValue, "value");
    EXPECT_EQ(field.Parse(text.data(), 0), 0);
    EXPECT_EQ(field.Parse(nullptr, 5), 0);
}

struct WriteRow
{
    std::string name;
    std::string value;
    std::string charset;
    std::string text;
};

TEST_F(CMimeHeaderFieldTest, SerializeRowsAtEveryBufferSize)
{
    // One space always follows the colon, so an empty name writes ": ..." and an empty value
    // writes "X-Empty: \r\n". A set charset makes the value an encoded word. In the To row the
    // list is folded after its comma onto a tab-led line, with the first name encoded and the
    // second left plain.
    const WriteRow rows[] = {
        {"Subject", "Hello\r\n\tworld", "", "Subject: Hello\r\n\tworld\r\n"},
        {"X-Empty", "", "", "X-Empty: \r\n"},
        {"Name ", "value", "", "Name : value\r\n"},
        {"", "no colon here", "", ": no colon here\r\n"},
        {"X-Raw", "8-bit \xE9\xFF kept", "", "X-Raw: 8-bit \xE9\xFF kept\r\n"},
        {"Subject", "caf\xE9", "iso-8859-1", "Subject: =?iso-8859-1?Q?caf=E9?=\r\n"},
        {"Subject", "\xC3\xA9\xC3\xA9", "UTF-8", "Subject: =?UTF-8?B?w6nDqQ==?=\r\n"},
        {"To", "J\xF6rg <a>, Eva <b>", "iso-8859-1",
         "To: =?iso-8859-1?Q?J=F6rg?= <a>,\r\n\tEva <b>\r\n"},
    };
    for (const WriteRow& row : rows)
    {
        CMimeHeaderField field;
        field.m_strName = row.name;
        field.m_strValue = row.value;
        field.m_strCharset = row.charset;
        // GetSerializedLength may over-estimate but must never be shorter than the text actually
        // written.
        EXPECT_GE(field.GetSerializedLength(), static_cast<int>(row.text.size())) << row.text;
        mimetest::ExpectExactFit(field, row.text);
    }
}

TEST_F(CMimeHeaderFieldTest, ParsedFieldsWriteBackUnchanged)
{
    const std::string rows[] = {
        "Subject: Hello\r\n\tworld\r\n",
        "Subject: =?iso-8859-1?Q?caf=E9?=\r\n",
        "Subject: =?UTF-8?B?w6nDqQ==?=\r\n",
        "Received: from a\r\n by b; Sat, 12 Dec 2026\r\n",
    };
    for (const std::string& text : rows)
    {
        CMimeHeaderField field;
        ASSERT_EQ(field.Parse(text.data(), static_cast<int>(text.size())),
                  static_cast<int>(text.size()));
        EXPECT_EQ(mimetest::Serialized(field), text);
    }
}

struct ParamRow
{
    std::string value;
    const char* attr;
    bool found;
    std::string text; // GetParameter's result
};

TEST_F(CMimeHeaderFieldTest, GetParameterRows)
{
    // Attribute names match without regard to case and only as a whole, and a space before "=" is
    // allowed. An unquoted value ends at white space or "(", an unclosed quote yields empty text,
    // and a bare attribute with no "=" counts as absent. Quoted text is skipped as a unit, so a
    // ";" or "=" inside it never starts a parameter.
    const ParamRow rows[] = {
        {"multipart/mixed; boundary=\"abc\"", "boundary", true, "abc"},
        {"multipart/mixed;boundary=abc def", "boundary", true, "abc"},
        {"multipart/mixed; BOUNDARY=abc", "boundary", true, "abc"},
        {"text/plain; name=", "name", true, ""},
        {"text/plain; name=\"abc", "name", true, ""},
        {"text/plain; name=\"\"", "name", true, ""},
        {"text/plain", "name", false, ""},
        {"text/plain; charset=us-ascii", "name", false, ""},
        {"text/plain; name", "name", false, ""},
        {"text/plain; charset=us-ascii; name=\"x y.txt\"", "name", true, "x y.txt"},
        // Attribute names match whole: neither prefix nor suffix counts.
        {"text/plain; xname=\"a\"; name=\"b\"", "name", true, "b"},
        {"text/plain; names=\"a\"; name=\"b\"", "name", true, "b"},
        {"text/plain; name =\"q\"", "name", true, "q"},
        // A quoted text may hold ";" and "=" of its own.
        {"a; b=\"x; y=z\"; y=w", "y", true, "w"},
        {"a; name=B\xF6rk.txt", "name", true, "B\xF6rk.txt"},
        {"a; name=x(y)", "name", true, "x"},
        {"a;;; ;name=1", "name", true, "1"},
    };
    for (const ParamRow& row : rows)
    {
        CMimeHeaderField field;
        field.m_strName = "Content-Type";
        field.m_strValue = row.value;
        // Because out starts as "stale", rows expecting "" prove GetParameter clears its output,
        // whether or not the attribute is found.
        std::string out = "stale";
        EXPECT_EQ(field.GetParameter(row.attr, out), row.found) << row.value;
        EXPECT_EQ(out, row.text) << row.value;
    }
}

// Position and length cover the value inside m_strValue with its quotes, so "\"abc\"" is five
// bytes long. "y" occurs only inside a value and is not found.
TEST_F(CMimeHeaderFieldTest, FindParameterGivesTextWithQuotes)
{
    CMimeHeaderField field;
    field.m_strValue = "multipart/mixed; boundary=\"abc\"; x=yz";
    int pos = -1;
    int len = -1;
    ASSERT_TRUE(field.FindParameter("boundary", pos, len));
    EXPECT_EQ(field.m_strValue.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(len)),
              "\"abc\"");
    ASSERT_TRUE(field.FindParameter("x", pos, len));
    EXPECT_EQ(field.m_strValue.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(len)),
              "yz");
    EXPECT_FALSE(field.FindParameter("y", pos, len));
    EXPECT_FALSE(field.FindParameter(nullptr, pos, len));
}

struct SetRow
{
    std::string before;
    const char* value;
    std::string after;
};

TEST_F(CMimeHeaderFieldTest, SetParameterRows)
{
    // An existing parameter's value is replaced in place and the parameters after it are kept;
    // otherwise "; name=" is appended, even to an empty value. In each row the new text ends up
    // quoted: quotes already at its ends are dropped, and a null value writes empty quotes.
    const SetRow rows[] = {
        {"text/plain", "a.txt", "text/plain; name=\"a.txt\""},
        {"text/plain; name=\"a.txt\"", "b.txt", "text/plain; name=\"b.txt\""},
        {"text/plain; name=old; x=1", "new", "text/plain; name=\"new\"; x=1"},
        {"text/plain", "\"quoted\"", "text/plain; name=\"quoted\""},
        {"text/plain", "\"open", "text/plain; name=\"open\""},
        {"text/plain", "x\"", "text/plain; name=\"x\""},
        {"text/plain", "\"", "text/plain; name=\"\""},
        {"text/plain", nullptr, "text/plain; name=\"\""},
        {"text/plain", "", "text/plain; name=\"\""},
        {"", "a", "; name=\"a\""},
    };
    for (const SetRow& row : rows)
    {
        CMimeHeaderField field;
        field.m_strValue = row.before;
        field.SetParameter("name", row.value);
        EXPECT_EQ(field.m_strValue, row.after) << row.before;
    }
}
} // namespace

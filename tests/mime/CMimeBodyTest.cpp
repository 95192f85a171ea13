/*
 * Exercises the MIME body tree: parsing a message text into header fields, content and child
 * parts, writing it back, and editing parts, content, boundaries and files. ParseText and
 * Serialized from mimetest wrap Parse and Serialize. ParseText returns the count of bytes taken,
 * which the tests compare with the text length to see what was consumed. A multipart text is a
 * header with a boundary, a preamble kept as the root's content, parts split at delimiter lines,
 * and a closing delimiter; writing adds what a loose input left out. File tests run in a fresh
 * temporary directory that is removed after each test.
 */
#include "mime/CMimeBody.h"

#include "mime/BoundaryGenerator.h"
#include "mime/CMimeMessage.h"
#include "tests/mime/MimeTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

using namespace std::string_literals;
using mimetest::ParseText;
using mimetest::Serialized;

namespace
{
// Empty fixture, so each test gets the setup that mimetest::MimeTest gives.
class CMimeBodyTest : public mimetest::MimeTest
{
};

// A multipart header with boundary b1 and its blank line, used as the prefix of most multipart
// texts.
const std::string kMixedB1 = "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";

// GetContent copies the content out. An empty part returns 0 and leaves the string untouched, so
// out starts empty here.
std::string ContentOf(const CMimeBody& part)
{
    std::string out;
    part.GetContent(out);
    return out;
}

TEST_F(CMimeBodyTest, SimpleMessageRoundTrip)
{
    const std::string text = "Subject: x\r\n\r\nhello\r\n";
    CMimeMessage msg;
    // 21 is the whole text: 12 bytes of field line, 2 of blank line and 7 of body.
    ASSERT_EQ(ParseText(msg, text), 21);
    ASSERT_EQ(msg.m_listFields.size(), 1u);
    EXPECT_EQ(msg.GetContentSize(), 7);
    EXPECT_EQ(ContentOf(msg), "hello\r\n");
    // The stored content is followed by a NUL at index 7, which the size does not count.
    EXPECT_EQ(msg.GetContentPtr()[7], '\0');
    EXPECT_EQ(Serialized(msg), text);
    mimetest::ExpectExactFit(msg, text);
}

TEST_F(CMimeBodyTest, MultipartWithPreambleAndEpilogue)
{
    const std::string body = "pre\r\n--b1\r\nA: 1\r\n\r\none\r\n--b1\r\n\r\ntwo\r\n--b1--\r\n";
    const std::string text = kMixedB1 + body + "epilogue";
    CMimeMessage msg;
    // The 8-byte epilogue after the closing delimiter is neither consumed nor written back. The CR
    // LF before each delimiter belongs to the delimiter, so the parts hold "one" and "two".
    ASSERT_EQ(ParseText(msg, text), static_cast<int>(text.size() - 8));
    EXPECT_EQ(ContentOf(msg), "pre\r\n");
    ASSERT_EQ(msg.GetParts().size(), 2u);
    EXPECT_EQ(msg.GetParts()[0]->m_listFields.size(), 1u);
    EXPECT_EQ(ContentOf(*msg.GetParts()[0]), "one");
    EXPECT_TRUE(msg.GetParts()[1]->m_listFields.empty());
    EXPECT_EQ(ContentOf(*msg.GetParts()[1]), "two");
    EXPECT_EQ(Serialized(msg), kMixedB1 + body);
    mimetest::ExpectExactFit(msg, kMixedB1 + body);
}

// One parse-and-write case; parts counts only the root's direct children.
struct BodyRow
{
    const char* what;
    std::string text;
    int result; // -1: the whole length
    std::size_t parts;
    std::string content; // content or preamble of the root
    std::string written; // empty: the text itself
};

TEST_F(CMimeBodyTest, ParseAndWriteRows)
{
    const BodyRow rows[] = {
        {"empty preamble", kMixedB1 + "--b1\r\n\r\nx\r\n--b1--\r\n", -1, 1, "", ""},
        {"boundary never occurs", kMixedB1 + "no delimiter\r\n--b2\r\n", -1, 0,
         "no delimiter\r\n--b2\r\n", ""},
        {"multipart without boundary",
         "Content-Type: multipart/mixed\r\n\r\n--b1\r\nx\r\n--b1--\r\n", -1, 0,
         "--b1\r\nx\r\n--b1--\r\n", ""},
        {"base64 part", "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n", -1, 0, "hello",
         ""},
        {"base64 re-encoded", "Content-Transfer-Encoding: BASE64\r\n\r\naGVs\r\nbG8=", -1, 0,
         "hello", "Content-Transfer-Encoding: BASE64\r\n\r\naGVsbG8=\r\n"},
        {"quoted-printable", "Content-Transfer-Encoding: quoted-printable\r\n\r\nCaf=E9 =3D ok\r\n",
         -1, 0, "Caf\xE9 = ok\r\n", ""},
        {"closing delimiter at the very end", kMixedB1 + "--b1\r\n\r\none\r\n--b1--", -1, 1, "",
         kMixedB1 + "--b1\r\n\r\none\r\n--b1--\r\n"},
        {"no closing delimiter", kMixedB1 + "--b1\r\n\r\none\r\n--b1\r\n\r\ntwo", -1, 2, "",
         kMixedB1 + "--b1\r\n\r\none\r\n--b1\r\n\r\ntwo\r\n--b1--\r\n"},
        {"delimiter line without end", kMixedB1 + "--b1\r\n\r\none\r\n--b1", -1, 1, "",
         kMixedB1 + "--b1\r\n\r\none\r\n--b1--\r\n"},
        {"text after the delimiter is ignored", kMixedB1 + "--b1 junk\r\n\r\none\r\n--b1-- x\r\n",
         -1, 1, "", kMixedB1 + "--b1\r\n\r\none\r\n--b1--\r\n"},
        {"header only", "Subject: x\r\n", -1, 0, "", "Subject: x\r\n\r\n"},
        {"header and half a blank line", "Subject: x\r\n\r", -1, 0, "", "Subject: x\r\n\r\n"},
        {"no header", "\r\nbody", -1, 0, "body", ""},
        // A child whose header cannot be read keeps its whole text as content.
        {"child part with a broken header", kMixedB1 + "--b1\r\nA: 1\r\nB: no end\n\r\n--b1--\r\n",
         -1, 1, "", kMixedB1 + "--b1\r\n\r\nA: 1\r\nB: no end\n\r\n--b1--\r\n"},
    };
    // Each row parses, counts children, reads the root content and compares the written text. Rows
    // with a written value show what the writer adds or drops: a missing closing delimiter, a line
    // end after the last delimiter, a blank line after a lone header, base64 joined into one line,
    // and text after a delimiter.
    for (const BodyRow& row : rows)
    {
        CMimeMessage msg;
        const int expected = row.result < 0 ? static_cast<int>(row.text.size()) : row.result;
        EXPECT_EQ(ParseText(msg, row.text), expected) << row.what;
        EXPECT_EQ(msg.GetParts().size(), row.parts) << row.what;
        EXPECT_EQ(ContentOf(msg), row.content) << row.what;
        EXPECT_EQ(Serialized(msg), row.written.empty() ? row.text : row.written) << row.what;
    }
}

// Each input yields 0: a header that starts with white space, a field line with no line end, empty
// text, a null pointer and a negative length.
TEST_F(CMimeBodyTest, ParseFailures)
{
    CMimeMessage msg;
    EXPECT_EQ(ParseText(msg, " stray\r\n\r\nbody"), 0);
    EXPECT_EQ(ParseText(msg, "A: no line end"), 0);
    EXPECT_EQ(ParseText(msg, ""), 0);
    EXPECT_EQ(msg.Parse(nullptr, 10), 0);
    EXPECT_EQ(msg.Parse("A: b\r\n\r\n", -1), 0);
}

TEST_F(CMimeBodyTest, ParseStaysWithinLen)
{
    // Behind len lies a delimiter that would split the body; it must not be seen.
    const std::string text = kMixedB1 + "pre\r\n--b1\r\n\r\none\r\n--b1--\r\n";
    // len covers the header plus "pre\r\n", so the later "--b1" lines lie past the end and the
    // root keeps only the preamble.
    const int len = static_cast<int>(kMixedB1.size() + 5);
    CMimeMessage msg;
    EXPECT_EQ(msg.Parse(text.data(), len), len);
    EXPECT_TRUE(msg.GetParts().empty());
    EXPECT_EQ(ContentOf(msg), "pre\r\n");
}

// The outer boundary "b" is a prefix of the inner "bx", so "--bx" lines also count as outer
// delimiters, with the trailing text ignored as after any delimiter. The outer split gives three
// parts: the inner header with no children, "inner", and an empty part started by "--bx--", before
// "--b--" closes.
TEST_F(CMimeBodyTest, PrefixBoundarySplitsAtInnerDelimitersToo)
{
    const std::string text = "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                             "--b\r\nContent-Type: multipart/mixed; boundary=bx\r\n\r\n"
                             "--bx\r\n\r\ninner\r\n--bx--\r\n--b--\r\n";
    CMimeMessage msg;
    ASSERT_EQ(ParseText(msg, text), static_cast<int>(text.size()));
    ASSERT_EQ(msg.GetParts().size(), 3u);
    EXPECT_TRUE(msg.GetParts()[0]->GetParts().empty());
    EXPECT_EQ(msg.GetParts()[0]->GetMediaType(), 5);
    EXPECT_EQ(ContentOf(*msg.GetParts()[1]), "inner");
}

// Parse adds to what the message already holds: the old field and part stay beside the parsed
// ones, giving 2 of each.
TEST_F(CMimeBodyTest, ParseAppendsToExistingTree)
{
    CMimeMessage msg;
    msg.SetFieldValue("X-Old", "1");
    msg.AddPart();
    ASSERT_GT(ParseText(msg, kMixedB1 + "--b1\r\n\r\nx\r\n--b1--\r\n"), 0);
    EXPECT_EQ(msg.m_listFields.size(), 2u);
    EXPECT_EQ(msg.GetParts().size(), 2u);
}

// Builds `levels` multiparts nested in each other, each with one text part beside.
std::string NestedText(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
    {
        const std::string b = "n" + std::to_string(i) + "_";
        text += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b +
                "\r\n\r\nleaf" + std::to_string(i) + "\r\n--" + b + "\r\n";
    }
    text += "Subject: bottom\r\n\r\ndeepest";
    for (int i = levels - 1; i >= 0; --i)
        text += "\r\n--n" + std::to_string(i) + "_--\r\n";
    return text;
}

TEST_F(CMimeBodyTest, DeepNestingIsBoundedAndRoundTrips)
{
    // 3 stays below the nesting limit, kMaxNestingDepth + 1 is just past it, and 20000 is far past
    // it; in each case the whole text must be consumed.
    for (const int levels : {3, CMimeBody::kMaxNestingDepth + 1, 20000})
    {
        const std::string text = NestedText(levels);
        CMimeMessage msg;
        ASSERT_EQ(ParseText(msg, text), static_cast<int>(text.size())) << levels;
        int depth = 0;
        const CMimeBody* part = &msg;
        // Following the second child while a part has two of them counts the parsed levels. Past
        // the limit, the walk stops at a part whose rest was kept as content, and that content
        // must still hold the innermost closing delimiter.
        while (part->GetParts().size() == 2)
        {
            part = part->GetParts()[1].get();
            ++depth;
        }
        EXPECT_EQ(depth, std::min(levels, CMimeBody::kMaxNestingDepth)) << levels;
        EXPECT_TRUE(part->GetParts().empty());
        if (levels > CMimeBody::kMaxNestingDepth)
        {
            EXPECT_NE(ContentOf(*part).find("--n" + std::to_string(levels - 1) + "_--"),
                      std::string::npos);
        }
        // The written text must match the input under SameText even where the nesting was cut off.
        EXPECT_TRUE(mimetest::SameText(Serialized(msg), text)) << levels;
    }
}

TEST_F(CMimeBodyTest, DeepTreeBuiltByAddPartIsFreed)
{
    auto msg = std::make_unique<CMimeMessage>();
    CMimeBody* part = msg.get();
    // Each AddPart returns the new child, so the loop builds a chain 200000 parts deep.
    for (int i = 0; i < 200000; ++i)
        part = part->AddPart();
    msg.reset(); // must not recurse 200000 levels deep
    SUCCEED();
}

TEST_F(CMimeBodyTest, SerializeCutsNothing)
{
    CMimeMessage msg;
    msg.SetFieldValue("Subject", "caf\xE9", "iso-8859-1");
    msg.SetBoundary("xyz");
    msg.SetContent("preamble\r\n");
    CMimeBody* text = msg.AddPart();
    text->SetFieldValue("Content-Transfer-Encoding", "quoted-printable");
    text->SetContent("line with = sign and \xE9\r\n");
    CMimeBody* bin = msg.AddPart();
    bin->SetFieldValue("Content-Transfer-Encoding", "base64");
    bin->SetContent("\x00\x01\x02\xFF binary"s.c_str(), 11);
    // The Subject is Q-encoded in the given charset, and the Content-Type comes from SetBoundary.
    // '=' becomes =3D in quoted-printable. The 11 bytes become 16 base64 characters: 4 per 3
    // bytes, with one '=' pad. Each part's text gets a CR LF before the next delimiter.
    const std::string expected = "Subject: =?iso-8859-1?Q?caf=E9?=\r\n"
                                 "Content-Type: multipart/mixed; boundary=\"xyz\"\r\n\r\n"
                                 "preamble\r\n--xyz\r\n"
                                 "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                 "line with =3D sign and =E9\r\n"
                                 "\r\n--xyz\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\n"
                                 "AAEC/yBiaW5hcnk=\r\n"
                                 "\r\n--xyz--\r\n";
    EXPECT_EQ(Serialized(msg), expected);
    mimetest::ExpectExactFit(msg, expected);
}

TEST_F(CMimeBodyTest, PreambleWithoutLineEndGetsOne)
{
    CMimeMessage msg;
    msg.SetBoundary("q");
    // The preamble has no line end, so the writer adds CR LF before the first delimiter, and a
    // re-parse finds "pre\r\n".
    msg.SetContent("pre");
    msg.AddPart()->SetContent("x");
    const std::string expected = "Content-Type: multipart/mixed; boundary=\"q\"\r\n\r\n"
                                 "pre\r\n--q\r\n\r\nx\r\n--q--\r\n";
    EXPECT_EQ(Serialized(msg), expected);
    CMimeMessage back;
    ASSERT_EQ(ParseText(back, expected), static_cast<int>(expected.size()));
    EXPECT_EQ(ContentOf(back), "pre\r\n");
}

// Serialize gives -1 when a part has children but no boundary, either at the root or one level
// down inside a part that has one.
TEST_F(CMimeBodyTest, SerializeRefusesChildrenWithoutBoundary)
{
    CMimeMessage msg;
    msg.SetFieldValue("Content-Type", "multipart/mixed");
    msg.AddPart()->SetContent("x");
    std::vector<char> buf(256);
    EXPECT_EQ(msg.Serialize(buf.data(), 256), -1);
    CMimeMessage outer;
    outer.SetBoundary("o");
    outer.AddPart()->AddPart();
    EXPECT_EQ(outer.Serialize(buf.data(), 256), -1);
}

// Each of the 2100 delimiter lines holds the 1 MiB boundary, so the length passes 2100 × 1048576 =
// 2202009600, beyond INT_MAX 2147483647. GetSerializedLength reports -1, and Serialize writes
// nothing and returns 0.
TEST_F(CMimeBodyTest, LengthBeyondIntIsRefused)
{
    CMimeMessage msg;
    msg.SetBoundary(std::string(1 << 20, 'b').c_str());
    for (int i = 0; i < 2100; ++i)
        msg.AddPart();
    EXPECT_EQ(msg.GetSerializedLength(), -1);
    std::vector<char> buf(1024);
    EXPECT_EQ(msg.Serialize(buf.data(), 1024), 0);
}

TEST_F(CMimeBodyTest, SetBoundaryRows)
{
    // Generated boundaries must match this pattern inside a multipart/mixed value.
    const std::regex generated(
        R"(multipart/mixed; boundary="__=_Part_Boundary_00[1-9]_\d{6}\.\d{6}")");
    CMimeBody text;
    text.SetFieldValue("Content-Type", "text/plain; charset=x");
    // Without an argument on a text/plain part, SetBoundary replaces the whole Content-Type value,
    // dropping the charset.
    text.SetBoundary();
    EXPECT_TRUE(std::regex_match(text.FindField("Content-Type")->m_strValue, generated))
        << text.FindField("Content-Type")->m_strValue;

    CMimeBody none;
    none.SetFieldValue("X-First", "1");
    // With no Content-Type field, one is added after the existing fields, at index 1.
    none.SetBoundary();
    ASSERT_EQ(none.m_listFields.size(), 2u);
    EXPECT_TRUE(std::regex_match(none.m_listFields[1].m_strValue, generated));

    CMimeBody alt;
    alt.SetFieldValue("Content-Type", "Multipart/Alternative; boundary=old; x=1");
    // On a multipart value, the type text, its case and the other parameters stay, and only the
    // boundary is replaced, now quoted. A value with no boundary parameter gets one appended.
    alt.SetBoundary("new");
    EXPECT_EQ(alt.FindField("Content-Type")->m_strValue,
              "Multipart/Alternative; boundary=\"new\"; x=1");
    alt.SetFieldValue("Content-Type", "multipart/related");
    alt.SetBoundary("b");
    EXPECT_EQ(alt.FindField("Content-Type")->m_strValue, "multipart/related; boundary=\"b\"");
}

TEST_F(CMimeBodyTest, BoundaryCounterRunsOneToNine)
{
    // The global counter is reset, so the sequence starts at 001; it counts 001 to 009, then wraps
    // to 001. Each boundary is 35 bytes: the 18-byte prefix, 3 counter digits, '_', 6 digits, '.',
    // 6 digits.
    g_nBoundaryCounter = 0;
    CMimeBody part;
    std::string seen;
    for (int i = 0; i < 11; ++i)
    {
        part.SetBoundary();
        std::string b;
        part.GetBoundary(b);
        ASSERT_EQ(b.size(), 35u) << b;
        EXPECT_EQ(b.substr(0, 18), "__=_Part_Boundary_");
        seen += b.substr(18, 3) + " ";
    }
    EXPECT_EQ(seen, "001 002 003 004 005 006 007 008 009 001 002 ");
}

TEST_F(CMimeBodyTest, BoundaryGeneratorIsFifteenBitLcg)
{
    // Seed 1 fixes the first three outputs. From the largest seed, 1000 draws must all stay within
    // 0..32767, the 15-bit range.
    BoundaryRandomSeed(1);
    EXPECT_EQ(BoundaryRandomNext(), 41);
    EXPECT_EQ(BoundaryRandomNext(), 18467);
    EXPECT_EQ(BoundaryRandomNext(), 6334);
    BoundaryRandomSeed(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i)
    {
        const int r = BoundaryRandomNext();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST_F(CMimeBodyTest, CollectLeafParts)
{
    const std::string text =
        kMixedB1 + "--b1\r\n\r\ntext\r\n--b1\r\n"
                   "Content-Type: multipart/alternative; boundary=a\r\n\r\n"
                   "--a\r\n\r\nplain\r\n--a\r\nContent-Type: text/html\r\n\r\nhtml\r\n--a--\r\n"
                   "\r\n--b1--\r\n";
    CMimeMessage msg;
    ASSERT_GT(ParseText(msg, text), 0);
    // CollectLeafParts appends: the leading nullptr stays at index 0, and the call returns the
    // number added. Leaves come depth first, so the alternative part's two leaves follow the first
    // text part.
    std::vector<CMimeBody*> leaves{nullptr};
    EXPECT_EQ(msg.CollectLeafParts(leaves), 3);
    ASSERT_EQ(leaves.size(), 4u);
    EXPECT_EQ(ContentOf(*leaves[1]), "text");
    EXPECT_EQ(ContentOf(*leaves[2]), "plain");
    EXPECT_EQ(ContentOf(*leaves[3]), "html");

    CMimeMessage single;
    std::vector<CMimeBody*> one;
    // A part with no children counts as its own leaf, while a multipart with a boundary and no
    // children yields none.
    EXPECT_EQ(single.CollectLeafParts(one), 1);
    EXPECT_EQ(one.at(0), &single);

    CMimeMessage emptyMultipart;
    emptyMultipart.SetBoundary("x");
    std::vector<CMimeBody*> none;
    EXPECT_EQ(emptyMultipart.CollectLeafParts(none), 0);
}

TEST_F(CMimeBodyTest, AddAndRemoveParts)
{
    CMimeMessage msg;
    // A second argument inserts before that child, so b lands between a and c. A part from another
    // tree is not a child, so the new part is appended.
    CMimeBody* a = msg.AddPart("text/plain");
    CMimeBody* c = msg.AddPart();
    CMimeBody* b = msg.AddPart(nullptr, c);
    EXPECT_TRUE(b->m_listFields.empty());
    CMimeMessage other;
    CMimeBody* foreign = other.AddPart();
    CMimeBody* d = msg.AddPart(nullptr, foreign); // not a child: appended
    ASSERT_EQ(msg.GetParts().size(), 4u);
    EXPECT_EQ(msg.GetParts()[0].get(), a);
    EXPECT_EQ(msg.GetParts()[1].get(), b);
    EXPECT_EQ(msg.GetParts()[2].get(), c);
    EXPECT_EQ(msg.GetParts()[3].get(), d);

    // RemovePart ignores a part of another tree and nullptr; the foreign part is still owned by
    // other and can still be used.
    msg.RemovePart(foreign); // belongs to another tree: left alone
    msg.RemovePart(nullptr);
    EXPECT_EQ(msg.GetParts().size(), 4u);
    ASSERT_EQ(other.GetParts().size(), 1u);
    foreign->SetContent("still alive");

    msg.RemovePart(b);
    ASSERT_EQ(msg.GetParts().size(), 3u);
    EXPECT_EQ(msg.GetParts()[1].get(), c);
    msg.RemoveAllParts();
    EXPECT_TRUE(msg.GetParts().empty());

    msg.SetFieldValue("A", "1");
    msg.SetContent("x");
    msg.AddPart();
    // Clear drops fields, children and content, leaving the content pointer null.
    msg.Clear();
    EXPECT_TRUE(msg.m_listFields.empty());
    EXPECT_TRUE(msg.GetParts().empty());
    EXPECT_EQ(msg.GetContentSize(), 0);
    EXPECT_EQ(msg.GetContentPtr(), nullptr);
}

TEST_F(CMimeBodyTest, ContentAccessors)
{
    CMimeBody part;
    std::string out = "untouched";
    EXPECT_EQ(part.GetContent(out), 0);
    EXPECT_EQ(out, "untouched");

    // SetContent returns the bytes stored. A char pointer alone is read up to its NUL, so embedded
    // NULs need the length.
    EXPECT_EQ(part.SetContent("abc"), 3);
    EXPECT_EQ(std::string(part.GetContentPtr()), "abc");
    EXPECT_EQ(part.SetContent("a\0b", 3), 3);
    EXPECT_EQ(part.GetContent(out), 3);
    EXPECT_EQ(out, "a\0b"s);
    EXPECT_EQ(part.GetContentPtr()[3], '\0');
    // Copying from its own buffer works; the stored bytes become "\0b".
    EXPECT_EQ(part.SetContent(part.GetContentPtr() + 1, 2), 2); // from its own bytes
    part.GetContent(out);
    EXPECT_EQ(out, "\0b"s);
    // A negative length or a null pointer with a length gives -1, and the negative length leaves
    // the content empty. A null pointer alone gives 0.
    EXPECT_EQ(part.SetContent("x", -1), -1);
    EXPECT_EQ(part.GetContentSize(), 0);
    EXPECT_EQ(part.SetContent(nullptr, 5), -1);
    EXPECT_EQ(part.SetContent(nullptr), 0);
    EXPECT_EQ(part.GetContentSize(), 0);

    // ReserveContent(10) sets the size to 10; a negative size returns false and empties the
    // content.
    EXPECT_TRUE(part.ReserveContent(10));
    EXPECT_EQ(part.GetContentSize(), 10);
    EXPECT_FALSE(part.ReserveContent(-1));
    EXPECT_EQ(part.GetContentSize(), 0);
    EXPECT_EQ(part.GetContentPtr(), nullptr);
}

class CMimeBodyFileTest : public CMimeBodyTest
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's with a unique name and creates the directory; TearDown removes
        // it through the shell.
        char tmpl[] = "/tmp/vt_mimebody_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_strDir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + m_strDir + "'").c_str()); }
    std::string m_strDir;
};

TEST_F(CMimeBodyFileTest, SaveAndLoadRoundTripAtPieceBorders)
{
    // Sizes sit on and around 512 and 1024 bytes, plus one large size. The byte pattern depends on
    // the size, so no two files hold the same bytes.
    for (const int size : {1, 511, 512, 513, 1024, 1300, 100000})
    {
        std::string data(static_cast<std::size_t>(size), '\0');
        for (int i = 0; i < size; ++i)
            data[static_cast<std::size_t>(i)] = static_cast<char>((i * 131 + size) & 0xFF);
        CMimeBody source;
        source.SetContent(data.data(), size);
        const std::string path = m_strDir + "/f" + std::to_string(size) + ".PDF";
        ASSERT_TRUE(source.SaveContentToFile(path.c_str()));

        CMimeBody loaded;
        // A field set before loading is kept. Loading adds a Content-Type from the file name:
        // ".PDF" gives application/pdf with a name parameter.
        loaded.SetFieldValue("Content-Transfer-Encoding", "base64");
        ASSERT_TRUE(loaded.LoadContentFromFile(path.c_str()));
        std::string back;
        EXPECT_EQ(loaded.GetContent(back), size);
        EXPECT_EQ(back, data);
        // Loaded content is also followed by a NUL that the size does not count.
        EXPECT_EQ(loaded.GetContentPtr()[size], '\0');
        EXPECT_EQ(loaded.FindField("Content-Type")->m_strValue,
                  "application/pdf; name=\"f" + std::to_string(size) + ".PDF\"");
        EXPECT_EQ(loaded.FindField("Content-Transfer-Encoding")->m_strValue, "base64");
    }
}

TEST_F(CMimeBodyFileTest, EmptyContentAndFailures)
{
    const std::string path = m_strDir + "/empty.txt";
    CMimeBody part;
    // Saving empty content succeeds without making a file, so loading that path fails.
    EXPECT_TRUE(part.SaveContentToFile(path.c_str()));
    EXPECT_FALSE(part.LoadContentFromFile(path.c_str())); // no file was made

    part.SetContent("x");
    // Saving fails into a missing directory and onto a directory path, and loading a directory
    // fails.
    EXPECT_FALSE(part.SaveContentToFile((m_strDir + "/missing/dir/f").c_str()));
    EXPECT_FALSE(part.SaveContentToFile(m_strDir.c_str()));
    EXPECT_FALSE(part.LoadContentFromFile(m_strDir.c_str()));

    // An existing empty file loads as size 0, replacing "old", and its ".txt" name gives
    // application/octet-stream.
    std::fclose(std::fopen(path.c_str(), "wb"));
    part.SetContent("old");
    EXPECT_TRUE(part.LoadContentFromFile(path.c_str()));
    EXPECT_EQ(part.GetContentSize(), 0);
    EXPECT_EQ(part.FindField("Content-Type")->m_strValue,
              "application/octet-stream; name=\"empty.txt\"");
}
} // namespace

#include "mime/CMimeCodeQP.h"

#include "mime/CharClassTable.h"

#include "tests/mime/CodingTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace coding_test;

namespace
{
const Factory g_makeQP = [] { return std::make_unique<CMimeCodeQP>(); };

struct Row
{
    const char* name;
    std::string input;
    std::string output;
};

std::string Repeat(const std::string& s, int times)
{
    std::string r;
    for (int i = 0; i < times; ++i)
        r += s;
    return r;
}

// Longest line of a coded text; CR and LF each end a line, as they do for the encoder.
size_t LongestLine(const std::string& text)
{
    size_t longest = 0, length = 0;
    for (char ch : text)
    {
        length = ch == '\r' || ch == '\n' ? 0 : length + 1;
        longest = std::max(longest, length);
    }
    return longest;
}
} // namespace

TEST(CMimeCodeQP, EncodeRows)
{
    const std::string tenA(10, 'a');
    const Row rows[] = {
        {"empty", "", ""},
        {"8-bit byte and equals sign", "Caf\xE9 = ok", "Caf=E9 =3D ok"},
        {"space before CR LF", "a \r\nb", "a=20\r\nb"},
        {"tab before CR LF", "a\t\r\nb", "a=09\r\nb"},
        {"space as last byte", "a ", "a=20"},
        {"space before bare LF stays", "a \nb", "a \nb"},
        {"lone dot line", "x\r\n.\r\ny", "x\r\n=2E\r\ny"},
        {"lone dot line at the end", "x\r\n.\r\n", "x\r\n=2E\r\n"},
        {"dot without CR LF after it", "x\r\n.y", "x\r\n.y"},
        {"dot at the start", ".\r\n", ".\r\n"},
        {"dot as last byte", "x\r\n.", "x\r\n."},
        {"controls and DEL", std::string("\x01\x7F\x00~!", 5), "=01=7F=00~!"},
        {"100 letters", std::string(100, 'a'),
         std::string(75, 'a') + "=\r\n" + std::string(25, 'a')},
        {"break after the last space that fits", Repeat(tenA + " ", 7) + std::string(10, 'b'),
         Repeat(tenA + " ", 6) + "=\r\n" + tenA + " " + std::string(10, 'b')},
        {"escape that would reach 76", std::string(73, 'a') + "\xE9",
         std::string(73, 'a') + "=\r\n=E9"},
        {"escape that stays at 75", std::string(72, 'a') + "\xE9", std::string(72, 'a') + "=E9"},
        {"hard line breaks restart the count", std::string(70, 'a') + "\r\n" + std::string(70, 'a'),
         std::string(70, 'a') + "\r\n" + std::string(70, 'a')},
        {"space at line start is no break point", " " + std::string(80, 'a'),
         " " + std::string(74, 'a') + "=\r\n" + std::string(6, 'a')},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        CheckBuffers(g_makeQP, r.input, true, r.output, Cut::Bounded);
    }
}

TEST(CMimeCodeQP, ShortBufferLeavesOutEscapeThatDoesNotFit)
{
    // Two bytes of room: the escape of 0xE9 does not fit and is left out, "b" still is written.
    EXPECT_EQ(RunInto(g_makeQP,
                      "a\xE9"
                      "b",
                      true, 3),
              "ab");
}

TEST(CMimeCodeQP, DecodeRows)
{
    const Row rows[] = {
        {"empty", "", ""},
        {"escapes, soft break, lower-case low digit", "=41=\r\nB=4a", "ABJ"},
        {"truncated escape ends decoding", "ab=4", "ab"},
        {"equals as last byte", "a=", "a"},
        {"non-hex after equals", "=zz", "zz"},
        {"lower-case high digit is not hex", "=e9", "e9"},
        {"upper-case escape", "caf=E9", "caf\xE9"},
        {"unchecked low digit", "=4g", "@"},
        {"CR not followed by LF", "=\rx", "\rx"},
        {"plain text with NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"underscore stays", "a_b", "a_b"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        CheckBuffers(g_makeQP, r.input, false, r.output, Cut::Prefix);
    }
}

TEST(CMimeCodeQP, DecodeBytesTurnsUnderscoreIntoSpaceOnRequest)
{
    char out[8];
    // Only the literal underscore: an escaped one stays an underscore.
    EXPECT_EQ(CMimeCodeQP::DecodeBytes("a_b=5F", 6, out, 8, true), 4);
    EXPECT_EQ(std::string(out, 4), "a b_");
    EXPECT_EQ(CMimeCodeQP::DecodeBytes("a_b", 3, out, 8, false), 3);
    EXPECT_EQ(std::string(out, 3), "a_b");
}

TEST(CMimeCodeQP, DecodeLengthIsInputSize)
{
    CMimeCodeQP qp;
    qp.SetInput("=41=42", 6, false);
    EXPECT_EQ(qp.GetOutputLength(), 6);
}

TEST(CMimeCodeQP, LengthFormula)
{
    // b = size + 2 * (bytes that are not letters or digits); b + (b / 74) * 6.
    EXPECT_EQ(RunCoding(g_makeQP, "", true), "");
    CMimeCodeQP qp;
    const std::string input = std::string(60, 'a') + std::string(10, ' ');
    qp.SetInput(input.data(), static_cast<int>(input.size()), true);
    EXPECT_EQ(qp.GetEncodeLength(), 90 + 6);
}

// Round trips and the upper bound, over random and rule-heavy inputs of many sizes.
TEST(CMimeCodeQP, RoundTripAndBoundOnRandomInput)
{
    std::mt19937 rng(20240611);
    const std::string alphabets[] = {
        " \t\r\n.a=\xE9", // every rule of the encoder
        "a b",            // soft breaks after spaces
        "ab \xE9",        // breaks carried over followed by escapes
        "\r\n.",          // lone dot lines
    };
    for (int size = 0; size < 700; size += (size < 200 ? 1 : 37))
    {
        for (int variant = 0; variant < 5; ++variant)
        {
            const std::string input =
                variant == 4 ? RandomBytes(rng, static_cast<size_t>(size))
                             : RandomFrom(rng, static_cast<size_t>(size), alphabets[variant]);
            CMimeCodeQP qp;
            const std::string encoded = RunCoding(qp, input, true);
            // Nothing is cut at the bound: a larger buffer gives the same text.
            EXPECT_EQ(RunInto(g_makeQP, input, true, static_cast<int>(encoded.size()) + 300),
                      encoded);
            EXPECT_LE(LongestLine(encoded), 76u) << "size " << size;
            ASSERT_EQ(RunCoding(g_makeQP, encoded, false), input)
                << "size " << size << " variant " << variant;
        }
    }
}

TEST(CMimeCodeQP, BoundHoldsForWorstCaseBreakPattern)
{
    // A break right after an early space carries a nearly full line over; an escape then
    // forces a second break at once. Repeated, this is the densest break pattern.
    for (int lead = 1; lead < 6; ++lead)
    {
        for (int fill = 60; fill < 80; ++fill)
        {
            std::string input;
            for (int k = 0; k < 40; ++k)
                input += std::string(static_cast<size_t>(lead), 'x') + " " +
                         std::string(static_cast<size_t>(fill), 'y') + "\xE9\xE9";
            const std::string encoded = RunCoding(g_makeQP, input, true);
            EXPECT_EQ(RunInto(g_makeQP, input, true, static_cast<int>(encoded.size()) + 300),
                      encoded);
            EXPECT_EQ(RunCoding(g_makeQP, encoded, false), input);
        }
    }
}

TEST(CMimeCodeQP, NullAndNegativeInputAreEmpty)
{
    CMimeCodeQP qp;
    qp.SetInput(nullptr, 5, true);
    EXPECT_EQ(qp.GetOutputLength(), 0);
    char out[4];
    EXPECT_EQ(qp.GetOutput(out, 4), 0);
    qp.SetInput("abc", -1, false);
    EXPECT_EQ(qp.GetOutput(out, 4), 0);
}

TEST(CMimeCodeQP, NotAlnumCountAgreesWithTheClassTable)
{
    for (int ch = 0; ch < 256; ++ch)
    {
        const char byte = static_cast<char>(ch);
        const long long expected = IsCharClass(static_cast<unsigned char>(ch), CHAR_ALNUM) ? 0 : 1;
        EXPECT_EQ(CMimeCodeQP::CountNotAlnum(&byte, 1), expected) << "byte " << ch;
    }
}

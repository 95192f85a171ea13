/*
 * Checks the base64 coder against tables of known encodings and decodings, buffer-size limits, its
 * length estimates and randomized round trips. Each check builds a fresh coder through MakeBase64
 * and drives it with RunCoding, RunInto or CheckBuffers, where true asks for encoding and false
 * for decoding. Encoded text is decoded by a coder made with line breaks on, because decoding
 * skips CR and LF in either form.
 */
#include "mime/CMimeCodeBase64.h"

#include "tests/mime/CodingTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

using namespace coding_test;

namespace
{
// Returns a factory rather than a coder, so every check gets a new object with the line-break flag
// already set, handed out as the base class the helpers take.
Factory MakeBase64(bool lineBreaks)
{
    return [lineBreaks]
    {
        auto coding = std::make_unique<CMimeCodeBase64>();
        coding->m_bLineBreaks = lineBreaks;
        return std::unique_ptr<CMimeCodeBase>(std::move(coding));
    };
}

struct Row
{
    const char* name;
    bool lineBreaks;
    std::string input;
    std::string output;
};

// 57 bytes give exactly one line of 76 characters.
std::string Line57()
{
    std::string s;
    for (int i = 0; i < 57; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

std::string WithoutLineEnds(std::string text)
{
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

std::string Encode(const std::string& input, bool lineBreaks)
{
    return RunCoding(MakeBase64(lineBreaks), input, true);
}
} // namespace

TEST(CMimeCodeBase64, EncodeRows)
{
    const std::string line57 = Line57();
    // The expected one-line text comes from the coder itself with line breaks off; the assert pins
    // it at 76 characters because the 57-, 58- and 114-byte rows are built from it.
    const std::string line76 = Encode(line57, false);
    ASSERT_EQ(line76.size(), 76u);
    // With line breaks on, every non-empty output ends in CR LF and a new line starts after 76
    // characters: 58 bytes give one full line, then the lone byte x as eA== on a line of its own.
    const Row rows[] = {
        {"empty with line breaks", true, "", ""},
        {"empty without", false, "", ""},
        {"three bytes", true, "abc", "YWJj\r\n"},
        {"two bytes", true, "ab", "YWI=\r\n"},
        {"one byte", true, "a", "YQ==\r\n"},
        {"no line breaks", false, "abcd", "YWJjZA=="},
        {"all bits", false, std::string("\xFF\xFE\x00", 3), "//4A"},
        {"57 bytes", true, line57, line76 + "\r\n"},
        {"58 bytes", true, line57 + "x", line76 + "\r\neA==\r\n"},
        {"57 bytes, no line breaks", false, line57, line76},
        {"114 bytes", true, line57 + line57, line76 + "\r\n" + line76 + "\r\n"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        CheckBuffers(MakeBase64(r.lineBreaks), r.input, true, r.output, Cut::Prefix);
    }
}

TEST(CMimeCodeBase64, ShortBufferRules)
{
    // The fourth character of a group is written only if it fits; padding only whole.
    EXPECT_EQ(RunInto(MakeBase64(false), "abc", true, 3), "YWJ");
    // With room for 3 bytes, a encodes to YQ==; the two padding signs need 2 bytes while only 1 is
    // left, so neither is written.
    EXPECT_EQ(RunInto(MakeBase64(false), "a", true, 3), "YQ");
    EXPECT_EQ(RunInto(MakeBase64(false), "ab", true, 3), "YWI");
    // A line end that does not fit is not written.
    EXPECT_EQ(RunInto(MakeBase64(true), "abc", true, 5), "YWJj");
}

TEST(CMimeCodeBase64, DecodeRows)
{
    // The two-character group YW yields the single byte a, so YW Jj stops at the space with just
    // a; a lone trailing Z gives no byte, and CR or LF are skipped even in the middle of a group.
    const Row rows[] = {
        {"empty", true, "", ""},
        {"space ends decoding", true, "YW Jj", "a"},
        {"line breaks are skipped", true, "YWJj\r\nZA==", "abcd"},
        {"group of three", true, "YWI", "ab"},
        {"group of two", true, "YQ", "a"},
        {"single character gives nothing", true, "YWJjZ", "abc"},
        {"equals ends decoding", true, "YQ==YWJj", "a"},
        {"other byte ends decoding", true, "YWJj*YWJj", "abc"},
        {"8-bit byte ends decoding", true, "YWJj\xC3YWJj", "abc"},
        {"all bits", true, "//4A", std::string("\xFF\xFE\x00", 3)},
        {"LF inside a group", true, "Y\nW\rJ\r\nj", "abc"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        CheckBuffers(MakeBase64(true), r.input, false, r.output, Cut::Prefix);
    }
}

TEST(CMimeCodeBase64, LengthFormulas)
{
    CMimeCodeBase64 b64;
    const std::string line57 = Line57();
    b64.m_bLineBreaks = true;
    b64.SetInput(line57.data(), 57, true);
    // 57 bytes encode to 76 characters plus one CR LF, 78 in all, so the estimate of 80 is an
    // upper bound rather than the exact size; without line breaks it is exact, and decoding 4
    // characters is estimated as 4 * 3 / 4 + 2 = 5.
    EXPECT_EQ(b64.GetOutputLength(), 76 + 2 + 2);
    b64.m_bLineBreaks = false;
    EXPECT_EQ(b64.GetOutputLength(), 76);
    b64.SetInput("YWJj", 4, false);
    EXPECT_EQ(b64.GetOutputLength(), 5);
}

TEST(CMimeCodeBase64, LengthsThatDoNotFitAnIntAreRefused)
{
    // Only the length is asked, so the input is never read.
    const char byte = 0;
    CMimeCodeBase64 b64;
    b64.SetInput(&byte, INT_MAX, true);
    // INT_MAX bytes need about 2.86 billion characters even without line breaks, past INT_MAX, so
    // both forms are refused.
    EXPECT_EQ(b64.GetEncodeLength(), CMimeCodeBase::kLengthTooLarge);
    b64.m_bLineBreaks = false;
    EXPECT_EQ(b64.GetEncodeLength(), CMimeCodeBase::kLengthTooLarge);
    b64.SetInput(&byte, INT_MAX, false);
    EXPECT_EQ(b64.GetDecodeLength(), static_cast<int>(static_cast<long long>(INT_MAX) * 3 / 4 + 2));
    // The largest input whose encoded length (without line breaks) still fits.
    b64.m_bLineBreaks = false;
    // 1610612733 bytes are exactly 536870911 groups of three, giving 4 * 536870911 = 2147483644
    // characters; one byte more adds a group, and 2147483648 would pass INT_MAX.
    b64.SetInput(&byte, 1610612733, true);
    EXPECT_EQ(b64.GetEncodeLength(), 2147483644);
}

TEST(CMimeCodeBase64, RoundTripAndBoundOnRandomInput)
{
    std::mt19937 rng(7);
    for (bool lineBreaks : {true, false})
    {
        for (int size = 0; size < 600; size += (size < 160 ? 1 : 29))
        {
            const std::string input = RandomBytes(rng, static_cast<size_t>(size));
            CMimeCodeBase64 b64;
            b64.m_bLineBreaks = lineBreaks;
            b64.SetInput(input.data(), size, true);
            const int bound = b64.GetEncodeLength();
            const std::string encoded = RunCoding(MakeBase64(lineBreaks), input, true);
            EXPECT_LE(static_cast<int>(encoded.size()), bound);
            EXPECT_EQ(RunInto(MakeBase64(lineBreaks), input, true, bound + 50), encoded);
            if (lineBreaks && size > 0)
            {
                EXPECT_EQ(encoded.substr(encoded.size() - 2), "\r\n");
            }
            ASSERT_EQ(RunCoding(MakeBase64(true), encoded, false), input) << "size " << size;
        }
    }
}

TEST(CMimeCodeBase64, EveryShortBufferGivesAPrefix)
{
    std::mt19937 rng(11);
    const std::string input = RandomBytes(rng, 200);
    const std::string whole = Encode(input, true);
    for (int max = 0; max <= static_cast<int>(whole.size()); ++max)
    {
        // A line end that does not fit is left out while later characters may still fit, so
        // the characters (not the line ends) form a prefix.
        const std::string cut = WithoutLineEnds(RunInto(MakeBase64(true), input, true, max));
        ASSERT_EQ(cut, WithoutLineEnds(whole).substr(0, cut.size())) << "buffer of " << max;
    }
    // Decoding the whole text into max bytes of room must give exactly the first max input bytes,
    // so the decoder fills the buffer up to its last byte.
    for (int max = 0; max <= static_cast<int>(input.size()); ++max)
        ASSERT_EQ(RunInto(MakeBase64(true), whole, false, max),
                  input.substr(0, static_cast<size_t>(max)));
}

// The decoder takes whole groups several at a time; a byte-at-a-time model of the rules must
// agree with it wherever a line break, a stray byte or the end of the room falls.
TEST(CMimeCodeBase64, DecoderAgreesWithByteAtATimeModel)
{
    // Skips CR and LF, stops at any byte outside the 64-character alphabet, '=' and space
    // included, or once max bytes are out, and emits one byte for each character of a group from
    // the second on.
    auto model = [](const std::string& in, int max)
    {
        static const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        unsigned bits = 0;
        int count = 0;
        for (char ch : in)
        {
            if (ch == '\r' || ch == '\n')
                continue;
            const size_t v = alphabet.find(ch);
            if (v == std::string::npos || static_cast<int>(out.size()) >= max)
                break;
            // After count characters the next unwritten byte sits at shift 8 - 2 * count, so 4, 2
            // and 0 for counts 2, 3 and 4: Y (24) then W (22) make 1558, and 1558 >> 4 = 97, the
            // byte a.
            bits = (bits << 6) | static_cast<unsigned>(v);
            if (++count > 1)
                out.push_back(static_cast<char>((bits >> (8 - 2 * count)) & 0xFF));
            if (count == 4)
                count = 0, bits = 0;
        }
        return out;
    };
    // The model itself, checked on two known rows before it judges the decoder.
    ASSERT_EQ(model("YWJj\r\nZA==", 100), "abcd");
    ASSERT_EQ(model("YW Jj", 100), "a");

    std::mt19937 rng(23);
    // The noise holds line ends, which must be skipped, bytes that end decoding, and the valid
    // character A, which shifts every later group.
    const std::string noise = "\r\n =*-A";
    for (int round = 0; round < 400; ++round)
    {
        std::string text = Encode(RandomBytes(rng, rng() % 300), round % 2 == 0);
        const int stray = static_cast<int>(rng() % 3);
        for (int i = 0; i < stray && !text.empty(); ++i)
            text.insert(rng() % text.size(), 1, noise[rng() % noise.size()]);
        const int whole = static_cast<int>(text.size());
        for (int max : {whole, whole * 3 / 4, static_cast<int>(rng() % (whole + 1)), 7, 6, 4, 3})
            ASSERT_EQ(RunInto(MakeBase64(true), text, false, max), model(text, max))
                << "round " << round << " max " << max;
    }
}

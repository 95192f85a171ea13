/*
 * Checks the encoded-word coder, which wraps a value in =?charset?letter?text?= words holding B or
 * Q text and turns such words back into bytes. Encoding takes the charset and letter from the
 * fields MakeWord sets; decoding fills the same fields from the first word it meets, which
 * DecodeValue reads back after the run. Tables pin exact outputs; the other tests check how long
 * values split into words, the length estimate, and round trips for random bytes and charset names
 * of every length.
 */
#include "mime/CMimeEncodedWord.h"

#include "tests/mime/CodingTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace coding_test;

namespace
{
// Captures charset and letter by value so that each call builds a separate coder, handed out as
// the base class the helpers take.
Factory MakeWord(const std::string& charset, int letter)
{
    return [charset, letter]
    {
        auto word = std::make_unique<CMimeEncodedWord>();
        word->m_strCharset = charset;
        word->m_nEncoding = letter;
        return std::unique_ptr<CMimeCodeBase>(std::move(word));
    };
}

struct Decoded
{
    std::string value;
    std::string charset;
    int letter;
};

Decoded DecodeValue(const std::string& raw)
{
    CMimeEncodedWord word;
    // Starts at 0 so that a text with no encoded word leaves 0 behind, as the decode rows expect.
    word.m_nEncoding = 0;
    // Runs this object rather than a factory, so its charset and letter can still be read after
    // decoding.
    const std::string value = RunCoding(word, raw, false);
    return {value, word.m_strCharset, word.m_nEncoding};
}

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string w; stream >> w;)
        words.push_back(w);
    return words;
}
} // namespace

TEST(CMimeEncodedWord, DecodeRows)
{
    struct Row
    {
        const char* name;
        std::string input;
        std::string value;
        std::string charset;
        int letter; // 0: no word met
    };
    // The letter comes back in lower case whatever case the word used, and charset and letter are
    // those of the first word, so a later word in charset b with B still leaves a and q. White
    // space between two adjacent words, a CR LF fold included, is dropped, while other text
    // between them is kept.
    const Row rows[] = {
        {"Q word", "=?iso-8859-1?Q?caf=E9?=", "caf\xE9", "iso-8859-1", 'q'},
        {"B word", "=?UTF-8?B?w6nDqQ==?=", "\xC3\xA9\xC3\xA9", "UTF-8", 'b'},
        {"fold between two words disappears",
         "Re: =?iso-8859-1?Q?caf=E9?=\r\n =?iso-8859-1?Q?cr=E8me?=",
         "Re: caf\xE9"
         "cr\xE8me",
         "iso-8859-1", 'q'},
        {"underscore is a space", "=?iso-8859-1?q?a_b?=", "a b", "iso-8859-1", 'q'},
        {"unknown letter stays plain", "=?x?X?abc?=", "=?x?X?abc?=", "", 0},
        {"word without end runs to the end", "=?cs?Q?abc", "abc", "cs", 'q'},
        {"plain around a word", "a =?cs?Q?x?= b", "a x b", "cs", 'q'},
        {"white space at the end is kept", "=?cs?Q?x?=  ", "x  ", "cs", 'q'},
        {"white space at the start is kept", "  =?cs?Q?x?=", "  x", "cs", 'q'},
        {"first charset is remembered", "=?a?Q?x?= =?b?B?eQ==?=", "xy", "a", 'q'},
        {"text between words is kept", "=?cs?Q?x?= y =?cs?Q?z?=", "x y z", "cs", 'q'},
        {"lone opener", "=?", "=?", "", 0},
        {"opener without text", "=?cs?Q?", "=?cs?Q?", "", 0},
        {"opener without letter", "=?cs", "=?cs", "", 0},
        {"second question mark missing", "=?cs?Qx=?cs?Q?y?=", "=?cs?Qxy", "cs", 'q'},
        {"empty text",
         "=?cs?Q?"
         "?=",
         "", "cs", 'q'},
        {"malformed then valid", "=?bad =?cs?B?YQ==?=", "=?bad a", "cs", 'b'},
        {"8-bit plain text", "caf\xE9", "caf\xE9", "", 0},
        {"B text stops at bad byte", "=?cs?B?YW*Jj?=", "a", "cs", 'b'},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const Decoded d = DecodeValue(r.input);
        EXPECT_EQ(d.value, r.value);
        EXPECT_EQ(d.charset, r.charset);
        EXPECT_EQ(d.letter, r.letter);
        // The charset and letter given to this coder do not change what decoding yields here, so
        // one factory serves every row.
        CheckBuffers(MakeWord("", 'Q'), r.input, false, r.value, Cut::Prefix);
    }
}

TEST(CMimeEncodedWord, EncodeRows)
{
    struct Row
    {
        const char* name;
        std::string charset;
        int letter;
        std::string input;
        std::string output;
    };
    // A Q word holds at most 66 text characters, because =?cs?Q? takes 7 and ?= takes 2 of 75;
    // after 64 letters the 3-character escape =E9 would reach 67, so it opens a second word after
    // one space. The output letter is always upper case, and in the charset row CR, LF, colon,
    // space, NUL, ? and 0xFF each become an underscore while letters stay.
    const Row rows[] = {
        {"Q word", "iso-8859-1", 'Q', "caf\xE9", "=?iso-8859-1?Q?caf=E9?="},
        {"lower-case letter", "iso-8859-1", 'q', "caf\xE9", "=?iso-8859-1?Q?caf=E9?="},
        {"B word", "UTF-8", 'B', "\xC3\xA9\xC3\xA9", "=?UTF-8?B?w6nDqQ==?="},
        {"Q escapes space and specials", "cs", 'Q', "a b_c=d?e\x7F",
         "=?cs?Q?a=20b=5Fc=3Dd=3Fe=7F?="},
        {"Q keeps other punctuation", "cs", 'Q', "Re:(x),", "=?cs?Q?Re:(x),?="},
        {"Q fills a word to 66", "cs", 'Q', std::string(66, 'a'),
         "=?cs?Q?" + std::string(66, 'a') + "?="},
        {"Q opens a second word", "cs", 'Q', std::string(67, 'a'),
         "=?cs?Q?" + std::string(66, 'a') + "?= =?cs?Q?a?="},
        {"Q escape that does not fit moves on", "cs", 'Q', std::string(64, 'a') + "\xE9",
         "=?cs?Q?" + std::string(64, 'a') + "?= =?cs?Q?=E9?="},
        {"empty charset copies", "", 'Q', "ab\xE9", "ab\xE9"},
        // A charset name that came from a hostile word is written as a token only.
        {"charset with line end, NUL and '?'", std::string("u\r\nBcc: x\0?\xFF", 12), 'Q', "a",
         "=?u__Bcc__x___?Q?a?="},
        {"empty input", "cs", 'B', "", ""},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        CheckBuffers(MakeWord(r.charset, r.letter), r.input, true, r.output, Cut::Bounded);
    }
}

TEST(CMimeEncodedWord, LongBValueSplitsIntoWordsOf42Bytes)
{
    std::mt19937 rng(3);
    const std::string input = RandomBytes(rng, 100);
    // Each full word is 15 characters of =?iso-8859-1?B?, 56 base64 characters for 42 bytes and
    // ?=, 73 in all; the last 16 bytes need 6 groups, 24 characters, so 2 + 10 + 3 + 24 + 2 = 41.
    const std::string encoded = RunCoding(MakeWord("iso-8859-1", 'B'), input, true);
    const std::vector<std::string> words = SplitWords(encoded);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].size(), 73u);
    EXPECT_EQ(words[1].size(), 73u);
    EXPECT_EQ(words[0].substr(0, 15), "=?iso-8859-1?B?");
    EXPECT_EQ(words[2].size(), 2u + 10 + 3 + 24 + 2);
    EXPECT_EQ(DecodeValue(words[0]).value, input.substr(0, 42));
    EXPECT_EQ(DecodeValue(words[1]).value, input.substr(42, 42));
    EXPECT_EQ(DecodeValue(words[2]).value, input.substr(84));
    EXPECT_EQ(encoded, words[0] + " " + words[1] + " " + words[2]) << "single spaces only";
    EXPECT_EQ(DecodeValue(encoded).value, input);
}

TEST(CMimeEncodedWord, MultiByteCharactersMaySplitBetweenWords)
{
    const std::string eAcute = "\xC3\xA9";
    std::string input;
    for (int i = 0; i < 30; ++i)
        input += eAcute;
    // UTF-8 (5 characters): 45 bytes per B word and 21 escapes per Q word, both odd.
    for (int letter : {'B', 'Q'})
    {
        // With UTF-8 the fixed parts =?UTF-8?B? and ?= take 12 of 75 characters, leaving 63: 15
        // base64 groups of 3 bytes, or 21 three-character escapes, since both bytes C3 and A9 are
        // 8-bit and get escaped.
        const std::string encoded = RunCoding(MakeWord("UTF-8", letter), input, true);
        const std::vector<std::string> words = SplitWords(encoded);
        ASSERT_GE(words.size(), 2u);
        const std::string first = DecodeValue(words[0]).value;
        EXPECT_EQ(first.size(), letter == 'B' ? 45u : 21u);
        EXPECT_EQ(first.back(), '\xC3') << "the first word ends inside a character";
        EXPECT_EQ(DecodeValue(encoded).value, input);
    }
}

// Charset names of every length from 0 to 80, both forms, short and long values: the length
// is an upper bound (a larger buffer gives the same text), words stay within 75 characters
// while there is room for text, and decoding gives the input back.
TEST(CMimeEncodedWord, BoundAndRoundTripForEveryCharsetLength)
{
    std::mt19937 rng(68);
    for (int cs = 0; cs <= 80; ++cs)
    {
        // Length 0 means an empty charset, for which the encoder copies the input unchanged, as
        // checked below.
        const std::string charset = cs == 0 ? "" : std::string(static_cast<size_t>(cs), 'c');
        for (int letter : {'B', 'Q'})
        {
            for (int size : {1, 2, 3, 5, 17, 45, 46, 100, 257, 1000})
            {
                for (int variant = 0; variant < 2; ++variant)
                {
                    SCOPED_TRACE(testing::Message() << "charset length " << cs << " letter "
                                                    << char(letter) << " size " << size);
                    const std::string input =
                        variant == 0 ? RandomBytes(rng, static_cast<size_t>(size))
                                     : RandomFrom(rng, static_cast<size_t>(size), "ab \xE9=?_");
                    CMimeEncodedWord word;
                    word.m_strCharset = charset;
                    word.m_nEncoding = letter;
                    word.SetInput(input.data(), size, true);
                    // Every size tried here is at least 1, so a usable estimate must be positive.
                    const int bound = word.GetEncodeLength();
                    ASSERT_GT(bound, 0);
                    const std::string encoded = RunCoding(MakeWord(charset, letter), input, true);
                    ASSERT_LE(static_cast<int>(encoded.size()), bound);
                    ASSERT_EQ(RunInto(MakeWord(charset, letter), input, true, bound + 500),
                              encoded);
                    if (cs == 0)
                    {
                        EXPECT_EQ(encoded, input);
                        continue;
                    }
                    // A word spends cs + 7 characters on fixed parts; a B group needs 4 more,
                    // which fits in 75 only while cs <= 64, and a Q escape needs 3, so cs <= 65.
                    // Longer charsets leave no room, so word size is not checked for them.
                    const bool roomForText = letter == 'B' ? cs <= 64 : cs <= 65;
                    for (const std::string& w : SplitWords(encoded))
                    {
                        if (roomForText)
                        {
                            EXPECT_LE(w.size(), 75u);
                        }
                    }
                    EXPECT_EQ(DecodeValue(encoded).value, input);
                }
            }
        }
    }
}

TEST(CMimeEncodedWord, CharsetWithoutRoomForTextStillEncodesEverything)
{
    // 70 characters: no room for text in a 75-character word; each word then carries one
    // base64 group or one byte, and nothing is lost.
    const std::string charset(70, 'c');
    // With 70 charset characters the fixed parts alone take 77, so each word carries one unit:
    // abcdefg becomes the groups abc, def and g in three words, the first holding YWJj, and Q puts
    // a and b in a word each.
    const std::string b = RunCoding(MakeWord(charset, 'B'), "abcdefg", true);
    EXPECT_EQ(SplitWords(b).size(), 3u);
    EXPECT_EQ(SplitWords(b)[0], "=?" + charset + "?B?YWJj?=");
    const std::string q = RunCoding(MakeWord(charset, 'Q'), "ab", true);
    EXPECT_EQ(q, "=?" + charset + "?Q?a?= =?" + charset + "?Q?b?=");
}

TEST(CMimeEncodedWord, RoundTripOnRandomBinary)
{
    std::mt19937 rng(42);
    for (int size = 1; size < 400; size += 7)
    {
        const std::string input = RandomBytes(rng, static_cast<size_t>(size));
        for (int letter : {'B', 'Q'})
        {
            const std::string encoded = RunCoding(MakeWord("windows-1252", letter), input, true);
            const Decoded d = DecodeValue(encoded);
            ASSERT_EQ(d.value, input) << "size " << size;
            EXPECT_EQ(d.charset, "windows-1252");
            // The decoded letter is lower case although the encoder was given an upper-case one.
            EXPECT_EQ(d.letter, letter == 'B' ? 'b' : 'q');
        }
    }
}

TEST(CMimeEncodedWord, LengthsThatDoNotFitAnIntAreRefused)
{
    // The B length does not read the input.
    const char byte = 0;
    CMimeEncodedWord word;
    word.m_strCharset = "utf-8";
    word.m_nEncoding = 'B';
    word.SetInput(&byte, INT_MAX, true);
    // INT_MAX bytes need far more than INT_MAX base64 characters before any word parts are added,
    // so the encode estimate is refused, while the decode estimate is just the input size.
    EXPECT_EQ(word.GetEncodeLength(), CMimeCodeBase::kLengthTooLarge);
    EXPECT_EQ(word.GetDecodeLength(), INT_MAX);
}

TEST(CMimeEncodedWord, EveryShortBufferStaysInside)
{
    std::mt19937 rng(5);
    const std::string input = RandomBytes(rng, 90);
    for (int letter : {'B', 'Q'})
    {
        const std::string whole = RunCoding(MakeWord("iso-8859-1", letter), input, true);
        for (int max = 0; max <= static_cast<int>(whole.size()); ++max)
        {
            // RunInto checks the size and the guard bytes behind the buffer.
            const std::string cut = RunInto(MakeWord("iso-8859-1", letter), input, true, max);
            // Only the full-size buffer is compared with the whole text; smaller buffers are
            // checked by RunInto alone.
            if (max == static_cast<int>(whole.size()))
            {
                EXPECT_EQ(cut, whole);
            }
        }
    }
}

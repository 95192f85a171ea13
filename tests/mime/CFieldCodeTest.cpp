/*
 * Checks the header-field coders: the ScanWord tokenizer, the Q-or-B choice for an encoded word,
 * each field kind's delimiters and initial closer, fixed encode and decode tables, and random
 * values for length bounds, raw control bytes and read-back. Kind picks which coder MakeField
 * builds. FieldFactory wraps that choice and a charset in a Factory, so the CodingTestUtil runners
 * (RunCoding, RunInto, CheckBuffers) can build a fresh coder for each run. DecodeField runs one
 * decode and returns the charset the coder recorded, which the round-trip tests feed back into an
 * encoder. Random tests use fixed seeds, so every run sees the same values.
 */
#include "mime/CFieldCodeBase.h"

#include "mime/CharClassTable.h"
#include "tests/mime/CodingTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace coding_test;

namespace
{
// Names the four coders under test; Base is the plain CFieldCodeBase, which has no delimiters.
enum class Kind
{
    Base,
    Address,
    Parameter,
    Text,
};

// Base leaves the switch and reaches the final return, so any Kind value yields a coder.
std::unique_ptr<CFieldCodeBase> MakeField(Kind kind)
{
    switch (kind)
    {
    case Kind::Address:
        return std::make_unique<CFieldCodeAddress>();
    case Kind::Parameter:
        return std::make_unique<CFieldCodeParameter>();
    case Kind::Text:
        return std::make_unique<CFieldCodeText>();
    case Kind::Base:
        break;
    }
    return std::make_unique<CFieldCodeBase>();
}

// Kind and charset are captured by value, so the factory outlives the caller's strings. Each call
// gives a new coder with m_strCharset already set before any input.
Factory FieldFactory(Kind kind, const std::string& charset)
{
    return [kind, charset]
    {
        auto field = MakeField(kind);
        field->m_strCharset = charset;
        return std::unique_ptr<CMimeCodeBase>(std::move(field));
    };
}

// Decodes a raw value and returns the value and the charset taken from it.
std::pair<std::string, std::string> DecodeField(Kind kind, const std::string& raw)
{
    // The false flag runs the coder in decode direction. m_strCharset is read only after the run
    // because decoding sets it from the encoded words; rows with no encoded word expect it empty.
    auto field = MakeField(kind);
    const std::string value = RunCoding(*field, raw, false);
    return {value, field->m_strCharset};
}
} // namespace

// Each row gives the closer passed in and expected back, the word length returned and the count of
// bytes 0x80 and up. With closer 0 the scan stops at white space or a special and returns the
// length before it, e.g. 2 for "ab,cd". An opening quote, parenthesis or angle bracket returns 0
// and sets the closer to the matching byte. With that closer set, the scan runs to just before it
// (4 for "a b," before the quote) and resets the closer to 0. Closer 0xFF never matches, so the
// text keeps everything.
TEST(ScanWord, Rows)
{
    struct Row
    {
        const char* name;
        std::string input;
        int closerIn;
        int length;
        int closerOut;
        int nonAscii;
    };
    const Row rows[] = {
        {"ends at space", "abc def", 0, 3, 0, 0},
        {"ends at special", "ab,cd", 0, 2, 0, 0},
        {"slash and question mark are not special", "ab/cd?e", 0, 7, 0, 0},
        {"tab", "a\tb", 0, 1, 0, 0},
        {"opening quote", "\"a b\" c", 0, 0, '"', 0},
        {"inside quotes up to the closer", "a b,\" c", '"', 4, 0, 0},
        {"opening parenthesis", "(x y)", 0, 0, ')', 0},
        {"opening angle bracket", "<a>", 0, 0, '>', 0},
        {"closing bracket is special", ">x", 0, 0, 0, 0},
        {"8-bit bytes counted", "caf\xE9 x", 0, 4, 0, 1},
        {"text closer keeps everything", "any, thing; \"here\"", 0xFF, 18, 0xFF, 0},
        {"8-bit byte never matches a closer", "a\xFF", 0xFF, 2, 0xFF, 1},
        {"NUL matches the empty closer", std::string("a\0b", 3), 0, 1, 0, 0},
        {"empty input", "", 0, 0, 0, 0},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        int closer = r.closerIn;
        // Starts at -1 so the rows prove that ScanWord writes the count even when it is 0.
        int nonAscii = -1;
        EXPECT_EQ(ScanWord(r.input.data(), static_cast<int>(r.input.size()), closer, nonAscii),
                  r.length);
        EXPECT_EQ(closer, r.closerOut);
        EXPECT_EQ(nonAscii, r.nonAscii);
    }
}

// Rows give size, count of 8-bit bytes and the expected letter, placed on both sides of each
// switch. 10 bytes with 3 stay Q and with 4 go B; 100 bytes with 20 stay Q and with 21 go B. 3
// bytes with 1 already go B, and an empty word stays Q.
TEST(ChooseWordEncoding, Rows)
{
    struct Row
    {
        int size, nonAscii, letter;
    };
    const Row rows[] = {
        {4, 4, 'B'}, {4, 1, 'Q'}, {5, 1, 'Q'}, {10, 3, 'Q'},   {10, 4, 'B'},   {3, 1, 'B'},
        {1, 1, 'Q'}, {2, 1, 'Q'}, {0, 0, 'Q'}, {100, 20, 'Q'}, {100, 21, 'B'},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ChooseWordEncoding(r.size, r.nonAscii), r.letter) << r.size << "/" << r.nonAscii;
}

// Walks all 256 byte values, so any delimiter other than ',' and ':' for addresses or ';' for
// parameters would fail. Only the text coder starts with closer 0xFF, the value ScanWord treats as
// keeping the whole rest as one word.
TEST(CFieldCode, DelimitersAndInitialClosers)
{
    CFieldCodeBase base;
    CFieldCodeAddress address;
    CFieldCodeParameter parameter;
    CFieldCodeText text;
    for (int ch = 0; ch < 256; ++ch)
    {
        const char c = static_cast<char>(ch);
        EXPECT_FALSE(base.IsDelimiter(c));
        EXPECT_EQ(address.IsDelimiter(c), c == ',' || c == ':');
        EXPECT_EQ(parameter.IsDelimiter(c), c == ';');
        EXPECT_FALSE(text.IsDelimiter(c));
    }
    EXPECT_EQ(base.GetInitialCloser(), 0);
    EXPECT_EQ(address.GetInitialCloser(), 0);
    EXPECT_EQ(parameter.GetInitialCloser(), 0);
    EXPECT_EQ(text.GetInitialCloser(), 0xFF);
}

// Rows show the folding rules. Address and parameter lists break after each delimiter with CR LF
// TAB and drop the white space that followed. Text fields stay one encoded word, with spaces and
// folds written as =20 and =0D=0A. An empty charset copies 8-bit bytes unchanged. White space
// between two encoded words moves inside the first word, while white space next to a plain word
// stays outside.
TEST(CFieldCode, EncodeRows)
{
    struct Row
    {
        const char* name;
        Kind kind;
        std::string charset;
        std::string value;
        std::string output;
    };
    const std::string latin1 = "iso-8859-1";
    const Row rows[] = {
        {"subject in Q", Kind::Text, latin1, "caf\xE9", "=?iso-8859-1?Q?caf=E9?="},
        {"subject in B", Kind::Text, "UTF-8", "\xC3\xA9\xC3\xA9", "=?UTF-8?B?w6nDqQ==?="},
        {"subject is one word", Kind::Text, latin1,
         "Re: caf\xE9"
         "cr\xE8me",
         "=?iso-8859-1?Q?Re:=20caf=E9cr=E8me?="},
        {"text field does not fold", Kind::Text, "cs", "x, y\xE9", "=?cs?Q?x,=20y=E9?="},
        {"subject keeping a fold", Kind::Text, latin1, "Hi\r\n caf\xE9",
         "=?iso-8859-1?Q?Hi=0D=0A=20caf=E9?="},
        {"address list", Kind::Address, latin1, "J\xF6rg <a>, Eva <b>",
         "=?iso-8859-1?Q?J=F6rg?= <a>,\r\n\tEva <b>"},
        {"ASCII address list still folds", Kind::Address, latin1, "Eva <b>, Bob <c>",
         "Eva <b>,\r\n\tBob <c>"},
        {"group colon folds", Kind::Address, latin1, "group: J\xF6rg <a>;",
         "group:\r\n\t=?iso-8859-1?Q?J=F6rg?= <a>;"},
        {"all white space after a delimiter goes", Kind::Address, "cs", "a,  \t b", "a,\r\n\tb"},
        {"delimiter at the end", Kind::Address, "cs", "a,", "a,"},
        {"parameter inside quotes", Kind::Parameter, latin1,
         "application/octet-stream; name=\"Bj\xF6rk.txt\"",
         "application/octet-stream;\r\n\tname=\"=?iso-8859-1?Q?Bj=F6rk.txt?=\""},
        {"quoted text keeps its spaces", Kind::Parameter, "cs", "x; name=\"a b\xE9\"",
         "x;\r\n\tname=\"=?cs?Q?a=20b=E9?=\""},
        {"empty charset copies 8-bit bytes", Kind::Address, "", "J\xF6rg <a>,  b",
         "J\xF6rg <a>,  b"},
        {"empty charset, text", Kind::Text, "", "a\xE9\r\n b", "a\xE9\r\n b"},
        {"other fields split at white space", Kind::Base, "cs", "x \xE9, y", "x =?cs?Q?=E9?=, y"},
        {"empty value", Kind::Address, "cs", "", ""},
        {"space between two encoded words goes inside the first", Kind::Address, "cs",
         "J\xF6rg \xD6st <a>", "=?cs?Q?J=F6rg=20?= =?cs?B?1nN0?= <a>"},
        {"a fold between two encoded words too", Kind::Base, "cs", "\xE9\r\n \xE9",
         "=?cs?Q?=E9=0D=0A=20?= =?cs?Q?=E9?="},
        {"space before a plain word stays outside", Kind::Address, "cs", "J\xF6rg Ost",
         "=?cs?Q?J=F6rg?= Ost"},
        {"space after a plain word stays outside", Kind::Address, "cs", "Jorg \xD6st",
         "Jorg =?cs?B?1nN0?="},
        // Control bytes are written encoded inside their own word; the structure stays.
        {"disposition keeps its parameters", Kind::Parameter, latin1,
         "attachment; filename=\"a\x01"
         "b.pdf\"",
         "attachment;\r\n\tfilename=\"=?iso-8859-1?Q?a=01b.pdf?=\""},
        {"a line end in a display name", Kind::Address, "utf-8", "Eve\nX <e@x>, b@x",
         "=?utf-8?Q?Eve=0AX?= <e@x>,\r\n\tb@x"},
        {"a line end that separates words is taken into them", Kind::Address, "cs", "a\r\nb <c>",
         "=?cs?Q?a=0D=0Ab?= <c>"},
        {"a line end in white space", Kind::Base, "cs", "a \n b", "a =?cs?Q?=0A?= b"},
        {"white space before it goes inside", Kind::Base, "cs", "\xE9 \n b",
         "=?cs?Q?=E9=20?= =?cs?Q?=0A?= b"},
        {"a fold stays a fold", Kind::Address, "cs", "a\r\n b", "a\r\n b"},
        {"a line end at the end", Kind::Base, "cs", "a\r\n", "=?cs?Q?a=0D=0A?="},
        {"control bytes never make a word B", Kind::Text, "cs", "a\x01\x02\x03\xE9",
         "=?cs?Q?a=01=02=03=E9?="},
        {"DEL", Kind::Parameter, "cs", "x; a=\x7F", "x;\r\n\ta==?cs?Q?=7F?="},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Runs in encode direction (true) with the row's kind and charset; CheckBuffers compares
        // what comes out with r.output.
        CheckBuffers(FieldFactory(r.kind, r.charset), r.value, true, r.output, Cut::Bounded);
    }
}

// Every row must decode the same under all four kinds. Adjacent encoded words joined by a fold
// lose the fold, a fold after plain text stays, '_' in Q means space, and an unknown encoding
// letter leaves the word as it is with no charset.
TEST(CFieldCode, DecodeRows)
{
    struct Row
    {
        const char* name;
        std::string raw;
        std::string value;
        std::string charset;
    };
    const Row rows[] = {
        {"Q subject", "=?iso-8859-1?Q?caf=E9?=", "caf\xE9", "iso-8859-1"},
        {"B subject", "=?UTF-8?B?w6nDqQ==?=", "\xC3\xA9\xC3\xA9", "UTF-8"},
        {"fold between words", "Re: =?iso-8859-1?Q?caf=E9?=\r\n =?iso-8859-1?Q?cr=E8me?=",
         "Re: caf\xE9"
         "cr\xE8me",
         "iso-8859-1"},
        {"fold after plain text stays", "Hi\r\n =?iso-8859-1?Q?caf=E9?=", "Hi\r\n caf\xE9",
         "iso-8859-1"},
        {"underscore", "=?iso-8859-1?q?a_b?=", "a b", "iso-8859-1"},
        {"unknown letter", "=?x?X?abc?=", "=?x?X?abc?=", ""},
        {"plain 8-bit value", "J\xF6rg <a>", "J\xF6rg <a>", ""},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        for (Kind kind : {Kind::Base, Kind::Address, Kind::Parameter, Kind::Text})
        {
            const auto [value, charset] = DecodeField(kind, r.raw);
            EXPECT_EQ(value, r.value);
            EXPECT_EQ(charset, r.charset);
        }
        // Also drives the text decoder, starting with an empty charset, through CheckBuffers in
        // its Prefix cut mode.
        CheckBuffers(FieldFactory(Kind::Text, ""), r.raw, false, r.value, Cut::Prefix);
    }
}

// Decoding the folded "Re:" row gives "Re: caf\xE9cr\xE8me" with charset iso-8859-1. The text
// encoder then writes the whole value as one Q word, so the shape changes. A plain folded subject
// with no 8-bit byte comes back byte for byte.
TEST(CFieldCode, SubjectsParsedAndWrittenAgain)
{
    // Decoded, then encoded with the charset the decoding found.
    struct Row
    {
        const char* raw;
        const char* written;
    };
    const Row rows[] = {
        {"=?iso-8859-1?Q?caf=E9?=", "=?iso-8859-1?Q?caf=E9?="},
        {"=?UTF-8?B?w6nDqQ==?=", "=?UTF-8?B?w6nDqQ==?="},
        {"Re: =?iso-8859-1?Q?caf=E9?=\r\n =?iso-8859-1?Q?cr=E8me?=",
         "=?iso-8859-1?Q?Re:=20caf=E9cr=E8me?="},
        {"Hi\r\n =?iso-8859-1?Q?caf=E9?=", "=?iso-8859-1?Q?Hi=0D=0A=20caf=E9?="},
        {"Plain subject\r\n\tfolded", "Plain subject\r\n\tfolded"},
    };
    for (const Row& r : rows)
    {
        const auto [value, charset] = DecodeField(Kind::Text, r.raw);
        EXPECT_EQ(RunCoding(FieldFactory(Kind::Text, charset), value, true), r.written) << r.raw;
    }
}

// The length is an upper bound for every kind of field and charset lengths up to and past the
// room of an encoded word; the value decodes back where no white space separates two words.
TEST(CFieldCode, BoundOnRandomValues)
{
    // The fixed seed keeps the values the same on each run. The alphabet mixes specials, quotes,
    // '=', '?', '_', 8-bit bytes and line-end bytes that the coders handle apart from letters.
    std::mt19937 rng(1203);
    const std::string alphabet = "ab \xE9\xC3,;:<>\"()=?_\r\n\t";
    for (Kind kind : {Kind::Base, Kind::Address, Kind::Parameter, Kind::Text})
    {
        // Charset names of these lengths straddle the room of an encoded word: at 68, the wrapper
        // "=?", the name, "?Q?" and "?=" alone take 2 + 68 + 3 + 2 = 75 bytes.
        for (int cs : {2, 10, 40, 63, 66, 68, 75})
        {
            const std::string charset(static_cast<size_t>(cs), 'c');
            for (int size = 0; size < 260; size += 13)
            {
                const std::string value = RandomFrom(rng, static_cast<size_t>(size), alphabet);
                auto field = MakeField(kind);
                field->m_strCharset = charset;
                // A separate coder is only fed the value, so GetOutputLength can report the bound
                // before any output is made.
                field->SetInput(value.data(), size, true);
                const int bound = field->GetOutputLength();
                const std::string encoded = RunCoding(FieldFactory(kind, charset), value, true);
                ASSERT_LE(static_cast<int>(encoded.size()), bound);
                // With room to spare, RunInto must write exactly what the unbounded RunCoding
                // writes.
                ASSERT_EQ(RunInto(FieldFactory(kind, charset), value, true, bound + 400), encoded);
                // Every short buffer stays inside (guard bytes checked by RunInto).
                for (int max : {1, bound / 2, static_cast<int>(encoded.size()) - 1})
                {
                    // Skips sizes that are not positive: for the empty value, the encoded size
                    // minus one is -1, and bound / 2 may be 0.
                    if (max > 0)
                        RunInto(FieldFactory(kind, charset), value, true, max);
                }
            }
        }
    }
}

// Random bytes of sizes 1, 12, 23 and so on up to 298 are encoded with utf-8 and decoded again.
TEST(CFieldCode, TextRoundTripOnRandomBinary)
{
    // A text field is one word, so decoding its encoding gives the value back exactly.
    std::mt19937 rng(77);
    for (int size = 1; size < 300; size += 11)
    {
        const std::string value = RandomBytes(rng, static_cast<size_t>(size));
        const std::string encoded = RunCoding(FieldFactory(Kind::Text, "utf-8"), value, true);
        const auto [decoded, charset] = DecodeField(Kind::Text, encoded);
        // A value is skipped only when it holds no 0x80 byte and the encoder left it unchanged;
        // every other value must decode back exactly.
        if (value.find('\x80') == std::string::npos && encoded == value)
            continue; // no 8-bit byte: the value may stay plain
        ASSERT_EQ(decoded, value) << "size " << size;
    }
}

TEST(CFieldCode, StructuredValuesReadBackTheSame)
{
    // Written with a charset and parsed again, the value must not lose the white space between
    // two words that both needed encoding.
    const std::string values[] = {
        "J\xF6rg \xD6st <j@x>, \xC9va  M\xFCller <e@x>",
        "attachment; filename=\"r\xE9sum\xE9 final.pdf\"",
        "\xE9 \xE9\r\n \xE9",
    };
    // Each value has 8-bit words separated by white space or a fold. In this case the space moves
    // into the first encoded word and must still come back on read-back.
    for (Kind kind : {Kind::Base, Kind::Address, Kind::Parameter, Kind::Text})
    {
        for (const std::string& value : values)
        {
            const std::string written = RunCoding(FieldFactory(kind, "iso-8859-1"), value, true);
            std::string expected = value;
            // For lists, the expected value is built by the encoder's folding rule. After a
            // separator that is not the last byte, CR LF TAB is added and the spaces and tabs that
            // followed are skipped, so "a,  b" becomes "a,\r\n\tb". Base and text fields expect
            // the value itself.
            if (kind == Kind::Address || kind == Kind::Parameter)
            {
                // A fold replaces the white space after a list separator.
                expected.clear();
                for (size_t i = 0; i < value.size(); ++i)
                {
                    expected += value[i];
                    const bool sep = kind == Kind::Address ? (value[i] == ',' || value[i] == ':')
                                                           : value[i] == ';';
                    // A separator at the very end gets no fold, matching the "delimiter at the
                    // end" encode row.
                    if (sep && i + 1 < value.size())
                    {
                        expected += "\r\n\t";
                        while (i + 1 < value.size() &&
                               (value[i + 1] == ' ' || value[i + 1] == '\t'))
                            ++i;
                    }
                }
            }
            EXPECT_EQ(DecodeField(kind, written).first, expected) << written;
        }
    }
}

// Over generated values of every field coding with control bytes, 8-bit bytes, long words and
// charset names of every length: the length is an upper bound, no control byte is written raw
// (only a fold's CR LF before white space), and the value reads back.
TEST(CFieldCode, ControlBytesBoundSafeAndReadBack)
{
    // No "?": plain text that holds "=?" reads back as the start of an encoded word, whatever
    // the encoder does.
    const std::string pieces[] = {
        " ",       "\t",   "\r\n", "\r\n ", "\r",
        "\n",      "\x01", "\x0B", "\x1F",  "\x7F",
        {"\0", 1}, "=",    "_",    "a",     "word",
        ",",       ";",    ":",    "\"",    "<x>",
        "(c)",     "\xE9", "\xFF", "x@y",   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
    // pick draws an index below n from the fixed-seed generator, so each value is built the same
    // way on every run.
    std::mt19937 rng(2212);
    const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    for (Kind kind : {Kind::Base, Kind::Address, Kind::Parameter, Kind::Text})
    {
        for (int cs : {1, 5, 10, 30, 60, 67, 68, 75})
        {
            const std::string charset(static_cast<size_t>(cs), 'c');
            for (int round = 0; round < 150; ++round)
            {
                std::string value;
                // Pieces are added until the length reaches a random target below 300, so a value
                // can end a little past the target.
                const size_t size = pick(300);
                while (value.size() < size)
                    value += pieces[pick(std::size(pieces))];
                SCOPED_TRACE(::testing::PrintToString(value));
                auto field = MakeField(kind);
                field->m_strCharset = charset;
                field->SetInput(value.data(), static_cast<int>(value.size()), true);
                const int bound = field->GetOutputLength();
                const std::string encoded = RunCoding(FieldFactory(kind, charset), value, true);
                ASSERT_LE(static_cast<int>(encoded.size()), bound);
                // TAB, and bytes from 0x20 up except DEL, may appear raw. Any other byte must be
                // the CR of a CR LF followed by a space or tab. The ++i then steps over the LF, so
                // the loop's next pass checks that white-space byte.
                for (size_t i = 0; i < encoded.size(); ++i)
                {
                    const auto ch = static_cast<unsigned char>(encoded[i]);
                    if ((ch >= 0x20 && ch != 0x7F) || ch == '\t')
                        continue;
                    ASSERT_TRUE(ch == '\r' && i + 2 < encoded.size() && encoded[i + 1] == '\n' &&
                                (encoded[i + 2] == ' ' || encoded[i + 2] == '\t'))
                        << "raw byte " << static_cast<int>(ch) << " at " << i << " of " << encoded;
                    ++i;
                }
                // Charset lengths 68 and 75 still go through the bound and raw-byte checks above
                // before being skipped here.
                if (cs >= 68)
                    continue; // no room for encoded text: what comes out is not read back
                // A fold after a list separator replaces the white space there, so the
                // structured fields are compared without their white space.
                const auto bare = [](std::string str)
                {
                    std::erase_if(
                        str, [](char ch)
                        { return IsCharClass(static_cast<unsigned char>(ch), CHAR_SPACE); });
                    return str;
                };
                const std::string back = DecodeField(kind, encoded).first;
                // Base and text fields keep white space exactly, so their decode must equal the
                // value byte for byte.
                if (kind == Kind::Base || kind == Kind::Text)
                    EXPECT_EQ(back, value) << encoded;
                else
                    EXPECT_EQ(bare(back), bare(value)) << encoded;
            }
        }
    }
}

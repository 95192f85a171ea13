#include "mime/TextScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
// Position of the first match as FindString reports it, -1 for none.
long Find(const std::string& hay, const std::string& needle, size_t from = 0)
{
    const char* r =
        FindString(hay.data() + from, hay.data() + hay.size(), needle.data(), needle.size());
    return r ? long(r - hay.data()) : -1;
}

long Naive(const std::string& hay, const std::string& needle, size_t from = 0)
{
    const size_t at = hay.find(needle, from);
    return at == std::string::npos ? -1 : long(at);
}
} // namespace

TEST(TextScan, FindStringRows)
{
    using namespace std::string_literals;
    struct Row
    {
        std::string hay, needle;
        long at;
    };
    const Row rows[] = {
        {"abc\r\n--b1\r\n", "\r\n--b1", 3},
        {"\r\n--b1", "\r\n--b1", 0},
        {"x\r\n--b\r\n--b1", "\r\n--b1", 6}, // a shorter delimiter first
        {"\r\n--b", "\r\n--b1", -1},         // cut at the end of the data
        {"no line ends", "\r\n", -1},
        {"a\0b\r\nc"s, "\r\n", 3}, // NUL bytes are ordinary
        {"abc", "", 0},
        {"", "", 0},
        {"", "x", -1},
        {"----", "--", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Find(r.hay, r.needle), r.at) << "needle of " << r.needle.size() << " bytes";
}

// Many near matches of a long delimiter must still find the real one (and stay linear, which
// the sanitizer build would show as a time-out rather than a failure).
TEST(TextScan, FindStringAgreesWithNaiveSearch)
{
    std::mt19937 rng(5);
    const std::string alphabet = "\r\n-ab";
    for (int round = 0; round < 3000; ++round)
    {
        std::string hay(rng() % 200, ' ');
        for (char& ch : hay)
            ch = alphabet[rng() % alphabet.size()];
        std::string needle = round % 3 == 0 ? "\r\n--" : "";
        const size_t extra = rng() % 6;
        for (size_t i = 0; i < extra; ++i)
            needle.push_back(alphabet[rng() % alphabet.size()]);
        const size_t from = hay.empty() ? 0 : rng() % (hay.size() + 1);
        ASSERT_EQ(Find(hay, needle, from), Naive(hay, needle, from)) << "round " << round;
    }

    const std::string boundary(3000, 'q');
    std::string hay;
    for (int i = 0; i < 300; ++i)
        hay += "\r\n--" + boundary.substr(0, 2999) + "x";
    hay += "\r\n--" + boundary;
    EXPECT_EQ(Find(hay, "\r\n--" + boundary), long(hay.size() - boundary.size() - 4));
}

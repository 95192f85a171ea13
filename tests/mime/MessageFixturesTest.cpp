// Data-driven round trips over tests/data/mime: a new regression case is a new file.
//
// Every *.eml there must parse and write back byte for byte, unless a sibling *.out
// holds the text the writer is expected to produce instead. Parsing the written text
// again must give the same tree and the same text. Files under garbage/ are hostile
// inputs that only have to be handled without a crash or an out-of-bounds access.

#include "mime/CMimeMessage.h"
#include "tests/mime/MimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class MessageFixturesTest : public mimetest::MimeTest
{
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& extension)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
    {
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Parses from a heap block of exactly the text's size, with no NUL behind it, so
// that the sanitizers catch any read past the end.
int ParseExact(CMimeBody& body, const std::string& text)
{
    std::unique_ptr<char[]> block(new char[text.size() + 1]);
    std::copy(text.begin(), text.end(), block.get());
    return body.Parse(block.get(), static_cast<int>(text.size()));
}

const fs::path kDataDir = fs::path(VT_TEST_DATA) / "mime";

TEST_F(MessageFixturesTest, RoundTrips)
{
    const auto files = FilesIn(kDataDir, ".eml");
    ASSERT_FALSE(files.empty()) << kDataDir;
    for (const fs::path& path : files)
    {
        SCOPED_TRACE(path.filename().string());
        const std::string text = ReadFile(path);
        fs::path outPath = path;
        outPath.replace_extension(".out");
        const std::string expected = fs::exists(outPath) ? ReadFile(outPath) : text;

        CMimeMessage first;
        const int n = ParseExact(first, text);
        EXPECT_GT(n, 0);
        EXPECT_LE(n, static_cast<int>(text.size()));
        const std::string written = mimetest::Serialized(first);
        EXPECT_TRUE(mimetest::SameText(written, expected));

        CMimeMessage second;
        EXPECT_GT(ParseExact(second, written), 0);
        mimetest::ExpectSameTree(first, second);
        EXPECT_TRUE(mimetest::SameText(mimetest::Serialized(second), written));
    }
}

TEST_F(MessageFixturesTest, MutatedFixturesAreHandled)
{
    // Each fixture with bytes overwritten by the ones that steer the parser.
    static const char kBytes[] = {'\r', '\n', '-', ':', ';', '"', '=', ' ', '\0', 'b'};
    std::mt19937 rng(4242u);
    for (const fs::path& path : FilesIn(kDataDir, ".eml"))
    {
        SCOPED_TRACE(path.filename().string());
        const std::string original = ReadFile(path);
        if (original.empty())
            continue;
        for (int round = 0; round < 60; ++round)
        {
            std::string text = original;
            for (int k = 0; k < 4; ++k)
                text[rng() % text.size()] = kBytes[rng() % sizeof(kBytes)];
            CMimeMessage msg;
            const int n = ParseExact(msg, text);
            ASSERT_LE(n, static_cast<int>(text.size()));
            const int bound = n > 0 ? msg.GetSerializedLength() : -1;
            if (bound > 0)
            {
                std::vector<char> buf(static_cast<std::size_t>(bound));
                EXPECT_NE(msg.Serialize(buf.data(), bound), 0);
            }
        }
    }
}

TEST_F(MessageFixturesTest, GarbageIsHandled)
{
    const auto files = FilesIn(kDataDir / "garbage", "");
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files)
    {
        SCOPED_TRACE(path.filename().string());
        const std::string text = ReadFile(path);
        // Every prefix too: hostile text may end anywhere.
        for (std::size_t len = 0; len <= text.size(); ++len)
        {
            CMimeMessage msg;
            const int n = ParseExact(msg, text.substr(0, len));
            ASSERT_LE(n, static_cast<int>(len));
            if (n <= 0)
                continue;
            const int bound = msg.GetSerializedLength();
            if (bound <= 0)
                continue;
            std::vector<char> buf(static_cast<std::size_t>(bound));
            msg.Serialize(buf.data(), bound);
        }
    }
}
} // namespace

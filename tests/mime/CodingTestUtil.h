#pragma once

#include "mime/CMimeCodeBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace coding_test
{
using Factory = std::function<std::unique_ptr<CMimeCodeBase>()>;

// Runs one coding the way callers do: a buffer of exactly GetOutputLength() bytes.
inline std::string RunCoding(CMimeCodeBase& coding, const std::string& input, bool encoding)
{
    coding.SetInput(input.data(), static_cast<int>(input.size()), encoding);
    const int length = coding.GetOutputLength();
    EXPECT_GE(length, 0);
    if (length < 0)
        return {};
    std::vector<char> buffer(static_cast<size_t>(length));
    const int written = coding.GetOutput(buffer.data(), length);
    EXPECT_GE(written, 0);
    EXPECT_LE(written, length) << "output longer than its own bound";
    return std::string(buffer.data(), static_cast<size_t>(written));
}

inline std::string RunCoding(const Factory& make, const std::string& input, bool encoding)
{
    auto coding = make();
    return RunCoding(*coding, input, encoding);
}

// Writes into a heap buffer of exactly `max` bytes followed by guard bytes that must stay
// untouched (AddressSanitizer catches the rest).
inline std::string RunInto(const Factory& make, const std::string& input, bool encoding, int max)
{
    constexpr size_t kGuard = 16;
    constexpr char kFill = static_cast<char>(0xA5);
    std::vector<char> buffer(static_cast<size_t>(max) + kGuard, kFill);
    auto coding = make();
    coding->SetInput(input.data(), static_cast<int>(input.size()), encoding);
    const int written = coding->GetOutput(max == 0 ? nullptr : buffer.data(), max);
    EXPECT_GE(written, 0);
    EXPECT_LE(written, max);
    for (size_t i = static_cast<size_t>(max); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], kFill) << "wrote past a buffer of " << max << " bytes";
    return std::string(buffer.data(), static_cast<size_t>(std::max(written, 0)));
}

enum class Cut
{
    Prefix,  // a short buffer gives a prefix of the whole output
    Bounded, // a short buffer only has to stay within its size (escapes may be left out)
};

// Runs a row whole and again with buffers of 0, 1, needed - 1 and needed bytes.
inline void CheckBuffers(const Factory& make, const std::string& input, bool encoding,
                         const std::string& expected, Cut cut = Cut::Prefix)
{
    EXPECT_EQ(RunCoding(make, input, encoding), expected);
    const int needed = static_cast<int>(expected.size());
    for (int max : {0, 1, needed - 1, needed})
    {
        if (max < 0)
            continue;
        const std::string got = RunInto(make, input, encoding, max);
        if (max == needed)
        {
            EXPECT_EQ(got, expected) << "buffer of exactly the output size";
        }
        else if (cut == Cut::Prefix)
        {
            EXPECT_EQ(got, expected.substr(0, got.size())) << "buffer of " << max;
        }
        if (max == 0)
        {
            EXPECT_TRUE(got.empty());
        }
    }
}

inline std::string RandomBytes(std::mt19937& rng, size_t size)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(size, '\0');
    for (char& ch : s)
        ch = static_cast<char>(byte(rng));
    return s;
}

// Random text from a small alphabet, to hit the rules that hang on specific bytes.
inline std::string RandomFrom(std::mt19937& rng, size_t size, const std::string& alphabet)
{
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string s(size, '\0');
    for (char& ch : s)
        ch = alphabet[pick(rng)];
    return s;
}
} // namespace coding_test

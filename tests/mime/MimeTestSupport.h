#pragma once

#include "mime/CMimeBody.h"
#include "mime/CMimeRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Shared helpers of the header and body tests.
namespace mimetest
{
// Every test suite that parses or writes fields needs the standard coding tables.
class MimeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CMimeRegistry::RegisterStandardCodings(); }
};

// Serialises into a buffer of exactly GetSerializedLength bytes; the result is empty
// and the test fails when the bound is unusable or the output does not fit.
template <class T> std::string Serialized(const T& object)
{
    const int bound = object.GetSerializedLength();
    EXPECT_GE(bound, 0);
    if (bound < 0)
        return {};
    std::vector<char> buf(static_cast<std::size_t>(bound) + 1);
    const int n = object.Serialize(buf.data(), bound);
    EXPECT_GT(n, 0) << "bound " << bound;
    EXPECT_LE(n, bound);
    if (n <= 0)
        return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

// Checks that every buffer smaller than the output is refused with 0 and that no
// byte past `max` is touched, then that the exact size writes `expected`.
template <class T> void ExpectExactFit(const T& object, const std::string& expected)
{
    const int need = static_cast<int>(expected.size());
    constexpr int kGuard = 16;
    for (int max = 0; max <= need; ++max)
    {
        std::vector<char> buf(static_cast<std::size_t>(max + kGuard), '\x5A');
        const int n = object.Serialize(buf.data(), max);
        for (int i = max; i < max + kGuard; ++i)
            ASSERT_EQ(buf[static_cast<std::size_t>(i)], '\x5A') << "wrote past max " << max;
        if (max < need)
        {
            ASSERT_EQ(n, 0) << "max " << max << " of " << need;
        }
        else
        {
            ASSERT_EQ(n, need);
            EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(n)), expected);
        }
    }
}

// Compares texts that may be large: on a mismatch it reports the sizes and the
// first differing offset with a little context instead of a full diff.
inline ::testing::AssertionResult SameText(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    const std::size_t from = i < 20 ? 0 : i - 20;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
           << i << ": actual " << ::testing::PrintToString(actual.substr(from, 60)) << " expected "
           << ::testing::PrintToString(expected.substr(from, 60));
}

// Parses a whole text as a message; the text keeps its NUL terminator behind it.
inline int ParseText(CMimeBody& body, const std::string& text)
{
    return body.Parse(text.c_str(), static_cast<int>(text.size()));
}

// Structural equality of two trees: fields, content and parts, in order.
inline void ExpectSameTree(const CMimeBody& a, const CMimeBody& b,
                           const std::string& where = "root")
{
    ASSERT_EQ(a.m_listFields.size(), b.m_listFields.size()) << where;
    for (std::size_t i = 0; i < a.m_listFields.size(); ++i)
    {
        EXPECT_EQ(a.m_listFields[i].m_strName, b.m_listFields[i].m_strName) << where;
        EXPECT_EQ(a.m_listFields[i].m_strValue, b.m_listFields[i].m_strValue) << where;
        EXPECT_EQ(a.m_listFields[i].m_strCharset, b.m_listFields[i].m_strCharset) << where;
    }
    std::string ca;
    std::string cb;
    a.GetContent(ca);
    b.GetContent(cb);
    EXPECT_TRUE(SameText(ca, cb)) << where;
    ASSERT_EQ(a.GetParts().size(), b.GetParts().size()) << where;
    for (std::size_t i = 0; i < a.GetParts().size(); ++i)
        ExpectSameTree(*a.GetParts()[i], *b.GetParts()[i], where + "/" + std::to_string(i));
}
} // namespace mimetest

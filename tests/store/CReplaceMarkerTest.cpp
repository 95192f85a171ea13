// The marker a rebuilt message carries: written, read back from a header, and refused when odd.
#include "store/CReplaceMarker.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
TEST(ReplaceMarker, KeysOfEveryKindComeBackAsTheyWent)
{
    for (const std::string& strKey :
         {std::string("1700000000.M1P2.host"), std::string("17:42"), std::string("a b%c\td"),
          std::string("caf\xc3\xa9;\"x\""), std::string("x\r\ny: z")})
    {
        const std::string strValue = CReplaceMarker::Format(strKey, 123456);
        // One line of printable ASCII with one space, whatever the key holds.
        EXPECT_EQ(strValue.find_first_of("\r\n\t"), std::string::npos) << strValue;
        EXPECT_EQ(std::count(strValue.begin(), strValue.end(), ' '), 1) << strValue;
        std::string strBack;
        DWORD cbBack = 0;
        ASSERT_TRUE(CReplaceMarker::Parse(strValue, &strBack, &cbBack)) << strValue;
        EXPECT_EQ(strBack, strKey);
        EXPECT_EQ(cbBack, 123456u);
    }
}

TEST(ReplaceMarker, OddValuesAreNoMarker)
{
    for (const char* pszValue :
         {"", "123", "123 ", " 123", "abc key", "12a key", "99999999999 key", "-1 key", "12 key%4",
          "12 key%zz", "12 ke y", "12 k\x80y", "+12 key"})
    {
        std::string strKey;
        DWORD cb = 0;
        EXPECT_FALSE(CReplaceMarker::Parse(pszValue, &strKey, &cb)) << pszValue;
    }
    // Folding may put a tab or more white space between size and key, and around the value.
    std::string strKey;
    DWORD cb = 0;
    ASSERT_TRUE(CReplaceMarker::Parse("  12 \t 1:2 \r", &strKey, &cb));
    EXPECT_EQ(strKey, "1:2");
    EXPECT_EQ(cb, 12u);
}

TEST(ReplaceMarker, FoundInTheHeaderOnly)
{
    struct CRow
    {
        const char* pszHead;
        const char* pszValue; ///< null: not found
    };
    const CRow rows[] = {
        {"From: a\r\nX-Trimlet-Replaces: 12 1:2\r\n\r\nbody", " 12 1:2"},
        {"From: a\nx-trimlet-replaces: 12 1:2\n\nbody", " 12 1:2"},
        {"X-Trimlet-Replaces: 12\r\n\t1:2\r\nTo: b\r\n\r\n", " 12\t1:2"},
        {"X-Trimlet-Replaces-Not: 12 1:2\r\n\r\n", nullptr},
        {"X-Trimlet-Replaces 12 1:2\r\n\r\n", nullptr},
        {"From: a\r\n\r\nX-Trimlet-Replaces: 12 1:2\r\n", nullptr}, // in the body
        {"From: a\r\nSubject: X-Trimlet-Replaces: 12 1:2\r\n\r\n", nullptr},
        {"", nullptr},
    };
    for (const CRow& row : rows)
    {
        std::string strValue;
        const bool bFound = CReplaceMarker::FindInHead(row.pszHead, &strValue);
        EXPECT_EQ(bFound, row.pszValue != nullptr) << row.pszHead;
        if (bFound && row.pszValue)
        {
            EXPECT_EQ(strValue, row.pszValue);
        }
    }
}
} // namespace

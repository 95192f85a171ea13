/*
 * Checks the Maildir name helpers and the time and result-code types from the store headers. A
 * message file name is split at ":2," into a base and flag letters, and flag strings are sorted,
 * checked and mapped to state bits. It also checks that unique names are made and that folder-name
 * levels are turned into display names. Unix times and 100-nanosecond FILETIME ticks are converted
 * both ways, and the test checks the fixed values of the result codes and of one record size.
 */
#include "store/maildir/CMaildirName.h"
#include "store/StoreTypes.h"

#include <gtest/gtest.h>

#include <set>

TEST(MaildirName, SplitsBaseAndFlags)
{
    // A name with no ":2," part is all base with empty flags, and a colon earlier in the name
    // stays in the base.
    const struct
    {
        const char* m_pszName;
        const char* m_pszBase;
        const char* m_pszFlags;
    } arrRows[] = {
        {"1.M2P3Q4.host:2,FRS", "1.M2P3Q4.host", "FRS"},
        {"1.M2P3Q4.host:2,", "1.M2P3Q4.host", ""},
        {"1.M2P3Q4.host", "1.M2P3Q4.host", ""},
        {"odd:name:2,S", "odd:name", "S"},
    };
    for (const auto& row : arrRows)
    {
        EXPECT_EQ(CMaildirName::BaseOf(row.m_pszName), row.m_pszBase);
        EXPECT_EQ(CMaildirName::FlagsOf(row.m_pszName), row.m_pszFlags);
    }
}

TEST(MaildirName, NormalizesFlags)
{
    std::string str;
    // The letters are sorted in byte order and the repeated S is dropped: "SRFSa" becomes "FRSa".
    // A '/' or ':' in the input makes it return false.
    ASSERT_TRUE(CMaildirName::NormalizeFlags("SRFSa", &str));
    EXPECT_EQ(str, "FRSa");
    EXPECT_FALSE(CMaildirName::NormalizeFlags("S/", &str));
    EXPECT_FALSE(CMaildirName::NormalizeFlags("S:", &str));
    // F, R and S each map to their own state bit, and the three bits combine.
    EXPECT_EQ(CMaildirName::StateOfFlags("FRS"),
              DWORD{MSG_STATE_FLAGGED | MSG_STATE_ANSWERED | MSG_STATE_SEEN});
}

TEST(MaildirName, UniqueNamesDifferAndHaveTheMaildirShape)
{
    std::set<std::string> setNames;
    // Names are made back to back, and the set size at the end checks that all 100 are distinct.
    for (int i = 0; i < 100; ++i)
    {
        const std::string strName = CMaildirName::MakeUnique();
        EXPECT_EQ(strName.find('/'), std::string::npos);
        EXPECT_EQ(strName.find(':'), std::string::npos);
        EXPECT_NE(strName.find(".M"), std::string::npos);
        EXPECT_NE(strName.find('Q'), std::string::npos);
        setNames.insert(strName);
    }
    EXPECT_EQ(setNames.size(), 100u);
}

TEST(MaildirName, DecodesFolderNames)
{
    const struct
    {
        const char* m_pszLevel;
        const char* m_pszName;
    } arrRows[] = {
        {"Archive", "Archive"},
        {"Entw&APw-rfe", "Entw\xC3\xBCrfe"},
        {"A&-B", "A&B"},
        {"&2D3eAA-", "\xF0\x9F\x98\x80"},
        {"broken&xyz", "broken&xyz"},   // no closing '-': taken as
                                        // it is
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // UTF-8 names as some servers write them
        {"caf\xE9", "caf\xC3\xA9"},     // neither: Windows-1252
    };
    // A run of the form "&...-" is decoded, "&-" gives a literal '&', and a '&' with no closing
    // '-' is kept as written. Bytes that are already valid UTF-8 pass through, and other text is
    // read as Windows-1252 and re-encoded.
    for (const auto& row : arrRows)
        EXPECT_EQ(CMaildirName::DecodeFolderName(row.m_pszLevel), row.m_pszName) << row.m_pszLevel;
}

// A FILETIME counts 100-nanosecond ticks, and Unix time 0 is tick 116444736000000000. Adding
// 1700000000 s × 10^7 gives 133444736000000000, and 123456700 ns adds 1234567 more ticks.
// dwLowDateTime must hold the low 32 bits of that count.
TEST(FileTime, ConvertsUnixTimes)
{
    const struct
    {
        int64_t m_nSeconds;
        int64_t m_nNanos;
        uint64_t m_nTicks;
    } arrRows[] = {
        {0, 0, 116444736000000000ull},
        {1700000000, 0, 133444736000000000ull},
        {1700000000, 123456700, 133444736001234567ull},
    };
    for (const auto& row : arrRows)
    {
        const FILETIME ft = FileTimeFromUnix(row.m_nSeconds, row.m_nNanos);
        EXPECT_EQ(FileTimeToU64(ft), row.m_nTicks);
        EXPECT_EQ(ft.dwLowDateTime, static_cast<DWORD>(row.m_nTicks));
        int64_t nSeconds = -1, nNanos = -1;
        EXPECT_TRUE(UnixFromFileTime(ft, &nSeconds, &nNanos));
        EXPECT_EQ(nSeconds, row.m_nSeconds);
        EXPECT_EQ(nNanos, row.m_nNanos);
    }
    int64_t nSeconds = 0, nNanos = 0;
    // Tick 1 lies before the tick for Unix time 0, and UnixFromFileTime returns false for it.
    EXPECT_FALSE(UnixFromFileTime(FileTimeFromU64(1), &nSeconds, &nNanos));
}

TEST(FileTime, ResultCodesAreTheFamiliarValues)
{
    // E_FAIL and the storage codes keep their usual numeric HRESULT values. S_FALSE counts as
    // success and E_ACCESSDENIED as failure.
    EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
    EXPECT_EQ(static_cast<uint32_t>(STG_E_FILENOTFOUND), 0x80030002u);
    EXPECT_EQ(static_cast<uint32_t>(STG_E_MEDIUMFULL), 0x80030070u);
    EXPECT_TRUE(FAILED(E_ACCESSDENIED));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    // Pins the byte size of FOLDERPROPS, so any change to its fields shows up here.
    EXPECT_EQ(sizeof(FOLDERPROPS), 280u);
}

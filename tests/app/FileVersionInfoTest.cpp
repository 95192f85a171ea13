// The version record read back from the built program, and files that carry none or a broken
// one.
#include "CFileVersionInfo.h"

#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>

namespace vt
{
namespace
{

std::string ReadAll(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& strPath, const std::string& strContent)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out << strContent;
}

TEST(FileVersionInfo, TheProgramCarriesItsRecord)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.ReadFrom(VT_TRIMLET_PATH));
    EXPECT_EQ(info.GetFixedInfo().dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.GetFileVersionPart(3), 1);
    EXPECT_EQ(info.GetFileVersionPart(2), 0);
    EXPECT_EQ(info.GetFileVersionPart(1), 7);
    EXPECT_EQ(info.GetFileVersionPart(0), 0);
    EXPECT_EQ(info.GetFileVersionPart(4), 0);
    EXPECT_EQ(info.GetFileVersionPart(-1), 0);
    EXPECT_EQ(info.GetCompanyName(), "Brannick Software");
    EXPECT_EQ(info.GetProductName(), "Velotrim");
    EXPECT_EQ(info.GetFileVersion(), "1, 0, 7, 0");
    EXPECT_EQ(info.GetProductVersion(), "1, 0, 7, 0");
    EXPECT_EQ(info.GetInternalName(), "trimlet");
    EXPECT_EQ(info.GetOriginalFileName(), "trimlet");
    EXPECT_EQ(info.GetLegalCopyright(), "Copyright (C) 2009 Brannick Software");
    EXPECT_FALSE(info.GetFileDescription().empty());
    EXPECT_EQ(info.GetComments(), "");
    EXPECT_EQ(info.GetLegalTrademarks(), "");
    EXPECT_EQ(info.GetPrivateBuild(), "");
    EXPECT_EQ(info.GetSpecialBuild(), "");

    info.Reset();
    EXPECT_EQ(info.GetFileVersionPart(1), 0);
    EXPECT_EQ(info.GetCompanyName(), "");
}

TEST(FileVersionInfo, FilesWithoutARecordReportFalseAndStayReset)
{
    QTemporaryDir dir;
    const std::string strDir = dir.path().toStdString();
    const std::string strProgram = ReadAll(VT_TRIMLET_PATH);
    ASSERT_GT(strProgram.size(), 1000u);

    std::vector<std::pair<std::string, std::string>> files{
        {"empty", ""},
        {"text", "1.0.7.0\n"},
        {"elf-magic-only", std::string("\x7f"
                                       "ELF",
                                       4)},
        {"head-of-program", strProgram.substr(0, 64)},
        {"truncated-program", strProgram.substr(0, strProgram.size() / 2)},
    };
    // The program with its section name spelt differently carries no record.
    std::string strRenamed = strProgram;
    // The section names come last in the file, after any text that spells the same name.
    const size_t nName = strRenamed.rfind(".vt_version");
    ASSERT_NE(nName, std::string::npos);
    strRenamed[nName + 1] = 'x';
    files.emplace_back("renamed-section", strRenamed);
    ASSERT_EQ(strRenamed.compare(nName, 11, ".xt_version"), 0);
    // A broken record: the magic is damaged, or the size of a block points past its end.
    const std::string strRecord = CFileVersionInfo::ReadRecordSection(VT_TRIMLET_PATH);
    ASSERT_GT(strRecord.size(), 76u);
    const size_t nMagic = strProgram.find(strRecord);
    ASSERT_NE(nMagic, std::string::npos);
    std::string strBadMagic = strProgram;
    strBadMagic[nMagic] = 'X';
    files.emplace_back("bad-magic", strBadMagic);
    std::string strBadSize = strProgram;
    strBadSize[nMagic + 64 + 3] = '\x7f'; // translation table "size" of about 2 GB
    files.emplace_back("bad-size", strBadSize);

    CFileVersionInfo info;
    ASSERT_TRUE(info.ReadFrom(VT_TRIMLET_PATH));
    for (const auto& [strName, strContent] : files)
    {
        const std::string strPath = strDir + "/" + strName;
        WriteAll(strPath, strContent);
        EXPECT_FALSE(info.ReadFrom(strPath)) << strName;
        EXPECT_EQ(info.GetFileVersionPart(1), 0) << strName;
        EXPECT_EQ(info.GetProductName(), "") << strName;
    }
    EXPECT_FALSE(info.ReadFrom(strDir + "/does-not-exist"));
    EXPECT_FALSE(info.ReadFrom(strDir)); // a folder
}

TEST(FileVersionInfo, DamagedProgramsNeverCrashTheReader)
{
    QTemporaryDir dir;
    const std::string strPath = dir.path().toStdString() + "/mutant";
    const std::string strProgram = ReadAll(VT_TRIMLET_PATH);
    const size_t nMagic = strProgram.find(CFileVersionInfo::ReadRecordSection(VT_TRIMLET_PATH));
    ASSERT_NE(nMagic, std::string::npos);
    std::mt19937 rng(7);
    // Flip bytes in the ELF header, the section headers and the record itself.
    std::uint64_t nShOff64 = 0;
    std::memcpy(&nShOff64, strProgram.data() + 40, sizeof nShOff64);
    const size_t nShOff = static_cast<size_t>(nShOff64);
    ASSERT_LT(nShOff, strProgram.size());
    for (int i = 0; i < 300; ++i)
    {
        std::string strMutant = strProgram;
        size_t nAt;
        switch (i % 3)
        {
        case 0:
            nAt = rng() % 64;
            break;
        case 1:
            nAt = nShOff + rng() % (strProgram.size() - nShOff);
            break;
        default:
            nAt = nMagic + rng() % 0x200;
            break;
        }
        strMutant[nAt] = static_cast<char>(rng());
        WriteAll(strPath, strMutant);
        CFileVersionInfo info;
        if (!info.ReadFrom(strPath))
        {
            EXPECT_EQ(info.GetFileVersionPart(3), 0);
            EXPECT_EQ(info.GetCompanyName(), "");
        }
    }
}

TEST(FileVersionInfo, FindTranslationTriesExactThenThePrimaryLanguage)
{
    using T = CFileVersionInfo::Translation;
    const T table[] = {{0x0809, 1200}, {0x0413, 1252}, {0x0409, 1252}, {0x0813, 65001}};
    struct Row
    {
        std::uint16_t wLanguage;
        bool bPrimary;
        int nExpected; // index, -1 none
    };
    const Row rows[] = {
        {0x0413, false, 1},  {0x0813, false, 3}, {0x0409, false, 2},
        {0x0009, false, -1}, {0x0009, true, 0},  {0x0C13, true, 1},
        {0x0C13, false, -1}, {0x0407, true, -1}, {0x0000, true, -1},
    };
    for (const Row& row : rows)
    {
        const T* p = CFileVersionInfo::FindTranslation(table, row.wLanguage, row.bPrimary);
        EXPECT_EQ(p ? static_cast<int>(p - table) : -1, row.nExpected)
            << std::hex << row.wLanguage << " " << row.bPrimary;
    }
    EXPECT_EQ(CFileVersionInfo::FindTranslation({}, 0x0413, true), nullptr);
}

TEST(FileVersionInfo, UserLanguageComesFromTheLocale)
{
    const QByteArray savedAll = qgetenv("LC_ALL");
    const QByteArray savedMessages = qgetenv("LC_MESSAGES");
    const QByteArray savedLang = qgetenv("LANG");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    const std::pair<const char*, std::uint16_t> rows[] = {
        {"nl_NL.UTF-8", 0x0413},
        {"nl_BE.UTF-8", 0x0813},
        {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},
        {"C", 0},
        {"", 0},
    };
    for (const auto& [pszLang, wExpected] : rows)
    {
        qputenv("LANG", pszLang);
        EXPECT_EQ(CFileVersionInfo::UserDefaultLanguage(), wExpected) << pszLang;
    }
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(CFileVersionInfo::UserDefaultLanguage(), 0x0407);
    qputenv("LC_ALL", savedAll);
    qputenv("LC_MESSAGES", savedMessages);
    qputenv("LANG", savedLang);
    if (savedAll.isEmpty())
        qunsetenv("LC_ALL");
    if (savedMessages.isEmpty())
        qunsetenv("LC_MESSAGES");
}

} // namespace
} // namespace vt

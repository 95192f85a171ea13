// The version record read back from the built program, and files that carry none or a broken
// one.
#include "support/CFileVersionInfo.h"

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

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, since the
// stream then yields nothing.
std::string ReadAll(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes as they are and truncates any earlier file of that name, so each case in a loop
// replaces the one before.
void WriteAll(const std::string& strPath, const std::string& strContent)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out << strContent;
}

TEST(FileVersionInfo, TheProgramCarriesItsRecord)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.ReadFrom(VT_TRIMLET_PATH));
    // The fixed part must start with the signature value the reader checks. A record whose fixed
    // part is rejected leaves this field zero, as tested further down.
    EXPECT_EQ(info.GetFixedInfo().dwSignature, 0xFEEF04BDu);
    // Parts are numbered from the right of the version. For "1, 0, 7, 0", part 3 is 1, part 2 is
    // 0, part 1 is 7 and part 0 is 0.
    EXPECT_EQ(info.GetFileVersionPart(3), 1);
    EXPECT_EQ(info.GetFileVersionPart(2), 0);
    EXPECT_EQ(info.GetFileVersionPart(1), 7);
    EXPECT_EQ(info.GetFileVersionPart(0), 0);
    // Indices outside 0 to 3, above or below, give 0.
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

    // Reset clears what was read: the version part goes back to 0 and the string to empty.
    info.Reset();
    EXPECT_EQ(info.GetFileVersionPart(1), 0);
    EXPECT_EQ(info.GetCompanyName(), "");
}

TEST(FileVersionInfo, FilesWithoutARecordReportFalseAndStayReset)
{
    QTemporaryDir dir;
    const std::string strDir = dir.path().toStdString();
    // The built program is the source of every damaged copy below. Its size check makes sure the
    // substr cuts leave real content.
    const std::string strProgram = ReadAll(VT_TRIMLET_PATH);
    ASSERT_GT(strProgram.size(), 1000u);

    // Each of these files must fail to read: nothing at all, plain text, only the four ELF magic
    // bytes, the program's first 64 bytes, and its first half.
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
    // rfind takes the last spelling, the one in the section name table. nName + 1 is the letter
    // just after the dot.
    ASSERT_NE(nName, std::string::npos);
    strRenamed[nName + 1] = 'x';
    files.emplace_back("renamed-section", strRenamed);
    // Checks that the change landed where intended: ".vt_version" now reads ".xt_version" over its
    // 11 bytes.
    ASSERT_EQ(strRenamed.compare(nName, 11, ".xt_version"), 0);
    // A broken record: the magic is damaged, or the size of a block points past its end.
    const std::string strRecord = CFileVersionInfo::ReadRecordSection(VT_TRIMLET_PATH);
    // The record must be longer than 76 bytes, so that the byte changed below, at offset 67 inside
    // it, exists.
    ASSERT_GT(strRecord.size(), 76u);
    // The record's bytes are found inside the program, which gives the file offset where the
    // record starts.
    const size_t nMagic = strProgram.find(strRecord);
    ASSERT_NE(nMagic, std::string::npos);
    std::string strBadMagic = strProgram;
    strBadMagic[nMagic] = 'X';
    files.emplace_back("bad-magic", strBadMagic);
    std::string strBadSize = strProgram;
    // Offset 64 + 3 is the high byte of a little-endian 32-bit value starting at offset 64 of the
    // record.
    strBadSize[nMagic + 64 + 3] = '\x7f'; // translation table "size" of about 2 GB
    files.emplace_back("bad-size", strBadSize);

    CFileVersionInfo info;
    // The reader first holds the real program's record, so each failed read below must also clear
    // what that earlier read left.
    ASSERT_TRUE(info.ReadFrom(VT_TRIMLET_PATH));
    for (const auto& [strName, strContent] : files)
    {
        const std::string strPath = strDir + "/" + strName;
        WriteAll(strPath, strContent);
        EXPECT_FALSE(info.ReadFrom(strPath)) << strName;
        EXPECT_EQ(info.GetFileVersionPart(1), 0) << strName;
        EXPECT_EQ(info.GetProductName(), "") << strName;
    }
    // A path that does not exist and a folder both fail as well.
    EXPECT_FALSE(info.ReadFrom(strDir + "/does-not-exist"));
    EXPECT_FALSE(info.ReadFrom(strDir)); // a folder
}

// A minimal ELF file of the given class: the record in its own section and the section names.
std::string MakeElf(bool b64, const std::string& strRecord)
{
    // put writes n as nBytes little-endian bytes at nAt. If the string is too short, it first
    // grows with zero bytes.
    auto put = [](std::string& str, size_t nAt, std::uint64_t n, size_t nBytes)
    {
        if (str.size() < nAt + nBytes)
            str.resize(nAt + nBytes, '\0');
        for (size_t i = 0; i < nBytes; ++i)
            str[nAt + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    };
    // Section name table: offset 0 is the empty name, ".vt_version" starts at offset 1 and
    // ".shstrtab" at offset 13. The 24 bytes include the literal's closing NUL.
    const std::string strNames("\0.vt_version\0.shstrtab\0", 24);
    // ELF header and section header sizes for the 64-bit and 32-bit classes.
    const size_t nHeader = b64 ? 64 : 52;
    const size_t nShEnt = b64 ? 64 : 40;
    const size_t nRecordAt = nHeader;
    const size_t nNamesAt = nRecordAt + strRecord.size();
    // The section headers start at the next multiple of 8 after the names. With a 64-byte header
    // and a 100-byte record, the names end at 188, so nShOff is 192.
    const size_t nShOff = (nNamesAt + strNames.size() + 7) / 8 * 8;
    // Room for three section headers. Header 0 stays all zero as the null section.
    std::string str(nShOff + 3 * nShEnt, '\0');
    str.replace(0, 4,
                "\x7f"
                "ELF");
    // Identification bytes: the class (2 for 64-bit, 1 for 32-bit), little-endian data, and
    // version 1.
    str[4] = b64 ? 2 : 1;
    str[5] = 1;
    str[6] = 1;
    // e_type, e_machine and e_version follow at offsets 16, 18 and 20.
    put(str, 16, 2, 2);
    put(str, 18, b64 ? 62 : 3, 2);
    put(str, 20, 1, 4);
    // e_shoff, e_ehsize, e_shentsize, e_shnum (3) and e_shstrndx (2) sit at different offsets in
    // the two classes.
    put(str, b64 ? 40 : 32, nShOff, b64 ? 8 : 4);
    put(str, b64 ? 52 : 40, nHeader, 2);
    put(str, b64 ? 58 : 46, nShEnt, 2);
    put(str, b64 ? 60 : 48, 3, 2);
    put(str, b64 ? 62 : 50, 2, 2);
    str.replace(nRecordAt, strRecord.size(), strRecord);
    str.replace(nNamesAt, strNames.size(), strNames);
    auto section =
        [&](size_t nIndex, std::uint32_t nName, std::uint32_t nType, size_t nOffset, size_t nSize)
    {
        // Writes sh_name, sh_type, sh_offset and sh_size of one section header; its other fields
        // stay zero.
        const size_t nAt = nShOff + nIndex * nShEnt;
        put(str, nAt, nName, 4);
        put(str, nAt + 4, nType, 4);
        put(str, nAt + (b64 ? 24 : 16), nOffset, b64 ? 8 : 4);
        put(str, nAt + (b64 ? 32 : 20), nSize, b64 ? 8 : 4);
    };
    // Section 1 holds the record, with type 1 and name offset 1. Section 2 is the name table, of
    // string table type 3, with name offset 13.
    section(1, 1, 1, nRecordAt, strRecord.size());
    section(2, 13, 3, nNamesAt, strNames.size());
    return str;
}

TEST(FileVersionInfo, SmallElfFilesOfBothClassesCarryTheRecord)
{
    QTemporaryDir dir;
    const std::string strRecord = CFileVersionInfo::ReadRecordSection(VT_TRIMLET_PATH);
    ASSERT_FALSE(strRecord.empty());
    for (bool b64 : {true, false})
    {
        const std::string strPath = dir.path().toStdString() + (b64 ? "/elf64" : "/elf32");
        WriteAll(strPath, MakeElf(b64, strRecord));
        CFileVersionInfo info;
        ASSERT_TRUE(info.ReadFrom(strPath)) << b64;
        EXPECT_EQ(info.GetFileVersionPart(1), 7);
        EXPECT_EQ(info.GetProductName(), "Velotrim");
    }
    // A record without fixed information of the right size still gives its strings.
    std::string strShortFixed = strRecord.substr(0, 8) + std::string("\x30\0\0\0", 4) +
                                strRecord.substr(12, 48) + strRecord.substr(64);
    // The copy above sets the four bytes at offset 8 to 0x30 (48) and drops bytes 60 to 63, so the
    // record is 4 bytes shorter.
    const std::string strPath = dir.path().toStdString() + "/short-fixed";
    WriteAll(strPath, MakeElf(true, strShortFixed));
    CFileVersionInfo info;
    ASSERT_TRUE(info.ReadFrom(strPath));
    // The fixed part is rejected and left zero, while the strings after it are still read.
    EXPECT_EQ(info.GetFileVersionPart(1), 0);
    EXPECT_EQ(info.GetFixedInfo().dwSignature, 0u);
    EXPECT_EQ(info.GetCompanyName(), "Brannick Software");
}

TEST(FileVersionInfo, DamagedFilesNeverCrashTheReader)
{
    QTemporaryDir dir;
    const std::string strPath = dir.path().toStdString() + "/mutant";
    const std::string strRecord = CFileVersionInfo::ReadRecordSection(VT_TRIMLET_PATH);
    ASSERT_FALSE(strRecord.empty());
    // A fixed seed makes the same 1000 mutants on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (bool b64 : {true, false})
    {
        const std::string strElf = MakeElf(b64, strRecord);
        for (int i = 0; i < 500; ++i)
        {
            std::string strMutant = strElf;
            // The bound is drawn again on each pass, but the first pass always runs and k stops at
            // 2. So one to three bytes get random values.
            for (unsigned k = 0; k <= rng() % 3; ++k)
                strMutant[rng() % strMutant.size()] = static_cast<char>(rng());
            // Every 25th mutant, 20 per class, is also cut to a random shorter length, possibly
            // zero.
            if (i % 25 == 0)
                strMutant.resize(rng() % strMutant.size());
            WriteAll(strPath, strMutant);
            CFileVersionInfo info;
            // A mutant may still read. The test only asks that nothing crashes and that a failed
            // read leaves the object reset.
            if (!info.ReadFrom(strPath))
            {
                EXPECT_EQ(info.GetFileVersionPart(3), 0);
                EXPECT_EQ(info.GetCompanyName(), "");
            }
        }
    }
}

TEST(FileVersionInfo, FindTranslationTriesExactThenThePrimaryLanguage)
{
    using T = CFileVersionInfo::Translation;
    // Table order matters: 0x0809 and 0x0409 share a primary language, as do 0x0413 and 0x0813.
    const T table[] = {{0x0809, 1200}, {0x0413, 1252}, {0x0409, 1252}, {0x0813, 65001}};
    struct Row
    {
        std::uint16_t wLanguage;
        bool bPrimary;
        int nExpected; // index, -1 none
    };
    // An exact match gives its own index. With bPrimary, a language with no exact entry takes the
    // first entry of its primary language, so 0x0C13 gives 1 (not 3) and 0x0009 gives 0. Without
    // bPrimary, with no such entry, or for language 0, the result is null.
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
    // An empty table gives null.
    EXPECT_EQ(CFileVersionInfo::FindTranslation({}, 0x0413, true), nullptr);
}

TEST(FileVersionInfo, UserLanguageComesFromTheLocale)
{
    const QByteArray savedAll = qgetenv("LC_ALL");
    const QByteArray savedMessages = qgetenv("LC_MESSAGES");
    const QByteArray savedLang = qgetenv("LANG");
    // With LC_ALL and LC_MESSAGES unset, LANG alone decides. "C" and an empty value give 0.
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
    // LC_ALL wins over LANG: 0x0407 comes back although LANG is en_US.
    qputenv("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(CFileVersionInfo::UserDefaultLanguage(), 0x0407);
    // qputenv with an empty saved value leaves the variable set but empty. So a variable that was
    // empty or unset is removed again below.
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

// The archive: names that stay inside it, what it keeps of a message, and a disk that is full.
#include "attachments/CArchive.h"

#include "store/CDisplayText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>
#include <zstd.h>

namespace vt
{
namespace
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct CScratchDir
{
    fs::path path = fs::temp_directory_path() / ("vt-archive-" + std::to_string(::getpid()));
    CScratchDir() { fs::remove_all(path); }
    ~CScratchDir() { fs::remove_all(path); }
};

TEST(Archive, HostileNamesStayInsideTheFolder)
{
    const struct
    {
        std::string strName;
        std::string strWant;
    } rows[] = {
        {"rapport.pdf", "rapport.pdf"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"/etc/", "bijlage"},
        {"..", "bijlage"},
        {"", "bijlage"},
        {" .verborgen. ", "verborgen"},
        {"a\nb\x01"
         "c\x7f.txt",
         "a_b_c_.txt"},
        {"wat?<is>|dit*:\".doc", "wat__is__dit___.doc"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"LPT9.pdf", "_LPT9.pdf"},
        {"COM10.pdf", "COM10.pdf"},
        {"caf\xe9.txt", "caf\xc3\xa9.txt"}, // Windows-1252 bytes become UTF-8
    };
    for (const auto& row : rows)
    {
        std::set<std::string> setUsed;
        EXPECT_EQ(CArchive::SafeFileName(row.strName, &setUsed), row.strWant) << row.strName;
    }

    // Long names keep their extension and whole characters; a name given twice gets a number.
    std::set<std::string> setUsed;
    std::string strLong;
    for (int i = 0; i < 200; ++i)
        strLong += "\xc3\xa9";
    const std::string strFirst = CArchive::SafeFileName(strLong + ".pdf", &setUsed);
    const std::string strSecond = CArchive::SafeFileName(strLong + ".pdf", &setUsed);
    for (const std::string& str : {strFirst, strSecond})
    {
        EXPECT_LE(str.size(), 150u);
        EXPECT_TRUE(str.ends_with(".pdf")) << str;
        EXPECT_TRUE(CDisplayText::IsValidUtf8(str)) << str;
    }
    EXPECT_TRUE(strSecond.ends_with(" (2).pdf")) << strSecond;
    EXPECT_EQ(CArchive::SafeFileName("a.pdf", &setUsed), "a.pdf");
    EXPECT_EQ(CArchive::SafeFileName("a.pdf", &setUsed), "a (2).pdf");
    EXPECT_EQ(CArchive::SafeFileName("../a.pdf", &setUsed), "a (3).pdf");
}

TEST(Archive, KeepsTheOriginalAndEachAttachmentAndWritesTheManifest)
{
    CScratchDir dir;
    CArchive archive(dir.path.string());
    const std::string strOriginal = "Subject: x\r\n\r\n" + std::string(100000, 'q');
    CArchiveEntry entry;
    entry.strStore = "/home/jij/Maildir";
    entry.strFolder = "Inbox";
    entry.strKeyBefore = "1600000000.N1.host";
    entry.strMessageId = "<id@example.org>";
    entry.nReceived = 1600000000;
    entry.cbBefore = strOriginal.size();
    entry.vecAttachments = {{"../../x.pdf", "application/pdf", "PDF-bytes", {}, {}},
                            {"x.pdf", "application/pdf", "other", {}, {}},
                            {"original.eml.zst", "application/zstd", "zz", {}, {}}};
    std::string strWhy;
    ASSERT_EQ(archive.Keep(strOriginal, &entry, &strWhy), S_OK) << strWhy;

    // The original comes back byte for byte.
    const std::string strCompressed = ReadFile(entry.strOriginalPath);
    EXPECT_LT(strCompressed.size(), strOriginal.size() / 10);
    std::string strBack(strOriginal.size(), '\0');
    EXPECT_EQ(
        ZSTD_decompress(strBack.data(), strBack.size(), strCompressed.data(), strCompressed.size()),
        strOriginal.size());
    EXPECT_EQ(strBack, strOriginal);
    // Each attachment in a file of its own inside the archive, as it was.
    const std::string strRoot = fs::canonical(dir.path).string() + "/";
    std::set<std::string> setPaths{entry.strOriginalPath};
    for (const CArchiveAttachment& attachment : entry.vecAttachments)
    {
        EXPECT_EQ(ReadFile(attachment.strPath), attachment.bytes);
        EXPECT_EQ(fs::canonical(attachment.strPath).string().rfind(strRoot, 0), 0u);
        EXPECT_TRUE(setPaths.insert(attachment.strPath).second) << attachment.strPath;
        EXPECT_EQ(attachment.strSha256.size(), 64u);
    }
    // What a dry run tells the user the archive will grow by is what it did grow by.
    EXPECT_EQ(CArchive::KeptBytes(strOriginal, entry), strCompressed.size() + 9 + 5 + 2);
    EXPECT_EQ(entry.vecAttachments[0].strSha256,
              "eea53db9e23c76575c269a2723a0cc914529e852900480402a3d67b107f4cc12"); // sha256sum of
                                                                                   // "PDF-bytes"
    ASSERT_EQ(archive.NoteStored(entry, "1600000000.N2.host", 500, &strWhy), S_OK) << strWhy;

    const std::string strManifest = ReadFile(archive.ManifestPath());
    ASSERT_EQ(std::count(strManifest.begin(), strManifest.end(), '\n'), 2);
    for (const char* pszWant :
         {"{\"state\": \"archived\", ", "\"folder\": \"Inbox\"",
          "\"message_id\": \"<id@example.org>\"", "\"received\": \"2020-09-13T12:26:40Z\"",
          "\"name\": \"../../x.pdf\"", "\"size\": 9, \"sha256\": ", "\n{\"state\": \"stored\", ",
          "\"key_after\": \"1600000000.N2.host\", \"bytes_after\": 500"})
        EXPECT_NE(strManifest.find(pszWant), std::string::npos) << pszWant << "\n" << strManifest;

    // The same message kept again (a second run) goes into a folder of its own.
    CArchiveEntry again = entry;
    ASSERT_EQ(archive.Keep(strOriginal, &again, &strWhy), S_OK) << strWhy;
    EXPECT_NE(fs::path(again.strOriginalPath).parent_path(),
              fs::path(entry.strOriginalPath).parent_path());
}

// A new user's data folder may not be there yet: the archive makes its folder and those above
// it, for the user alone.
TEST(Archive, MakesItsFolderWithTheFoldersAboveIt)
{
    CScratchDir dir;
    const fs::path root = dir.path / "share" / "Brannick" / "parclip" / "archive";
    CArchive archive(root.string());
    CArchiveEntry entry;
    entry.strKeyBefore = "nieuw";
    std::string strWhy;
    ASSERT_EQ(archive.Keep("Subject: a\r\n\r\nb", &entry, &strWhy), S_OK) << strWhy;
    EXPECT_TRUE(fs::exists(entry.strOriginalPath));
    for (fs::path p = root; p != dir.path; p = p.parent_path())
        EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;

    // A file where a folder must be: nothing is kept, and the failure says where and why.
    std::ofstream(dir.path / "file") << "x";
    CArchive blocked((dir.path / "file" / "archive").string());
    CArchiveEntry other;
    other.strKeyBefore = "ander";
    EXPECT_TRUE(FAILED(blocked.Keep("Subject: a\r\n\r\nb", &other, &strWhy)));
    EXPECT_EQ(blocked.LastFailure().what, CArchiveFailure::EWhat::MakeFolder);
    EXPECT_EQ(blocked.LastFailure().nErrno, ENOTDIR);
}

TEST(Archive, AFullDiskKeepsNothingAndSaysSo)
{
    CScratchDir dir;
    CArchive archive(dir.path.string());
    CArchiveEntry small;
    small.strKeyBefore = "klein";
    std::string strWhy;
    ASSERT_EQ(archive.Keep("Subject: a\r\n\r\nb", &small, &strWhy), S_OK) << strWhy;
    const std::string strManifest = ReadFile(archive.ManifestPath());

    // Files may grow to 64 KB only: the attachment of 1 MB does not fit.
    const std::string strBig(1 << 20, 'x');
    CArchiveEntry entry;
    entry.strKeyBefore = "groot";
    entry.vecAttachments = {{"groot.bin", "application/octet-stream", strBig, {}, {}}};
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto onSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const HRESULT hr = archive.Keep("Subject: b\r\n\r\nc", &entry, &strWhy);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, onSignal);

    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(strWhy.find("groot.bin"), std::string::npos) << strWhy;
    EXPECT_EQ(archive.LastFailure().what, CArchiveFailure::EWhat::WriteFile);
    EXPECT_NE(archive.LastFailure().strPath.find("groot.bin"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(entry.strOriginalPath).parent_path()));
    EXPECT_EQ(ReadFile(archive.ManifestPath()), strManifest);
}

} // namespace
} // namespace vt

// trimlet-cli strip killed with SIGKILL at random moments of a batch: every message stays in
// its folder, whole, in its old or its new form; with the archive on, every original is in the
// folder or the archive, and restore brings each back exactly once.
#include "cli/CCliApp.h"
#include "mime/Mime.h"
#include "store/CLineEnds.h"
#include "tests/cli/StripTestMessages.h"
#include "tests/support/CScratchMaildir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zstd.h>

namespace vt::test
{
namespace
{

constexpr int kMessages = 200;

pid_t StartStrip(const std::string& strRoot, const std::string& strArchive = "")
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int fdNull = ::open("/dev/null", O_WRONLY);
        dup2(fdNull, 1);
        dup2(fdNull, 2);
        if (strArchive.empty())
            execl(VT_TRIMLET_CLI, VT_TRIMLET_CLI, "--store", strRoot.c_str(), "strip", "Inbox",
                  "--all", static_cast<char*>(nullptr));
        else
            execl(VT_TRIMLET_CLI, VT_TRIMLET_CLI, "--store", strRoot.c_str(), "strip", "Inbox",
                  "--all", "--archive", strArchive.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Message n in the line-end form of the Maildir (LF as on Linux, or CR LF).
std::string Original(int n, CLineEnds::EForm form)
{
    return CLineEnds::FromCrlf(Numbered(n, 1 + n % 3), form);
}

void Fill(CScratchMaildir& maildir, CLineEnds::EForm form)
{
    for (int n = 0; n < kMessages; ++n)
        maildir.Add("", Original(n, form), 1600000000 + n, "S");
}

// Checks the Inbox; returns the number of messages found in their new form.
int CheckInbox(const CScratchMaildir& maildir, CLineEnds::EForm form)
{
    CMimeRegistry::RegisterStandardCodings();
    std::vector<int> vecSeen(kMessages, 0);
    int nNew = 0;
    for (const std::string& strFile : maildir.Texts())
    {
        // Every file keeps the form of the Maildir; the model reads it as CR LF.
        EXPECT_EQ(CLineEnds::Detect(strFile), form);
        const std::string strText = CLineEnds::ToCrlf(strFile);
        CMimeMessage msg;
        msg.Parse(strText.data(), static_cast<int>(strText.size()));
        const CMimeHeaderField* pSubject = msg.FindField("Subject");
        EXPECT_NE(pSubject, nullptr) << strText.substr(0, 200);
        if (!pSubject)
            continue;
        const int n = std::atoi(pSubject->m_strValue.c_str() + std::strlen("message "));
        EXPECT_TRUE(n >= 0 && n < kMessages) << n;
        if (n < 0 || n >= kMessages)
            continue;
        if (strFile == Original(n, form))
        {
            ++vecSeen[static_cast<size_t>(n)];
            continue;
        }
        // A rewritten message is complete: closing delimiters, the body, no attachment left.
        std::vector<CMimeBody*> leaves;
        msg.CollectLeafParts(leaves);
        EXPECT_EQ(leaves.size(), 1u) << strText;
        std::string strBody;
        if (!leaves.empty())
            leaves[0]->GetContent(strBody);
        EXPECT_NE(strBody.find("body of message " + std::to_string(n)), std::string::npos);
        EXPECT_TRUE(strText.ends_with("--\r\n")) << strText.substr(strText.size() - 40);
        ++vecSeen[static_cast<size_t>(n)];
        ++nNew;
    }
    for (int n = 0; n < kMessages; ++n)
        EXPECT_GE(vecSeen[static_cast<size_t>(n)], 1) << "message " << n << " is lost";
    return nNew;
}

TEST(StripCrash, KilledAtRandomMomentsNothingIsLostOrPartial)
{
    // One whole run first, to learn how long a batch takes here.
    std::chrono::milliseconds full{0};
    {
        CScratchMaildir maildir;
        Fill(maildir, CLineEnds::EForm::Crlf);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = StartStrip(maildir.Root());
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        full = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(WIFEXITED(nStatus));
        ASSERT_EQ(WEXITSTATUS(nStatus), 0);
        EXPECT_EQ(CheckInbox(maildir, CLineEnds::EForm::Crlf), kMessages);
        EXPECT_EQ(maildir.Texts().size(), static_cast<size_t>(kMessages));
    }

    std::mt19937 rng(12345);
    std::uniform_int_distribution<long> when(0, std::max<long>(1, full.count()));
    int nPartial = 0;
    for (int nKill = 0; nKill < 25; ++nKill)
    {
        SCOPED_TRACE("kill " + std::to_string(nKill));
        // Every other batch runs on a Maildir of LF files, the usual form on Linux.
        const CLineEnds::EForm form = nKill % 2 ? CLineEnds::EForm::Crlf : CLineEnds::EForm::Lf;
        CScratchMaildir maildir;
        Fill(maildir, form);
        const pid_t pid = StartStrip(maildir.Root());
        std::this_thread::sleep_for(std::chrono::milliseconds(when(rng)));
        kill(pid, SIGKILL);
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        const int nNew = CheckInbox(maildir, form);
        nPartial += nNew > 0 && nNew < kMessages;
        if (HasFailure())
            break;
    }
    // The kills did land in the middle of batches.
    EXPECT_GT(nPartial, 0);
}

// The originals the archive holds, decompressed (a file cut short by the kill is no original).
std::vector<std::string> ArchivedOriginals(const std::string& strArchive)
{
    std::vector<std::string> vec;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(strArchive, ec))
    {
        if (entry.path().filename() != "original.eml.zst")
            continue;
        const std::string strBytes = CScratchMaildir::Read(entry.path().string());
        const unsigned long long cb = ZSTD_getFrameContentSize(strBytes.data(), strBytes.size());
        if (cb == ZSTD_CONTENTSIZE_ERROR || cb == ZSTD_CONTENTSIZE_UNKNOWN)
            continue;
        std::string strText(cb, '\0');
        if (ZSTD_decompress(strText.data(), strText.size(), strBytes.data(), strBytes.size()) == cb)
            vec.push_back(strText);
    }
    return vec;
}

TEST(StripCrash, WithTheArchiveEveryOriginalIsSomewhereAndRestoreBringsEachBackOnce)
{
    std::mt19937 rng(6789);
    std::uniform_int_distribution<long> when(20, 1500);
    int nPartial = 0;
    for (int nKill = 0; nKill < 8; ++nKill)
    {
        SCOPED_TRACE("kill " + std::to_string(nKill));
        const CLineEnds::EForm form = nKill % 2 ? CLineEnds::EForm::Crlf : CLineEnds::EForm::Lf;
        CScratchMaildir maildir;
        Fill(maildir, form);
        const std::string strArchive = maildir.Root() + "-archive";
        const pid_t pid = StartStrip(maildir.Root(), strArchive);
        std::this_thread::sleep_for(std::chrono::milliseconds(when(rng)));
        kill(pid, SIGKILL);
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        const int nNew = CheckInbox(maildir, form);
        nPartial += nNew > 0 && nNew < kMessages;

        // Every original is in the Inbox or in the archive.
        std::multiset<std::string> setOriginals;
        for (const std::string& strText : maildir.Texts())
            setOriginals.insert(strText);
        for (const std::string& strText : ArchivedOriginals(strArchive))
            setOriginals.insert(strText);
        for (int n = 0; n < kMessages; ++n)
            EXPECT_GE(setOriginals.count(Original(n, form)), 1u) << "message " << n;

        // Restore puts every stripped message back: each original once, nothing else.
        std::ostringstream out, err;
        EXPECT_EQ(
            CCliApp().Run({"--store", maildir.Root(), "restore", "--all", "--archive", strArchive},
                          out, err),
            0)
            << err.str();
        std::map<std::string, int> mapInbox;
        for (const std::string& strText : maildir.Texts())
            ++mapInbox[strText];
        EXPECT_EQ(mapInbox.size(), static_cast<size_t>(kMessages));
        for (int n = 0; n < kMessages; ++n)
            EXPECT_EQ(mapInbox[Original(n, form)], 1) << "message " << n;
        if (HasFailure())
            break;
    }
    EXPECT_GT(nPartial, 0);
}

} // namespace
} // namespace vt::test

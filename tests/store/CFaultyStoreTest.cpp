/*
 * Exercises a fault-injecting wrapper around a real maildir store. A CFaultPlan tells the wrapper
 * which call should return which HRESULT. The tests check that the error reaches the caller and
 * that the files on disk stay as they were. Each test starts from a one-message inbox opened
 * through the wrapper.
 */
#include "tests/support/CScratchMaildir.h"
#include "tests/support/StoreTestSupport.h"

#include "tests/support/CFaultyStore.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using vt::test::CScratchMaildir;
using vt::test::ListFolder;
using vt::test::OpenFolder;
using vt::test::ReadMessage;

// Writes pass sizeof - 1, so the terminating NUL is not stored.
const char g_szText[] = "Subject: s\r\n\r\nbody\r\n";

class FaultyStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_maildir.Put("", "cur", "a.M1P1Q1.h:2,S", g_szText);
        auto pReal = m_maildir.Open();
        ASSERT_TRUE(pReal);
        m_pPlan = std::make_shared<CFaultPlan>();
        // The plan is shared, so later changes to it steer calls on the namespace and folders
        // already opened.
        ASSERT_EQ(CreateFaultyNamespace(pReal.Get(), m_pPlan, m_pNamespace.Put()), S_OK);
        m_pInbox = OpenFolder(m_pNamespace.Get(), FOLDERID_INBOX);
        ASSERT_TRUE(m_pInbox);
        const auto vec = ListFolder(m_pInbox.Get());
        ASSERT_EQ(vec.size(), 1u);
        m_dwId = vec[0].m_dwId;
    }
    // Lists cur, tmp with a prefix, and whether .Trash exists, which is enough to show that a
    // failed step left no file behind.
    std::vector<std::string> Snapshot() const
    {
        auto vec = m_maildir.List("", "cur");
        for (const auto& strName : m_maildir.List("", "tmp"))
            vec.push_back("tmp/" + strName);
        if (std::filesystem::exists(m_maildir.Root() + "/.Trash"))
            vec.push_back(".Trash");
        return vec;
    }

    CScratchMaildir m_maildir;
    std::shared_ptr<CFaultPlan> m_pPlan;
    CStorePtr<IStoreNamespace> m_pNamespace;
    CStorePtr<IStoreFolder> m_pInbox;
    DWORD m_dwId = 0;
};

TEST_F(FaultyStore, EachWriteStepCanFailWithoutAddingAMessage)
{
    const auto vecBefore = Snapshot();
    const struct
    {
        StoreCall m_call;
        HRESULT m_hr;
    } arrRows[] = {
        {StoreCall::CreateStream, STG_E_MEDIUMFULL},
        {StoreCall::Write, STG_E_MEDIUMFULL},
        {StoreCall::CommitStream, STG_E_WRITEFAULT},
    };
    for (const auto& row : arrRows)
    {
        // Each row starts from an empty plan, so only its own step fails.
        m_pPlan->Clear();
        m_pPlan->Fail(row.m_call, row.m_hr);
        CStorePtr<IStream> pStream;
        DWORD dwNew = 0;
        HRESULT hr = m_pInbox->CreateStream(nullptr, 0, pStream.Put(), &dwNew);
        // After a failure the later steps are skipped, so hr holds exactly the injected error.
        if (SUCCEEDED(hr))
            hr = pStream->Write(g_szText, sizeof(g_szText) - 1, nullptr);
        if (SUCCEEDED(hr))
            hr = m_pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwNew, nullptr);
        EXPECT_EQ(hr, row.m_hr);
        // The stream is released before the snapshot, so the comparison also covers whatever
        // dropping an uncommitted stream leaves behind.
        pStream.Reset();
        EXPECT_EQ(Snapshot(), vecBefore);
    }
}

TEST_F(FaultyStore, ADeleteThatFailsKeepsTheMessage)
{
    m_pPlan->Fail(StoreCall::DeleteMessages, E_ACCESSDENIED);
    MESSAGEIDLIST list;
    list.cMsgs = 1;
    list.prgdwMsgId = &m_dwId;
    EXPECT_EQ(m_pInbox->DeleteMessages(&list, 0, nullptr), E_ACCESSDENIED);
    std::string strText;
    EXPECT_EQ(ReadMessage(m_pInbox.Get(), m_dwId, &strText), S_OK);
    EXPECT_EQ(strText, g_szText);
    // A failed delete creates no .Trash folder, and the count shows the wrapper saw the call once.
    EXPECT_FALSE(std::filesystem::exists(m_maildir.Root() + "/.Trash"));
    EXPECT_EQ(m_pPlan->GetCallCount(StoreCall::DeleteMessages), 1);
}

TEST_F(FaultyStore, FailuresCanComeLateAndStop)
{
    // The second open fails once, then calls pass again.
    m_pPlan->Fail(StoreCall::OpenMessageStream, STG_E_READFAULT, 1, 1);
    std::string strText;
    EXPECT_EQ(ReadMessage(m_pInbox.Get(), m_dwId, &strText), S_OK);
    EXPECT_EQ(ReadMessage(m_pInbox.Get(), m_dwId, &strText), STG_E_READFAULT);
    EXPECT_EQ(ReadMessage(m_pInbox.Get(), m_dwId, &strText), S_OK);
    // A failure on Read surfaces through ReadMessage just as one on opening does.
    m_pPlan->Fail(StoreCall::Read, STG_E_READFAULT);
    EXPECT_EQ(ReadMessage(m_pInbox.Get(), m_dwId, &strText), STG_E_READFAULT);
    m_pPlan->Fail(StoreCall::GetNextMessage, E_FAIL);
    m_pPlan->Fail(StoreCall::OpenSpecialFolder, STG_E_FILENOTFOUND);
    CStorePtr<IStoreFolder> pDeleted;
    EXPECT_EQ(m_pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pDeleted.Put()),
              STG_E_FILENOTFOUND);
    // Initialize on the namespace is steered by the plan as well.
    m_pPlan->Fail(StoreCall::Initialize, E_FAIL);
    EXPECT_EQ(m_pNamespace->Initialize(nullptr, 0), E_FAIL);
}

TEST_F(FaultyStore, PassesCallsThroughWhenNothingFails)
{
    CStorePtr<IStream> pStream;
    DWORD dwNew = 0;
    ASSERT_EQ(m_pInbox->CreateStream(nullptr, 0, pStream.Put(), &dwNew), S_OK);
    ASSERT_EQ(pStream->Write(g_szText, sizeof(g_szText) - 1, nullptr), S_OK);
    ASSERT_EQ(m_pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwNew, nullptr), S_OK);
    // The new message joins the one from SetUp, and exactly one commit went through the wrapper.
    EXPECT_EQ(ListFolder(m_pInbox.Get()).size(), 2u);
    EXPECT_EQ(m_pPlan->GetCallCount(StoreCall::CommitStream), 1);
}
} // namespace

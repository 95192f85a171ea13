// The removal core on the memory store: exactly what each folder holds after a replace, a batch,
// a failing step, or another program's change in between, without a disk under it.
#include "attachments/CBatchRemover.h"
#include "tests/attachments/StripTestSupport.h"
#include "tests/support/CFaultyStore.h"
#include "tests/support/CMemoryStore.h"

#include <gtest/gtest.h>

namespace vt::test
{
namespace
{

const std::string kTop = "From: a@example.org\r\nTo: b@example.org\r\nSubject: memory\r\n"
                         "Message-ID: <mem1@example.org>\r\n";

std::string WithAttachment(const std::string& strBody)
{
    return MixedMessage(kTop,
                        {TextPart(strBody), AttachmentPart("big.bin", std::string(3000, 'Z'))});
}

std::string Rewritten(const std::string& strBody)
{
    return "*** Bijlage 'big.bin' verwijderd. ***\r\n\r\n" + strBody;
}

// The texts of a folder's messages in store order, as stored.
std::vector<std::string> StoredTexts(const CMemoryStore& store, DWORD dwFolderId)
{
    std::vector<std::string> vec;
    for (DWORD dwId : store.MessageIds(dwFolderId))
        vec.push_back(store.StoredText(dwId).value_or("<gone>"));
    return vec;
}

struct CListed
{
    std::string strKey;
    DWORD dwState = 0;
    std::string strKeywords;
    uint64_t nReceived = 0;
};

CListed PropsOf(IStoreFolder* pFolder, DWORD dwId)
{
    MESSAGEPROPS props;
    CListed listed;
    EXPECT_EQ(pFolder->GetMessageProps(dwId, &props), S_OK) << dwId;
    if (props.pszKey)
    {
        listed.strKey = props.pszKey;
        listed.dwState = props.dwState;
        listed.strKeywords = props.pszKeywords;
        listed.nReceived = FileTimeToU64(props.ftReceived);
        pFolder->FreeMessageProps(&props);
    }
    return listed;
}

// The copy a replace leaves in Deleted Items is found by its id: a byte-identical message beside
// it, received at the same time, stays.
TEST(RemovalOnMemoryStore, PurgesOnlyTheCopyEvenBesideAnIdenticalMessage)
{
    auto pStore = CMemoryStore::Create();
    const std::string strOld = WithAttachment("hello");
    const DWORD dwTrash = pStore->MakeFolder("Trash");
    const DWORD dwTwin = pStore->AddMessage(dwTrash, strOld, 1600000000);
    const DWORD dwOther = pStore->AddMessage(dwTrash, "Subject: other\r\n\r\nx\r\n", 1600000000);
    const DWORD dwOld = pStore->AddMessage(FOLDERID_INBOX, strOld, 1600000000,
                                           MSG_STATE_SEEN | MSG_STATE_FLAGGED, "todo $Label1");
    ASSERT_NE(dwOld, 0u);
    CStorePtr<IStoreFolder> pInbox;
    ASSERT_EQ(pStore->OpenFolder(FOLDERID_INBOX, 0, pInbox.Put()), S_OK);
    const CListed old = PropsOf(pInbox.Get(), dwOld);

    CBatchRemover remover(pStore.Get(), pInbox.Get());
    std::vector<std::string> vecReports;
    remover.SetReporter([&](const CRemovalFailure& f) { vecReports.push_back(FailureText(f)); });
    CStripResult result;
    ASSERT_EQ(remover.ProcessMessage(dwOld, &result), S_OK);
    EXPECT_TRUE(vecReports.empty());
    ASSERT_TRUE(result.bProcessed);

    // The Inbox holds the new message alone, with the old one's state, keywords and time.
    ASSERT_EQ(pStore->MessageIds(FOLDERID_INBOX), std::vector<DWORD>{result.dwIdAfter});
    const std::string strNew = pStore->StoredText(result.dwIdAfter).value_or("");
    EXPECT_EQ(strNew.size(), result.cbAfter);
    CMimeMessage parsed = Parse(strNew);
    EXPECT_EQ(LeafContents(parsed), std::vector<std::string>{Rewritten("hello")});
    const CListed added = PropsOf(pInbox.Get(), result.dwIdAfter);
    EXPECT_EQ(added.dwState, old.dwState);
    EXPECT_EQ(added.strKeywords, "$Label1 todo");
    EXPECT_EQ(added.nReceived, old.nReceived);
    EXPECT_EQ(result.strKeyBefore, old.strKey);
    EXPECT_EQ(result.strKeyAfter, added.strKey);
    EXPECT_NE(result.strKeyAfter, result.strKeyBefore);
    EXPECT_EQ(pStore->StoredText(dwOld), std::nullopt);
    // Deleted Items holds its two messages as before, and nothing else.
    EXPECT_EQ(pStore->MessageIds(dwTrash), (std::vector<DWORD>{dwTwin, dwOther}));
    EXPECT_EQ(pStore->StoredText(dwTwin), strOld);
}

// The window and the command line hear where the store failed, in the store's own words.
TEST(RemovalOnMemoryStore, AMessageGoneBeforeTheCommitIsReportedWithTheStoresDetails)
{
    auto pStore = CMemoryStore::Create();
    const DWORD dwArchive = pStore->MakeFolder("Archive/2024");
    const DWORD dwOld = pStore->AddMessage(dwArchive, WithAttachment("gone"), 1600000000);
    CStorePtr<IStoreFolder> pFolder;
    ASSERT_EQ(pStore->OpenFolder(dwArchive, 0, pFolder.Put()), S_OK);
    CMessageReplacer replacer(pStore.Get(), pFolder.Get());
    std::vector<CRemovalFailure> vecFailures;
    replacer.SetReporter([&](const CRemovalFailure& f) { vecFailures.push_back(f); });
    COldMessage old;
    ASSERT_EQ(replacer.GetOldMessage(dwOld, &old), S_OK);
    // Another program removes it while it is rebuilt.
    ASSERT_TRUE(pStore->RemoveMessage(dwOld));
    CMimeMessage msg;
    msg.SetFieldValue("Subject", "new");
    msg.SetContent("x", 1);
    CReplaceResult result;
    EXPECT_EQ(replacer.ReplaceMessageInStore(msg, old, {}, &result), STG_E_FILENOTFOUND);
    ASSERT_EQ(vecFailures.size(), 1u);
    EXPECT_EQ(vecFailures[0].step, ERemovalStep::CommitStream);
    EXPECT_EQ(vecFailures[0].store.hr, STG_E_FILENOTFOUND);
    EXPECT_EQ(vecFailures[0].store.op, EStoreOp::CommitMessage);
    EXPECT_EQ(vecFailures[0].store.strFolder, "Archive/2024");
    // Nothing was added, and no Deleted Items was made.
    EXPECT_TRUE(pStore->MessageIds(dwArchive).empty());
    EXPECT_EQ(pStore->DeletedFolderId(), 0u);
}

// Another client marks the message while it is rebuilt: the new message has those marks and
// keywords, not the ones it had when it was read.
TEST(RemovalOnMemoryStore, StateAndKeywordsSetMeanwhileAreKept)
{
    auto pStore = CMemoryStore::Create();
    const DWORD dwOld =
        pStore->AddMessage(FOLDERID_INBOX, WithAttachment("marks"), 1600000000, MSG_STATE_SEEN);
    CStorePtr<IStoreFolder> pInbox;
    ASSERT_EQ(pStore->OpenFolder(FOLDERID_INBOX, 0, pInbox.Put()), S_OK);
    CMessageReplacer replacer(pStore.Get(), pInbox.Get());
    COldMessage old;
    ASSERT_EQ(replacer.GetOldMessage(dwOld, &old), S_OK);
    ASSERT_TRUE(pStore->SetMessageState(dwOld, MSG_STATE_SEEN | MSG_STATE_ANSWERED, "$Label1"));
    CMimeMessage msg;
    msg.SetFieldValue("Subject", "new");
    msg.SetContent("x", 1);
    CReplaceResult result;
    ASSERT_EQ(replacer.ReplaceMessageInStore(msg, old, {}, &result), S_OK);
    ASSERT_EQ(pStore->MessageIds(FOLDERID_INBOX), std::vector<DWORD>{result.dwNewId});
    const CListed added = PropsOf(pInbox.Get(), result.dwNewId);
    EXPECT_EQ(added.dwState, DWORD{MSG_STATE_SEEN | MSG_STATE_ANSWERED});
    EXPECT_EQ(added.strKeywords, "$Label1");
    EXPECT_EQ(added.nReceived, FileTimeToU64(FileTimeFromUnix(1600000000, 0)));
    // The delete made Deleted Items; the purge left it empty.
    ASSERT_NE(pStore->DeletedFolderId(), 0u);
    EXPECT_TRUE(pStore->MessageIds(pStore->DeletedFolderId()).empty());
}

// Each step failing in turn, with what every folder holds afterwards: the message once (or, when
// taking the new one out fails too, both), and in Deleted Items its copy only when the purge
// could not be made, never touching the identical message already there.
TEST(RemovalOnMemoryStore, AFailureAtEachStepLeavesExactlyWhatItShould)
{
    enum class EInbox
    {
        Old,
        New,
        Both,
    };
    const struct
    {
        const char* m_pszCase;
        StoreCall m_call;
        HRESULT m_hr;
        int m_nSucceedFirst;
        int m_nTimes;
        ERemovalStep m_step;
        EInbox m_inbox;
        bool m_bCopyStays; ///< the old message's copy stays in Deleted Items
    } arrRows[] = {
        {"open", StoreCall::OpenMessageStream, E_ACCESSDENIED, 0, -1, ERemovalStep::OpenMessage,
         EInbox::Old, false},
        {"read", StoreCall::Read, STG_E_READFAULT, 0, -1, ERemovalStep::ReadMessage, EInbox::Old,
         false},
        {"properties", StoreCall::GetFirstMessage, E_FAIL, 0, -1, ERemovalStep::OpenMessage,
         EInbox::Old, false},
        {"create", StoreCall::CreateStream, STG_E_MEDIUMFULL, 0, -1, ERemovalStep::CreateStream,
         EInbox::Old, false},
        {"write", StoreCall::Write, STG_E_MEDIUMFULL, 0, -1, ERemovalStep::WriteStream, EInbox::Old,
         false},
        {"commit", StoreCall::CommitStream, STG_E_WRITEFAULT, 0, -1, ERemovalStep::CommitStream,
         EInbox::Old, false},
        {"delete, taken back", StoreCall::DeleteMessages, E_ACCESSDENIED, 0, 1,
         ERemovalStep::DeleteMessage, EInbox::Old, false},
        {"delete, both stay", StoreCall::DeleteMessages, E_ACCESSDENIED, 0, -1,
         ERemovalStep::DeleteMessage, EInbox::Both, false},
        {"open Deleted Items", StoreCall::OpenSpecialFolder, E_FAIL, 0, -1,
         ERemovalStep::OpenDeleted, EInbox::New, true},
        {"purge", StoreCall::DeleteMessages, E_ACCESSDENIED, 1, -1, ERemovalStep::DeleteCopy,
         EInbox::New, true},
    };
    for (const auto& row : arrRows)
    {
        SCOPED_TRACE(row.m_pszCase);
        auto pStore = CMemoryStore::Create();
        const std::string strOld = WithAttachment(std::string("body of ") + row.m_pszCase);
        const DWORD dwTrash = pStore->MakeFolder("Trash");
        const DWORD dwTwin = pStore->AddMessage(dwTrash, strOld, 1600000000);
        const DWORD dwOld = pStore->AddMessage(FOLDERID_INBOX, strOld, 1600000000);
        auto pPlan = std::make_shared<CFaultPlan>();
        CStorePtr<IStoreNamespace> pNamespace;
        ASSERT_EQ(CreateFaultyNamespace(pStore.Get(), pPlan, pNamespace.Put()), S_OK);
        CStorePtr<IStoreFolder> pInbox;
        ASSERT_EQ(pNamespace->OpenFolder(FOLDERID_INBOX, 0, pInbox.Put()), S_OK);

        CBatchRemover remover(pNamespace.Get(), pInbox.Get());
        std::vector<CRemovalFailure> vecFailures;
        remover.SetReporter([&](const CRemovalFailure& f) { vecFailures.push_back(f); });
        pPlan->Fail(row.m_call, row.m_hr, row.m_nSucceedFirst, row.m_nTimes);
        CStripResult result;
        const HRESULT hr = remover.ProcessMessage(dwOld, &result);
        pPlan->Clear();
        EXPECT_EQ(SUCCEEDED(hr), row.m_inbox == EInbox::New);
        ASSERT_EQ(vecFailures.size(), 1u);
        EXPECT_EQ(vecFailures[0].step, row.m_step);
        EXPECT_EQ(vecFailures[0].hr, row.m_hr);
        EXPECT_EQ(vecFailures[0].store.hr, row.m_hr);

        const std::string strNew = "<rebuilt>";
        std::vector<std::string> vecInbox;
        for (const std::string& strText : StoredTexts(*pStore.Get(), FOLDERID_INBOX))
        {
            CMimeMessage parsed = Parse(strText);
            const bool bRebuilt =
                LeafContents(parsed) ==
                std::vector<std::string>{Rewritten(std::string("body of ") + row.m_pszCase)};
            vecInbox.push_back(strText == strOld ? "<old>" : bRebuilt ? strNew : strText);
        }
        const std::vector<std::string> vecWantInbox =
            row.m_inbox == EInbox::Old   ? std::vector<std::string>{"<old>"}
            : row.m_inbox == EInbox::New ? std::vector<std::string>{strNew}
                                         : std::vector<std::string>{"<old>", strNew};
        EXPECT_EQ(vecInbox, vecWantInbox);

        const std::vector<DWORD> vecTrash = pStore->MessageIds(dwTrash);
        ASSERT_EQ(vecTrash.size(), row.m_bCopyStays ? 2u : 1u);
        EXPECT_EQ(vecTrash[0], dwTwin);
        EXPECT_EQ(pStore->StoredText(dwTwin), strOld);
        if (row.m_bCopyStays)
        {
            EXPECT_EQ(pStore->StoredText(vecTrash[1]), strOld);
            // A failed purge names the copy, not the message beside it.
            if (row.m_step == ERemovalStep::DeleteCopy)
            {
                EXPECT_EQ(vecFailures[0].dwMessageId, vecTrash[1]);
            }
        }
    }
}

// A batch over a sub-folder: each result names the keys of the old and the new message, which
// the folder finds again; messages without attachments keep id and key.
TEST(RemovalOnMemoryStore, BatchResultsNameTheKeysTheFolderFinds)
{
    auto pStore = CMemoryStore::Create();
    const DWORD dwFolder = pStore->MakeFolder("Archive/2024");
    const std::vector<DWORD> vecIds = {
        pStore->AddMessage(dwFolder, WithAttachment("one"), 1600000001),
        pStore->AddMessage(dwFolder, "Subject: plain\r\n\r\nno attachment\r\n", 1600000002),
        pStore->AddMessage(dwFolder, WithAttachment("three"), 1600000003, MSG_STATE_NEW),
    };
    const DWORD dwInboxMessage = pStore->AddMessage(FOLDERID_INBOX, WithAttachment("inbox"));
    CStorePtr<IStoreFolder> pFolder;
    ASSERT_EQ(pStore->OpenFolder(dwFolder, 0, pFolder.Put()), S_OK);
    std::vector<std::string> vecKeysBefore;
    for (DWORD dwId : vecIds)
        vecKeysBefore.push_back(PropsOf(pFolder.Get(), dwId).strKey);

    CBatchRemover remover(pStore.Get(), pFolder.Get());
    CBatchSummary summary;
    ASSERT_EQ(remover.Run(vecIds, nullptr, &summary), S_OK);
    EXPECT_EQ(summary.nMessages, 2);
    EXPECT_EQ(summary.nAttachments, 2);
    ASSERT_EQ(summary.vecResults.size(), 3u);
    for (size_t i = 0; i < vecIds.size(); ++i)
    {
        const CStripResult& result = summary.vecResults[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(result.dwIdBefore, vecIds[i]);
        EXPECT_EQ(result.strKeyBefore, vecKeysBefore[i]);
        DWORD dwFound = 0;
        EXPECT_EQ(pFolder->GetMessageIdByKey(result.strKeyAfter.c_str(), &dwFound), S_OK);
        EXPECT_EQ(dwFound, result.dwIdAfter);
        if (!result.bProcessed)
        {
            EXPECT_EQ(result.strSkipReason, "no attachments");
            EXPECT_EQ(result.dwIdAfter, result.dwIdBefore);
            EXPECT_EQ(result.strKeyAfter, result.strKeyBefore);
            continue;
        }
        EXPECT_NE(result.strKeyAfter, result.strKeyBefore);
        EXPECT_EQ(pFolder->GetMessageIdByKey(result.strKeyBefore.c_str(), &dwFound),
                  STG_E_FILENOTFOUND);
    }
    // The new message of a new one is new as well.
    EXPECT_EQ(PropsOf(pFolder.Get(), summary.vecResults[2].dwIdAfter).dwState,
              DWORD{MSG_STATE_NEW});
    EXPECT_EQ(StoredTexts(*pStore.Get(), dwFolder).size(), 3u);
    EXPECT_EQ(pStore->MessageIds(FOLDERID_INBOX), std::vector<DWORD>{dwInboxMessage});
    ASSERT_NE(pStore->DeletedFolderId(), 0u);
    EXPECT_TRUE(pStore->MessageIds(pStore->DeletedFolderId()).empty());
}

} // namespace
} // namespace vt::test

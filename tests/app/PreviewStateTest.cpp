// Loading the current message and collecting its bodies and attachments.
#include "attachments/CPreviewState.h"
#include "store/Store.h"
#include "tests/app/TestMessages.h"
#include "tests/support/CFaultyStore.h"
#include "tests/support/CScratchMaildir.h"

#include <gtest/gtest.h>

namespace vt
{
namespace
{

using test::CScratchMaildir;
using test::HtmlMessage;
using test::PlainMessage;

// Each test gets its own scratch maildir, and the namespace and folder are kept in members for
// later loads.
class PreviewState : public ::testing::Test
{
protected:
    // Opens the fixture's Inbox, optionally through a fault plan; returns the first message id.
    DWORD OpenInbox(std::shared_ptr<CFaultPlan> pPlan = nullptr)
    {
        CStoreOptions options;
        // Points the store at the scratch maildir.
        options.m_strStore = m_store.Root();
        CStorePtr<IStoreNamespace> pNamespace;
        EXPECT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
        // The fault wrapper replaces the real namespace. An empty plan lets every call through, as
        // the first load in the failure test shows.
        if (pPlan)
        {
            CStorePtr<IStoreNamespace> pFaulty;
            EXPECT_EQ(CreateFaultyNamespace(pNamespace.Get(), pPlan, pFaulty.Put()), S_OK);
            pNamespace = pFaulty;
        }
        // EXPECT is used instead of ASSERT because a fatal assertion cannot return from a function
        // that yields a value.
        EXPECT_EQ(pNamespace->Initialize(nullptr, 0), S_OK);
        EXPECT_EQ(pNamespace->OpenFolder(FOLDERID_INBOX, 0, m_pFolder.Put()), S_OK);
        MESSAGEPROPS props;
        HENUMSTORE hEnum = nullptr;
        // Only the first message's id is kept; its properties are freed and the enumeration closed
        // before returning.
        EXPECT_EQ(m_pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_OK);
        const DWORD dwId = props.dwMessageId;
        m_pFolder->FreeMessageProps(&props);
        m_pFolder->GetMessageClose(hEnum);
        // The namespace is kept in a member alongside m_pFolder, so both outlive this call.
        m_pNamespace = pNamespace;
        return dwId;
    }

    CPreviewState Load(const std::string& strText)
    {
        m_store.Add("", strText, 1700000000, "S");
        const DWORD dwId = OpenInbox();
        CPreviewState state;
        // Preset to Open so the check below shows that a successful load resets it to None.
        ELoadFailure failure = ELoadFailure::Open;
        EXPECT_EQ(state.LoadCurrentMessage(m_pFolder.Get(), dwId, &failure), S_OK);
        EXPECT_EQ(failure, ELoadFailure::None);
        return state;
    }

    CScratchMaildir m_store;
    CStorePtr<IStoreNamespace> m_pNamespace;
    CStorePtr<IStoreFolder> m_pFolder;
};

TEST_F(PreviewState, PlainTextMessageHasOneBodyAndNoAttachment)
{
    CPreviewState state = Load(PlainMessage("A <a@x>", "b@x", "Hallo", "Regel een\r\n"));
    EXPECT_TRUE(state.CollectBodiesAndAttachments().empty());
    EXPECT_EQ(state.m_strPreviewText, "Regel een\r\n");
    EXPECT_TRUE(state.m_strPreviewHtml.empty());
    EXPECT_EQ(state.m_bHasText, 1);
    EXPECT_EQ(state.m_szTextType, "text/plain");
    ASSERT_NE(state.m_pszSubject, nullptr);
    EXPECT_STREQ(state.m_pszSubject, "Hallo");
    // The message has no Cc header, so the pointer stays null.
    EXPECT_EQ(state.m_pszCc, nullptr);
}

TEST_F(PreviewState, NulBytesAreKeptInTheRawText)
{
    std::string strText = PlainMessage("a@x", "b@x", "nul", "voor");
    // A NUL byte and 70000 more bytes follow. The raw message must match byte for byte, with
    // neither the NUL nor the length cutting it short.
    strText += std::string(1, '\0') + "na de NUL, en nog 70000 bytes: " + std::string(70000, 'z');
    CPreviewState state = Load(strText);
    EXPECT_EQ(state.m_strRawMessage, strText);
}

TEST_F(PreviewState, HtmlAndTextJoinedWithTheirSeparators)
{
    // Two plain parts and two HTML parts follow, one HTML part with a lower-case field name. A
    // final part typed "Text/Plain" does not show up in the expected text.
    const std::string strText = "From: a@x\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                                "--B\r\nContent-Type: text/plain\r\n\r\none\r\n"
                                "--B\r\nContent-Type: text/plain\r\n\r\ntwo\r\n"
                                "--B\r\nContent-Type: text/html\r\n\r\n<p>h1</p>\r\n"
                                "--B\r\ncontent-type: text/html\r\n\r\n<p>h2</p>\r\n"
                                "--B\r\nContent-Type: Text/Plain\r\n\r\nignored\r\n--B--\r\n";
    CPreviewState state = Load(strText);
    state.CollectBodiesAndAttachments();
    // Plain parts are joined by CRLF, 30 dashes and a blank line; HTML parts by a blank line. Each
    // part's closing CRLF is dropped.
    EXPECT_EQ(state.m_strPreviewText, "one\r\n------------------------------\r\n\r\ntwo");
    EXPECT_EQ(state.m_strPreviewHtml, "<p>h1</p>\r\n\r\n<p>h2</p>");
    EXPECT_EQ(state.m_bHasHtml, 1);
}

TEST_F(PreviewState, AttachmentNamesByTypeNameThenFileName)
{
    // The name parameter on Content-Type wins over the disposition's filename, and the filename is
    // used when the type has no name.
    const std::string strText =
        "From: a@x\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
        "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
        "--B\r\nContent-Type: application/pdf; name=\"by-type.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"by-disposition.pdf\"\r\n\r\nPDF\r\n"
        "--B\r\nContent-Type: application/zip\r\n"
        "Content-Disposition: attachment; filename=\"only-file.zip\"\r\n\r\nZIP!\r\n"
        "--B\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n\r\nnote text\r\n--B--\r\n";
    CPreviewState state = Load(strText);
    const std::vector<std::string> expected{"by-type.pdf", "only-file.zip", "notes.txt"};
    EXPECT_EQ(state.CollectBodiesAndAttachments(), expected);
    ASSERT_EQ(state.m_nAttachments, 3);
    // "ZIP!" counts 4 bytes; the CRLF before the boundary is not content.
    EXPECT_EQ(state.m_attachments[1].cbContent, 4u);
    EXPECT_EQ(state.m_attachments[2].bKeep, 1);
    // A named text part is shown and listed.
    EXPECT_EQ(state.m_strPreviewText, "body\r\n------------------------------\r\n\r\nnote text");
}

TEST_F(PreviewState, NoLimitOnCountOrNameLength)
{
    std::string strText = "From: a@x\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n";
    const std::string strLongName = std::string(300, 'n') + ".bin";
    // Builds 1005 parts; the last one has a 304-character name.
    for (int i = 0; i < 1005; ++i)
        strText += "--B\r\nContent-Type: application/octet-stream; name=\"" +
                   (i == 1004 ? strLongName : "f" + std::to_string(i)) + "\"\r\n\r\nx\r\n";
    strText += "--B--\r\n";
    CPreviewState state = Load(strText);
    const auto names = state.CollectBodiesAndAttachments();
    ASSERT_EQ(names.size(), 1005u);
    EXPECT_EQ(state.m_nAttachments, 1005);
    EXPECT_EQ(state.m_attachments.back().szName, strLongName);
    EXPECT_EQ(names.back(), strLongName);
}

// A message without MIME fields (plain RFC 822 text) is plain text.
TEST_F(PreviewState, MessageWithoutContentTypeShowsItsText)
{
    CPreviewState state = Load("From: a@x\r\nSubject: none\r\n\r\nbody\r\n");
    EXPECT_TRUE(state.CollectBodiesAndAttachments().empty());
    EXPECT_EQ(state.m_strPreviewText, "body\r\n");
    EXPECT_TRUE(state.m_strPreviewHtml.empty());
    // Without MIME fields the whole body counts as captured text, leaving no uncaptured part.
    EXPECT_EQ(state.m_nUncapturedLeaves, 0);
}

TEST_F(PreviewState, APartWithoutTypeInAMultipartIsNotGuessedAt)
{
    CPreviewState multi = Load("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                               "X-Note: no type\r\n\r\ntext\r\n--b--\r\n");
    multi.CollectBodiesAndAttachments();
    // The untyped part's text is not shown and is counted as uncaptured instead.
    EXPECT_TRUE(multi.m_strPreviewText.empty());
    EXPECT_EQ(multi.m_nUncapturedLeaves, 1);
}

struct FailureRow
{
    // The store call that the fault plan makes fail.
    StoreCall call;
    // The HRESULT injected for that call, which the load must return unchanged.
    HRESULT hr;
    // The load stage that LoadCurrentMessage must report for that failure.
    ELoadFailure failure;
};

class PreviewStateFailure : public PreviewState, public ::testing::WithParamInterface<FailureRow>
{
};

TEST_P(PreviewStateFailure, LeavesNothingToActOn)
{
    const FailureRow row = GetParam();
    // The HTML message with one attachment gives the first load something to clear.
    m_store.Add("", HtmlMessage("s", "<p>x</p>", {"a.bin"}), 1700000000, "S");
    auto pPlan = std::make_shared<CFaultPlan>();
    const DWORD dwId = OpenInbox(pPlan);
    CPreviewState state;
    ELoadFailure failure = ELoadFailure::None;
    ASSERT_EQ(state.LoadCurrentMessage(m_pFolder.Get(), dwId, &failure), S_OK);
    state.CollectBodiesAndAttachments();
    ASSERT_EQ(state.m_nAttachments, 1);

    // The fault is armed only after a good load, so the failing load must also clear what the
    // first one left.
    pPlan->Fail(row.call, row.hr);
    EXPECT_EQ(state.LoadCurrentMessage(m_pFolder.Get(), dwId, &failure), row.hr);
    EXPECT_EQ(failure, row.failure);
    EXPECT_EQ(state.m_nAttachments, 0);
    EXPECT_TRUE(state.m_attachments.empty());
    EXPECT_EQ(state.m_pszFrom, nullptr);
    EXPECT_TRUE(state.m_msgCurrent.m_listFields.empty());
}

INSTANTIATE_TEST_SUITE_P(Calls, PreviewStateFailure,
                         ::testing::Values(FailureRow{StoreCall::OpenMessageStream,
                                                      STG_E_FILENOTFOUND, ELoadFailure::Open},
                                           FailureRow{StoreCall::Read, STG_E_READFAULT,
                                                      ELoadFailure::Read}),
                         [](const auto& info)
                         { return info.param.failure == ELoadFailure::Open ? "Open" : "Read"; });

TEST(PreviewStateNoFolder, NullFolderIsAnOpenFailure)
{
    CPreviewState state;
    ELoadFailure failure = ELoadFailure::None;
    // A null folder yields a negative HRESULT and is reported as an open failure.
    EXPECT_LT(state.LoadCurrentMessage(nullptr, 1, &failure), 0);
    EXPECT_EQ(failure, ELoadFailure::Open);
}

} // namespace
} // namespace vt

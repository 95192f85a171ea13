// The removal commands driven in the real main dialog on small Maildirs: one attachment, two
// at once, save-and-remove, the batch with its summary and cancel, refusals and failures.
#include "app/CActivityDialog.h"
#include "app/CMessageListModel.h"
#include "resources/CTemplateBuilder.h"
#include "store/CIdentities.h"
#include "store/StoreNamespace.h"
#include "support/CHTMLCtrl.h"
#include "support/ScreenText.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/support/CFaultyStore.h"

#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <zstd.h>

namespace vt
{
namespace
{

using test::CScratchMaildir;
using test::WaitFor;
namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the CRLF line ends built by Message survive and
// comparisons against the stored text are byte for byte.
std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A text + HTML message whose attachments hold the given contents (base64 of each).
std::string Message(const std::string& strSubject,
                    const std::vector<std::pair<std::string, std::string>>& attachments,
                    const std::string& strExtraHeader = "")
{
    std::string strText =
        "From: a@example.org\r\nTo: b@example.org\r\nSubject: " + strSubject + "\r\nMessage-ID: <" +
        strSubject + "@example.org>\r\n" + strExtraHeader +
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B1\"\r\n\r\n"
        "--B1\r\nContent-Type: multipart/alternative; boundary=\"B2\"\r\n\r\n"
        "--B2\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\nplain body\r\n"
        "--B2\r\nContent-Type: text/html\r\n\r\n<p>html body</p>\r\n--B2--\r\n";
    // Each pair becomes one octet-stream part in vector order after the text/HTML alternative. So
    // attachment rows in the dialog follow this order. The content is inserted as given: callers
    // pass text that is already base64.
    for (const auto& [strName, strBase64] : attachments)
        strText += "--B1\r\nContent-Type: application/octet-stream; name=\"" + strName +
                   "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + strBase64 + "\r\n";
    // An empty attachment list still gives a valid multipart message holding only the alternative
    // part, which is how the batch test makes a message without attachments.
    return strText + "--B1--\r\n";
}

// Fixture helpers reach the main dialog's widgets by control id and read the Maildir under
// m_store.Root() directly from disk, so the tests check what was written, not only what the dialog
// shows.
class RemoveCommands : public test::DialogTest
{
protected:
    // qobject_cast yields null when the control with that id is not a T, so a wrong id or type
    // shows up at the first use of the pointer.
    template <class T> T* Item(CParclipDlg& dlg, int nId)
    {
        return qobject_cast<T*>(GetDlgItem(&dlg, nId));
    }
    // Clears first, so the given rows are the whole selection and not added to an earlier one.
    // Rows index the list in display order, for example {0, 2} of a.bin, b.bin, c.bin picks a.bin
    // and c.bin.
    void SelectAttachments(CParclipDlg& dlg, std::initializer_list<int> rows)
    {
        auto* pList = Item<QListWidget>(dlg, 1003);
        pList->clearSelection();
        for (int n : rows)
            pList->item(n)->setSelected(true);
    }
    // Adds every row of the message model with whole-row selection and never clears first. Because
    // it selects every row, what was selected before does not change the result.
    void SelectAllMessages(CParclipDlg& dlg)
    {
        auto* pList = Item<QTreeView>(dlg, 1001);
        for (int i = 0; i < dlg.MessageModel()->rowCount(); ++i)
            pList->selectionModel()->select(dlg.MessageModel()->index(i, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
    }
    // Sums the file sizes in cur and new only, without recursing. Tests take the difference of two
    // calls to get the bytes a removal freed on disk.
    int64_t InboxBytes()
    {
        int64_t nBytes = 0;
        for (const char* pszSub : {"/cur", "/new"})
            for (const auto& entry : fs::directory_iterator(m_store.Root() + pszSub))
                nBytes += static_cast<int64_t>(entry.file_size());
        return nBytes;
    }
    // The order is the directory iteration order, which std::filesystem leaves unspecified. Tests
    // compare whole vectors only against an earlier call made before any file changed, or when
    // there is a single message.
    std::vector<std::string> InboxTexts()
    {
        std::vector<std::string> vec;
        for (const char* pszSub : {"/cur", "/new"})
            for (const auto& entry : fs::directory_iterator(m_store.Root() + pszSub))
                vec.push_back(ReadFile(entry.path().string()));
        return vec;
    }
};

// One message with three attachments; removing the first and last in one command must leave only
// the middle one.
TEST_F(RemoveCommands, TwoSelectedAttachmentsGoAtOnceWithTheirNotesOnTop)
{
    m_store.Add("", Message("drie", {{"a.bin", "QUFB"}, {"b.bin", "QkJC"}, {"c.bin", "Q0ND"}}),
                1600000000, "S");
    // Records the stored size before the command, to show afterwards that the list record was
    // updated to the new file and not left with the old length.
    const auto cbBefore = fs::file_size(fs::directory_iterator(m_store.Root() + "/cur")->path());
    CParclipDlg dlg;
    // Opens the dialog and waits until the message is shown; the first message is selected, which
    // the attachment count below relies on.
    ASSERT_TRUE(StartAndWait(dlg));
    ASSERT_EQ(Item<QListWidget>(dlg, 1003)->count(), 3);
    SelectAttachments(dlg, {0, 2});
    // Control 1004 runs the removal of the selected attachments.
    Item<QPushButton>(dlg, 1004)->click();

    // Success is told with the information icon, not as a warning.
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].toStdString();
    EXPECT_EQ(m_ui.Notices(),
              std::vector<QString>{QStringLiteral("Bijlage(n) succesvol verwijderd")});
    auto* pList = Item<QListWidget>(dlg, 1003);
    ASSERT_EQ(pList->count(), 1);
    EXPECT_EQ(pList->item(0)->text(), QStringLiteral("b.bin"));
    // After the removal, control 1004 and control 1005 (used for save-and-remove below) are both
    // disabled.
    EXPECT_FALSE(Item<QPushButton>(dlg, 1004)->isEnabled());
    EXPECT_FALSE(Item<QPushButton>(dlg, 1005)->isEnabled());
    // The note for c.bin comes before the note for a.bin. So each note is put on top of the ones
    // before it, with a blank CRLF line between notes and before the original plain body.
    EXPECT_EQ(dlg.Preview().m_strPreviewText, "*** Bijlage 'c.bin' verwijderd. ***\r\n\r\n*** "
                                              "Bijlage 'a.bin' verwijderd. ***\r\n\r\nplain body");
    // rfind with start position 0 only matches at the very beginning, so this checks that the HTML
    // preview starts with the two notes in the same order.
    EXPECT_EQ(dlg.Preview().m_strPreviewHtml.rfind(
                  "<i>Bijlage 'c.bin' verwijderd.</i><br><br><i>Bijlage 'a.bin'", 0),
              0u);
    // The paper-clip icon stays because b.bin is still attached.
    EXPECT_EQ(dlg.MessageModel()->Image(0), CMessageListModel::kImagePaperClip);

    // The rewritten message keeps its original headers and the charset of its text part.
    const auto vecTexts = InboxTexts();
    ASSERT_EQ(vecTexts.size(), 1u);
    EXPECT_NE(vecTexts[0].find("Message-ID: <drie@example.org>"), std::string::npos);
    EXPECT_NE(vecTexts[0].find("charset=\"utf-8\""), std::string::npos);
    const MessageRecord* pRec = dlg.MessageModel()->Record(0);
    // The list record is refreshed from the rewritten file: its size equals the new file's length,
    // and its id is the session's current message.
    EXPECT_EQ(pRec->cbMessage, vecTexts[0].size());
    EXPECT_EQ(pRec->dwMessageId, dlg.Session().CurrentMessageId());
    EXPECT_NE(pRec->cbMessage, cbBefore);
    dlg.reject();
}

// Two attachments share the name doc.bin, so the one saved and removed must be chosen by position,
// not by name.
TEST_F(RemoveCommands, SaveAndRemoveWritesTheFileAndNotesThePath)
{
    m_store.Add("", Message("save", {{"doc.bin", "QUJD"}, {"doc.bin", "WFla"}}), 1600000000, "S");
    // The file goes beside the Maildir, not in cur or new, so InboxTexts does not see it. The
    // process id keeps concurrent runs from sharing a path.
    const std::string strPath = m_store.Root() + "/../saved-" + std::to_string(getpid()) + ".bin";
    // Stands in for the save dialog: it checks that the suggested name is the attachment's own
    // name and answers with the path above.
    m_ui.m_fnAskSavePath = [&](const QString& strSuggested)
    {
        EXPECT_EQ(strSuggested, QStringLiteral("doc.bin"));
        return QString::fromStdString(strPath);
    };
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // The second of two attachments of one name: its own content is saved, the first stays.
    SelectAttachments(dlg, {1});
    Item<QPushButton>(dlg, 1005)->click();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(m_ui.Notices(),
              std::vector<QString>{QStringLiteral("Bijlage succesvol opgeslagen en verwijderd")});
    // The saved file holds the decoded content of the second part (base64 "WFla"), not its base64
    // text.
    EXPECT_EQ(ReadFile(strPath), "XYZ");
    // The note on top names the full saved path.
    EXPECT_EQ(dlg.Preview().m_strPreviewText.rfind(
                  "*** Bijlage opgeslagen als '" + strPath + "' en verwijderd. ***", 0),
              0u);
    // The remaining part is the first doc.bin, whose content decodes to "ABC".
    ASSERT_EQ(dlg.Preview().m_attachments.size(), 1u);
    std::string strKept;
    dlg.Preview().m_vecAttachmentParts[0]->GetContent(strKept);
    EXPECT_EQ(strKept, "ABC");
    // Deleted by hand because it lies outside the scratch Maildir.
    std::remove(strPath.c_str());
    dlg.reject();
}

// A save into a directory that does not exist must fail before anything in the store is touched.
TEST_F(RemoveCommands, AFailedSaveReportsAndRemovesNothing)
{
    const std::string strText = Message("nosave", {{"doc.bin", "QUJD"}});
    m_store.Add("", strText, 1600000000, "S");
    // The answered path's parent directory does not exist, so writing the file fails.
    m_ui.m_fnAskSavePath = [](const QString&)
    { return QStringLiteral("/nonexistent-dir-for-velotrim/x.bin"); };
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    SelectAttachments(dlg, {0});
    Item<QPushButton>(dlg, 1005)->click();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Fout bij opslaan in bestand: 0x80070002\nOpslaan van de "
                                         "bijlage mislukt (pad "
                                         "/nonexistent-dir-for-velotrim/x.bin): bestand of map "
                                         "bestaat niet."));
    // The only message is byte for byte as stored, and the attachment list still shows its one
    // attachment.
    EXPECT_EQ(InboxTexts(), std::vector<std::string>{strText});
    EXPECT_EQ(Item<QListWidget>(dlg, 1003)->count(), 1);
    dlg.reject();
}

// One dialog per row: a signed message asks first and changes only on Yes. A message with a body
// part lacking a Content-Type is refused without a question.
TEST_F(RemoveCommands, RefusalsAndTheSignedQuestion)
{
    struct Row
    {
        // pszCase names the row in SCOPED_TRACE output.
        const char* pszCase;
        std::string strText;
        bool bAnswer;           // answer to the signed question
        bool bWantRemoved;      // the store changed
        const char* pszWantBox; // start of the box shown (null: the success box)
    };
    // Both messages come from the shared test support, so their layout is defined there.
    const std::string strSigned = test::SignedMessage();
    const std::string strNoType = test::UntypedBodyMessage();
    // A null pszWantBox means no box is expected at all, as for the declined signed message.
    const std::vector<Row> rows{
        {"signed, declined", strSigned, false, false, nullptr},
        {"signed, accepted", strSigned, true, true, "Bijlage(n) succesvol verwijderd"},
        {"body without type", strNoType, true, false, "Dit bericht bevat een deel"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.pszCase);
        // Each row gets a fresh Maildir, so an earlier row's rewrite cannot change what the next
        // row reads. MAILDIR is set before this row's dialog is built.
        CScratchMaildir store;
        setenv("MAILDIR", store.Root().c_str(), 1);
        store.Add("", row.strText, 1600000000, "S");
        // m_ui outlives the loop, so boxes from the previous row are cleared before this row's
        // dialog starts.
        m_ui.m_vecMessages.clear();
        int nAsked = 0;
        // Counts the confirmations and gives the row's answer. It captures row by reference, which
        // is valid because the dialog is closed within the same iteration.
        m_ui.m_fnConfirm = [&](const QString&)
        {
            ++nAsked;
            return row.bAnswer;
        };
        CParclipDlg dlg;
        ASSERT_TRUE(StartAndWait(dlg));
        SelectAttachments(dlg, {0});
        // The click goes through the same handler for all rows; only the message decides whether a
        // question or a refusal comes first.
        Item<QPushButton>(dlg, 1004)->click();
        // A success or a refusal: one box either way.
        std::vector<QString> vecShown;
        for (const auto& message : m_ui.m_vecMessages)
            vecShown.push_back(message.strText);
        if (row.pszWantBox)
        {
            ASSERT_EQ(vecShown.size(), 1u);
            EXPECT_TRUE(vecShown[0].startsWith(QString::fromUtf8(row.pszWantBox)))
                << vecShown[0].toStdString();
        }
        else
            EXPECT_TRUE(vecShown.empty());
        // The only file in cur is read after the command, to compare it with the text that was
        // stored.
        const std::string strNow =
            ReadFile(fs::directory_iterator(store.Root() + "/cur")->path().string());
        EXPECT_EQ(strNow != row.strText, row.bWantRemoved);
        // Only the signed message is asked about, exactly once; the refused message gets no
        // question.
        EXPECT_EQ(nAsked, row.strText == strSigned ? 1 : 0);
        dlg.reject();
    }
}

// The commit of the rewritten message fails. The message must stay as stored, the preview must
// drop its notes, and a later removal must work on the fresh state.
TEST_F(RemoveCommands, AFailedReplaceRefreshesThePreviewAndKeepsTheMessage)
{
    // The plan is shared between the test and every namespace the factory makes, so Fail and Clear
    // below take effect in the dialog's session.
    auto pPlan = std::make_shared<CFaultPlan>();
    CStoreSession::SetNamespaceFactory(
        [pPlan](IStoreNamespace** pp)
        {
            // The real namespace is created first and then wrapped, so every call not named in the
            // plan reaches the real store.
            CStorePtr<IStoreNamespace> pInner;
            CreateStoreNamespace(pInner.Put(), nullptr);
            return CreateFaultyNamespace(pInner.Get(), pPlan, pp);
        });
    const std::string strText = Message("fails", {{"a.bin", "QUFB"}, {"b.bin", "QkJC"}});
    m_store.Add("", strText, 1600000000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    SelectAttachments(dlg, {0});
    // The fault is armed only after the dialog has loaded, so loading the message is unaffected
    // and only the rewrite hits the commit failure.
    pPlan->Fail(StoreCall::CommitStream, STG_E_MEDIUMFULL);
    Item<QPushButton>(dlg, 1004)->click();
    // Cleared at once, so the second command below commits normally.
    pPlan->Clear();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Error committing stream: 0x80030070\nOpslaan van het "
                                         "nieuwe bericht in de map mislukt: de schijf is vol."));
    EXPECT_EQ(InboxTexts(), std::vector<std::string>{strText});
    // The preview is the stored message again: no leftover mark or note.
    EXPECT_EQ(dlg.Preview().m_strPreviewText, "plain body");
    ASSERT_EQ(Item<QListWidget>(dlg, 1003)->count(), 2);

    // A later command removes only what is chosen then.
    m_ui.m_vecMessages.clear();
    // Row 1 is b.bin again, because the list was rebuilt with both attachments.
    SelectAttachments(dlg, {1});
    Item<QPushButton>(dlg, 1004)->click();
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(m_ui.Notices().size(), 1u);
    EXPECT_EQ(dlg.Preview().m_strPreviewText,
              "*** Bijlage 'b.bin' verwijderd. ***\r\n\r\nplain body");
    ASSERT_EQ(Item<QListWidget>(dlg, 1003)->count(), 1);
    EXPECT_EQ(Item<QListWidget>(dlg, 1003)->item(0)->text(), QStringLiteral("a.bin"));
    dlg.reject();
}

// The batch's failure box must not appear while the progress window is still visible over it.
TEST_F(RemoveCommands, NoProgressStaysBehindTheBoxOfAFailedBatch)
{
    auto pPlan = std::make_shared<CFaultPlan>();
    CStoreSession::SetNamespaceFactory(
        [pPlan](IStoreNamespace** pp)
        {
            CStorePtr<IStoreNamespace> pInner;
            CreateStoreNamespace(pInner.Put(), nullptr);
            return CreateFaultyNamespace(pInner.Get(), pPlan, pp);
        });
    m_store.Add("", Message("een", {{"a.bin", "QUFB"}}), 1600000001, "S");
    m_store.Add("", Message("twee", {{"b.bin", "QkJC"}}), 1600000002, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    SelectAllMessages(dlg);
    // Answers the batch question with Yes, so the batch starts and reaches the armed commit
    // failure.
    m_ui.m_fnConfirm = [](const QString&) { return true; };
    std::vector<bool> vecProgressShown;
    // Runs when each box is shown and records whether the progress window was visible at that
    // moment.
    m_ui.m_fnOnMessage = [&] { vecProgressShown.push_back(dlg.ActivityDialog()->isVisible()); };
    pPlan->Fail(StoreCall::CommitStream, STG_E_MEDIUMFULL);
    // Control 1033 runs the batch over the selected messages.
    Item<QPushButton>(dlg, 1033)->click();
    pPlan->Clear();
    ASSERT_FALSE(Boxes().empty());
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Error committing stream")))
        << Boxes()[0].toStdString();
    ASSERT_FALSE(vecProgressShown.empty());
    // The first box, the failure, came after the progress window was hidden; the window is also
    // hidden at the end.
    EXPECT_FALSE(vecProgressShown[0]);
    EXPECT_TRUE(dlg.ActivityDialog()->isHidden());
    dlg.reject();
}

TEST_F(RemoveCommands, TheBatchRewritesTheSelectedMessagesAndSumsUp)
{
    // Attachments large enough that removing them frees more than the notes take.
    const std::string strBig(6000, 'Q');
    // Message "een" has two attachments and "drie" one, so the batch removes three. Message "twee"
    // has none and is the one the summary lists as skipped.
    m_store.Add("", Message("een", {{"1.bin", strBig}, {"2.bin", "QkJC"}}), 1600000001, "S");
    m_store.Add("", Message("twee", {}), 1600000002, "S");
    m_store.Add("", Message("drie", {{"3.bin", strBig}}), 1600000003, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    SelectAllMessages(dlg);
    // Taken after loading and selecting but before the command, so it is the baseline both for the
    // question's check and for the freed total.
    const int64_t nBytesBefore = InboxBytes();
    // One question first, with what the batch will do; then the progress counts every selected
    // message, the one without attachments too.
    std::vector<QString> vecQuestions;
    // Records each question and checks that the inbox size is still the baseline when it is asked,
    // which proves the answer comes before any write.
    m_ui.m_fnConfirm = [&](const QString& strText)
    {
        vecQuestions.push_back(strText);
        EXPECT_EQ(InboxBytes(), nBytesBefore); // nothing written before the answer
        return true;
    };
    // Sets, because the zero-interval timer samples the same label text and bar maximum many
    // times.
    std::set<QString> setProgress;
    std::set<int> setBarMaximum;
    // A zero-interval timer fires each time the event loop runs, and the batch pumps events while
    // it works. So it samples the progress window during the click below.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&]
                     {
                         // Skips samples taken while the progress window is hidden, before the
                         // question is answered or after the batch ends.
                         if (!dlg.ActivityDialog()->isVisible())
                             return;
                         // Control 2390 of the progress window carries the step text checked
                         // below.
                         setProgress.insert(
                             GetDlgItem(dlg.ActivityDialog(), 2390)->property("text").toString());
                         if (auto* pBar = dlg.ActivityDialog()->findChild<QProgressBar*>())
                             setBarMaximum.insert(pBar->maximum());
                     });
    sampler.start(0);
    // While the batch runs, other commands start nothing.
    std::vector<bool> vecTreeEnabled;
    // Each row update during the batch records whether control 1000 is enabled. It also calls the
    // batch handler again; the single summary and the empty box list show that this nested call
    // did nothing.
    QObject::connect(dlg.MessageModel(), &QAbstractItemModel::dataChanged,
                     [&]
                     {
                         vecTreeEnabled.push_back(GetDlgItem(&dlg, 1000)->isEnabled());
                         dlg.OnRemoveAllAttachments(); // re-entry is refused
                     });
    // The click returns only when the batch is over, so everything after it sees the finished
    // state.
    Item<QPushButton>(dlg, 1033)->click();
    sampler.stop();
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0].toStdString());
    // The bytes the question named are the bytes the batch freed, and the summary says them
    // with what it left alone and why.
    const QString strFreed = SizeText(nBytesBefore - InboxBytes());
    ASSERT_EQ(m_ui.Notices().size(), 1u);
    EXPECT_EQ(m_ui.Notices()[0],
              QStringLiteral("2 mailtjes verwerkt, 3 bijlagen verwijderd, ") + strFreed +
                  QStringLiteral(" vrijgemaakt.\n\nOvergeslagen:\n1: geen bijlagen"));
    ASSERT_EQ(vecQuestions.size(), 1u);
    EXPECT_EQ(vecQuestions[0], QStringLiteral("Er zijn 3 mailtjes geselecteerd, waarvan 2 met "
                                              "bijlagen.\nHet verwijderen van de bijlagen maakt ") +
                                   strFreed +
                                   QStringLiteral(" vrij.\n\nAlle bijlagen van deze mailtjes "
                                                  "verwijderen?"));
    // The count runs to 3, including the message without attachments, and the bar's maximum is 3
    // in every sample.
    for (int i = 1; i <= 3; ++i)
    {
        const QString strText =
            QStringLiteral("Bezig met verwerken van mailtje %1 van 3 ...").arg(i);
        EXPECT_TRUE(setProgress.count(strText)) << strText.toStdString();
    }
    EXPECT_EQ(setBarMaximum, std::set<int>{3});
    EXPECT_FALSE(vecTreeEnabled.empty());
    // No sample saw control 1000 enabled while the batch ran; afterwards it is enabled again.
    EXPECT_EQ(std::count(vecTreeEnabled.begin(), vecTreeEnabled.end(), true), 0);
    EXPECT_TRUE(GetDlgItem(&dlg, 1000)->isEnabled());
    EXPECT_FALSE(dlg.IsBatchRunning());
    EXPECT_TRUE(dlg.ActivityDialog()->isHidden());
    int nClips = 0;
    // No row keeps its paper clip: every attachment of the selection was removed.
    for (int i = 0; i < 3; ++i)
        nClips += dlg.MessageModel()->Image(i) == CMessageListModel::kImagePaperClip;
    EXPECT_EQ(nClips, 0);
    int nWithNotes = 0;
    // Only the two messages that had attachments carry a note; "twee" was left as it was.
    for (const std::string& str : InboxTexts())
        nWithNotes += str.find("*** Bijlage '") != std::string::npos;
    EXPECT_EQ(nWithNotes, 2);
    dlg.reject();
}

// The batch is run twice: once with nothing selected and once with all messages selected. The
// fixture's default answer to the question is No.
TEST_F(RemoveCommands, NoToTheBatchQuestionChangesNothing)
{
    m_store.Add("", Message("een", {{"1.bin", "QUFB"}}), 1600000001, "S");
    m_store.Add("", Message("twee", {{"2.bin", "QkJC"}}), 1600000002, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    const std::vector<std::string> vecBefore = InboxTexts();
    // Without a selection there is nothing to ask about: the batch sums up nothing at once.
    Item<QTreeView>(dlg, 1001)->clearSelection();
    Item<QPushButton>(dlg, 1033)->click();
    EXPECT_TRUE(m_ui.m_vecQuestions.empty());
    SelectAllMessages(dlg);
    // Both messages are selected, both have attachments; the answer No must leave every file as it
    // was.
    Item<QPushButton>(dlg, 1033)->click(); // the test's answer is No
    ASSERT_EQ(m_ui.m_vecQuestions.size(), 1u);
    EXPECT_TRUE(m_ui.m_vecQuestions[0].startsWith(
        QStringLiteral("Er zijn 2 mailtjes geselecteerd, waarvan 2 met bijlagen.")));
    EXPECT_EQ(InboxTexts(), vecBefore);
    // Only the empty selection's summary; No gives none.
    ASSERT_EQ(m_ui.Notices().size(), 1u);
    EXPECT_TRUE(m_ui.Notices()[0].startsWith(
        QStringLiteral("0 mailtjes verwerkt, 0 bijlagen verwijderd, ")))
        << m_ui.Notices()[0].toStdString();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(dlg.IsBatchRunning());
    EXPECT_TRUE(dlg.ActivityDialog()->isHidden());
    // Both control 1000 and the batch button 1033 are enabled again, so No leaves no half-started
    // batch.
    EXPECT_TRUE(GetDlgItem(&dlg, 1000)->isEnabled());
    EXPECT_TRUE(GetDlgItem(&dlg, 1033)->isEnabled());
    dlg.reject();
}

// After a batch over several rows, a click on one of them shows that message at once.
TEST_F(RemoveCommands, AClickOnOneOfTheSelectedRowsShowsIt)
{
    // Yes is given, so the batch rewrites both selected messages.
    m_ui.m_fnConfirm = [](const QString&) { return true; };
    m_store.Add("", Message("een", {{"1.bin", "QUFB"}}), 1600000001, "S");
    m_store.Add("", Message("twee", {{"2.bin", "QkJC"}}), 1600000002, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    SelectAllMessages(dlg);
    Item<QPushButton>(dlg, 1033)->click();
    ASSERT_EQ(m_ui.Notices().size(), 1u);
    auto* pList = Item<QTreeView>(dlg, 1001);
    // Both rows stay selected after the batch, and the preview is empty because more than one
    // message is selected.
    ASSERT_EQ(pList->selectionModel()->selectedRows().size(), 2);
    EXPECT_TRUE(dlg.Preview().m_strPreviewText.empty());
    // Column 1 of row 0; clicking the centre of its cell makes that row the whole selection.
    const QModelIndex first = dlg.MessageModel()->index(0, 1);
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, pList->visualRect(first).center());
    ASSERT_EQ(pList->selectionModel()->selectedRows().size(), 1);
    // The preview now shows row 0's rewritten message, whose note proves it was read after the
    // batch.
    EXPECT_NE(dlg.Preview().m_strPreviewText.find("*** Bijlage '"), std::string::npos)
        << dlg.Preview().m_strPreviewText;
    dlg.reject();
}

// Four messages of one attachment each; Cancel is pressed during the batch, and only the first
// message may be rewritten.
TEST_F(RemoveCommands, CancelEndsTheBatchAfterTheCurrentMessage)
{
    m_ui.m_fnConfirm = [](const QString&) { return true; };
    for (int i = 0; i < 4; ++i)
        m_store.Add("", Message("m" + std::to_string(i), {{"x.bin", "QUFB"}}), 1600000000 + i, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    SelectAllMessages(dlg);
    // Cancel pressed as soon as the first message has been replaced. Other row updates (an
    // icon resolved while the batch pumps events) come earlier and must not trigger it.
    bool bClicked = false;
    // Row updates also arrive for other reasons while events are pumped. So Cancel is pressed only
    // once some inbox file already carries a note, meaning the first message was replaced.
    QObject::connect(
        dlg.MessageModel(), &QAbstractItemModel::dataChanged,
        [&]
        {
            // bClicked makes sure Cancel is pressed once, even though more row updates follow.
            if (bClicked)
                return;
            for (const std::string& str : InboxTexts())
            {
                if (str.find("*** Bijlage '") != std::string::npos)
                {
                    bClicked = true;
                    // Control 2 of the progress window is its Cancel button.
                    qobject_cast<QPushButton*>(GetDlgItem(dlg.ActivityDialog(), 2))->click();
                    return;
                }
            }
        });
    Item<QPushButton>(dlg, 1033)->click();
    ASSERT_EQ(m_ui.Notices().size(), 1u);
    // The summary counts one message and one attachment: the message being processed when Cancel
    // came was finished, and no further message was started.
    EXPECT_TRUE(m_ui.Notices()[0].startsWith(
        QStringLiteral("1 mailtjes verwerkt, 1 bijlagen verwijderd, ")))
        << m_ui.Notices()[0].toStdString();
    int nWithNotes = 0;
    for (const std::string& str : InboxTexts())
        nWithNotes += str.find("*** Bijlage '") != std::string::npos;
    EXPECT_EQ(nWithNotes, 1);
    dlg.reject();
}

// The HTML shows logo.png by cid. The view inlines it as a data: URL, and removing the other
// attachment must keep both the picture in the view and the cid reference in the file.
TEST_F(RemoveCommands, APictureTheHtmlShowsStillShowsAfterTheOtherAttachmentGoes)
{
    m_store.Add("",
                "From: a@example.org\r\nSubject: plaatje\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"M\"\r\n\r\n--M\r\n"
                "Content-Type: text/html\r\n\r\n<p><img src=\"cid:logo@x\"></p>\r\n--M\r\n"
                "Content-Type: image/png; name=\"logo.png\"\r\nContent-ID: <logo@x>\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\nUE5HMQ==\r\n--M\r\n"
                "Content-Type: application/pdf; name=\"a.pdf\"\r\n\r\n%PDF\r\n--M--\r\n",
                1600000000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // The form in which the HTML view shows the cid picture: inlined with its own base64 content.
    const QString strPicture = QStringLiteral("<img src=\"data:image/png;base64,UE5HMQ==\">");
    EXPECT_TRUE(dlg.HtmlView()->HtmlText().contains(strPicture))
        << dlg.HtmlView()->HtmlText().toStdString();
    // The inline picture is listed too, at row 0, so row 1 is a.pdf.
    ASSERT_EQ(Item<QListWidget>(dlg, 1003)->count(), 2);
    SelectAttachments(dlg, {1});
    Item<QPushButton>(dlg, 1004)->click();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(m_ui.Notices(),
              std::vector<QString>{QStringLiteral("Bijlage(n) succesvol verwijderd")});
    // The rebuilt message shows its picture too, and the file holds no data: URL.
    EXPECT_TRUE(dlg.HtmlView()->HtmlText().contains(strPicture))
        << dlg.HtmlView()->HtmlText().toStdString();
    const auto vecTexts = InboxTexts();
    ASSERT_EQ(vecTexts.size(), 1u);
    // The stored message still refers to the picture by cid; the data: form exists only in the
    // view and is never written back.
    EXPECT_NE(vecTexts[0].find("cid:logo@x"), std::string::npos);
    EXPECT_EQ(vecTexts[0].find("data:"), std::string::npos);
}

// The batch keeps pictures the HTML shows unless the user ticks them in its question.
TEST_F(RemoveCommands, TheBatchKeepsPicturesTheTextShowsUnlessTicked)
{
    // The same message as the test above: an HTML part showing logo.png by cid, plus a PDF part.
    const std::string strText =
        "From: a@example.org\r\nSubject: plaatje\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"M\"\r\n\r\n--M\r\n"
        "Content-Type: text/html\r\n\r\n<p><img src=\"cid:logo@x\"></p>\r\n--M\r\n"
        "Content-Type: image/png; name=\"logo.png\"\r\nContent-ID: <logo@x>\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nUE5HMQ==\r\n--M\r\n"
        "Content-Type: application/pdf; name=\"a.pdf\"\r\n\r\n%PDF\r\n--M--\r\n";
    // Run once with the picture option unticked and once ticked, each against a fresh Maildir.
    for (const bool bTick : {false, true})
    {
        SCOPED_TRACE(bTick ? "ticked" : "not ticked");
        CScratchMaildir store;
        setenv("MAILDIR", store.Root().c_str(), 1);
        store.Add("", strText, 1600000000, "S");
        m_ui.m_vecMessages.clear();
        // The questions and offered options from the previous run are cleared, so each run checks
        // only its own.
        m_ui.m_vecQuestions.clear();
        m_ui.m_vecOptions.clear();
        m_ui.m_fnConfirm = [](const QString&) { return true; };
        // Tells the fixture whether to tick the option offered with the question.
        m_ui.m_bTickOption = bTick;
        CParclipDlg dlg;
        ASSERT_TRUE(StartAndWait(dlg));
        SelectAllMessages(dlg);
        Item<QPushButton>(dlg, 1033)->click();
        ASSERT_EQ(m_ui.m_vecQuestions.size(), 1u);
        EXPECT_TRUE(m_ui.m_vecQuestions[0].contains(
            QStringLiteral("1 bijlagen zijn afbeeldingen in de tekst")))
            << m_ui.m_vecQuestions[0].toStdString();
        // The question offers exactly one option, to remove pictures shown in the text as well.
        EXPECT_EQ(m_ui.m_vecOptions,
                  std::vector<QString>{QStringLiteral("Ook afbeeldingen in de tekst verwijderen")});
        EXPECT_TRUE(Boxes().empty());
        std::string strNow;
        // There is only one file in cur, so the loop leaves strNow with its content.
        for (const auto& entry : fs::directory_iterator(store.Root() + "/cur"))
            strNow = ReadFile(entry.path().string());
        // The PDF is removed in both runs; only the picture's fate depends on the tick.
        EXPECT_EQ(strNow.find("%PDF"), std::string::npos);
        // Unticked, the picture stays as the text shows it; ticked, its note takes its place.
        EXPECT_EQ(strNow.find("UE5HMQ==") != std::string::npos, !bTick) << strNow;
        EXPECT_EQ(strNow.find("cid:logo@x") != std::string::npos, !bTick) << strNow;
        dlg.reject();
    }
}

// With an archive set for the identity, each removal first stores the compressed original and a
// manifest entry. The notes then name the archived files by absolute path.
TEST_F(RemoveCommands, WithAnArchiveEveryRemovalKeepsTheOriginalFirstAndTheNotesNameTheFiles)
{
    const std::string strFirst = Message("een", {{"a.bin", "QUFB"}, {"b.bin", "QkJC"}});
    const std::string strSecond = Message("twee", {{"c.bin", "Q0ND"}, {"d.bin", "RERE"}});
    m_store.Add("", strFirst, 1600000001, "S");
    m_store.Add("", strSecond, 1600000002, "S");
    // The identity keeps what removals take out, in a folder beside the store.
    const std::string strArchive = m_store.Root() + "-archive";
    CIdentities identities;
    // The identity is tied to this store's root and saved before the dialog is built.
    CIdentity me{"me", "Ik", m_store.Root()};
    me.m_strArchive = strArchive;
    identities.SetIdentity(me);
    ASSERT_EQ(identities.Save(), S_OK);
    // Collects the decompressed content of every original.eml.zst under the archive, at any depth.
    // A multiset keeps duplicates, so counts show how often each original was kept.
    auto originals = [&]
    {
        std::multiset<std::string> set;
        for (const auto& entry : fs::recursive_directory_iterator(strArchive))
        {
            if (entry.path().filename() != "original.eml.zst")
                continue;
            const std::string strBytes = ReadFile(entry.path().string());
            // The buffer is sized from the content size recorded in the zstd frame header, then
            // filled by decompressing the whole file.
            std::string strText(ZSTD_getFrameContentSize(strBytes.data(), strBytes.size()), '\0');
            ZSTD_decompress(strText.data(), strText.size(), strBytes.data(), strBytes.size());
            set.insert(strText);
        }
        return set;
    };

    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // Removes the second attachment of whichever message the dialog shows first.
    SelectAttachments(dlg, {1});
    Item<QPushButton>(dlg, 1004)->click();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(m_ui.Notices(),
              std::vector<QString>{QStringLiteral("Bijlage(n) succesvol verwijderd")});
    // Whichever message the window shows first: its original is kept, and the note names the
    // file of its second attachment.
    const auto kept = originals();
    ASSERT_EQ(kept.size(), 1u);
    const bool bFirst = *kept.begin() == strFirst;
    EXPECT_TRUE(bFirst || *kept.begin() == strSecond);
    // Made absolute because the notes write the absolute archive path.
    const std::string strKept = fs::absolute(strArchive).string();
    EXPECT_NE(dlg.Preview().m_strPreviewText.find("*** Bijlage opgeslagen als '" + strKept + "/"),
              std::string::npos)
        << dlg.Preview().m_strPreviewText;
    // The HTML note links to the kept file.
    EXPECT_NE(dlg.Preview().m_strPreviewHtml.find("<a href=\"file://" + strKept + "/"),
              std::string::npos)
        << dlg.Preview().m_strPreviewHtml;
    // The note names the removed file: b.bin if the first message was shown, d.bin otherwise.
    EXPECT_NE(dlg.Preview().m_strPreviewText.find(bFirst ? "/b.bin' en verwijderd. ***"
                                                         : "/d.bin' en verwijderd. ***"),
              std::string::npos);
    EXPECT_EQ(Item<QListWidget>(dlg, 1003)->count(), 1);

    // The batch keeps the second message's original (the first has its own entry already).
    SelectAllMessages(dlg);
    m_ui.m_fnConfirm = [](const QString&) { return true; };
    m_ui.m_vecMessages.clear();
    Item<QPushButton>(dlg, 1033)->click();
    ASSERT_EQ(m_ui.Notices().size(), 1u);
    EXPECT_TRUE(m_ui.Notices()[0].startsWith(
        QStringLiteral("2 mailtjes verwerkt, 3 bijlagen verwijderd, ")))
        << m_ui.Notices()[0].toStdString();
    // The manifest holds one JSON object per line, so counting newlines counts its entries.
    const std::string strManifest = ReadFile(strArchive + "/manifest.jsonl");
    EXPECT_EQ(std::count(strManifest.begin(), strManifest.end(), '\n'), 6) << strManifest;
    // Entries record the folder the message came from.
    EXPECT_NE(strManifest.find("\"folder\": \"Inbox\""), std::string::npos);
    const auto all = originals();
    // Three originals: each message as first stored appears once, and the third entry equals
    // neither of them.
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.count(strFirst), 1u);
    EXPECT_EQ(all.count(strSecond), 1u);
    dlg.reject();
}

// A plain file sits where the archive folder should be, so creating the folder fails. The removal
// must then stop before the message is rewritten.
TEST_F(RemoveCommands, AnArchiveThatCannotBeWrittenLeavesTheMessageAsItWas)
{
    m_store.Add("", Message("een", {{"a.bin", "QUFB"}}), 1600000001, "S");
    const std::vector<std::string> vecBefore = InboxTexts();
    const std::string strArchive = m_store.Root() + "-archive";
    // The temporary ofstream is written and closed in this statement, so the file exists before
    // the dialog starts.
    std::ofstream(strArchive) << "a file in the archive folder's place";
    CIdentities identities;
    CIdentity me{"me", "Ik", m_store.Root()};
    me.m_strArchive = strArchive;
    identities.SetIdentity(me);
    ASSERT_EQ(identities.Save(), S_OK);

    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    SelectAttachments(dlg, {0});
    Item<QPushButton>(dlg, 1004)->click();
    ASSERT_EQ(Boxes().size(), 1u);
    // The box starts with the archive error and its code, and states that the message was not
    // changed.
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Fout bij bewaren in het archief: 0x")))
        << Boxes()[0].toStdString();
    EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("Het mailtje is niet veranderd.")));
    // The reason is in the window's language too.
    EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("Maken van de archiefmap mislukt")))
        << Boxes()[0].toStdString();
    EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("een deel van het pad is geen map")));
    EXPECT_FALSE(Boxes()[0].contains(QStringLiteral("cannot")));
    // Both the file and the attachment list are as they were before the click.
    EXPECT_EQ(InboxTexts(), vecBefore);
    EXPECT_EQ(Item<QListWidget>(dlg, 1003)->count(), 1);
    dlg.reject();
}

} // namespace
} // namespace vt

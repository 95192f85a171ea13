// The cleanup dialog on a scratch store: its preview against the run that follows, the rules
// in its fields, saved rule sets, the question, Cancel and the summary.
#include "app/CActivityDialog.h"
#include "app/CCleanupDlg.h"
#include "app/CMessageListModel.h"
#include "resources/CTemplateBuilder.h"
#include "tests/app/DialogTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <ctime>
#include <memory>

namespace vt
{
namespace
{
// A message with one attachment of cbSize base64 bytes per name; the type follows the name.
std::string MailWith(const std::string& strSubject, const std::vector<std::string>& vecNames,
                     size_t cbSize = 4000)
{
    // The text body comes first, so every message keeps a body besides its attachments.
    std::string strText =
        "From: Ann <ann@example.org>\r\nTo: you@example.org\r\nSubject: " + strSubject +
        "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
        "boundary=\"B1\"\r\n\r\n--B1\r\nContent-Type: text/plain\r\n\r\n"
        "the text\r\n";
    for (const std::string& strName : vecNames)
    {
        // The name must be longer than 4 characters, so a bare ".png" counts as a PDF. Both
        // Content-Type and filename are written, so type rules can match either the MIME type or
        // the file name.
        const bool bPng = strName.size() > 4 && strName.substr(strName.size() - 4) == ".png";
        strText += "--B1\r\nContent-Type: " + std::string(bPng ? "image/png" : "application/pdf") +
                   "; name=\"" + strName + "\"\r\nContent-Disposition: attachment; filename=\"" +
                   strName + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        // Writes the base64 text in lines of at most 76. For example, cbSize 8000 gives 105 full
        // lines (105×76 = 7980) and one of 20.
        for (size_t i = 0; i < cbSize; i += 76)
            strText += std::string(std::min<size_t>(76, cbSize - i), 'Q') + "\r\n";
    }
    return strText + "--B1--\r\n";
}

// How many message files of a folder still carry an attachment.
int WithAttachments(const test::CScratchMaildir& store, const std::string& strFolder)
{
    // Counts messages, not attachments: a message with two attachments adds only 1.
    int n = 0;
    for (const std::string& strText : store.Texts(strFolder))
        n += strText.find("Content-Disposition: attachment") != std::string::npos ? 1 : 0;
    return n;
}

QLineEdit* Field(CCleanupDlg& dlg, int nId)
{
    // Null if the control is not a line edit, so a wrong id fails where it is used.
    return dynamic_cast<QLineEdit*>(GetDlgItem(&dlg, nId));
}

void Check(CCleanupDlg& dlg, int nId)
{
    // Does nothing if the id is not a button.
    if (auto* pButton = dynamic_cast<QAbstractButton*>(GetDlgItem(&dlg, nId)))
        pButton->setChecked(true);
}

// The Inbox holds een (two attachments of 8000), twee (one of 3000), a plain message and a signed
// one. Archief and Sent hold one message each, added without a time.
class CleanupDialog : public test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The Inbox's mail is recent, the archive's old.
        const std::time_t tRecent = std::time(nullptr) - 10 * 24 * 3600;
        // Ten days old, so an "older than 90d" rule leaves every Inbox message out.
        m_store.Add("", MailWith("een", {"een.pdf", "foto.png"}, 8000), tRecent);
        m_store.Add("", MailWith("twee", {"twee.pdf"}, 3000), tRecent);
        m_store.Add("", test::PlainMessage("a@example.org", "b@example.org", "plat", "text"),
                    tRecent);
        m_store.Add("", test::SignedMessage(), tRecent);
        m_store.AddFolder("Archief");
        m_store.Add("Archief", MailWith("oud", {"oud.png"}, 20000));
        m_store.AddFolder("Sent");
        m_store.Add("Sent", MailWith("verstuurd", {"v.pdf"}, 5000));
    }

    // The main window with its Inbox shown, and the cleanup dialog over it.
    std::unique_ptr<CCleanupDlg> Open(CParclipDlg& main)
    {
        // Returns null if the main window does not start. The first preview is awaited, so each
        // test begins from a settled dialog.
        if (!StartAndWait(main))
            return nullptr;
        std::unique_ptr<CCleanupDlg> pDlg = main.MakeCleanupDialog();
        if (pDlg)
            pDlg->WaitForPreview();
        return pDlg;
    }
};

TEST_F(CleanupDialog, ThePreviewIsWhatTheRunFreesAndTheFolderIsReadAgain)
{
    CParclipDlg main;
    std::unique_ptr<CCleanupDlg> pDlg = Open(main);
    ASSERT_TRUE(pDlg);
    // Whole store with Sent left out: een, twee and oud, with 4 attachments among them.
    Check(*pDlg, IDC_CLEAN_SCOPE_STORE);
    Field(*pDlg, IDC_CLEAN_EXCLUDE)->setText(QStringLiteral("Sent"));
    pDlg->WaitForPreview();
    ASSERT_TRUE(pDlg->HasPreview());
    const CCleanupDlg::CPreview preview = pDlg->Preview();
    ASSERT_EQ(preview.hr, S_OK);
    EXPECT_EQ(preview.nMessages, 3);
    EXPECT_EQ(preview.nAttachments, 4);
    // The base64 text alone is 2×8000 + 3000 + 20000 = 39000 characters.
    EXPECT_GT(preview.cbFreed, 30000);
    // Folders appear in Inbox, then Archief order; Sent is absent because it is excluded.
    ASSERT_EQ(preview.vecFolders.size(), 2u);
    EXPECT_EQ(preview.vecFolders[0].strPath, "Inbox");
    EXPECT_EQ(preview.vecFolders[0].nMessages, 2);
    EXPECT_EQ(preview.vecFolders[1].strPath, "Archief");
    ASSERT_FALSE(preview.vecLargest.empty());
    EXPECT_EQ(preview.vecLargest[0].strName, "oud.png");
    EXPECT_EQ(preview.vecLargest[0].strFolder, "Archief");
    EXPECT_EQ(preview.vecLargest[0].strFrom, "Ann");
    EXPECT_TRUE(pDlg->IsStartEnabled());
    // The preview wrote nothing.
    EXPECT_EQ(WithAttachments(m_store, ""), 2);
    // The preview only reads, so both Inbox messages with attachments still carry them.
    EXPECT_EQ(WithAttachments(m_store, "Archief"), 1);

    m_ui.m_fnConfirm = [](const QString&) { return true; };
    // Stripping keeps every message, so this count should still hold once the folder is read
    // again.
    const size_t nRowsBefore = main.MessageModel()->rowCount();
    // OnStart asks once, then runs. Every figure of the run must equal the preview's.
    ASSERT_TRUE(pDlg->OnStart());
    ASSERT_EQ(m_ui.m_vecQuestions.size(), 1u);
    EXPECT_TRUE(m_ui.m_vecQuestions[0].contains(QStringLiteral("4 bijlagen uit 3 mailtjes")))
        << m_ui.m_vecQuestions[0].toStdString();
    const CCleanupDlg::CRunResult& run = pDlg->LastRun();
    EXPECT_EQ(run.hr, S_OK);
    EXPECT_FALSE(run.bCancelled);
    EXPECT_EQ(run.nMessages, preview.nMessages);
    EXPECT_EQ(run.nAttachments, preview.nAttachments);
    EXPECT_EQ(run.cbFreed, preview.cbFreed);
    EXPECT_EQ(run.skipped, preview.skipped);
    // The left-out folder is untouched.
    EXPECT_EQ(WithAttachments(m_store, ""), 0);
    EXPECT_EQ(WithAttachments(m_store, "Archief"), 0);
    // Sent still holds its one attachment.
    EXPECT_EQ(WithAttachments(m_store, "Sent"), 1);
    ASSERT_EQ(m_ui.Notices().size(), 1u);
    EXPECT_TRUE(m_ui.Notices()[0].startsWith(QStringLiteral("Opruimen klaar: 3 mailtjes")))
        << m_ui.Notices()[0].toStdString();
    // The folder shown was read again.
    EXPECT_EQ(static_cast<size_t>(main.MessageModel()->rowCount()), nRowsBefore);
    // What is left to free now: nothing.
    pDlg->WaitForPreview();
    // A new preview after the run finds nothing left, so Start is disabled.
    EXPECT_EQ(pDlg->Preview().nMessages, 0);
    EXPECT_FALSE(pDlg->IsStartEnabled());
}

TEST_F(CleanupDialog, ChangingARuleUpdatesThePreview)
{
    CParclipDlg main;
    std::unique_ptr<CCleanupDlg> pDlg = Open(main);
    ASSERT_TRUE(pDlg);
    ASSERT_TRUE(pDlg->HasPreview());
    // The default scope is the shown folder, where een and twee have attachments.
    EXPECT_EQ(pDlg->Preview().nMessages, 2); // this folder: the Inbox
    struct Step
    {
        const char* pszWhat;
        std::function<void()> change;
        int nMessages;
        int nAttachments;
    };
    // Changes are cumulative: each step keeps the earlier ones. "Whole store" gives 4 and 5
    // because the plain message has no attachments and the signed one is skipped. By "attachments
    // from 10K", Sent is still left out and PDFs excluded, leaving only oud.png.
    const Step steps[] = {
        {"whole store", [&] { Check(*pDlg, IDC_CLEAN_SCOPE_STORE); }, 4, 5},
        {"leave out Sent",
         [&] { Field(*pDlg, IDC_CLEAN_EXCLUDE)->setText(QStringLiteral("Sent")); }, 3, 4},
        {"pictures only",
         [&] { Field(*pDlg, IDC_CLEAN_TYPES)->setText(QStringLiteral("image/*")); }, 2, 2},
        {"not the PDFs, all types",
         [&]
         {
             Field(*pDlg, IDC_CLEAN_TYPES)->clear();
             Field(*pDlg, IDC_CLEAN_EXCLUDE_TYPES)->setText(QStringLiteral("*.pdf"));
         },
         2, 2},
        {"attachments from 10K",
         [&] { Field(*pDlg, IDC_CLEAN_MIN_ATTACHMENT)->setText(QStringLiteral("10K")); }, 1, 1},
        {"messages from 1M",
         [&] { Field(*pDlg, IDC_CLEAN_MIN_MESSAGE)->setText(QStringLiteral("1M")); }, 0, 0},
        {"received before 2000",
         [&]
         {
             Field(*pDlg, IDC_CLEAN_MIN_MESSAGE)->clear();
             Field(*pDlg, IDC_CLEAN_BEFORE)->setText(QStringLiteral("2000-01-01"));
         },
         0, 0},
        {"older than 90 days",
         [&]
         {
             // The 10K limit from earlier still holds, and only Archief's message is old: 1 and 1.
             Field(*pDlg, IDC_CLEAN_BEFORE)->clear();
             Field(*pDlg, IDC_CLEAN_OLDER)->setText(QStringLiteral("90d"));
         },
         1, 1},
    };
    for (const Step& step : steps)
    {
        step.change();
        pDlg->WaitForPreview();
        ASSERT_TRUE(pDlg->HasPreview()) << step.pszWhat;
        EXPECT_EQ(pDlg->Preview().nMessages, step.nMessages) << step.pszWhat;
        EXPECT_EQ(pDlg->Preview().nAttachments, step.nAttachments) << step.pszWhat;
        // Start is enabled exactly when the preview finds something to do.
        EXPECT_EQ(pDlg->IsStartEnabled(), step.nMessages > 0) << step.pszWhat;
    }
}

TEST_F(CleanupDialog, NoToTheQuestionChangesNothing)
{
    CParclipDlg main;
    std::unique_ptr<CCleanupDlg> pDlg = Open(main);
    ASSERT_TRUE(pDlg);
    Check(*pDlg, IDC_CLEAN_SCOPE_STORE);
    pDlg->WaitForPreview();
    const auto before = m_store.Texts();
    const auto archiveBefore = m_store.Texts("Archief");
    m_ui.m_fnConfirm = [](const QString&) { return false; };
    // A no makes OnStart return false, with no summary box and no file changed.
    EXPECT_FALSE(pDlg->OnStart());
    EXPECT_EQ(m_ui.m_vecQuestions.size(), 1u);
    EXPECT_EQ(m_store.Texts(), before);
    EXPECT_EQ(m_store.Texts("Archief"), archiveBefore);
    EXPECT_TRUE(m_ui.m_vecMessages.empty());
}

TEST_F(CleanupDialog, CancelStopsAfterTheCurrentMessage)
{
    CParclipDlg main;
    std::unique_ptr<CCleanupDlg> pDlg = Open(main);
    ASSERT_TRUE(pDlg);
    Check(*pDlg, IDC_CLEAN_SCOPE_STORE);
    pDlg->WaitForPreview();
    ASSERT_EQ(pDlg->Preview().nMessages, 4);
    m_ui.m_fnConfirm = [](const QString&) { return true; };
    int nDone = 0;
    // The observer runs after each message. Clicking the activity dialog's Cancel on the first
    // stops the run before the second.
    pDlg->SetMessageDoneObserver(
        [&](const CStripResult&)
        {
            // Cancel as the button does, while the first message is being done.
            if (++nDone == 1)
                dynamic_cast<QPushButton*>(GetDlgItem(pDlg->ActivityDialog(), IDCANCEL))->click();
        });
    ASSERT_TRUE(pDlg->OnStart());
    EXPECT_EQ(nDone, 1);
    EXPECT_TRUE(pDlg->LastRun().bCancelled);
    EXPECT_EQ(pDlg->LastRun().nMessages, 1);
    // Four messages in scope had attachments and one was stripped, leaving three.
    EXPECT_EQ(WithAttachments(m_store, "") + WithAttachments(m_store, "Archief") +
                  WithAttachments(m_store, "Sent"),
              3); // four had attachments, one was done
    ASSERT_EQ(m_ui.Notices().size(), 1u);
    EXPECT_TRUE(m_ui.Notices()[0].startsWith(QStringLiteral("Opruimen afgebroken: 1 mailtjes")))
        << m_ui.Notices()[0].toStdString();
}

TEST_F(CleanupDialog, TheSummaryNamesWhatWasSkippedByReason)
{
    // The Inbox now holds six messages. Four are skipped: the plain one (no attachments), two
    // signed ones and the untyped one (its body would be lost).
    m_store.Add("", test::UntypedBodyMessage());
    m_store.Add("", test::SignedMessage());
    CParclipDlg main;
    std::unique_ptr<CCleanupDlg> pDlg = Open(main);
    ASSERT_TRUE(pDlg);
    // The preview counts every message of the Inbox, the one the listing already ruled out
    // (no attachments) among the skipped.
    pDlg->WaitForPreview();
    EXPECT_EQ(qobject_cast<QLabel*>(GetDlgItem(pDlg.get(), IDC_CLEAN_STATUS))->text(),
              QStringLiteral("6 mailtjes bekeken; 4 overgeslagen."));
    m_ui.m_fnConfirm = [](const QString&) { return true; };
    ASSERT_TRUE(pDlg->OnStart());
    const std::map<std::string, int> expected{
        {"body would be lost", 1}, {"no attachments", 1}, {"signed", 2}};
    // One count per reason, keyed by the reason's untranslated text.
    EXPECT_EQ(pDlg->LastRun().skipped, expected);
    ASSERT_EQ(m_ui.Notices().size(), 1u);
    // The summary lists the reasons translated, in the same order as the map's keys.
    EXPECT_TRUE(m_ui.Notices()[0].endsWith(
        QStringLiteral("Overgeslagen:\n1: de tekst van het bericht zou verloren gaan\n"
                       "1: geen bijlagen\n2: ondertekend")))
        << m_ui.Notices()[0].toStdString();
}

TEST_F(CleanupDialog, ASavedRuleSetIsLoadedBackIntoTheFields)
{
    CParclipDlg main;
    std::unique_ptr<CCleanupDlg> pDlg = Open(main);
    ASSERT_TRUE(pDlg);
    // Tree scope and the inline box are set too, so radio and check states are also round-tripped.
    Check(*pDlg, IDC_CLEAN_SCOPE_TREE);
    const std::pair<int, QString> fields[] = {
        {IDC_CLEAN_EXCLUDE, QStringLiteral("Sent, Archief")},
        {IDC_CLEAN_OLDER, QStringLiteral("6m")},
        {IDC_CLEAN_MIN_MESSAGE, QStringLiteral("512K")},
        {IDC_CLEAN_MIN_ATTACHMENT, QStringLiteral("2M")},
        {IDC_CLEAN_TYPES, QStringLiteral("image/*, *.pdf")},
        {IDC_CLEAN_EXCLUDE_TYPES, QStringLiteral("*.p7s")},
    };
    for (const auto& [nId, strText] : fields)
        Field(*pDlg, nId)->setText(strText);
    dynamic_cast<QCheckBox*>(GetDlgItem(pDlg.get(), IDC_CLEAN_INLINE))->setChecked(true);
    Field(*pDlg, IDC_CLEAN_RULES_NAME)->setText(QStringLiteral("groot-en-oud"));
    pDlg->OnSaveRules();
    EXPECT_EQ(pDlg->ErrorText(), QStringLiteral("Regels 'groot-en-oud' opgeslagen."));
    // The first dialog is destroyed, so the fields can only come back from what was saved.
    pDlg.reset();

    std::unique_ptr<CCleanupDlg> pAgain = main.MakeCleanupDialog();
    ASSERT_TRUE(pAgain);
    // A new dialog starts with empty fields, proving the load below restores them.
    EXPECT_TRUE(Field(*pAgain, IDC_CLEAN_TYPES)->text().isEmpty());
    Field(*pAgain, IDC_CLEAN_RULES_NAME)->setText(QStringLiteral("groot-en-oud"));
    pAgain->OnLoadRules();
    for (const auto& [nId, strText] : fields)
        EXPECT_EQ(Field(*pAgain, nId)->text(), strText) << nId;
    EXPECT_TRUE(
        dynamic_cast<QRadioButton*>(GetDlgItem(pAgain.get(), IDC_CLEAN_SCOPE_TREE))->isChecked());
    EXPECT_TRUE(dynamic_cast<QCheckBox*>(GetDlgItem(pAgain.get(), IDC_CLEAN_INLINE))->isChecked());
    EXPECT_TRUE(pAgain->ErrorText().isEmpty());

    // A name that is none, and one that was never saved, are told in the error line.
    Field(*pAgain, IDC_CLEAN_RULES_NAME)->setText(QStringLiteral(".verborgen"));
    // A name starting with a dot is refused as a name, and a name never saved fails to load. Both
    // are reported in the error line, not a box.
    pAgain->OnLoadRules();
    EXPECT_TRUE(pAgain->ErrorText().contains(QStringLiteral("geen naam voor regels")));
    Field(*pAgain, IDC_CLEAN_RULES_NAME)->setText(QStringLiteral("nooit"));
    pAgain->OnLoadRules();
    EXPECT_TRUE(pAgain->ErrorText().startsWith(QStringLiteral("De regels kunnen niet")));
}

TEST_F(CleanupDialog, BadInputIsShownAndBlocksStart)
{
    CParclipDlg main;
    std::unique_ptr<CCleanupDlg> pDlg = Open(main);
    ASSERT_TRUE(pDlg);
    ASSERT_TRUE(pDlg->IsStartEnabled());
    const auto before = m_store.Texts();
    struct Row
    {
        int nId;
        const char* pszValue;
        const char* pszError;
    };
    // Each value is set alone and cleared before the next. For example, "1.5M" is not accepted as
    // a size and "2" has no unit, so it is no age.
    const Row rows[] = {
        {IDC_CLEAN_MIN_MESSAGE, "1.5M", "Mailtjes vanaf: '1.5M' is geen grootte"},
        {IDC_CLEAN_MIN_ATTACHMENT, "veel", "Bijlagen vanaf: 'veel' is geen grootte"},
        {IDC_CLEAN_BEFORE, "2024-13-45", "Ontvangen vóór: '2024-13-45' is geen datum"},
        {IDC_CLEAN_BEFORE, "31-01-2024", "Ontvangen vóór: '31-01-2024' is geen datum"},
        {IDC_CLEAN_OLDER, "2", "Ouder dan: '2' is geen leeftijd"},
    };
    m_ui.m_fnConfirm = [](const QString&) { return true; };
    for (const Row& row : rows)
    {
        Field(*pDlg, row.nId)->setText(QString::fromUtf8(row.pszValue));
        EXPECT_TRUE(pDlg->ErrorText().startsWith(QString::fromUtf8(row.pszError)))
            << pDlg->ErrorText().toStdString();
        EXPECT_FALSE(pDlg->IsStartEnabled()) << row.pszValue;
        // OnStart refuses bad input before asking, even though the confirm would answer yes.
        EXPECT_FALSE(pDlg->OnStart()) << row.pszValue;
        Field(*pDlg, row.nId)->clear();
        // Clearing the field redoes the preview, clears the error and enables Start again.
        pDlg->WaitForPreview();
        EXPECT_TRUE(pDlg->ErrorText().isEmpty());
        EXPECT_TRUE(pDlg->IsStartEnabled()) << row.pszValue;
    }
    EXPECT_TRUE(m_ui.m_vecQuestions.empty());
    // No bad rule asked a question or changed any file.
    EXPECT_EQ(m_store.Texts(), before);
}

} // namespace
} // namespace vt

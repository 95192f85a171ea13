// Identities, store failures and what the dialog does after them.
#include "app/CActivityDialog.h"
#include "app/CMessageListModel.h"
#include "resources/CTemplateBuilder.h"
#include "store/StoreNamespace.h"
#include "support/CHTMLCtrl.h"
#include "support/DebugLog.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/support/CFaultyStore.h"

#include <QListWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

namespace vt
{
namespace
{

using test::CScratchMaildir;
using test::HtmlMessage;
using test::PlainMessage;
using test::WaitFor;

// Binary read keeps the identities file's bytes as written, so it can be compared with the bytes
// from before the dialog ran.
std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Two scratch stores, each holding one message with its own subject, belong to the identities Anna
// and Bob; Anna is the last and default user. The saved file's bytes are kept so tests can check
// the dialog leaves it as it was.
class DialogIdentities : public test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        m_other.Add("", PlainMessage("b@x", "me@x", "van Bob", "b"), 1600000000, "S");
        m_store.Add("", PlainMessage("a@x", "me@x", "van Anna", "a"), 1600000000, "S");
        CIdentities identities;
        identities.SetIdentity({"id-anna", "Anna", m_store.Root()});
        identities.SetIdentity({"id-bob", "Bob", m_other.Root()});
        identities.SetValue(CIdentities::LAST_USERNAME, "Anna");
        identities.SetValue(CIdentities::LAST_USER_ID, "id-anna");
        identities.SetValue(CIdentities::DEFAULT_USER_ID, "id-anna");
        ASSERT_EQ(identities.Save(), S_OK);
        m_strFileBefore = ReadFile(CIdentities::DefaultPath());
    }

    // The subject of the first row tells which store is loaded; with no row it is empty.
    std::string FirstSubject(CParclipDlg& dlg)
    {
        const MessageRecord* pRec = dlg.MessageModel()->Record(0);
        return pRec ? pRec->szSubject : std::string();
    }

    CScratchMaildir m_other;
    std::string m_strFileBefore;
};

TEST_F(DialogIdentities, LastUserOpensAndTheListShowsAll)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // Control 1029 lists the identities in the order saved, so row 0 is Anna.
    auto* pList = qobject_cast<QListWidget*>(GetDlgItem(&dlg, 1029));
    ASSERT_EQ(pList->count(), 2);
    EXPECT_EQ(pList->currentRow(), 0);
    EXPECT_EQ(FirstSubject(dlg), "van Anna");
    EXPECT_EQ(ReadFile(CIdentities::DefaultPath()), m_strFileBefore);
    dlg.reject();
}

TEST_F(DialogIdentities, MyUsernameChoosesTheIdentityAndTheFileIsRestored)
{
    // The "MyUsername" setting chooses Bob over the last user, and "Logfile" turns on the debug
    // log, which records the identity values read.
    CSettings::WriteString(QStringLiteral("MyUsername"), QStringLiteral("Bob"));
    CSettings::WriteInt(QStringLiteral("Logfile"), 1);
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // The log is switched off once start-up has run, so the file holds only the start-up lines
    // read below.
    g_bLogEnabled = false;
    EXPECT_EQ(FirstSubject(dlg), "van Bob");
    EXPECT_EQ(qobject_cast<QListWidget*>(GetDlgItem(&dlg, 1029))->currentRow(), 1);
    // The values are back as they were; "Start As" did not exist and does not now.
    CIdentities after;
    ASSERT_EQ(after.Load(), S_OK);
    EXPECT_EQ(after.GetValue(CIdentities::LAST_USER_ID), "id-anna");
    bool bFound = true;
    after.GetValue(CIdentities::START_AS, &bFound);
    EXPECT_FALSE(bFound);
    const std::string strLog = ReadFile(g_szLogPath);
    // The log written at the default path is removed so it does not build up over runs.
    std::remove(g_szLogPath.c_str());
    // "Start As" is logged with an empty value because the file has no such entry.
    for (const char* pszLine :
         {" - Defined identities:\r\n", " - id-anna: Anna\r\n", " - id-bob: Bob\r\n",
          " - Last User: Anna\r\n", " - Last User ID: id-anna\r\n",
          " - Default User ID: id-anna\r\n", " - Start As: \r\n", " - Chosen identity: id-bob\r\n"})
        EXPECT_NE(strLog.find(pszLine), std::string::npos) << pszLine;
    dlg.reject();
}

// Clicks the centre of the row's rectangle in the viewport, as a user would, so the list's own
// selection handling runs.
void ClickRow(QListWidget* pList, int nRow)
{
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {},
                      pList->visualItemRect(pList->item(nRow)).center());
}

TEST_F(DialogIdentities, SwitchingLoadsTheOtherStoreAndRestoresTheFile)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    auto* pList = qobject_cast<QListWidget*>(GetDlgItem(&dlg, 1029));
    // Choosing Bob's row loads Bob's store; the identities file still ends up byte for byte as
    // before.
    ClickRow(pList, 1);
    ASSERT_TRUE(WaitFor([&] { return FirstSubject(dlg) == "van Bob"; }));
    EXPECT_EQ(ReadFile(CIdentities::DefaultPath()), m_strFileBefore);
    // The keyboard chooses as well.
    QTest::keyClick(pList, Qt::Key_Up);
    ASSERT_TRUE(WaitFor([&] { return FirstSubject(dlg) == "van Anna"; }));
    EXPECT_EQ(ReadFile(CIdentities::DefaultPath()), m_strFileBefore);
    EXPECT_TRUE(Boxes().empty());
    dlg.reject();
}

TEST_F(DialogIdentities, OnlyTheUsersChoiceOfAnotherIdentityReloads)
{
    // No row of the list is current at the start (the last user is not in it), so the focus
    // entering the list makes one current by itself.
    CIdentities identities;
    ASSERT_EQ(identities.Load(), S_OK);
    // An unknown last user leaves no row current, which the comment above relies on.
    identities.SetValue(CIdentities::LAST_USERNAME, "Nobody");
    ASSERT_EQ(identities.Save(), S_OK);
    m_store.AddFolder("Archief");
    m_store.Add("Archief", PlainMessage("c@x", "me@x", "in Archief", "c"), 1600000000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    auto* pList = qobject_cast<QListWidget*>(GetDlgItem(&dlg, 1029));
    auto* pTree = qobject_cast<QTreeWidget*>(GetDlgItem(&dlg, 1000));
    // Top-level item 1 is the "Archief" folder added above; opening it changes what the first row
    // shows.
    QTreeWidgetItem* pArchive = pTree->topLevelItem(1);
    ASSERT_NE(pArchive, nullptr);
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {},
                      pTree->visualItemRect(pArchive).center());
    ASSERT_TRUE(WaitFor([&] { return FirstSubject(dlg) == "in Archief"; }));

    pList->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // A click on the identity that is open already reloads nothing either.
    const int nOpen = pList->currentRow() >= 0 ? pList->currentRow() : 0;
    ClickRow(pList, nOpen);
    QApplication::processEvents();
    // The message list and the folder tree keep the Archief state, so neither the focus nor the
    // click reloaded the store.
    EXPECT_EQ(FirstSubject(dlg), "in Archief");
    EXPECT_EQ(pTree->currentItem(), pArchive);
    EXPECT_TRUE(Boxes().empty());
    dlg.reject();
}

TEST_F(DialogIdentities, FailedInitialisationRestoresTheFileAndKeepsTheWindow)
{
    CSettings::WriteString(QStringLiteral("MyUsername"), QStringLiteral("Bob"));
    // The factory wraps a real namespace in one that fails Initialize with E_ACCESSDENIED, so the
    // dialog hits the failure while opening the store.
    CStoreSession::SetNamespaceFactory(
        [](IStoreNamespace** pp)
        {
            CStorePtr<IStoreNamespace> pInner;
            CreateStoreNamespace(pInner.Put(), nullptr);
            auto pPlan = std::make_shared<CFaultPlan>();
            pPlan->Fail(StoreCall::Initialize, E_ACCESSDENIED);
            return CreateFaultyNamespace(pInner.Get(), pPlan, pp);
        });
    CParclipDlg dlg;
    dlg.Create();
    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }));
    ASSERT_EQ(Boxes().size(), 1u);
    // The box gives the failed call, its HRESULT in hex and a Dutch explanation of the error.
    EXPECT_EQ(Boxes()[0], QStringLiteral("Error initializing IStoreNamespace: 0x80070005\nOpenen "
                                         "van de mailopslag mislukt: geen toestemming "
                                         "(onvoldoende rechten)."));
    EXPECT_EQ(ReadFile(CIdentities::DefaultPath()), m_strFileBefore);
    // The window stays, without mail, and says how to open some.
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_TRUE(dlg.ListHintText().startsWith(QStringLiteral("Nog geen mail geopend")))
        << dlg.ListHintText().toStdString();
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 0);
    dlg.reject();
}

class DialogFailures : public test::DialogTest
{
protected:
    // Installs a factory that wraps each new namespace with m_pPlan; the plan is shared, so faults
    // set or cleared later also reach a namespace the dialog already holds.
    void UseFaultPlan()
    {
        CStoreSession::SetNamespaceFactory(
            [this](IStoreNamespace** pp)
            {
                CStorePtr<IStoreNamespace> pInner;
                CreateStoreNamespace(pInner.Put(), nullptr);
                return CreateFaultyNamespace(pInner.Get(), m_pPlan, pp);
            });
    }
    std::shared_ptr<CFaultPlan> m_pPlan = std::make_shared<CFaultPlan>();
};

TEST_F(DialogFailures, NamespaceThatCannotBeMadeEndsTheProgram)
{
    // The factory itself fails, so no namespace exists and the dialog ends instead of staying
    // open.
    CStoreSession::SetNamespaceFactory([](IStoreNamespace**) { return E_OUTOFMEMORY; });
    CParclipDlg dlg;
    dlg.Create();
    ASSERT_TRUE(WaitFor([&] { return dlg.IsEnded(); }));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Error creating IStoreNamespace: 0x8007000e"));
    EXPECT_EQ(dlg.result(), 1);
    // Ending this way saves no window position: the "wp.left" setting stays absent.
    EXPECT_FALSE(CSettings::Contains(QStringLiteral("wp.left")));
}

// The store call to fail and the exact box text it must produce.
struct FolderFailureRow
{
    StoreCall call;
    const char* pszText;
};

class DialogFolderFailure : public DialogFailures,
                            public ::testing::WithParamInterface<FolderFailureRow>
{
};

TEST_P(DialogFolderFailure, ShowsItsTextAndLeavesTheItemsInert)
{
    const FolderFailureRow row = GetParam();
    m_store.Add("", HtmlMessage("a", "<p>a</p>", {"a.bin"}), 1600000000, "S");
    m_store.Add("", HtmlMessage("b", "<p>b</p>", {"b.bin"}), 1600001000, "S");
    m_store.AddFolder("Archief");
    UseFaultPlan();
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    ASSERT_TRUE(Boxes().empty());
    ASSERT_EQ(dlg.MessageModel()->rowCount(), 2);

    // The fault is armed only after start-up, so loading the inbox succeeds and only opening
    // Archief fails.
    m_pPlan->Fail(row.call, E_FAIL);
    auto* pTree = qobject_cast<QTreeWidget*>(GetDlgItem(&dlg, 1000));
    QTreeWidgetItem* pArchief = pTree->topLevelItem(1);
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {},
                      pTree->visualItemRect(pArchief).center());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QString::fromLatin1(row.pszText));
    // The activity window is hidden again after the failure, and the dialog stays open.
    EXPECT_FALSE(dlg.ActivityDialog()->isVisible());
    EXPECT_FALSE(dlg.IsEnded());

    // The old items stay, but selecting one reads nothing and offers no attachment.
    m_pPlan->Clear();
    const int nOpensBefore = m_pPlan->GetCallCount(StoreCall::OpenMessageStream);
    auto* pList = qobject_cast<QTreeView*>(GetDlgItem(&dlg, 1001));
    pList->selectionModel()->select(dlg.MessageModel()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect |
                                        QItemSelectionModel::Rows);
    EXPECT_EQ(m_pPlan->GetCallCount(StoreCall::OpenMessageStream), nOpensBefore);
    EXPECT_EQ(qobject_cast<QListWidget*>(GetDlgItem(&dlg, 1003))->count(), 0);
    EXPECT_EQ(dlg.Preview().m_nAttachments, 0);
    EXPECT_EQ(Boxes().size(), 1u);
    dlg.reject();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DialogFolderFailure,
    ::testing::Values(FolderFailureRow{StoreCall::OpenFolder, "Error opening folder 2: "
                                                              "0x80004005\nOpenen van de map "
                                                              "mislukt."},
                      FolderFailureRow{StoreCall::GetFolderProps,
                                       "Error getting folder properties for folder 2: "
                                       "0x80004005\nOpenen van de map mislukt."}),
    [](const auto& info)
    { return info.param.call == StoreCall::OpenFolder ? "OpenFolder" : "GetFolderProps"; });

TEST_F(DialogFailures, UnreadableMessageWarnsAndEmptiesTheAttachmentList)
{
    m_store.Add("", HtmlMessage("a", "<p>a</p>", {"a.bin"}), 1600000000, "S");
    m_store.Add("", HtmlMessage("b", "<p>b</p>", {"b.bin"}), 1600001000, "S");
    UseFaultPlan();
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    auto* pAttachments = qobject_cast<QListWidget*>(GetDlgItem(&dlg, 1003));
    // The message shown at start has one attachment, so the list has one entry.
    ASSERT_EQ(pAttachments->count(), 1);
    // Every later read fails with a read fault, so selecting row 0 fails while reading the
    // message.
    m_pPlan->Fail(StoreCall::Read, STG_E_READFAULT);
    auto* pList = qobject_cast<QTreeView*>(GetDlgItem(&dlg, 1001));
    pList->selectionModel()->select(dlg.MessageModel()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect |
                                        QItemSelectionModel::Rows);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Error reading message: 0x8003001e\nLezen van het "
                                         "bericht mislukt: lees- of schrijffout van het "
                                         "apparaat."));
    EXPECT_EQ(pAttachments->count(), 0);
    EXPECT_EQ(dlg.Preview().m_nAttachments, 0);
    // The text of the message shown before stays on screen.
    EXPECT_EQ(dlg.HtmlView()->HtmlText(), QStringLiteral("<p>b</p>"));

    // Now opening the message stream fails, which gives a different text than the failed read
    // above.
    m_pPlan->Fail(StoreCall::OpenMessageStream, STG_E_FILENOTFOUND);
    pList->selectionModel()->select(dlg.MessageModel()->index(1, 0),
                                    QItemSelectionModel::ClearAndSelect |
                                        QItemSelectionModel::Rows);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], QStringLiteral("Error opening message: 0x80030002\nLezen van het "
                                         "bericht mislukt: de map of het bericht bestaat niet "
                                         "(meer)."));
    dlg.reject();
}

TEST_F(DialogFailures, StoreWithoutInboxShowsAnEmptyList)
{
    m_store.Add("", PlainMessage("a@x", "b@x", "s", "t"), 1600000000, "S");
    // The plan can be armed before it is installed, since the factory only keeps a pointer to it.
    m_pPlan->Fail(StoreCall::GetFirstSubFolder, E_FAIL);
    UseFaultPlan();
    CParclipDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // StartAndWait would time out here: with no inbox item, no box and the dialog not ending, none
    // of its conditions turns true, so the test waits on the call count instead.
    ASSERT_TRUE(WaitFor([&] { return m_pPlan->GetCallCount(StoreCall::GetFirstSubFolder) >= 5; }));
    // Lets start-up events still queued run before the checks.
    QApplication::processEvents();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_EQ(dlg.InboxItem(), nullptr);
    EXPECT_EQ(qobject_cast<QTreeWidget*>(GetDlgItem(&dlg, 1000))->topLevelItemCount(), 0);
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 0);
    EXPECT_FALSE(dlg.ActivityDialog()->isVisible());
    dlg.reject();
}

TEST_F(DialogFailures, ActivityCancelOnlyRaisesTheFlag)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    CActivityDialog* pActivity = dlg.ActivityDialog();
    // The flag is cleared first so the check reflects only the Escape key.
    pActivity->ClearCancelled();
    pActivity->ShowText(QStringLiteral("bezig"));
    // Escape and close only raise the cancelled flag; the window stays visible either way, so it
    // is hidden explicitly afterwards.
    QTest::keyClick(pActivity, Qt::Key_Escape);
    EXPECT_TRUE(pActivity->IsCancelled());
    EXPECT_TRUE(pActivity->isVisible());
    pActivity->ClearCancelled();
    pActivity->close();
    EXPECT_TRUE(pActivity->IsCancelled());
    EXPECT_TRUE(pActivity->isVisible());
    pActivity->hide();
    dlg.reject();
}

} // namespace
} // namespace vt

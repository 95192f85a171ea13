// The real main dialog on small Maildirs: start-up, folders, list, sorting and preview.
#include "app/CAttachmentDelegate.h"
#include "app/CMessageListModel.h"
#include "app/CMyHeaderCtrl.h"
#include "resources/CTemplateBuilder.h"
#include "support/CHTMLCtrl.h"
#include "support/DebugLog.h"
#include "support/ScreenText.h"
#include "tests/app/DialogTestSupport.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>
#include <sstream>

namespace vt
{
namespace
{

using test::HtmlMessage;
using test::PlainMessage;
using test::WaitFor;

// The helpers reach controls by dialog item id and drive them with real mouse events where the
// dialog reacts only to user input.
class MainDialog : public test::DialogTest
{
protected:
    // qobject_cast gives null when the id has no control or the control is of another type.
    template <class T> T* Item(CParclipDlg& dlg, int nId)
    {
        return qobject_cast<T*>(GetDlgItem(&dlg, nId));
    }

    // The name must match exactly one item at any depth. Scrolling first puts the item's rectangle
    // inside the viewport. The real click matters because setting the current item in code loads
    // nothing, as ProgramTreeChangesLoadNothing shows.
    void ClickFolder(CParclipDlg& dlg, const QString& strName)
    {
        auto* pTree = Item<QTreeWidget>(dlg, 1000);
        const auto found = pTree->findItems(strName, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << strName.toStdString();
        pTree->scrollToItem(found.first());
        QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {},
                          pTree->visualItemRect(found.first()).center());
    }

    void ClickColumn(CParclipDlg& dlg, int nColumn)
    {
        QHeaderView* pHeader = dlg.HeaderCtrl();
        // The click goes to the middle of the section: its viewport position plus half its width.
        const int x = pHeader->sectionViewportPosition(nColumn) + pHeader->sectionSize(nColumn) / 2;
        QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {},
                          QPoint(x, pHeader->height() / 2));
        QApplication::processEvents(); // the posted sort request
    }

    // This reads the model, not the view, so the result follows the row order after each sort.
    std::vector<std::string> Column(CParclipDlg& dlg, int nColumn)
    {
        std::vector<std::string> texts;
        CMessageListModel* pModel = dlg.MessageModel();
        for (int i = 0; i < pModel->rowCount(); ++i)
            texts.push_back(
                pModel->data(pModel->index(i, nColumn), Qt::DisplayRole).toString().toStdString());
        return texts;
    }

    // This clears the selection and then selects whole rows, so exactly the listed rows end up
    // selected.
    void SelectRows(CParclipDlg& dlg, std::initializer_list<int> rows)
    {
        auto* pList = Item<QTreeView>(dlg, 1001);
        pList->selectionModel()->clearSelection();
        for (int nRow : rows)
            pList->selectionModel()->select(dlg.MessageModel()->index(nRow, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
    }
};

// The three messages are stored out of date order but listed oldest first, sorted on column 2. The
// newest, last row is selected, is the session's current message, and is previewed as plain text
// with the HTML view hidden.
TEST_F(MainDialog, StartupEndsWithInboxLoadedAndNewestShown)
{
    m_store.Add("", PlainMessage("Oud <o@x>", "me@x", "oud", "old body"), 1600000000, "S");
    m_store.Add("", PlainMessage("Nieuw <n@x>", "me@x", "nieuw", "new body"), 1700000000, "S");
    m_store.Add("", PlainMessage("Midden <m@x>", "me@x", "midden", "mid"), 1650000000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(dlg.MessageModel()->rowCount(), 3);
    EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"oud", "midden", "nieuw"}));
    auto* pList = Item<QTreeView>(dlg, 1001);
    const auto selected = pList->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 2);
    EXPECT_EQ(dlg.Session().CurrentMessageId(), dlg.MessageModel()->Record(2)->dwMessageId);
    EXPECT_EQ(dlg.Preview().m_strPreviewText, "new body");
    EXPECT_FALSE(Item<QPlainTextEdit>(dlg, 1002)->isHidden());
    EXPECT_EQ(Item<QPlainTextEdit>(dlg, 1002)->toPlainText(), QStringLiteral("new body"));
    EXPECT_TRUE(dlg.HtmlView()->isHidden());
    EXPECT_EQ(dlg.SortFlags(), 0x20u);
    EXPECT_EQ(dlg.HeaderCtrl()->SortColumn(), 2);
    EXPECT_EQ(dlg.MessageModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("From"));
    // The one default identity, whose store is open, is the list's chosen row.
    auto* pIdentities = Item<QListWidget>(dlg, 1029);
    ASSERT_EQ(pIdentities->count(), 1);
    EXPECT_TRUE(pIdentities->item(0)->isSelected());
    EXPECT_FALSE(dlg.IsEnded());
    dlg.reject();
}

// On a first start with no settings, the window opens at 800 by 600 with no rows, no selection,
// and the removal button off. Closing it must write the column widths and window placement.
// wp.right minus wp.left must equal the 800 width.
TEST_F(MainDialog, FirstStartPlacesTheWindowAndColumns)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    EXPECT_EQ(dlg.geometry().size(), QSize(800, 600));
    EXPECT_EQ(dlg.MessageModel()->rowCount(), 0);
    auto* pList = Item<QTreeView>(dlg, 1001);
    EXPECT_TRUE(pList->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(Item<QPushButton>(dlg, 1004)->isEnabled());
    EXPECT_EQ(Item<QListWidget>(dlg, 1003)->count(), 0);
    dlg.reject();
    for (const char* pszName :
         {"Col1", "Col2", "Col3", "Col4", "wp.showCmd", "wp.ptMinPosition.x", "wp.ptMinPosition.y",
          "wp.ptMaxPosition.x", "wp.ptMaxPosition.y", "wp.left", "wp.right", "wp.top", "wp.bottom"})
        EXPECT_TRUE(CSettings::Contains(QString::fromLatin1(pszName))) << pszName;
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("wp.right"), 0) -
                  CSettings::GetInt(QStringLiteral("wp.left"), 0),
              800);
}

TEST_F(MainDialog, ColumnClicksSortAndFlipTheArrow)
{
    // Body sizes 3000, 100 and 2000 make size order differ from date order. The first size click
    // gives s1, s2, s0, and a second click on the same column reverses that. The tests pair flags
    // 0x10 with column 3, 0x11 with it reversed, and 0x40 with column 1.
    const int sizes[] = {3000, 100, 2000};
    for (int i = 0; i < 3; ++i)
        m_store.Add("",
                    PlainMessage("a@x", "b@x", "s" + std::to_string(i),
                                 std::string(static_cast<size_t>(sizes[i]), 'x')),
                    1600000000 + 1000 * i, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    ClickColumn(dlg, 3);
    EXPECT_EQ(dlg.SortFlags(), 0x10u);
    EXPECT_EQ(dlg.HeaderCtrl()->SortColumn(), 3);
    EXPECT_EQ(dlg.HeaderCtrl()->SortDescending(), 0);
    EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"s1", "s2", "s0"}));
    ClickColumn(dlg, 3);
    EXPECT_EQ(dlg.SortFlags(), 0x11u);
    EXPECT_EQ(dlg.HeaderCtrl()->SortDescending(), 1);
    EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"s0", "s2", "s1"}));
    ClickColumn(dlg, 1);
    EXPECT_EQ(dlg.SortFlags(), 0x40u);
    EXPECT_EQ(dlg.HeaderCtrl()->SortColumn(), 1);
    EXPECT_EQ(dlg.HeaderCtrl()->SortDescending(), 0);
    EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"s0", "s1", "s2"}));
    // The selection stays on its message while the rows move.
    const auto selected = Item<QTreeView>(dlg, 1001)->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(dlg.MessageModel()->Record(selected.first().row())->dwMessageId,
              dlg.Session().CurrentMessageId());
    dlg.reject();
}

// The folders are created as Sent, Drafts, Archief, Archief.2024, Trash, yet the top level reads
// Inbox, Sent, Trash, Archief. Drafts is absent, and Archief.2024 becomes an expanded child of
// Archief.
TEST_F(MainDialog, TreeOrderHidesDraftsAndSentShowsTo)
{
    m_store.AddFolder("Sent");
    m_store.AddFolder("Drafts");
    m_store.AddFolder("Archief");
    m_store.AddFolder("Archief.2024");
    m_store.AddFolder("Trash");
    m_store.Add("Sent", PlainMessage("Ik <me@x>", "Ontvanger <to@x>", "verstuurd", "b"), 1600000000,
                "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    auto* pTree = Item<QTreeWidget>(dlg, 1000);
    QStringList top;
    for (int i = 0; i < pTree->topLevelItemCount(); ++i)
        top << pTree->topLevelItem(i)->text(0);
    EXPECT_EQ(top, (QStringList{"Inbox", "Sent", "Trash", "Archief"}));
    EXPECT_TRUE(pTree->findItems(QStringLiteral("Drafts"), Qt::MatchExactly | Qt::MatchRecursive)
                    .isEmpty());
    ASSERT_EQ(pTree->topLevelItem(3)->childCount(), 1);
    EXPECT_TRUE(pTree->topLevelItem(3)->isExpanded());
    EXPECT_EQ(dlg.InboxItem(), pTree->topLevelItem(0));

    ClickFolder(dlg, QStringLiteral("Sent"));
    // The folder loads after the click, so the test waits for the one Sent message.
    ASSERT_TRUE(WaitFor([&] { return dlg.MessageModel()->rowCount() == 1; }));
    // In Sent the first column is headed To and shows the recipient's name, not the address.
    EXPECT_EQ(dlg.MessageModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("To"));
    EXPECT_EQ(Column(dlg, 0), (std::vector<std::string>{"Ontvanger"}));
    dlg.reject();
}

TEST_F(MainDialog, ProgramTreeChangesLoadNothing)
{
    m_store.AddFolder("Archief");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    const DWORD dwBefore = dlg.Session().CurrentFolderId();
    auto* pTree = Item<QTreeWidget>(dlg, 1000);
    // processEvents lets any queued reaction run before the folder id is compared.
    pTree->setCurrentItem(pTree->topLevelItem(1)); // not the mouse, not the keyboard
    QApplication::processEvents();
    EXPECT_EQ(dlg.Session().CurrentFolderId(), dwBefore);
    dlg.reject();
}

TEST_F(MainDialog, HtmlMessageShowsTheHtmlViewAndAttachments)
{
    // The non-ASCII character of the HTML part must come back from HtmlText as the entity
    // &eacute;.
    m_store.Add("", HtmlMessage("html", "<p>caf\xC3\xA9</p>", {"een.bin", "twee.bin"}), 1600000000,
                "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    EXPECT_FALSE(dlg.HtmlView()->isHidden());
    EXPECT_TRUE(Item<QPlainTextEdit>(dlg, 1002)->isHidden());
    EXPECT_EQ(dlg.HtmlView()->HtmlText(), QStringLiteral("<p>caf&eacute;</p>"));
    auto* pAttachments = Item<QListWidget>(dlg, 1003);
    ASSERT_EQ(pAttachments->count(), 2);
    EXPECT_EQ(pAttachments->item(1)->text(), QStringLiteral("twee.bin"));
    EXPECT_EQ(dlg.MessageModel()->Image(0), CMessageListModel::kImagePaperClip);

    // The enabling rule of the two removal buttons.
    auto* pRemove = Item<QPushButton>(dlg, 1004);
    auto* pSaveRemove = Item<QPushButton>(dlg, 1005);
    EXPECT_FALSE(pRemove->isEnabled());
    pAttachments->item(0)->setSelected(true);
    EXPECT_TRUE(pRemove->isEnabled());
    EXPECT_TRUE(pSaveRemove->isEnabled());
    pAttachments->item(1)->setSelected(true);
    EXPECT_TRUE(pRemove->isEnabled());
    EXPECT_FALSE(pSaveRemove->isEnabled());
    pAttachments->clearSelection();
    EXPECT_FALSE(pRemove->isEnabled());
    EXPECT_FALSE(pSaveRemove->isEnabled());
    // The test passes only once the view reports its document ready, within 30 s.
    ASSERT_TRUE(WaitFor([&] { return dlg.HtmlView()->IsDocumentReady(); }, 30000));
    dlg.reject();
}

// Selecting two rows must clear both the attachment list and the HTML preview. Going back to row 0
// alone brings back its single "a.bin".
TEST_F(MainDialog, SeveralSelectedMessagesEmptyThePreview)
{
    m_store.Add("", HtmlMessage("a", "<p>a</p>", {"a.bin"}), 1600000000, "S");
    m_store.Add("", HtmlMessage("b", "<p>b</p>", {"b.bin"}), 1600001000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    ASSERT_EQ(Item<QListWidget>(dlg, 1003)->count(), 1);
    SelectRows(dlg, {0, 1});
    EXPECT_EQ(Item<QListWidget>(dlg, 1003)->count(), 0);
    EXPECT_TRUE(dlg.HtmlView()->HtmlText().isEmpty());
    EXPECT_TRUE(dlg.Preview().m_strPreviewHtml.empty());
    SelectRows(dlg, {0});
    EXPECT_EQ(Item<QListWidget>(dlg, 1003)->count(), 1);
    EXPECT_EQ(Item<QListWidget>(dlg, 1003)->item(0)->text(), QStringLiteral("a.bin"));
    dlg.reject();
}

// Beside each attachment's name: its size and type.
TEST_F(MainDialog, TheAttachmentListShowsSizeAndType)
{
    m_store.Add("", HtmlMessage("a", "<p>a</p>", {"a.bin"}), 1600000000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    auto* pList = Item<QListWidget>(dlg, 1003);
    ASSERT_EQ(pList->count(), 1);
    EXPECT_EQ(pList->item(0)->text(), QStringLiteral("a.bin"));
    // The delegate reads the detail from kDetailRole: SizeText of the stored content size, then
    // the part's Content-Type.
    const QString strDetail = pList->item(0)->data(CAttachmentDelegate::kDetailRole).toString();
    const auto& attachment = dlg.Preview().m_attachments[0];
    EXPECT_EQ(strDetail,
              SizeText(attachment.cbContent) + QStringLiteral(", application/octet-stream"));
    dlg.reject();
}

// Row icons are resolved as rows are painted, so the test waits until the clipped row 0 and the
// plain row 1 have their images.
TEST_F(MainDialog, IconsResolvedForPaintedRows)
{
    m_store.Add("", HtmlMessage("met", "<p>a</p>", {"a.bin"}), 1600000000, "S");
    m_store.Add("", PlainMessage("a@x", "b@x", "zonder", "t"), 1600000100, "S");
    m_store.Add("", PlainMessage("a@x", "b@x", "laatste", "t"), 1600000200, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return dlg.MessageModel()->Image(0) == CMessageListModel::kImagePaperClip &&
                   dlg.MessageModel()->Image(1) == CMessageListModel::kImageEmpty;
        }));
    dlg.reject();
}

TEST_F(MainDialog, LogHoldsTheHeaderAndTheStartupLines)
{
    // Logging is switched on through the setting before start-up. The file is read only after the
    // dialog closes and logging is off, then deleted.
    CSettings::WriteInt(QStringLiteral("Logfile"), 1);
    m_store.Add("", PlainMessage("a@x", "b@x", "s", "t"), 1600000000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    dlg.reject();
    g_bLogEnabled = false;
    std::ifstream in(g_szLogPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string strLog = ss.str();
    std::remove(g_szLogPath.c_str());
    ASSERT_GE(strLog.size(), 20u);
    // The header line starts 20 characters in, after the line's leading prefix.
    EXPECT_EQ(strLog.substr(20, 18), "VLT version 1.07\r\n");
    // The start-up lines may appear anywhere, so each is only searched for.
    for (const std::string strLine :
         {" - Enumerating folders:\r\n", " - Folder-id 1 = Inbox\r\n", " - Opened folder 1\r\n",
          " - Got properties for folder 1\r\n", " - Found 1 messages\r\n", " - Selected message "})
        EXPECT_NE(strLog.find(strLine), std::string::npos) << strLine;
}

// Growing the window by 200 by 100 must keep the HTML view exactly over the text view. The list
// keeps its height and gains about 150 of the 200 pixels of width, give or take 2.
TEST_F(MainDialog, EnlargingKeepsTheHtmlViewOverTheTextView)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    const QRect rcList = GetDlgItem(&dlg, 1001)->geometry();
    dlg.resize(dlg.width() + 200, dlg.height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(dlg.HtmlView()->geometry(), GetDlgItem(&dlg, 1002)->geometry());
    EXPECT_EQ(GetDlgItem(&dlg, 1001)->geometry().height(), rcList.height());
    EXPECT_NEAR(GetDlgItem(&dlg, 1001)->geometry().width() - rcList.width(), 150, 2);
    dlg.reject();
}

} // namespace
} // namespace vt

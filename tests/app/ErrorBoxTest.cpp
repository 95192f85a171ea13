// The window's error boxes on real Maildir failures: the store's message with its code on the
// first line, what failed, where and why in Dutch on the second; the removal's refusals and
// question in Dutch; hostile folder names and paths shown as one line of plain text.
#include "app/CMessageListModel.h"
#include "attachments/CErrorWording.h"
#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "store/CIdentities.h"
#include "tests/app/DialogTestSupport.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vt
{
namespace
{

using test::CScratchMaildir;
using test::HtmlMessage;
using test::WaitFor;
namespace fs = std::filesystem;

const QString kReplacement = QString(QChar(0xFFFD));

QString Dutch(int nId)
{
    QString str = QString::fromStdString(LoadResString(nId));
    while (str.endsWith('\n'))
        str.chop(1);
    return str;
}

class ErrorBoxes : public test::DialogTest
{
protected:
    template <class T> T* Item(CParclipDlg& dlg, int nId)
    {
        return qobject_cast<T*>(GetDlgItem(&dlg, nId));
    }
    void ClickFolder(CParclipDlg& dlg, int nTopLevel)
    {
        auto* pTree = Item<QTreeWidget>(dlg, 1000);
        QTreeWidgetItem* pItem = pTree->topLevelItem(nTopLevel);
        ASSERT_NE(pItem, nullptr);
        // Near the start of the row: the middle of a long name lies beyond the visible part.
        const QRect rc = pTree->visualItemRect(pItem);
        QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {},
                          QPoint(rc.left() + std::min(rc.width() / 2, 20), rc.center().y()));
    }
    void SelectMessage(CParclipDlg& dlg, int nRow)
    {
        Item<QTreeView>(dlg, 1001)->selectionModel()->select(dlg.MessageModel()->index(nRow, 0),
                                                             QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    }
    void SelectAttachment(CParclipDlg& dlg, int nRow)
    {
        auto* pList = Item<QListWidget>(dlg, 1003);
        pList->clearSelection();
        pList->item(nRow)->setSelected(true);
    }
    // Every box must be two lines at most, and no line may hold a control character.
    void ExpectPlainLines(const QString& strBox, int nLines)
    {
        EXPECT_EQ(strBox.count('\n'), nLines - 1) << strBox.toStdString();
        for (QChar c : strBox)
            EXPECT_TRUE(c == '\n' ||
                        !(c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)))
                << strBox.toStdString();
    }
};

// A store that is gone (an unmounted disk) is no error box: the window opens and says which
// store is missing.
TEST_F(ErrorBoxes, AMissingStoreSaysWhichPath)
{
    const std::string strRoot = m_store.Root() + "/verhuisd";
    // The identity used last, so the list has it chosen from the start.
    CIdentities identities;
    identities.SetIdentity(CIdentity{"usb", "Op de USB-schijf", strRoot});
    for (const char* pszName : {CIdentities::LAST_USER_ID, CIdentities::START_AS})
        identities.SetValue(pszName, "usb");
    ASSERT_EQ(identities.Save(), S_OK);
    CParclipDlg dlg;
    dlg.Create();
    ASSERT_TRUE(WaitFor([&] { return !dlg.ListHintText().isEmpty(); }));
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(dlg.ListHintText().startsWith(
        QString::fromStdString("De mailopslag ontbreekt: " + strRoot + "\n")))
        << dlg.ListHintText().toStdString();

    // A click on the identity tries it again: still missing, it becomes the chosen row.
    auto* pIdentities = qobject_cast<QListWidget*>(GetDlgItem(&dlg, 1029));
    ASSERT_EQ(pIdentities->count(), 1);
    const QPoint ptItem = pIdentities->visualItemRect(pIdentities->item(0)).center();
    QTest::mouseClick(pIdentities->viewport(), Qt::LeftButton, {}, ptItem);
    QApplication::processEvents();
    ASSERT_EQ(pIdentities->currentRow(), 0);
    EXPECT_FALSE(dlg.ListHintText().isEmpty());
    // The disk is back: a click on the identity, the chosen one already, opens it.
    std::filesystem::rename(m_store.Root(), m_store.Root() + "-tmp");
    std::filesystem::create_directories(m_store.Root());
    std::filesystem::rename(m_store.Root() + "-tmp", strRoot);
    QTest::mouseClick(pIdentities->viewport(), Qt::LeftButton, {}, ptItem);
    ASSERT_TRUE(WaitFor([&] { return dlg.ListHintText().isEmpty(); }));
    EXPECT_TRUE(Boxes().empty());
    dlg.reject();
}

TEST_F(ErrorBoxes, AFolderThatIsNotAMaildirAnyMore)
{
    setenv("MAILDIR", (m_store.Root() + "/cur").c_str(), 1);
    CParclipDlg dlg;
    dlg.Create();
    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_EQ(Boxes()[0],
              QString::fromStdString("Error initializing IStoreNamespace: 0x800300fb\nOpenen van "
                                     "de mailopslag mislukt (pad " +
                                     m_store.Root() +
                                     "/cur): dit is geen Maildir (de mappen cur, new en tmp "
                                     "ontbreken)."));
    dlg.reject();
}

TEST_F(ErrorBoxes, AFolderGoneSinceTheTreeWasFilled)
{
    m_store.Add("", HtmlMessage("a", "<p>a</p>", {"a.bin"}), 1600000000, "S");
    m_store.AddFolder("Archief");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    ASSERT_TRUE(Boxes().empty());
    fs::remove_all(m_store.Dir("Archief"));
    ClickFolder(dlg, 1);
    ASSERT_EQ(Boxes().size(), 1u);
    const QString strBox = Boxes()[0];
    EXPECT_TRUE(strBox.startsWith(QStringLiteral("Error opening folder 2: 0x8003000")))
        << strBox.toStdString();
    EXPECT_TRUE(strBox.contains(QString::fromStdString(
        "\nOpenen van de map mislukt (map 'Archief', pad " + m_store.Dir("Archief") + ")")))
        << strBox.toStdString();
    ExpectPlainLines(strBox, 2);
    dlg.reject();
}

TEST_F(ErrorBoxes, HostileAndLongFolderNamesStayOnOneLine)
{
    m_store.Add("", HtmlMessage("a", "<p>a</p>", {"a.bin"}), 1600000000, "S");
    // A name with a terminal escape, a bell and a right-to-left override (no dot: that would
    // make a folder level of its own); a 200-byte one.
    const std::string strHostile = "Ar\x1b[31mchief\x07\xE2\x80\xAEtxt-exe";
    const std::string strLong = "Lang" + std::string(196, 'x');
    m_store.AddFolder(strHostile);
    m_store.AddFolder(strLong);
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    auto* pTree = Item<QTreeWidget>(dlg, 1000);
    ASSERT_EQ(pTree->topLevelItemCount(), 3);
    for (int nItem : {1, 2})
    {
        const QString strName = pTree->topLevelItem(nItem)->text(0);
        const bool bHostile = strName.startsWith(QStringLiteral("Ar"));
        fs::remove_all(m_store.Dir(bHostile ? strHostile : strLong));
        m_ui.m_vecMessages.clear();
        ClickFolder(dlg, nItem);
        ASSERT_EQ(Boxes().size(), 1u);
        const QString strBox = Boxes()[0];
        ExpectPlainLines(strBox, 2);
        const QString strLine = strBox.section('\n', 1);
        if (bHostile)
        {
            // The store's name already shows the escape and the bell as spaces; the override
            // is taken out of the line.
            EXPECT_TRUE(strLine.contains("map 'Ar [31mchief " + kReplacement + "txt-exe'"))
                << strLine.toStdString();
            EXPECT_FALSE(strLine.contains(QChar(0x202E)));
        }
        else
        {
            // Cut in the middle: the line stays short, the name's start and end both show.
            EXPECT_LT(strLine.size(), 300) << strLine.toStdString();
            EXPECT_TRUE(strLine.contains(QStringLiteral("map 'Langxxx")));
            EXPECT_TRUE(strLine.contains(QStringLiteral("xxx', pad ")));
            EXPECT_EQ(strLine.count(QChar(0x2026)), 2) << strLine.toStdString();
        }
    }
    dlg.reject();
}

TEST_F(ErrorBoxes, AMessageGoneBeforeItIsShown)
{
    const std::string strGone =
        m_store.Add("", HtmlMessage("a", "<p>a</p>", {"a.bin"}), 1600000000, "S");
    m_store.Add("", HtmlMessage("b", "<p>b</p>", {"b.bin"}), 1600001000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    ASSERT_TRUE(Boxes().empty());
    fs::remove(strGone);
    SelectMessage(dlg, 0);
    ASSERT_EQ(Boxes().size(), 1u);
    // The path is the message's own file, so that the user can see which one went.
    EXPECT_EQ(Boxes()[0], QStringLiteral("Error opening message: 0x80030002\nLezen van het bericht "
                                         "mislukt (map 'Inbox', pad ") +
                              QString::fromStdString(strGone) +
                              QStringLiteral("): de map of het bericht bestaat niet (meer)."));
    dlg.reject();
}

TEST_F(ErrorBoxes, AFailedRemovalNamesTheFolderAndTheSystemsReason)
{
    m_store.AddFolder("Archief");
    m_store.Add("Archief", HtmlMessage("a", "<p>a</p>", {"a.bin", "b.bin"}), 1600000000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    ClickFolder(dlg, 1);
    ASSERT_TRUE(WaitFor([&] { return dlg.MessageModel()->rowCount() == 1; }));
    SelectMessage(dlg, 0);
    ASSERT_TRUE(WaitFor([&] { return Item<QListWidget>(dlg, 1003)->count() == 2; }));
    // The folder's tmp/ became a file: no new message can be written there.
    fs::remove(m_store.Dir("Archief") + "/tmp");
    std::ofstream(m_store.Dir("Archief") + "/tmp") << "x";
    SelectAttachment(dlg, 0);
    Item<QPushButton>(dlg, 1004)->click();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QString::fromStdString("Error creating stream: 0x80030002\nSchrijven "
                                                 "van het nieuwe bericht mislukt (map 'Archief', "
                                                 "pad " +
                                                 m_store.Dir("Archief") +
                                                 "): een deel van het pad is geen map."));
    dlg.reject();
}

TEST_F(ErrorBoxes, AFailedSaveNamesThePathAndTheReason)
{
    m_store.Add("", HtmlMessage("a", "<p>a</p>", {"a.bin"}), 1600000000, "S");
    const std::string strFile = m_store.Root() + "/../een-bestand";
    std::ofstream(strFile) << "x";
    // A file where a folder should be, and a path with a line break in it.
    const QString strNotDir = QString::fromStdString(strFile + "/a.bin");
    const QString strHostile = QString::fromStdString(m_store.Root() + "/../weg\nnaar/a.bin");
    for (const QString& strChosen : {strNotDir, strHostile})
    {
        m_ui.m_vecMessages.clear();
        m_ui.m_fnAskSavePath = [&](const QString&) { return strChosen; };
        CParclipDlg dlg;
        ASSERT_TRUE(StartAndWait(dlg));
        SelectAttachment(dlg, 0);
        Item<QPushButton>(dlg, 1005)->click();
        ASSERT_EQ(Boxes().size(), 1u);
        const QString strBox = Boxes()[0];
        ExpectPlainLines(strBox, 2);
        if (strChosen == strNotDir)
            EXPECT_EQ(strBox, "Fout bij opslaan in bestand: 0x80070014\nOpslaan van de bijlage "
                              "mislukt (pad " +
                                  strNotDir + "): een deel van het pad is geen map.");
        else
            EXPECT_EQ(strBox, "Fout bij opslaan in bestand: 0x80070002\nOpslaan van de bijlage "
                              "mislukt (pad " +
                                  QString(strHostile).replace('\n', kReplacement) +
                                  "): bestand of map bestaat niet.");
        EXPECT_EQ(Item<QListWidget>(dlg, 1003)->count(), 1);
        dlg.reject();
    }
    fs::remove(strFile);
}

TEST_F(ErrorBoxes, RefusalsAndTheQuestionAreDutch)
{
    const std::string strEncrypted =
        "Subject: geheim\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
        "boundary=\"M\"\r\n\r\n--M\r\nContent-Type: text/plain\r\n\r\ntekst\r\n"
        "--M\r\nContent-Type: application/pkcs7-mime; name=\"smime.p7m\"\r\n\r\nX\r\n--M--\r\n";
    const std::string strSigned = test::SignedMessage();
    const std::string strNoType = test::UntypedBodyMessage();
    const struct
    {
        std::string strText;
        int nBox;      // the warning shown (0: none)
        int nQuestion; // the question asked (0: none)
    } rows[] = {{strEncrypted, IDS_REFUSE_ENCRYPTED, 0},
                {strNoType, IDS_REFUSE_BODY_LOST, 0},
                {strSigned, 0, IDS_ASK_SIGNED}};
    for (const auto& row : rows)
    {
        CScratchMaildir store;
        setenv("MAILDIR", store.Root().c_str(), 1);
        store.Add("", row.strText, 1600000000, "S");
        m_ui.m_vecMessages.clear();
        m_ui.m_vecQuestions.clear();
        CParclipDlg dlg;
        ASSERT_TRUE(StartAndWait(dlg));
        ASSERT_GE(Item<QListWidget>(dlg, 1003)->count(), 1);
        SelectAttachment(dlg, 0);
        Item<QPushButton>(dlg, 1004)->click();
        if (row.nBox)
        {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0], Dutch(row.nBox));
            EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Dit bericht ")));
        }
        else
            EXPECT_TRUE(Boxes().empty());
        if (row.nQuestion)
        {
            ASSERT_EQ(m_ui.m_vecQuestions.size(), 1u);
            EXPECT_EQ(m_ui.m_vecQuestions[0], QString::fromStdString(LoadResString(row.nQuestion)));
            EXPECT_TRUE(m_ui.m_vecQuestions[0].endsWith(QStringLiteral("Toch verwijderen?")));
        }
        else
            EXPECT_TRUE(m_ui.m_vecQuestions.empty());
        dlg.reject();
    }
}

} // namespace
} // namespace vt

// The window's first start where nothing is set up (no identities, no $MAILDIR, no ~/Maildir):
// it opens and says how to open mail, and a folder the user picks becomes the store that this
// and every later start opens.
#include "app/CMessageListModel.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/TestMessages.h"

#include <QDir>
#include <QPushButton>

#include <filesystem>

namespace vt
{
namespace
{
using test::WaitFor;

class FirstStart : public test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        unsetenv("MAILDIR");
        std::filesystem::remove_all(QDir::homePath().toStdString() + "/Maildir");
    }
};

TEST_F(FirstStart, TheWindowOpensWithAHintAndAChosenFolderBecomesTheStore)
{
    m_store.Add("", test::PlainMessage("a@example.org", "b@example.org", "Hallo", "tekst\r\n"),
                1600000000, "S");
    CParclipDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(WaitFor([&] { return !dlg.ListHintText().isEmpty() || dlg.IsEnded(); }));
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(dlg.ListHintText(), QStringLiteral("Nog geen mail geopend: voeg een account toe via "
                                                 "Instellingen, of kies een Maildir of mbox-map"));
    // The two ways in stand under the hint.
    QWidget* pHint = dlg.findChild<QWidget*>(QStringLiteral("listHint"));
    ASSERT_TRUE(pHint);
    const QList<QPushButton*> buttons = pHint->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Instellingen..."));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Map kiezen..."));

    // A folder that holds no mail: its box, the hint with its buttons stays, and it becomes no
    // identity that the next start would try again.
    const std::string strEmpty = m_store.Root() + "-leeg";
    std::filesystem::create_directories(strEmpty);
    QString strStart;
    m_ui.m_fnChooseFolder = [&](const QString& strFrom)
    {
        strStart = strFrom;
        return QString::fromStdString(strEmpty);
    };
    buttons[1]->click();
    EXPECT_EQ(strStart, QDir::homePath());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("dit is geen Maildir")))
        << Boxes()[0].toStdString();
    EXPECT_FALSE(dlg.ListHintText().isEmpty());
    EXPECT_NE(CIdentities().Load(), S_OK);
    const QList<QPushButton*> newButtons = pHint->findChildren<QPushButton*>();
    ASSERT_EQ(newButtons.size(), 2);

    m_ui.m_vecMessages.clear();
    m_ui.m_fnChooseFolder = [&](const QString&) { return QString::fromStdString(m_store.Root()); };
    newButtons[1]->click();
    ASSERT_TRUE(WaitFor([&] { return dlg.MessageModel()->rowCount() == 1; }));
    EXPECT_TRUE(dlg.ListHintText().isEmpty());
    EXPECT_TRUE(Boxes().empty());
    CIdentities identities;
    ASSERT_EQ(identities.Load(), S_OK);
    // No stand-in for the missing ~/Maildir, and nothing of the folder without mail.
    ASSERT_EQ(identities.GetIdentities().size(), 1u);
    EXPECT_EQ(identities.GetCurrentStore(), CIdentities::NormalStore(m_store.Root()));
    dlg.reject();

    CParclipDlg again;
    ASSERT_TRUE(StartAndWait(again));
    EXPECT_EQ(again.MessageModel()->rowCount(), 1);
    EXPECT_TRUE(again.ListHintText().isEmpty());
    again.reject();
}

} // namespace
} // namespace vt

// The hyperlink control's states and error texts, and the about box that carries two of them.
#include "resources/CTemplateBuilder.h"
#include "support/CAboutDlg.h"
#include "support/CHyperLink.h"
#include "support/UpdateCheck.h"
#include "tests/app/DialogTestSupport.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

namespace vt
{
namespace
{

// The colours that CurrentColour is checked against: kGreen for a link at rest and unvisited, kRed
// while the mouse is over it, and kPurple after a click that opened its target.
const QColor kGreen(0, 127, 0);
const QColor kPurple(85, 26, 139);
const QColor kRed(255, 0, 0);

// Each row pairs an open-error code with the text OpenErrorText must give for it. Codes 1, 33 and
// -5 have no text of their own, so they fall to "Onbekende fout (n)." with the code written back
// in.
TEST(HyperLinkErrors, EveryCodeHasItsDutchText)
{
    const std::pair<int, const char*> rows[] = {
        {0, "Het systeem heeft onvoldoende geheugen of middelen."},
        {2, "Het opgegeven bestand is niet gevonden."},
        {3, "Het opgegeven pad is niet gevonden."},
        {5, "Het systeem weigert de toegang tot het opgegeven bestand."},
        {8, "Er is onvoldoende geheugen om de bewerking uit te voeren."},
        {11, "Het programmabestand is ongeldig."},
        {26, "Het bestand is in gebruik door een ander programma."},
        {27, "De koppeling met dit soort bestand of adres is onvolledig of ongeldig."},
        {28, "Het programma reageerde niet op tijd."},
        {29, "Het doorgeven aan het programma is mislukt."},
        {30, "Het programma is nog bezig met andere opdrachten."},
        {31, "Er is geen programma gekoppeld aan dit soort bestand of adres."},
        {32, "Een benodigde programmabibliotheek is niet gevonden."},
        {1, "Onbekende fout (1)."},
        {33, "Onbekende fout (33)."},
        {-5, "Onbekende fout (-5)."},
    };
    // The boxes that ShowOpenError raises are read from ui.m_vecMessages. boxes is a reference, so
    // it sees each box added later in the loop.
    test::CTestUserInterface ui;
    const auto& boxes = ui.m_vecMessages;
    for (const auto& [nCode, pszText] : rows)
    {
        const QString strText = QString::fromUtf8(pszText);
        // Streaming nCode names the failing row in the test output.
        EXPECT_EQ(CHyperLink::OpenErrorText(nCode), strText) << nCode;
        CHyperLink::ShowOpenError(nCode, QStringLiteral("http://a.test/x"));
        // This stops the test here rather than call back() on an empty vector.
        ASSERT_FALSE(boxes.empty());
        // The caption is the program's file name without extension.
        EXPECT_EQ(boxes.back().strCaption, QStringLiteral("app_tests"));
        EXPECT_TRUE(boxes.back().bWarning);
        // The address stands on a line of its own, so that it can be copied; when nothing could
        // be started, the box says what the desktop lacks.
        QString strExpected =
            QStringLiteral("De link kan niet worden geopend:\n\nhttp://a.test/x\n\n") + strText;
        // Only codes 2 and 31 add the hint, and for an http address it names the browser.
        // AFailedClickShowsTheErrorAndStaysUnvisited shows that a mailto address with code 31
        // names the mail program instead.
        if (nCode == 2 || nCode == 31)
            strExpected += QStringLiteral("\nEr is geen webbrowser ingesteld, of hij kan niet "
                                          "worden gestart. Kopieer het adres hierboven om het in "
                                          "uw webbrowser te openen.");
        EXPECT_EQ(boxes.back().strText, strExpected) << nCode;
    }
    // Without an address the box holds the reason alone.
    CHyperLink::ShowOpenError(8);
    // Code 8 is neither 2 nor 31, so no hint follows the reason.
    EXPECT_EQ(boxes.back().strText,
              QStringLiteral("De link kan niet worden geopend:\n\nEr is onvoldoende geheugen om "
                             "de bewerking uit te voeren."));
    // A very long address is cut.
    const QString strLong = QStringLiteral("http://a.test/") + QString(3000, u'x');
    // OpenErrorMessage builds the text without raising a box. The address keeps its first 1000
    // characters and gets U+2026 added: 3014 characters become 1001.
    EXPECT_EQ(CHyperLink::OpenErrorMessage(8, strLong),
              QStringLiteral("De link kan niet worden geopend:\n\n") + strLong.left(1000) +
                  QChar(0x2026) +
                  QStringLiteral("\n\nEr is onvoldoende geheugen om de bewerking uit te voeren."));
}

// The fixture swaps the URL opener for a lambda, so no click starts a real program. A test chooses
// the outcome of a click by setting m_bOpenSucceeds before it clicks.
class HyperLink : public test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The lambda ignores the address and answers with the flag as it stands when the click
        // happens.
        m_ui.m_fnOpenUrl = [this](const QString&) { return m_bOpenSucceeds; };
        // No browser entry to fall back on.
        m_savedData = qEnvironmentVariable("XDG_DATA_DIRS");
        m_savedConfig = qEnvironmentVariable("XDG_CONFIG_DIRS");
        qputenv("XDG_DATA_DIRS", "/nonexistent");
        qputenv("XDG_CONFIG_DIRS", "/nonexistent");
    }
    // The environment is restored first, then the base fixture is torn down: the reverse of SetUp.
    void TearDown() override
    {
        qputenv("XDG_DATA_DIRS", m_savedData.toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_savedConfig.toUtf8());
        DialogTest::TearDown();
    }
    // sendEvent delivers the move at once, so the link has reacted before MoveMouse returns and no
    // event loop has to run. The global position is the same point mapped through the widget.
    static void MoveMouse(QWidget* pWidget, QPoint pt)
    {
        QMouseEvent move(QEvent::MouseMove, pt, pWidget->mapToGlobal(pt), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pWidget, &move);
    }
    // A left press and release at (2, 2). The release carries NoButton as the held buttons,
    // because none is down after it.
    static void Click(QWidget* pWidget)
    {
        const QPoint pt(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, pt, pWidget->mapToGlobal(pt), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pWidget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pt, pWidget->mapToGlobal(pt),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pWidget, &release);
    }

    // This is true by default, so clicks succeed unless a test says otherwise.
    bool m_bOpenSucceeds = true;
    QString m_savedData;
    QString m_savedConfig;
};

// With UpdateHost set, the web link's text and tooltip name that host. Both links start green,
// underlined and upright, in underline mode -1, with the pointing-hand cursor.
TEST_F(HyperLink, TheAboutBoxOpensWithTwoGreenUnderlinedLinks)
{
    // The setting is written before the dialog is built. The dialog made after it is the one that
    // shows the host.
    CSettings::WriteString(QStringLiteral("UpdateHost"), QStringLiteral("www.maker.test"));
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Over Velotrim"));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowSystemMenuHint);
    ASSERT_NE(dlg.m_linkMail, nullptr);
    ASSERT_NE(dlg.m_linkWeb, nullptr);
    // GetDlgItem by control id returns the CHyperLink objects themselves, so the links stand in
    // the place of their controls.
    EXPECT_EQ(GetDlgItem(&dlg, IDC_LINK_MAIL), dlg.m_linkMail);
    EXPECT_EQ(GetDlgItem(&dlg, IDC_LINK_WEB), dlg.m_linkWeb);
    EXPECT_EQ(dlg.m_linkMail->text(), QStringLiteral("Stuur een mailtje!"));
    EXPECT_EQ(dlg.m_linkWeb->text(), QStringLiteral("Surf naar www.maker.test"));
    EXPECT_EQ(dlg.m_linkMail->toolTip(), QStringLiteral("mailto:support@brannick.example"));
    EXPECT_EQ(dlg.m_linkWeb->toolTip(), QStringLiteral("http://www.maker.test"));
    for (CHyperLink* pLink : {dlg.m_linkMail, dlg.m_linkWeb})
    {
        EXPECT_EQ(pLink->CurrentColour(), kGreen);
        EXPECT_TRUE(pLink->font().underline());
        EXPECT_FALSE(pLink->font().italic());
        EXPECT_EQ(pLink->GetUnderlineMode(), -1);
        EXPECT_TRUE(pLink->HasHandCursor());
        EXPECT_EQ(pLink->cursor().shape(), Qt::PointingHandCursor);
    }
    QStringList texts;
    // findChildren searches all descendants, not only direct children, so labels nested inside
    // layouts are found.
    for (QLabel* pLabel : dlg.findChildren<QLabel*>())
        texts << pLabel->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Versie 1.07")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Velotrim")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Voor andere spectaculaire software::")));
}

TEST_F(HyperLink, WithoutAnUpdateHostTheMakersAddressIsShown)
{
    CAboutDlg dlg;
    EXPECT_EQ(dlg.m_linkWeb->text(), QStringLiteral("Surf naar ") + QLatin1String(kMakerWebHost));
    EXPECT_EQ(dlg.m_linkWeb->GetLinkTarget(),
              QStringLiteral("http://") + QLatin1String(kMakerWebHost));
}

// A move inside the link turns it red and italic without underline. OnHoverTimer takes a point in
// the link's own coordinates; called with one outside, it ends the hover and restores the green
// underlined look.
TEST_F(HyperLink, HoverTurnsRedAndItalicAndLeavingTurnsItBack)
{
    CAboutDlg dlg;
    dlg.show();
    CHyperLink* pLink = dlg.m_linkWeb;
    // (3, 3) lies inside the link, so this move starts the hover.
    MoveMouse(pLink, QPoint(3, 3));
    EXPECT_TRUE(pLink->IsHovering());
    EXPECT_EQ(pLink->CurrentColour(), kRed);
    EXPECT_TRUE(pLink->font().italic());
    EXPECT_FALSE(pLink->font().underline());
    // A tick with the mouse still inside changes nothing.
    pLink->OnHoverTimer(QPoint(1, 1));
    EXPECT_TRUE(pLink->IsHovering());
    pLink->OnHoverTimer(QPoint(-5, pLink->height() + 5));
    EXPECT_FALSE(pLink->IsHovering());
    EXPECT_EQ(pLink->CurrentColour(), kGreen);
    EXPECT_TRUE(pLink->font().underline());
    EXPECT_FALSE(pLink->font().italic());
}

// This test moves the real cursor and leaves it to the hover timer, running in the event loop, to
// notice. WaitFor polls for up to 2000 ms.
TEST_F(HyperLink, TheHoverTimerNoticesTheMouseHasGone)
{
    CAboutDlg dlg;
    dlg.show();
    CHyperLink* pLink = dlg.m_linkMail;
    // The cursor is put inside first, so the timer's ticks see it inside until it is moved away.
    QCursor::setPos(pLink->mapToGlobal(QPoint(2, 2)));
    MoveMouse(pLink, QPoint(2, 2));
    ASSERT_TRUE(pLink->IsHovering());
    QCursor::setPos(pLink->mapToGlobal(QPoint(-40, -40)));
    // On a platform where setPos has no effect, the test is skipped rather than failed.
    if (QCursor::pos() != pLink->mapToGlobal(QPoint(-40, -40)))
        GTEST_SKIP() << "this platform does not move the cursor";
    EXPECT_TRUE(test::WaitFor([&] { return !pLink->IsHovering(); }, 2000));
    EXPECT_TRUE(pLink->font().underline());
}

// A successful open records the mail target once, marks the link visited, ends the hover, turns it
// purple and raises no box.
TEST_F(HyperLink, ASuccessfulClickMarksTheLinkVisited)
{
    CAboutDlg dlg;
    dlg.show();
    MoveMouse(dlg.m_linkMail, QPoint(2, 2));
    Click(dlg.m_linkMail);
    EXPECT_EQ(m_ui.m_vecOpened,
              std::vector<QString>{QStringLiteral("mailto:support@brannick.example")});
    EXPECT_TRUE(dlg.m_linkMail->GetVisitedState());
    EXPECT_FALSE(dlg.m_linkMail->IsHovering());
    EXPECT_EQ(dlg.m_linkMail->CurrentColour(), kPurple);
    EXPECT_TRUE(Boxes().empty());
    // Every opening of the box starts unvisited.
    CAboutDlg again;
    EXPECT_EQ(again.m_linkMail->CurrentColour(), kGreen);
}

// The link is marked visited before the failing click. The failure clears the mark, so the link is
// green again after the warning.
TEST_F(HyperLink, AFailedClickShowsTheErrorAndStaysUnvisited)
{
    m_bOpenSucceeds = false;
    CAboutDlg dlg;
    dlg.show();
    dlg.m_linkMail->SetVisitedState(true);
    Click(dlg.m_linkMail);
    ASSERT_EQ(Boxes().size(), 1u);
    // A mailto address with code 31 gets the mail-program hint rather than the browser one.
    EXPECT_EQ(Boxes()[0], QStringLiteral("De link kan niet worden geopend:\n\n"
                                         "mailto:support@brannick.example\n\n"
                                         "Er is geen programma gekoppeld aan dit soort bestand "
                                         "of adres.\nEr is geen mailprogramma ingesteld. Kopieer "
                                         "het adres hierboven om het in uw mailprogramma te "
                                         "gebruiken."));
    EXPECT_FALSE(dlg.m_linkMail->GetVisitedState());
    EXPECT_EQ(dlg.m_linkMail->CurrentColour(), kGreen);
}

// With XDG_DATA_DIRS and XDG_CONFIG_DIRS pointing nowhere and the opener failing, the web link's
// box gives the browser hint after the address.
TEST_F(HyperLink, AFailedWebLinkNamesItsAddressAndTheBrowser)
{
    m_bOpenSucceeds = false;
    CSettings::WriteString(QStringLiteral("UpdateHost"), QStringLiteral("www.maker.test"));
    CAboutDlg dlg;
    dlg.show();
    Click(dlg.m_linkWeb);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("De link kan niet worden geopend:\n\n"
                                         "http://www.maker.test\n\n"
                                         "Er is geen programma gekoppeld aan dit soort bestand "
                                         "of adres.\nEr is geen webbrowser ingesteld, of hij "
                                         "kan niet worden gestart. Kopieer het adres hierboven "
                                         "om het in uw webbrowser te openen."));
    EXPECT_FALSE(dlg.m_linkWeb->GetVisitedState());
}

// A host made of HTML tags must reach the screen as characters.
TEST_F(HyperLink, AnAddressThatLooksLikeMarkupShowsAsText)
{
    // The host is a setting; whatever it holds, the box's texts and the tooltip show it as
    // characters.
    const QString strHost = QStringLiteral("<img src=\"file:///etc/hostname\"><b>x</b>");
    CSettings::WriteString(QStringLiteral("UpdateHost"), strHost);
    CAboutDlg dlg;
    // With Qt::PlainText the label never interprets the tags.
    EXPECT_EQ(dlg.m_linkWeb->textFormat(), Qt::PlainText);
    EXPECT_EQ(dlg.m_linkWeb->text(), QStringLiteral("Surf naar ") + strHost);
    for (QLabel* pLabel : dlg.findChildren<QLabel*>())
    {
        // Labels without text are not checked.
        if (!pLabel->text().isEmpty())
        {
            EXPECT_EQ(pLabel->textFormat(), Qt::PlainText) << pLabel->text().toStdString();
        }
    }
    // setHtml parses the tooltip as HTML. If the host were put in unescaped, its tags would drop
    // out of toPlainText and the comparison would fail.
    QTextDocument doc;
    doc.setHtml(dlg.m_linkWeb->toolTip());
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("http://") + strHost);
    EXPECT_EQ(dlg.m_linkWeb->GetLinkTarget(), QStringLiteral("http://") + strHost);
}

// SubclassDlgItem fails for 78, which no child of parent has, and succeeds for 77. After that,
// GetDlgItem for 77 returns the link itself.
TEST_F(HyperLink, UnderlineModeAndTargetOnAStandaloneLink)
{
    QWidget parent;
    auto* pStatic = new QLabel(QStringLiteral("http://a.test"), &parent);
    SetDlgCtrlID(pStatic, 77);
    auto* pLink = new CHyperLink(&parent);
    EXPECT_FALSE(pLink->SubclassDlgItem(78, &parent));
    ASSERT_TRUE(pLink->SubclassDlgItem(77, &parent));
    EXPECT_EQ(GetDlgItem(&parent, 77), pLink);
    EXPECT_EQ(pLink->GetLinkTarget(), QStringLiteral("http://a.test")); // its text until set
    EXPECT_EQ(pLink->toolTip(), QStringLiteral("http://a.test"));
    // Mode 1 is italic without underline; mode -1 brings the underline back.
    pLink->SetUnderlineMode(1);
    EXPECT_TRUE(pLink->font().italic());
    EXPECT_FALSE(pLink->font().underline());
    // In mode 1 hovering keeps the font and leaving does not underline it.
    MoveMouse(pLink, QPoint(1, 1));
    // (-1, -1) is outside the link, so this tick ends the hover that the move at (1, 1) began.
    pLink->OnHoverTimer(QPoint(-1, -1));
    EXPECT_FALSE(pLink->font().underline());
    pLink->SetUnderlineMode(-1);
    EXPECT_TRUE(pLink->font().underline());
    pLink->SetLinkTarget(QStringLiteral("http://b.test"));
    EXPECT_EQ(pLink->toolTip(), QStringLiteral("http://b.test"));

    // A static without text shows the address it was given.
    auto* pEmpty = new QLabel(&parent);
    SetDlgCtrlID(pEmpty, 79);
    // The target is set before the link takes over the control. That is why the empty label takes
    // the target as its text.
    auto* pLink2 = new CHyperLink(&parent);
    pLink2->SetLinkTarget(QStringLiteral("http://c.test"));
    ASSERT_TRUE(pLink2->SubclassDlgItem(79, &parent));
    EXPECT_EQ(pLink2->text(), QStringLiteral("http://c.test"));
}

// The IDC_INFO button and the dialog's single action must each open the about box. click() and
// trigger() only return once the modal box has closed, so a timer armed beforehand does the
// closing.
TEST_F(HyperLink, InfoAndTheWindowMenuOpenTheAboutBox)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    int nSeen = 0;
    auto closeWhenUp = [&]
    {
        // Every 10 ms the timer looks for a modal CAboutDlg, counts it, stops and accepts it.
        // Because nSeen rises only on a match, it ends at exactly 1 after the button and 2 after
        // the action.
        auto* pTimer = new QTimer;
        QObject::connect(pTimer, &QTimer::timeout, pTimer,
                         [pTimer, &nSeen]
                         {
                             if (auto* pAbout =
                                     dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget()))
                             {
                                 ++nSeen;
                                 pTimer->stop();
                                 // The timer has no parent, so it is freed with deleteLater once
                                 // its own slot has returned.
                                 pTimer->deleteLater();
                                 pAbout->accept();
                             }
                         });
        pTimer->start(10);
    };
    closeWhenUp();
    qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDC_INFO))->click();
    EXPECT_EQ(nSeen, 1);
    ASSERT_EQ(dlg.contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_EQ(dlg.actions().size(), 1);
    EXPECT_EQ(dlg.actions()[0]->text(), QStringLiteral("&Over Velotrim"));
    closeWhenUp();
    dlg.actions()[0]->trigger();
    EXPECT_EQ(nSeen, 2);
    // This closes the main dialog that StartAndWait opened.
    dlg.reject();
}

} // namespace
} // namespace vt

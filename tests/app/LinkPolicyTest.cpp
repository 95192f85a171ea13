// Which link addresses reach the desktop, what the user is told when one does not or cannot be
// opened, and the real user interface's boxes: outside text as plain, selectable text.
#include "support/LinkPolicy.h"
#include "support/CHyperLink.h"
#include "support/CUserInterface.h"
#include "tests/app/CScratchDesktop.h"
#include "tests/app/CTestUserInterface.h"
#include "tests/app/DialogTestSupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace vt
{
namespace
{

struct AddressRow
{
    const char* pszUrl;
    const char* pszHandedOver; // null: refused
};

TEST(LinkPolicy, OnlyWebAndPlainMailAddressesReachTheDesktop)
{
    // "?subject" with no value must come back with "=" added, while "?=x", a field with an empty
    // name, is refused. The ";" row is accepted only with ";" and "=" percent-encoded, so the mail
    // program reads one subject field.
    const AddressRow rows[] = {
        {"https://example.com/a?b=1#c", "https://example.com/a?b=1#c"},
        {"HTTP://Example.COM/", "http://example.com/"},
        {"http://example.com/a b", "http://example.com/a%20b"},
        {"http:///etc/passwd", nullptr}, // no host
        {"http:", nullptr},
        {"file:///etc/passwd", nullptr},
        {"FILE:///home/u/.ssh/id_rsa", nullptr},
        {"smb://server/share/x.exe", nullptr},
        {"ssh://root@example.com", nullptr},
        {"ftp://example.com/x", nullptr},
        {"javascript:alert(1)", nullptr},
        {"data:text/html,<b>x</b>", nullptr},
        {"vtmsg:doc/page2.html", nullptr}, // a relative link resolved against the preview
        {"app:remove/1", nullptr},
        {"about:blank", nullptr},
        {"tel:+310000000", nullptr},
        {"", nullptr},
        {"mailto:a@example.com", "mailto:a@example.com"},
        {"MAILTO:a@example.com,b@example.com?Subject=Hoi%20daar&body=regel%0D%0Aregel",
         "mailto:a@example.com,b@example.com?Subject=Hoi%20daar&body=regel%0D%0Aregel"},
        {"mailto:?to=a@example.com&CC=b@example.com&bcc=c@example.com&In-Reply-To=%3Cid%40x%3E",
         "mailto:?to=a%40example.com&CC=b%40example.com&bcc=c%40example.com&In-Reply-To=%3Cid%40x%"
         "3E"},
        // A field name the mail program may read as an attachment, in any spelling.
        {"mailto:a@example.com?attach=/etc/passwd", nullptr},
        {"mailto:a@example.com?subject=x&attach=/etc/passwd", nullptr},
        {"mailto:a@example.com?subject=x&amp;attach=/etc/passwd", nullptr},
        {"mailto:a@example.com?Attachment=%2Fetc%2Fpasswd", nullptr},
        {"mailto:a@example.com?%61ttach=/etc/passwd", nullptr},
        {"mailto:a@example.com?x-attach=1", nullptr},
        {"mailto:a@example.com?file=/etc/passwd", nullptr},
        {"mailto:a@example.com?subject", "mailto:a@example.com?subject="},
        {"mailto:a@example.com?=x", nullptr},
        // Fields hidden in the addresses or the fragment.
        {"mailto:a@example.com%3Fattach%3D%2Fetc%2Fpasswd", nullptr},
        {"mailto:a@example.com#attach=/etc/passwd", nullptr},
        {"mailto:a@example.com%0Aattach", nullptr},
        {"mailto://evil.example/a@example.com", nullptr},
        // An encoded separator in a value stays encoded: the mail program reads one subject.
        {"mailto:a@example.com?subject=x%26attach%3D%2Fetc%2Fpasswd",
         "mailto:a@example.com?subject=x%26attach%3D%2Fetc%2Fpasswd"},
        {"mailto:a@example.com?subject=x;attach=/etc/passwd",
         "mailto:a@example.com?subject=x%3Battach%3D%2Fetc%2Fpasswd"},
    };
    // All rows share one EXPECT_EQ, so the trailing << row.pszUrl is what names the failing
    // address in the gtest output.
    for (const AddressRow& row : rows)
    {
        // fromLatin1 maps each byte of the row to one character, so escapes like %0A reach the
        // QUrl constructor exactly as written. The constructor parses in Qt's default tolerant
        // mode.
        const QString strHanded = SafeExternalAddress(QUrl(QString::fromLatin1(row.pszUrl)));
        // A null expectation becomes an empty QString, so a refused address must yield an empty
        // result, not a shortened or partly cleaned one.
        EXPECT_EQ(strHanded, row.pszHandedOver ? QString::fromLatin1(row.pszHandedOver) : QString())
            << row.pszUrl;
    }
}

// ShownAddress keeps the first kMaxShownAddress characters and appends one ellipsis character,
// U+2026. The 20-character prefix plus 5000 'x' makes 5020 characters, which must come back as
// exactly kMaxShownAddress + 1. A short address such as "mailto:a@b" comes back unchanged.
TEST(LinkPolicy, ALongAddressIsCutForTheMessage)
{
    const QString strLong = QStringLiteral("https://example.com/") + QString(5000, u'x');
    EXPECT_EQ(ShownAddress(strLong), strLong.left(kMaxShownAddress) + QChar(0x2026));
    EXPECT_EQ(ShownAddress(QStringLiteral("mailto:a@b")), QStringLiteral("mailto:a@b"));
}

// These tests read what OpenClickedLink passed on from m_ui. m_vecOpened collects the addresses
// given to be opened, and m_vecMessages collects the messages shown.
class ClickedLink : public ::testing::Test
{
protected:
    test::CScratchDesktop m_desktop; // no browser, no mail program to fall back on
    test::CTestUserInterface m_ui;
};

// The mailto link is opened in its checked form, with ";" and "=" in the subject encoded, not as
// clicked. Both calls return true and show nothing, and m_vecOpened keeps the order of the clicks.
TEST_F(ClickedLink, ASafeAddressIsHandedOverAsChecked)
{
    EXPECT_TRUE(OpenClickedLink(nullptr,
                                QUrl(QStringLiteral("mailto:a@example.com?subject=x;attach=y")),
                                QStringLiteral("shown")));
    EXPECT_TRUE(OpenClickedLink(nullptr, QUrl(QStringLiteral("https://example.com/x")),
                                QStringLiteral("shown")));
    EXPECT_EQ(m_ui.m_vecOpened,
              std::vector<QString>({QStringLiteral("mailto:a@example.com?subject=x%3Battach%3Dy"),
                                    QStringLiteral("https://example.com/x")}));
    EXPECT_TRUE(m_ui.m_vecMessages.empty());
}

// Each refused address must return false and show exactly one "Velotrim" message. The message is
// made of a fixed lead line, the third argument as given, and a fixed explanation. Clearing
// m_vecMessages on each pass keeps the count check to that one address.
TEST_F(ClickedLink, AnyOtherAddressIsShownAndNotOpened)
{
    for (const char* pszUrl : {"file:///etc/passwd", "smb://server/share", "ssh://host",
                               "mailto:a@b?attach=/etc/passwd"})
    {
        m_ui.m_vecMessages.clear();
        const QString strShown = QString::fromLatin1(pszUrl);
        EXPECT_FALSE(OpenClickedLink(nullptr, QUrl(strShown), strShown));
        ASSERT_EQ(m_ui.m_vecMessages.size(), 1u) << pszUrl;
        EXPECT_EQ(m_ui.m_vecMessages[0].strCaption, QStringLiteral("Velotrim"));
        EXPECT_EQ(m_ui.m_vecMessages[0].strText,
                  QStringLiteral("Deze link wordt om veiligheidsredenen niet geopend:\n\n") +
                      strShown +
                      QStringLiteral("\n\nVelotrim geeft alleen webadressen (http en https) en "
                                     "e-mailadressen (mailto, zonder bijlagen) door aan uw "
                                     "webbrowser of mailprogramma."));
    }
    // None of the four, not even the mailto address that carries an attach field, may reach the
    // opener.
    EXPECT_TRUE(m_ui.m_vecOpened.empty());
}

// An opener that returns false stands for a desktop where no program takes the address.
// OpenClickedLink then returns false and warns. The warning quotes the address and adds a line
// that depends on the scheme: mail program for mailto, web browser for https.
TEST_F(ClickedLink, WithoutAProgramTheAddressIsShownInDutch)
{
    m_ui.m_fnOpenUrl = [](const QString&) { return false; };
    EXPECT_FALSE(OpenClickedLink(nullptr, QUrl(QStringLiteral("mailto:a@example.com")),
                                 QStringLiteral("mailto:a@example.com")));
    EXPECT_FALSE(OpenClickedLink(nullptr, QUrl(QStringLiteral("https://example.com/x")),
                                 QStringLiteral("https://example.com/x")));
    // The warnings come back in click order, so the mailto text is index 0.
    const std::vector<QString> warnings = m_ui.Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], QStringLiteral("De link kan niet worden geopend:\n\nmailto:a@example.com"
                                          "\n\nEr is geen programma gekoppeld aan dit soort "
                                          "bestand of adres.\nEr is geen mailprogramma "
                                          "ingesteld. Kopieer het adres hierboven om het in uw "
                                          "mailprogramma te gebruiken."));
    EXPECT_EQ(warnings[1],
              QStringLiteral("De link kan niet worden geopend:\n\nhttps://example.com/x"
                             "\n\nEr is geen programma gekoppeld aan dit soort "
                             "bestand of adres.\nEr is geen webbrowser ingesteld, "
                             "of hij kan niet worden gestart. Kopieer het adres "
                             "hierboven om het in uw webbrowser te openen."));
}

// ---- The real user interface ------------------------------------------------------------------

// Runs `fnShow` with the real user interface and hands the message box it shows to `fnInspect`,
// which must close it.
void WithRealBox(const std::function<void()>& fnShow,
                 const std::function<void(QMessageBox*)>& fnInspect)
{
    SetUserInterface(nullptr);
    bool bSeen = false;
    QTimer timer;
    // fnShow blocks inside the box's own event loop, so the check runs from a timer that fires
    // within that loop. Every 10 ms it looks at the active modal widget. Once that is a
    // QMessageBox, the timer is stopped before fnInspect runs, so a later tick cannot inspect the
    // box again.
    QObject::connect(&timer, &QTimer::timeout, &timer,
                     [&]
                     {
                         if (auto* pBox =
                                 qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                         {
                             timer.stop();
                             bSeen = true;
                             fnInspect(pBox);
                         }
                     });
    timer.start(10);
    fnShow();
    // This stays false when fnShow returned without any modal QMessageBox becoming active.
    EXPECT_TRUE(bSeen);
}

// As rich text this would draw an image and a link. The checks compare every character, so any
// escaping or stripping of the markup also fails.
const QString kOutsideText = QStringLiteral("Kopregel '<img src=\"file:///etc/hostname\"><a "
                                            "href=\"https://example.com/\">hier</a>' wijkt af");

// The box's own properties do not show how its label draws the text, so the child QLabel whose
// text equals kOutsideText is checked as well. bLabel fails the test when no label carries the
// text unchanged.
void ExpectPlainAndSelectable(QMessageBox* pBox)
{
    EXPECT_EQ(pBox->textFormat(), Qt::PlainText);
    EXPECT_TRUE(pBox->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(pBox->text(), kOutsideText);
    // The label that draws the text shows the characters, not an image and a link.
    bool bLabel = false;
    for (QLabel* pLabel : pBox->findChildren<QLabel*>())
    {
        if (pLabel->text() != kOutsideText)
            continue;
        bLabel = true;
        EXPECT_EQ(pLabel->textFormat(), Qt::PlainText);
        EXPECT_TRUE(pLabel->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_FALSE(pLabel->openExternalLinks());
    }
    EXPECT_TRUE(bLabel);
}

// With true as the last argument the box is expected to carry the Warning icon. Clicking Ok closes
// it, which lets fnShow return.
TEST(RealUserInterface, AMessageShowsOutsideTextAsPlainSelectableText)
{
    WithRealBox(
        []
        { UserInterface().ShowMessage(nullptr, QStringLiteral("Velotrim"), kOutsideText, true); },
        [](QMessageBox* pBox)
        {
            ExpectPlainAndSelectable(pBox);
            EXPECT_EQ(pBox->icon(), QMessageBox::Warning);
            pBox->button(QMessageBox::Ok)->click();
        });
}

// bAnswer starts true, so the first run proves Confirm set it to false by pressing the No default.
// The second run clicks Yes to check the true result.
TEST(RealUserInterface, AQuestionShowsOutsideTextAsPlainTextAndDefaultsToNo)
{
    bool bAnswer = true;
    WithRealBox([&] { bAnswer = UserInterface().Confirm(nullptr, kOutsideText); },
                [](QMessageBox* pBox)
                {
                    ExpectPlainAndSelectable(pBox);
                    EXPECT_EQ(pBox->defaultButton(), pBox->button(QMessageBox::No));
                    pBox->defaultButton()->click();
                });
    EXPECT_FALSE(bAnswer);
    WithRealBox([&] { bAnswer = UserInterface().Confirm(nullptr, kOutsideText); },
                [](QMessageBox* pBox) { pBox->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(bAnswer);
}

// The list mixes addresses the policy accepts with ones it refuses. On the scratch desktop none
// has a program, so every OpenUrl call must report false.
TEST(RealUserInterface, AnAddressNoProgramCanOpenIsNotHandedToTheOpener)
{
    test::CScratchDesktop desktop;
    SetUserInterface(nullptr);
    // The desktop's opener would start and fail out of sight; the answer must be "not opened".
    for (const char* pszUrl : {"mailto:a@example.com", "https://example.com/", "http://a.test/",
                               "ssh://host", "file:///tmp/TRIMLET.CHM"})
        EXPECT_FALSE(UserInterface().OpenUrl(QString::fromLatin1(pszUrl))) << pszUrl;
}

} // namespace
} // namespace vt

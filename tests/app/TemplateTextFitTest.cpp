// Every text of every dialog built from a template is whole at every font size, on the main
// window through the preferences' font and on the other dialogs through their own font; the
// same again at scale factor 2 and in English in further runs of these tests.
#include "app/CActivityDialog.h"
#include "app/CArchiveDlg.h"
#include "app/CCleanupDlg.h"
#include "resources/CMultiLineButton.h"
#include "resources/CTemplateBuilder.h"
#include "support/CAboutDlg.h"
#include "support/CAccountDlg.h"
#include "support/CCertificateDlg.h"
#include "support/CPasswordDlg.h"
#include "support/CPreferencesDlg.h"
#include "support/CTranslation.h"
#include "support/CUpdateDlg.h"
#include "support/CWindowSettings.h"
#include "tests/app/AllDialogs.h"
#include "tests/app/DialogTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <functional>
#include <memory>

namespace vt
{
namespace
{

// Set in every child process these tests start. The parent-only tests skip themselves when they
// see it, so a child never starts children of its own.
constexpr const char* kChildRunVariable = "VT_TEXT_FIT_CHILD";
// "en" asks for the English run. CLanguageRun and RunsInTheLanguageAsked read it.
constexpr const char* kLanguageVariable = "VT_TEXT_FIT_LANGUAGE";

// A run asked for English builds every dialog of its tests with the English texts.
class CLanguageRun : public ::testing::Environment
{
public:
    // Global environments run before any test of the process, so every dialog built afterwards
    // uses the English texts. A failed Apply fails the setup.
    void SetUp() override
    {
        if (qEnvironmentVariable(kLanguageVariable) == QLatin1String("en"))
        {
            ASSERT_TRUE(CTranslation::Apply(ELanguage::English));
        }
    }
};
// Registering during static initialisation puts the environment in place before the tests run;
// gtest takes ownership of the object. The variable exists only so that the call is made.
[[maybe_unused]] const ::testing::Environment* const g_pLanguageRun =
    ::testing::AddGlobalTestEnvironment(new CLanguageRun);

// A fixed family keeps the measurements independent of the desktop's default font. Only the point
// size varies between cases.
QFont PointFont(int nPoints)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(nPoints);
    return font;
}

// Width and height that `strText` takes in `fm`, one line per '\n'.
QSize LinesSize(const QFontMetrics& fm, const QString& strText)
{
    int nWidth = 0;
    const QStringList lines = strText.split('\n');
    for (const QString& strLine : lines)
        nWidth = std::max(nWidth, fm.horizontalAdvance(strLine));
    // The height is one font height plus one line spacing for each further line. With height 15
    // and spacing 17, three lines need 2*17+15 = 49.
    return QSize(nWidth, static_cast<int>(lines.size() - 1) * fm.lineSpacing() + fm.height());
}

// Empty when the control shows its whole text, else a description of what is cut.
std::string TextCut(QWidget* pWidget)
{
    const QFontMetrics fm(pWidget->font());
    QString strText;
    QRect rcRoom;
    QSize text;
    // Buttons, check boxes and radio buttons are measured against the style's contents rectangle,
    // using the same option the builder uses. '&' markers are removed first, since they are not
    // drawn.
    if (auto* pButton = qobject_cast<QPushButton*>(pWidget))
    {
        const QStyleOptionButton opt = CTemplateBuilder::ButtonOption(pButton);
        rcRoom = pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, pButton);
        strText = pButton->text().remove('&');
        text = LinesSize(fm, strText);
        // A multi-line button must also keep every word: its lines joined with spaces must equal
        // FullText. This is checked before the size, so lost words are reported first.
        if (auto* pMulti = dynamic_cast<CMultiLineButton*>(pWidget))
        {
            QString strJoined = pButton->text();
            if (strJoined.replace('\n', ' ') != pMulti->FullText())
                return "wrapped text lost words";
        }
    }
    else if (auto* pCheck = qobject_cast<QCheckBox*>(pWidget))
    {
        const QStyleOptionButton opt = CTemplateBuilder::ButtonOption(pCheck);
        rcRoom = pCheck->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, pCheck);
        strText = pCheck->text().remove('&');
        text = LinesSize(fm, strText);
    }
    else if (auto* pRadio = qobject_cast<QRadioButton*>(pWidget))
    {
        const QStyleOptionButton opt = CTemplateBuilder::ButtonOption(pRadio);
        rcRoom = pRadio->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, pRadio);
        strText = pRadio->text().remove('&');
        text = LinesSize(fm, strText);
    }
    else if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget))
    {
        // A group box is judged by its title on one line against the whole box.
        rcRoom = pGroup->rect();
        strText = pGroup->title();
        text = QSize(fm.horizontalAdvance(strText), fm.height());
    }
    else if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
    {
        strText = pLabel->text();
        // An empty label has nothing to cut. ExpectTextsFit does not count such a label as a text
        // control either.
        if (strText.isEmpty())
            return {};
        rcRoom = pLabel->contentsRect();
        // A word-wrapping label is laid out at the room's width with a very tall limit, so only
        // its height can overflow. Other labels are measured line by line as they stand.
        if (pLabel->wordWrap())
            text =
                fm.boundingRect(QRect(0, 0, rcRoom.width(), 100000),
                                static_cast<int>(pLabel->alignment()) | Qt::TextWordWrap, strText)
                    .size();
        else
            text = LinesSize(fm, strText);
    }
    else
    {
        // Any other kind of control has no text to check here.
        return {};
    }
    // Both width and height must fit. The message names the text, the pixels it needs and the
    // pixels it has.
    if (text.width() <= rcRoom.width() && text.height() <= rcRoom.height())
        return {};
    return "\"" + strText.toStdString() + "\" needs " + std::to_string(text.width()) + "x" +
           std::to_string(text.height()) + ", has " + std::to_string(rcRoom.width()) + "x" +
           std::to_string(rcRoom.height());
}

// The controls of a dialog built from a template (they carry a control ID).
std::vector<QWidget*> TemplateControls(QWidget* pDialog)
{
    std::vector<QWidget*> controls;
    // Only direct children are scanned. Separate windows and widgets whose control ID is 0 are
    // left out, so helper widgets the builder did not make from the template are skipped.
    for (QObject* pChild : pDialog->children())
    {
        auto* pWidget = qobject_cast<QWidget*>(pChild);
        if (pWidget && !pWidget->isWindow() && GetDlgCtrlID(pWidget) != 0)
            controls.push_back(pWidget);
    }
    return controls;
}

// Checks every text control; returns how many had text, so a dialog without any is noticed.
int ExpectTextsFit(QWidget* pDialog, bool bInsideDialog)
{
    int nWithText = 0;
    for (QWidget* pWidget : TemplateControls(pDialog))
    {
        const std::string strCut = TextCut(pWidget);
        EXPECT_EQ(strCut, "") << "control " << GetDlgCtrlID(pWidget) << " of "
                              << pDialog->windowTitle().toStdString();
        // Buttons of every kind and group boxes count even when their text is empty; labels count
        // only when they have text. A dialog that counts zero fails the callers' EXPECT_GT.
        if (qobject_cast<QAbstractButton*>(pWidget) || qobject_cast<QGroupBox*>(pWidget) ||
            (qobject_cast<QLabel*>(pWidget) && !qobject_cast<QLabel*>(pWidget)->text().isEmpty()))
        {
            ++nWithText;
            // When bInsideDialog is set, each counted control must also lie wholly inside the
            // dialog's rectangle. The main-window tests pass false.
            if (bInsideDialog)
            {
                EXPECT_TRUE(pDialog->rect().contains(pWidget->geometry()))
                    << "control " << GetDlgCtrlID(pWidget) << " of "
                    << pDialog->windowTitle().toStdString() << " lies outside the dialog";
            }
        }
    }
    return nWithText;
}

// One instance of each parameterised suite per size, named Pt8, Pt9, and so on by the name
// generators below.
const int kPointSizes[] = {8, 9, 12, 16, 20};

class TextFitDialogs : public ::testing::TestWithParam<int>
{
};

// The font changes while the dialog is already shown, so the built controls must follow a font
// change on a live dialog. Events are processed after show and after setFont so that layout and
// resizing have run before measuring.
TEST_P(TextFitDialogs, EveryTextIsWholeAtTheDialogsFont)
{
    for (const test::CDialogMaker& row : test::AllDialogs())
    {
        SCOPED_TRACE(row.pszName);
        std::unique_ptr<QDialog> pDlg = row.fnMake();
        pDlg->show();
        QApplication::processEvents();
        pDlg->setFont(PointFont(GetParam()));
        QApplication::processEvents();
        EXPECT_GT(ExpectTextsFit(pDlg.get(), true), 0);
        pDlg->hide();
    }
}

// The reverse order: the font is set before the first show, so showing must already honour it.
TEST_P(TextFitDialogs, AFontSetBeforeShowingIsFollowedToo)
{
    for (const test::CDialogMaker& row : test::AllDialogs())
    {
        SCOPED_TRACE(row.pszName);
        std::unique_ptr<QDialog> pDlg = row.fnMake();
        pDlg->setFont(PointFont(GetParam()));
        pDlg->show();
        QApplication::processEvents();
        EXPECT_GT(ExpectTextsFit(pDlg.get(), true), 0);
        pDlg->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Points, TextFitDialogs, ::testing::ValuesIn(kPointSizes),
                         [](const auto& info) { return "Pt" + std::to_string(info.param); });

// At the builder's own base units, no control needs to grow: the dialog keeps exactly its mapped
// template size and every text fits as built.
TEST(TextFitDialogs, TheTemplatesOwnFontNeedsNoGrowth)
{
    // At the font the templates were drawn for, every control keeps its template size.
    for (const char* pszName :
         {"PREFERENCES", "103", "ACTIVITY", "ACCOUNT", "PASSWORD", "CERTIFICATE"})
    {
        SCOPED_TRACE(pszName);
        const DialogTemplate& dlgTemplate = *FindDialogTemplate(pszName);
        QDialog dlg;
        const QSize base = CTemplateBuilder::Build(dlgTemplate, &dlg);
        EXPECT_EQ(dlg.size(),
                  CTemplateBuilder::MapDialogRect(QRect(0, 0, dlgTemplate.cx, dlgTemplate.cy), base)
                      .size());
        for (QWidget* pWidget : TemplateControls(&dlg))
            EXPECT_EQ(TextCut(pWidget), "");
    }
}

// Label 1047 of template "100" gets a longer text. GrowToFitText must widen it about its centre
// (within one pixel, for rounding) and leave its top where it was.
TEST(TextFitDialogs, GrowingKeepsACentredControlCentred)
{
    QDialog dlg;
    CTemplateBuilder::Build(*FindDialogTemplate("100"), &dlg);
    auto* pLabel = qobject_cast<QLabel*>(GetDlgItem(&dlg, 1047));
    ASSERT_NE(pLabel, nullptr);
    const QRect rcBefore = pLabel->geometry();
    pLabel->setText(QStringLiteral("Stuur een mailtje naar de maker van dit programma!"));
    CTemplateBuilder::GrowToFitText(pLabel);
    EXPECT_EQ(TextCut(pLabel), "");
    EXPECT_GT(pLabel->width(), rcBefore.width());
    EXPECT_LE(std::abs(pLabel->geometry().center().x() - rcBefore.center().x()), 1);
    EXPECT_EQ(pLabel->y(), rcBefore.y());
}

class TextFitMainWindow : public test::DialogTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(TextFitMainWindow, EveryTextIsWholeAtThePreferencesFont)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // SetControlFont is the path through which the main window takes the preferences' font.
    dlg.SetControlFont(PointFont(GetParam()));
    QApplication::processEvents();
    EXPECT_GT(ExpectTextsFit(&dlg, false), 0);
    // The controls grew with the font: the close button is at least as tall as two lines.
    EXPECT_GE(GetDlgItem(&dlg, 2)->height(), 2 * QFontMetrics(PointFont(GetParam())).height());
    dlg.reject();
}

INSTANTIATE_TEST_SUITE_P(Points, TextFitMainWindow, ::testing::ValuesIn(kPointSizes),
                         [](const auto& info) { return "Pt" + std::to_string(info.param); });

class TextFitMainWindowChanges : public test::DialogTest
{
};

// Up to 20 points and back to the stored font. On the way back, the controls must return exactly
// to their first size and place, so growth does not add up over repeated changes.
TEST_F(TextFitMainWindowChanges, ControlsFollowTheFontUpAndDownAgain)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    const QRect rcSettings = GetDlgItem(&dlg, 1024)->geometry();
    const QRect rcFolders = GetDlgItem(&dlg, 1009)->geometry();
    dlg.SetControlFont(PointFont(20));
    QApplication::processEvents();
    EXPECT_GT(GetDlgItem(&dlg, 1024)->height(), rcSettings.height());
    EXPECT_GT(GetDlgItem(&dlg, 1009)->width(), rcFolders.width());
    // The window grew to make room, and stays on its screen.
    EXPECT_GT(dlg.width(), 800);
    // The window grows past 800 pixels, yet its frame must stay within the screen's available
    // area.
    EXPECT_TRUE(dlg.screen()->availableGeometry().contains(dlg.frameGeometry()));
    dlg.SetControlFont(CWindowSettings::ReadFont());
    QApplication::processEvents();
    EXPECT_EQ(GetDlgItem(&dlg, 1024)->size(), rcSettings.size());
    EXPECT_EQ(GetDlgItem(&dlg, 1009)->geometry(), rcFolders);
    EXPECT_GT(ExpectTextsFit(&dlg, false), 0);
    dlg.reject();
}

TEST(TextFitScale, RunsAtTheScaleFactorAsked)
{
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    if (factor.isEmpty())
        GTEST_SKIP() << "no scale factor asked";
    // Runs only in the child that was given QT_SCALE_FACTOR. It shows that the factor reached the
    // screen's device pixel ratio.
    EXPECT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), factor.toDouble());
}

// Runs these tests again in a child process with `env` added; returns its output, with failures
// recorded here.
QString RunChild(const QProcessEnvironment& extra)
{
    QProcess child;
    // The child inherits this process's environment plus `extra`. It is marked as a child and uses
    // the offscreen platform, and it runs only the TextFit suites of this same executable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert(QString::fromLatin1(kChildRunVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TextFit*:Points/TextFit*")});
    // -1 waits with no time limit, so a child that hangs also hangs this test.
    EXPECT_TRUE(child.waitForFinished(-1));
    const QString strOutput = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << strOutput.toStdString();
    // Requiring a passed main-window case catches a child that exited cleanly without running any
    // test, for example because the filter matched nothing.
    EXPECT_TRUE(strOutput.contains(QStringLiteral("[       OK ] Points/TextFitMainWindow")))
        << strOutput.toStdString();
    return strOutput;
}

TEST(TextFitLanguage, TextsAreWholeInEnglish)
{
    if (qEnvironmentVariableIsSet(kChildRunVariable))
        GTEST_SKIP() << "this is a child run";
    QProcessEnvironment english;
    english.insert(QString::fromLatin1(kLanguageVariable), QStringLiteral("en"));
    const QString strOutput = RunChild(english);
    // This line appears only when the child passed RunsInTheLanguageAsked, which proves the child
    // really built its dialogs in English.
    EXPECT_TRUE(
        strOutput.contains(QStringLiteral("[       OK ] TextFitLanguage.RunsInTheLanguageAsked")))
        << strOutput.toStdString();
}

TEST(TextFitLanguage, RunsInTheLanguageAsked)
{
    // Runs only in the English child. It checks that a built dialog's title came from the English
    // texts.
    if (qEnvironmentVariable(kLanguageVariable) != QLatin1String("en"))
        GTEST_SKIP() << "no language asked";
    QDialog dlg;
    CTemplateBuilder::Build(*FindDialogTemplate("PREFERENCES"), &dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Velotrim - Settings"));
}

TEST(TextFitScale, TextsAreWholeAtScaleFactorTwo)
{
    if (qEnvironmentVariableIsSet(kChildRunVariable))
        GTEST_SKIP() << "this is the run at scale factor 2";
    // The same child run as RunChild, but at scale factor 2. Here a child that does not finish
    // stops the test through the ASSERT.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QString::fromLatin1(kChildRunVariable), QStringLiteral("1"));
    // The child makes its own screen, twice as many pixels for the scale factor.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TextFit*:Points/TextFit*")});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString strOutput = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << strOutput.toStdString();
    // Both lines must appear: the factor took effect in the child, and the main-window cases
    // passed under it.
    EXPECT_TRUE(
        strOutput.contains(QStringLiteral("[       OK ] TextFitScale.RunsAtTheScaleFactorAsked")))
        << strOutput.toStdString();
    EXPECT_TRUE(strOutput.contains(QStringLiteral("[       OK ] Points/TextFitMainWindow")))
        << strOutput.toStdString();
}

} // namespace
} // namespace vt

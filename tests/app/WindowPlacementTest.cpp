// Where the main window opens: its frame at the saved corner, always on a screen there is now;
// and the border between the message list and the preview that the user drags.
#include "app/CSplitHandle.h"
#include "resources/CTemplateBuilder.h"
#include "support/CHTMLCtrl.h"
#include "support/CWindowSettings.h"
#include "tests/app/DialogTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace vt
{
namespace
{

using test::WaitFor;

// The work areas are in global coordinates; the second screen starts right of the primary, so x =
// 1920 is the border between them.
const QRect kPrimary(0, 0, 1920, 1050); // a task bar below
const QRect kSecond(1920, 0, 1280, 1024);

TEST(FitToScreens, APlacementThatFitsStaysWhereItIs)
{
    const QRect rc(100, 80, 800, 600);
    EXPECT_EQ(CWindowSettings::FitToScreens(rc, {kPrimary, kSecond}), rc);
    const QRect rcSecond(2000, 10, 1000, 900);
    EXPECT_EQ(CWindowSettings::FitToScreens(rcSecond, {kPrimary, kSecond}), rcSecond);
}

TEST(FitToScreens, LargerThanTheScreenIsShrunkIntoIt)
{
    // Saved on a larger screen, or at another scale factor.
    EXPECT_EQ(CWindowSettings::FitToScreens(QRect(-200, -100, 3000, 2000), {kPrimary}), kPrimary);
    // Fits but runs off the right and bottom: 1500 + 800 = 2300 is 380 past 1920, giving x = 1120;
    // 900 + 600 = 1500 is 450 past 1050, giving y = 450. The size is kept.
    EXPECT_EQ(CWindowSettings::FitToScreens(QRect(1500, 900, 800, 600), {kPrimary}),
              QRect(1120, 450, 800, 600));
}

TEST(FitToScreens, TheScreenItMostlyLiesOnTakesIt)
{
    // Two thirds on the second screen, running off its bottom.
    const QRect rc = CWindowSettings::FitToScreens(QRect(1700, 600, 660, 600), {kPrimary, kSecond});
    // The overlap with the primary is 220 x 450 and with the second 440 x 424, so the second
    // screen wins; the left edge moves to 1920 and the bottom, 1200, moves up by 176 to 1024.
    EXPECT_EQ(rc, QRect(1920, 424, 660, 600));
    EXPECT_TRUE(kSecond.contains(rc));
}

TEST(FitToScreens, OnNoScreenGoesToThePrimary)
{
    // A screen that is gone: the placement lies nowhere now.
    const QRect rc =
        CWindowSettings::FitToScreens(QRect(5000, 3000, 1400, 1100), {kPrimary, kSecond});
    // The height of 1100 exceeds the primary's 1050, so it shrinks to 1050 at y = 0; the right
    // edge is pinned to 1920, giving x = 1920 - 1400 = 520.
    EXPECT_EQ(rc, QRect(520, 0, 1400, 1050));
    EXPECT_EQ(CWindowSettings::FitToScreens(QRect(-3000, 20, 400, 300), {kPrimary, kSecond}),
              QRect(0, 20, 400, 300));
}

class WindowPlacement : public test::DialogTest
{
protected:
    // Writes the four keys the dialog reads at start; TheFrameNotTheClientAreaIsPlaced shows that
    // left and top land on the frame's corner, while right minus left and bottom minus top give
    // the client size (900 - 100 = 800 wide).
    static void SavePlacement(int nLeft, int nTop, int nRight, int nBottom)
    {
        CSettings::WriteInt(QStringLiteral("wp.left"), nLeft);
        CSettings::WriteInt(QStringLiteral("wp.top"), nTop);
        CSettings::WriteInt(QStringLiteral("wp.right"), nRight);
        CSettings::WriteInt(QStringLiteral("wp.bottom"), nBottom);
    }

    static QRect Available(const QWidget& dlg)
    {
        // A widget that has no screen yet falls back to the primary screen, so the area compared
        // against is never null.
        const QScreen* pScreen = dlg.screen() ? dlg.screen() : QGuiApplication::primaryScreen();
        return pScreen->availableGeometry();
    }

    static QRect Geometry(CParclipDlg& dlg, int nId) { return GetDlgItem(&dlg, nId)->geometry(); }

    // Presses on the handle, moves by `nDelta` pixels, lets go there.
    static void DragSplit(CParclipDlg& dlg, int nDelta)
    {
        QWidget* pHandle = dlg.SplitHandle();
        // The press starts at the handle's centre and the move is vertical only, so `nDelta` is
        // exactly the intended shift of the border.
        const QPoint ptStart = pHandle->rect().center();
        QTest::mousePress(pHandle, Qt::LeftButton, {}, ptStart);
        QTest::mouseMove(pHandle, ptStart + QPoint(0, nDelta));
        QTest::mouseRelease(pHandle, Qt::LeftButton, {}, ptStart + QPoint(0, nDelta));
        // Lets the relayout after the release run before the caller reads any geometry.
        QApplication::processEvents();
    }
};

TEST_F(WindowPlacement, TheFrameNotTheClientAreaIsPlaced)
{
    SavePlacement(100, 50, 900, 650);
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // The platform draws a frame here, as a window manager does.
    ASSERT_GT(dlg.geometry().top(), dlg.frameGeometry().top());
    EXPECT_EQ(dlg.frameGeometry().topLeft(), QPoint(100, 50));
    EXPECT_EQ(dlg.geometry().size(), QSize(800, 600));
    dlg.reject();
    // Saved as it was read: the next start opens at the same place, not a frame lower.
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("wp.left"), -1), 100);
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("wp.top"), -1), 50);
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("wp.right"), -1), 900);
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("wp.bottom"), -1), 650);
}

TEST_F(WindowPlacement, FirstStartShowsTheTitleBar)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // With no placement saved here, the frame is put at the available corner, so the title bar is
    // never above or left of the screen.
    EXPECT_EQ(dlg.frameGeometry().topLeft(), Available(dlg).topLeft());
    EXPECT_TRUE(Available(dlg).contains(dlg.frameGeometry()));
    dlg.reject();
}

struct SavedRow
{
    const char* pszName;
    int nLeft, nTop, nRight, nBottom;
};

class WindowPlacementRestore : public WindowPlacement,
                               public ::testing::WithParamInterface<SavedRow>
{
};

TEST_P(WindowPlacementRestore, LandsInsideTheAvailableGeometry)
{
    const SavedRow row = GetParam();
    SavePlacement(row.nLeft, row.nTop, row.nRight, row.nBottom);
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    const QRect rcAvailable = Available(dlg);
    EXPECT_TRUE(rcAvailable.contains(dlg.frameGeometry()))
        << dlg.frameGeometry().x() << "," << dlg.frameGeometry().y() << " "
        << dlg.frameGeometry().width() << "x" << dlg.frameGeometry().height();
    // What fits keeps its size.
    const QSize saved(row.nRight - row.nLeft, row.nBottom - row.nTop);
    // Size is compared only when the saved client size clearly fits, leaving some pixels for the
    // frame around it; otherwise it may be shrunk.
    if (saved.width() < rcAvailable.width() - 10 && saved.height() < rcAvailable.height() - 40)
    {
        EXPECT_EQ(dlg.geometry().size(), saved);
    }
    dlg.reject();
}

// The rows are too large for any screen, starting far above-left, lying wholly off to the
// right-below, and partly off; the lambda turns each `pszName` into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Saved, WindowPlacementRestore,
                         ::testing::Values(SavedRow{"LargerScreen", 0, 0, 3840, 2160},
                                           SavedRow{"LeftAbove", -3000, -2000, 2000, 1500},
                                           SavedRow{"RightBelow", 5000, 4000, 5800, 4600},
                                           SavedRow{"HalfOff", 1400, 1000, 2200, 1600}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(WindowPlacement, TheListIsTheDesignsHeightByDefault)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    const DialogTemplate& dlgTemplate = *FindDialogTemplate("102");
    // The base units are the larger of the template font's and the list's actual font's, so the
    // expected height follows whichever font the list really uses.
    const QSize base = CTemplateBuilder::BaseUnits(CTemplateBuilder::TemplateFont(dlgTemplate))
                           .expandedTo(CTemplateBuilder::BaseUnits(GetDlgItem(&dlg, 1001)->font()));
    EXPECT_EQ(Geometry(dlg, 1001).height(),
              CTemplateBuilder::MapDialogRect(QRect(97, 23, 277, 91), base).height());
    // Growing the window by 150 leaves the list's height as designed; the extra space goes to
    // other controls.
    dlg.resize(dlg.width(), dlg.height() + 150);
    QApplication::processEvents();
    EXPECT_EQ(Geometry(dlg, 1001).height(),
              CTemplateBuilder::MapDialogRect(QRect(97, 23, 277, 91), base).height());
    dlg.reject();
    // No drag happened, so the saved extra list height is zero.
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("wp.listExtra"), -1), 0);
}

TEST_F(WindowPlacement, DraggingTheHandleGrowsTheListAndIsSavedAndRestored)
{
    int nListHeight = 0;
    {
        CParclipDlg dlg;
        ASSERT_TRUE(StartAndWait(dlg));
        ASSERT_NE(dlg.SplitHandle(), nullptr);
        const QRect rcList = Geometry(dlg, 1001);
        const QRect rcPreview = dlg.HtmlView()->geometry();
        const QRect rcHandle = dlg.SplitHandle()->geometry();
        // The handle lies between the list and the preview.
        EXPECT_GE(rcHandle.top(), rcList.bottom());
        // The handle sits strictly above control 1011 as well as at or below the list.
        EXPECT_LT(rcHandle.bottom(), Geometry(dlg, 1011).top());
        DragSplit(dlg, 70);
        EXPECT_EQ(Geometry(dlg, 1001).height(), rcList.height() + 70);
        EXPECT_EQ(dlg.HtmlView()->geometry().top(), rcPreview.top() + 70);
        EXPECT_EQ(dlg.HtmlView()->geometry().height(), rcPreview.height() - 70);
        // The preview occupies exactly the place of control 1002.
        EXPECT_EQ(dlg.HtmlView()->geometry(), Geometry(dlg, 1002));
        EXPECT_EQ(dlg.SplitHandle()->geometry().top(), rcHandle.top() + 70);
        nListHeight = Geometry(dlg, 1001).height();
        dlg.reject();
    }
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("wp.listExtra"), 0), 70);
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    EXPECT_EQ(Geometry(dlg, 1001).height(), nListHeight);
    // Upwards from there, by the same handle.
    DragSplit(dlg, -30);
    EXPECT_EQ(Geometry(dlg, 1001).height(), nListHeight - 30);
    dlg.reject();
    // The saved value is the net offset from the design: 70 down, then 30 up, is 40.
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("wp.listExtra"), 0), 40);
}

TEST_F(WindowPlacement, DraggingStopsAtTheMinimumHeights)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // 5000 pixels is far more than the window holds, so the drag is clamped by the preview's
    // minimum height.
    DragSplit(dlg, 5000);
    EXPECT_EQ(dlg.HtmlView()->geometry().height(), dlg.Layout().MinPreviewHeight());
    EXPECT_GE(dlg.Layout().MinPreviewHeight(), 3 * QFontMetrics(dlg.font()).height());
    // Even at the clamp, the list, the preview and control 1012 do not overlap.
    EXPECT_LT(Geometry(dlg, 1001).bottom(), dlg.HtmlView()->geometry().top());
    EXPECT_GE(Geometry(dlg, 1012).top(), dlg.HtmlView()->geometry().bottom());
    DragSplit(dlg, -5000);
    EXPECT_EQ(Geometry(dlg, 1001).height(), dlg.Layout().MinListHeight());
    EXPECT_GE(dlg.Layout().MinListHeight(), 3 * QFontMetrics(dlg.font()).height());
    dlg.reject();
    // Stored as far as it went, not as far as the mouse went.
    EXPECT_EQ(CSettings::GetInt(QStringLiteral("wp.listExtra"), 0),
              dlg.Layout().MinListHeight() -
                  CTemplateBuilder::MapDialogRect(
                      QRect(97, 23, 277, 91),
                      CTemplateBuilder::BaseUnits(
                          CTemplateBuilder::TemplateFont(*FindDialogTemplate("102")))
                          .expandedTo(CTemplateBuilder::BaseUnits(GetDlgItem(&dlg, 1001)->font())))
                      .height());
}

} // namespace
} // namespace vt

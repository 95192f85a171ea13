// The resizing rules driven with the template's rectangles.
#include "app/CControlLayout.h"
#include "resources/CTemplateBuilder.h"
#include "resources/DialogTemplates.h"

#include <gtest/gtest.h>

namespace vt
{
namespace
{

// The template is given in dialog units; with this base each unit becomes 2 pixels both ways, so
// every pixel value in these tests is twice the template's number.
const QSize kBase(8, 16); // 2 pixels per horizontal unit, 2 per vertical unit

// Builds the design layout that Measure takes: the pixel rectangle of each control of template
// "102", keyed by control id, so a repeated id would keep only its last rectangle.
std::map<int, QRect> TemplateRects()
{
    std::map<int, QRect> rects;
    for (const ControlTemplate& ctl : FindDialogTemplate("102")->controls)
        rects[ctl.nId] =
            CTemplateBuilder::MapDialogRect(QRect(ctl.x, ctl.y, ctl.cx, ctl.cy), kBase);
    return rects;
}

// Collects Apply's (id, rectangle) pairs into a map so that whole layouts can be compared with one
// EXPECT_EQ whatever order Apply returns them in; the order itself is checked separately with the
// raw result.
std::map<int, QRect> ApplyMap(const CControlLayout& layout, const QRect& rcClient)
{
    std::map<int, QRect> result;
    for (const auto& [nId, rc] : layout.Apply(rcClient))
        result[nId] = rc;
    return result;
}

// Used both as the size Measure records and as the first size applied, so the tests see what Apply
// makes of the design size itself.
const QRect kClient(0, 0, 768, 626); // 384 x 313 units

// Even at the measured size, Apply does not return the template's places: the guides it computes
// move the right column left.
TEST(ControlLayout, FirstApplyMovesTheRightColumnLeft)
{
    CControlLayout layout;
    const auto rects = TemplateRects();
    layout.Measure(rects, kClient);
    const auto placed = ApplyMap(layout, kClient);
    // Centre guide: 384 - 10 = 374 px left (half width 21 px); column guide halfway to it.
    EXPECT_EQ(placed.at(1017).x(), 384 - 21);
    // (384 - 21) / 2 - 16 = 181 - 16 = 165 pixels, which is 82.5 units and gives the "about 83"
    // checked next.
    EXPECT_EQ(placed.at(1018).x(), (384 - 21) / 2 - 16);
    // About 83 units instead of 97: the right column starts 14 units further left.
    EXPECT_NEAR(placed.at(1018).x() / 2.0, 83, 1);
    // The list moves left by exactly as much as control 1018 does, so the two keep their template
    // distance.
    EXPECT_EQ(placed.at(1001).x(), rects.at(1001).x() - (rects.at(1018).x() - placed.at(1018).x()));
    // Both widths are checked in units (pixels / 2) against 69 with one unit of slack.
    EXPECT_NEAR(placed.at(1029).width() / 2.0, 69, 1);
    EXPECT_NEAR(placed.at(1000).width() / 2.0, 69, 1);
    // At the design size these controls keep their template rectangles exactly.
    for (int nId : {2, 1024, 1019, 1020, 1004, 1005})
        EXPECT_EQ(placed.at(nId), rects.at(nId)) << nId;
    // Up to one pixel of difference is allowed here, as the computed position may round either
    // way.
    EXPECT_LE(std::abs(placed.at(1033).x() - rects.at(1033).x()), 1);
    // The HTML view's place is the hidden edit control's.
    EXPECT_EQ(placed.at(1013), placed.at(1002));
}

// Apply returns the 20 controls in a fixed order, and the order is compared as a whole, so adding,
// dropping or reordering an entry of the layout's table fails here.
TEST(ControlLayout, OrderOfMovesIsTheTableOrder)
{
    CControlLayout layout;
    layout.Measure(TemplateRects(), kClient);
    std::vector<int> order;
    for (const auto& [nId, rc] : layout.Apply(kClient))
        order.push_back(nId);
    const std::vector<int> expected{1017, 1018, 1010, 1001, 1011, 1002, 1013, 1012, 1003, 1029,
                                    1000, 1004, 1005, 1019, 1020, 1033, 1024, 2,    1034, 1035};
    EXPECT_EQ(order, expected);
}

// The amounts in pixels by which the client is made wider and taller than kClient.
struct GrowRow
{
    int dw, dh;
};

class ControlLayoutGrow : public ::testing::TestWithParam<GrowRow>
{
};

TEST_P(ControlLayoutGrow, StretchesAndMovesByTheRules)
{
    const GrowRow row = GetParam();
    CControlLayout layout;
    layout.Measure(TemplateRects(), kClient);
    // Both layouts come from the same measured state; only the client rectangle passed to Apply
    // differs.
    const auto before = ApplyMap(layout, kClient);
    const QRect rcBig(0, 0, kClient.width() + row.dw, kClient.height() + row.dh);
    const auto after = ApplyMap(layout, rcBig);
    // Moved by the whole amount.
    for (int nId : {1004, 1005, 1024, 2})
    {
        EXPECT_EQ(after.at(nId).x() - before.at(nId).x(), row.dw) << nId;
        EXPECT_EQ(after.at(nId).size(), before.at(nId).size()) << nId;
    }
    // These are anchored to the bottom edge and move down by the full height change.
    for (int nId : {1012, 1003, 1004, 1005, 1019, 1020, 1033, 1024, 2})
        EXPECT_EQ(after.at(nId).y() - before.at(nId).y(), row.dh) << nId;
    // The preview and the tree take the whole height; the lists above keep theirs.
    EXPECT_EQ(after.at(1013).height() - before.at(1013).height(), row.dh);
    EXPECT_EQ(after.at(1002).height() - before.at(1002).height(), row.dh);
    EXPECT_EQ(after.at(1000).height() - before.at(1000).height(), row.dh);
    EXPECT_EQ(after.at(1001).height(), before.at(1001).height());
    EXPECT_EQ(after.at(1029).height(), before.at(1029).height());
    // A quarter to the left column, three quarters to the right one (give or take rounding).
    EXPECT_NEAR(after.at(1000).width() - before.at(1000).width(), row.dw / 4.0, 2);
    EXPECT_NEAR(after.at(1001).width() - before.at(1001).width(), 3 * row.dw / 4.0, 2);
    // Control 1033 moves by half the width change, e.g. 100 px for dw = 200.
    EXPECT_NEAR(after.at(1033).x() - before.at(1033).x(), row.dw / 2.0, 1);
    // These two move only down (checked above), never sideways.
    EXPECT_EQ(after.at(1019).x(), before.at(1019).x());
    EXPECT_EQ(after.at(1020).x(), before.at(1020).x());
    // "Opruimen..." keeps its place above the list's right end.
    EXPECT_EQ(after.at(1034).right() - after.at(1001).right(),
              before.at(1034).right() - before.at(1001).right());
    EXPECT_EQ(after.at(1034).y(), before.at(1034).y());
    // QRect::bottom() is the last row of pixels, so this checks that the button stays strictly
    // above the list without overlapping it.
    EXPECT_LT(after.at(1034).bottom(), after.at(1001).y());
    // The archive button keeps its gap to the cleanup button.
    EXPECT_EQ(after.at(1034).x() - after.at(1035).right(),
              before.at(1034).x() - before.at(1035).right());
    // Shrinking back gives the earlier places exactly.
    EXPECT_EQ(ApplyMap(layout, kClient), before);
}

// {1, 1} checks the smallest step and its rounding, {401, 0} an odd width change alone, and {0,
// 333} a height change alone; the name generator makes suite names such as W200H100.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ControlLayoutGrow,
    ::testing::Values(GrowRow{200, 100}, GrowRow{1, 1}, GrowRow{401, 0}, GrowRow{0, 333}),
    [](const auto& info)
    { return "W" + std::to_string(info.param.dw) + "H" + std::to_string(info.param.dh); });

// A 10x10 client is far below the design size: Apply still returns all 20 controls and lets the
// stretching controls get negative heights instead of failing.
TEST(ControlLayout, TinyClientGivesNoCrashAndNegativeSizesOnly)
{
    CControlLayout layout;
    layout.Measure(TemplateRects(), kClient);
    const auto placed = ApplyMap(layout, QRect(0, 0, 10, 10));
    EXPECT_EQ(placed.size(), 20u);
    EXPECT_LT(placed.at(1013).height(), 0);
    EXPECT_LT(placed.at(1000).height(), 0);
}

// Without a Measure there is no design layout, so Apply returns an empty list.
TEST(ControlLayout, ApplyBeforeMeasureMovesNothing)
{
    CControlLayout layout;
    EXPECT_TRUE(layout.Apply(kClient).empty());
}

// Setting an extra and then setting it back to 0 must give the design layout again, so the extra
// leaves nothing behind in the layout's state.
TEST(ControlLayoutSplit, NoExtraIsTheDesignLayoutAndTheHandleFillsTheGap)
{
    CControlLayout layout;
    const auto rects = TemplateRects();
    layout.Measure(rects, kClient);
    const auto before = ApplyMap(layout, kClient);
    layout.SetListExtra(40);
    layout.SetListExtra(0);
    QRect rcSplit;
    std::map<int, QRect> placed;
    // The second argument receives the rectangle of the split handle next to the placed controls.
    for (const auto& [nId, rc] : layout.Apply(kClient, &rcSplit))
        placed[nId] = rc;
    EXPECT_EQ(placed, before);
    EXPECT_EQ(placed.at(1001).height(), rects.at(1001).height());
    // Between the list's bottom and the label under it, as wide as the list.
    EXPECT_EQ(rcSplit.top(), placed.at(1001).y() + placed.at(1001).height());
    EXPECT_EQ(rcSplit.top() + rcSplit.height(), placed.at(1011).y());
    EXPECT_GT(rcSplit.height(), 0);
    EXPECT_EQ(rcSplit.x(), placed.at(1001).x());
    EXPECT_EQ(rcSplit.width(), placed.at(1001).width());
}

// The parameter is the number of pixels of extra height given to the list; negative values make it
// shorter.
class ControlLayoutExtra : public ::testing::TestWithParam<int>
{
};

// The list's extra comes out of the preview: for nExtra = -30 the list ends 30 px higher, label
// 1011 moves 30 up, and both preview controls start 30 higher and grow 30 taller.
TEST_P(ControlLayoutExtra, TheListTakesItsExtraFromThePreview)
{
    const int nExtra = GetParam();
    CControlLayout layout;
    layout.Measure(TemplateRects(), kClient);
    // The client is made 300 px taller so that each parameter value, even 250, is applied in full;
    // the checks expect the whole amount with no clamping.
    const QRect rcBig(0, 0, kClient.width() + 100, kClient.height() + 300);
    const auto before = ApplyMap(layout, rcBig);
    layout.SetListExtra(nExtra);
    const auto after = ApplyMap(layout, rcBig);
    EXPECT_EQ(after.at(1001).height() - before.at(1001).height(), nExtra);
    EXPECT_EQ(after.at(1001).y(), before.at(1001).y());
    EXPECT_EQ(after.at(1011).y() - before.at(1011).y(), nExtra);
    for (int nId : {1002, 1013})
    {
        EXPECT_EQ(after.at(nId).y() - before.at(nId).y(), nExtra) << nId;
        EXPECT_EQ(before.at(nId).height() - after.at(nId).height(), nExtra) << nId;
    }
    // Nothing else moves.
    for (int nId : {1010, 1012, 1003, 1029, 1000, 1004, 1005, 1019, 1020, 1033, 1024, 2})
        EXPECT_EQ(after.at(nId), before.at(nId)) << nId;
}

INSTANTIATE_TEST_SUITE_P(Extras, ControlLayoutExtra, ::testing::Values(1, 60, 250, -30),
                         [](const auto& info) {
                             return (info.param < 0 ? "Minus" : "Plus") +
                                    std::to_string(std::abs(info.param));
                         });

// An extra beyond what fits is limited on Apply by the minimum heights Measure derives, while the
// value itself is stored unchanged.
TEST(ControlLayoutSplit, ExtraIsClampedToTheMinimumHeights)
{
    CControlLayout layout;
    layout.Measure(TemplateRects(), kClient);
    ASSERT_GT(layout.MinListHeight(), 0);
    ASSERT_GT(layout.MinPreviewHeight(), 0);
    // A huge positive extra leaves the preview at its minimum height, and the list still ends
    // above its label.
    layout.SetListExtra(100000);
    auto placed = ApplyMap(layout, kClient);
    EXPECT_EQ(placed.at(1013).height(), layout.MinPreviewHeight());
    EXPECT_EQ(placed.at(1002).height(), layout.MinPreviewHeight());
    EXPECT_LT(placed.at(1001).y() + placed.at(1001).height(), placed.at(1011).y());
    // A huge negative extra leaves the list at its minimum height.
    layout.SetListExtra(-100000);
    placed = ApplyMap(layout, kClient);
    EXPECT_EQ(placed.at(1001).height(), layout.MinListHeight());
    // The user's value is kept: a taller window gives the list more of it again.
    EXPECT_EQ(layout.ListExtra(), -100000);
    // With the client 200 px taller, the same stored extra may give the list 200 px more, while
    // the preview stays at its minimum.
    layout.SetListExtra(100000);
    const QRect rcTall(0, 0, kClient.width(), kClient.height() + 200);
    EXPECT_EQ(ApplyMap(layout, rcTall).at(1013).height(), layout.MinPreviewHeight());
    EXPECT_EQ(layout.ClampListExtra(100000, rcTall) - layout.ClampListExtra(100000, kClient), 200);
    // On a client too small for both minimums, the clamp gives 0 rather than a negative extra.
    EXPECT_EQ(layout.ClampListExtra(0, QRect(0, 0, 10, 10)), 0);
}

} // namespace
} // namespace vt

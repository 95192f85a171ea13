// The sort arrow of the message list header.
#include "app/CMyHeaderCtrl.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <gtest/gtest.h>
#include <vector>

namespace vt
{
namespace
{

TEST(HeaderCtrl, ArrowPointsUpForAscending)
{
    // Heading 100 px wide at x 0, 18 px high: f = 6, k = 15.
    const auto lines = CMyHeaderCtrl::ComputeArrow(QRect(0, 0, 100, 18), false);
    const std::vector<QPoint> light{{88, 5}, {94, 12}, {83, 12}};
    const std::vector<QPoint> dark{{84, 11}, {88, 4}};
    EXPECT_EQ(lines.light, light);
    EXPECT_EQ(lines.dark, dark);
}

TEST(HeaderCtrl, ArrowPointsDownForDescending)
{
    const auto lines = CMyHeaderCtrl::ComputeArrow(QRect(0, 0, 100, 18), true);
    const std::vector<QPoint> light{{94, 5}, {88, 13}};
    const std::vector<QPoint> dark{{88, 12}, {83, 5}, {94, 5}};
    EXPECT_EQ(lines.light, light);
    EXPECT_EQ(lines.dark, dark);
}

TEST(HeaderCtrl, ShowSortArrowReturnsThePreviousColumn)
{
    QStandardItemModel model(0, 4);
    CMyHeaderCtrl header;
    header.setModel(&model);
    EXPECT_EQ(header.ShowSortArrow(2, 0), 0);
    EXPECT_EQ(header.ShowSortArrow(2, 1), 2);
    EXPECT_EQ(header.SortDescending(), 1);
    EXPECT_EQ(header.ShowSortArrow(0, 0), 2);
    EXPECT_EQ(header.SortColumn(), 0);
}

TEST(HeaderCtrl, DividerDoubleClickKeepsTheWidth)
{
    QStandardItemModel model(3, 2);
    model.setItem(0, 0, new QStandardItem(QString(200, 'x')));
    CMyHeaderCtrl header;
    header.setModel(&model);
    header.resizeSection(0, 50);
    header.resize(300, 20);
    header.show();
    bool bFitted = false;
    QObject::connect(&header, &QHeaderView::sectionHandleDoubleClicked, [&] { bFitted = true; });
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(50, 10), QPointF(50, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header.viewport(), &dbl);
    EXPECT_FALSE(bFitted);
    EXPECT_EQ(header.sectionSize(0), 50);
}

TEST(HeaderCtrl, TheSubjectColumnTakesTheRoomOfAWiderList)
{
    QStandardItemModel model(0, 4);
    CMyHeaderCtrl header;
    header.setModel(&model);
    for (int i = 0; i < 4; ++i)
        header.resizeSection(i, 100);
    header.resize(400, 20);
    header.show();
    header.SetFillSection(1);
    auto sizes = [&]
    {
        return std::vector<int>{header.sectionSize(0), header.sectionSize(1), header.sectionSize(2),
                                header.sectionSize(3)};
    };
    // Wider: only the subject grows, to the header's right edge.
    header.resize(700, 20);
    EXPECT_EQ(sizes(), (std::vector<int>{100, 400, 100, 100}));
    // Narrower again: back to the width it was given, never below it.
    header.resize(300, 20);
    EXPECT_EQ(sizes(), (std::vector<int>{100, 100, 100, 100}));
    header.resize(700, 20);
    // Another column made wider takes its room from the subject's extra.
    header.resizeSection(0, 250);
    EXPECT_EQ(sizes(), (std::vector<int>{250, 250, 100, 100}));
    // A width given to the subject itself is what is remembered, not the room it fills.
    header.resizeSection(1, 180);
    EXPECT_EQ(header.RememberedSize(1), 180);
    header.resize(900, 20);
    EXPECT_EQ(header.sectionSize(1), 450);
    EXPECT_EQ(header.RememberedSize(1), 180);
    EXPECT_EQ(header.RememberedSize(0), 250);
}

} // namespace
} // namespace vt

// Dialog templates as data, their conversion to pixels and finding controls by ID.
#include "resources/CMultiLineButton.h"
#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vt
{
namespace
{

// The test compares the whole list of control IDs, so a control that is added, dropped or moved
// within template "102" fails it.
TEST(DialogTemplates, MainTemplateHoldsEveryControlInOrder)
{
    const DialogTemplate* pDlg = FindDialogTemplate("102");
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(pDlg->cx, 384);
    EXPECT_EQ(pDlg->cy, 313);
    const std::vector<int> expected{1017, 1018, 2,    1030, 1029, 1009, 1000, 1010,
                                    1001, 1011, 1002, 1013, 1012, 1003, 1005, 1004,
                                    1020, 1019, 1033, 1024, 1034, 1035};
    std::vector<int> ids;
    for (const ControlTemplate& ctl : pDlg->controls)
        ids.push_back(ctl.nId);
    EXPECT_EQ(ids, expected);
}

// One expected row per control: its ID, its caption (null for a control without one) and its
// rectangle in dialog units.
struct PlaceRow
{
    int nId;
    const char* pszText;
    int x, y, cx, cy;
};

TEST(DialogTemplates, PlacesAndTextsOfTheMainTemplate)
{
    // Only a sample of the controls is checked. A null caption on either side becomes "" before
    // comparing, so null and empty count as equal.
    const PlaceRow rows[] = {
        {1017, nullptr, 182, 5, 21, 8},
        {2, "&Afsluiten", 324, 282, 50, 24},
        {1001, nullptr, 97, 23, 277, 91},
        {1013, "<Browser>", 97, 130, 277, 74},
        {1005, "Bijlage &opslaan en verwijderen", 281, 222, 93, 20},
        {1033, "Alle bijlagen verwijderen van &geselecteerde mails", 134, 282, 117, 24},
        {1024, "In&stellingen", 260, 282, 50, 24},
        {1034, "Op&ruimen...", 314, 5, 60, 14},
        {1035, "Archie&f...", 250, 5, 60, 14},
    };
    const DialogTemplate* pDlg = FindDialogTemplate("102");
    for (const PlaceRow& row : rows)
    {
        SCOPED_TRACE(row.nId);
        // The loop does not stop at the first match, so pFound ends at the last control with that
        // ID. The ASSERT ends the whole test, not just this row, when the ID is absent.
        const ControlTemplate* pFound = nullptr;
        for (const ControlTemplate& ctl : pDlg->controls)
            if (ctl.nId == row.nId)
                pFound = &ctl;
        ASSERT_NE(pFound, nullptr);
        EXPECT_EQ(std::string(pFound->pszText ? pFound->pszText : ""),
                  std::string(row.pszText ? row.pszText : ""));
        EXPECT_EQ(pFound->x, row.x);
        EXPECT_EQ(pFound->y, row.y);
        EXPECT_EQ(pFound->cx, row.cx);
        EXPECT_EQ(pFound->cy, row.cy);
    }
}

TEST(DialogTemplates, UnknownTemplateIsNull)
{
    // An unknown name gives null rather than a fallback template. "ACTIVITY" shows that template
    // names need not be numeric.
    EXPECT_EQ(FindDialogTemplate("PREFERENCES-NOT-HERE"), nullptr);
    ASSERT_NE(FindDialogTemplate("ACTIVITY"), nullptr);
    EXPECT_EQ(FindDialogTemplate("ACTIVITY")->cx, 263);
}

TEST(TemplateBuilder, DialogUnitsScaleByBaseUnits)
{
    // With base units 6x13, x and width scale by 6/4 and y and height by 13/8, rounded:
    // 97→145.5→146, 23→37.375→37, 277→415.5→416, 91→147.875→148. The width is mapped on its own:
    // right edge minus left would give (97+277)*1.5−146 = 415.
    const QSize base(6, 13);
    EXPECT_EQ(CTemplateBuilder::MapDialogRect(QRect(97, 23, 277, 91), base),
              QRect(146, 37, 416, 148));
    // The whole template: 384*1.5 = 576 and 313*13/8 = 508.625, which rounds to 509.
    EXPECT_EQ(CTemplateBuilder::MapDialogRect(QRect(0, 0, 384, 313), base), QRect(0, 0, 576, 509));
}

TEST(TemplateBuilder, BuildsControlsFoundById)
{
    QDialog dlg;
    // Build returns the base units it used. The ASSERT keeps the later MapDialogRect comparisons
    // from running against a zero base.
    const QSize base = CTemplateBuilder::Build(*FindDialogTemplate("102"), &dlg);
    ASSERT_GT(base.width(), 0);
    EXPECT_EQ(dlg.size(), CTemplateBuilder::MapDialogRect(QRect(0, 0, 384, 313), base).size());
    // ID 2 is the close button: the default button, with its template rectangle mapped through the
    // same base units.
    auto* pClose = qobject_cast<QPushButton*>(GetDlgItem(&dlg, 2));
    ASSERT_NE(pClose, nullptr);
    EXPECT_TRUE(pClose->isDefault());
    EXPECT_EQ(pClose->text(), QStringLiteral("&Afsluiten"));
    EXPECT_EQ(pClose->geometry(), CTemplateBuilder::MapDialogRect(QRect(324, 282, 50, 24), base));
    // Right after Build, before any dialog code runs, 1004 and 1005 are disabled and 1002 and 1017
    // are hidden.
    EXPECT_FALSE(GetDlgItem(&dlg, 1004)->isEnabled());
    EXPECT_FALSE(GetDlgItem(&dlg, 1005)->isEnabled());
    EXPECT_TRUE(GetDlgItem(&dlg, 1002)->isHidden());
    EXPECT_TRUE(GetDlgItem(&dlg, 1017)->isHidden());
    // Control 1003 is built as a list in which several items can be selected at once.
    auto* pAttachments = qobject_cast<QListWidget*>(GetDlgItem(&dlg, 1003));
    ASSERT_NE(pAttachments, nullptr);
    EXPECT_EQ(pAttachments->selectionMode(), QAbstractItemView::MultiSelection);
    // An ID that is not in the template gives null. GetDlgCtrlID reads back the ID a built control
    // was given.
    EXPECT_EQ(GetDlgItem(&dlg, 4242), nullptr);
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(&dlg, 1029)), 1029);
}

TEST(TemplateBuilder, MultiLineButtonWrapsWithoutLosingText)
{
    QDialog dlg;
    CTemplateBuilder::Build(*FindDialogTemplate("102"), &dlg);
    auto* pButton = dynamic_cast<CMultiLineButton*>(GetDlgItem(&dlg, 1033));
    ASSERT_NE(pButton, nullptr);
    // The wrapped text is checked only after show(), once the dialog has been laid out.
    dlg.show();
    EXPECT_TRUE(pButton->text().contains('\n'));
    // Putting spaces back for the line breaks must give FullText exactly, so wrapping only turns
    // spaces into line breaks and drops no word.
    QString strJoined = pButton->text();
    strJoined.replace('\n', ' ');
    EXPECT_EQ(strJoined, pButton->FullText());
    // Each line, with its '&' mnemonic markers removed, must fit within the button's width in the
    // button's own font.
    const QFontMetrics fm(pButton->font());
    for (const QString& strLine : pButton->text().split('\n'))
        EXPECT_LE(fm.horizontalAdvance(QString(strLine).remove('&')), pButton->width());
}

TEST(StringTable, KnownAndMissingIds)
{
    EXPECT_EQ(LoadResString(101), "&Over Velotrim");
    EXPECT_EQ(LoadResString(2369), "Bezig met laden van mail database, een ogenblik....");
    EXPECT_EQ(LoadResString(2370), "Bezig met verwerken van mailtje %d ...");
    // An ID with no string gives an empty string rather than failing. The %d of 2370 is left in
    // place for later formatting.
    EXPECT_EQ(LoadResString(1), "");
}

} // namespace
} // namespace vt

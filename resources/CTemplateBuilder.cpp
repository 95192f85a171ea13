/*
 * Turns a dialog template into Qt widgets and lays them out in dialog units. Build sets the
 * template's font and caption and creates one widget per control, tagging each with its ID and
 * template index as properties. It then lets Arrange place them and sizes the parent to the
 * returned client size. Arrange finds the widgets again through those properties and takes base
 * units from the largest font in use. It maps each rectangle to pixels, and GrowToFitText enlarges
 * controls whose text would not fit. CFontFollower repeats Arrange on font changes and on the
 * first show.
 */
#include "resources/CTemplateBuilder.h"

#include "resources/CMultiLineButton.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace vt
{
namespace
{
// Holds the control ID that GetDlgCtrlID reads and SetDlgCtrlID writes.
constexpr const char* kIdProperty = "vtCtrlId";
// The control's place in its template, so that controls sharing an ID are told apart.
constexpr const char* kIndexProperty = "vtTemplateIndex";
// Room left beside a control's text so that its last letter does not touch the frame.
constexpr int kTextAir = 4;

// Rounds a*b/c half away from zero on a 64-bit product. (10, 7, 4) is 72/4 = 18 for 17.5, and
// (-10, 7, 4) is -72/4 = -18. c must not be zero.
int MulDivRound(int a, int b, int c)
{
    const long long n = static_cast<long long>(a) * b;
    return static_cast<int>(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

QWidget* CreateControl(const ControlTemplate& ctl, QWidget* pParent)
{
    // An icon's text names the icon for QIcon and is not translated; every other kind's text goes
    // through the translation catalogue.
    const QString strText = ctl.kind == EControlKind::Icon
                                ? QString::fromUtf8(ctl.pszText)
                                : CTemplateBuilder::TemplateText(ctl.pszText);
    const bool bBorder = (ctl.dwStyle & kStyleBorder) != 0;
    switch (ctl.kind)
    {
    case EControlKind::Static:
    {
        auto* pLabel = new QLabel(strText, pParent);
        pLabel->setTextFormat(Qt::PlainText);
        if (ctl.dwStyle & kStyleCentered)
            pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        else
            pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        pLabel->setWordWrap((ctl.dwStyle & kStyleWordWrap) != 0);
        return pLabel;
    }
    case EControlKind::CheckBox:
        return new QCheckBox(strText, pParent);
    case EControlKind::RadioButton:
        return new QRadioButton(strText, pParent);
    case EControlKind::GroupBox:
        return new QGroupBox(strText, pParent);
    case EControlKind::Icon:
    {
        // An icon control shows the icon at its own size (32 x 32) from the control's corner.
        auto* pLabel = new QLabel(pParent);
        pLabel->setPixmap(QIcon(strText).pixmap(32, 32));
        pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return pLabel;
    }
    case EControlKind::PushButton:
    case EControlKind::DefPushButton:
    {
        QPushButton* pButton = (ctl.dwStyle & kStyleMultiLine)
                                   ? new CMultiLineButton(strText, pParent)
                                   : new QPushButton(strText, pParent);
        pButton->setDefault(ctl.kind == EControlKind::DefPushButton);
        // With auto-default off, gaining focus does not make a plain push button the default, so
        // only DefPushButton is.
        pButton->setAutoDefault(false);
        return pButton;
    }
    case EControlKind::ListBox:
    {
        auto* pList = new QListWidget(pParent);
        pList->setSelectionMode((ctl.dwStyle & kStyleMultiSelect)
                                    ? QAbstractItemView::MultiSelection
                                    : QAbstractItemView::SingleSelection);
        pList->setVerticalScrollBarPolicy((ctl.dwStyle & kStyleVScroll) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
        pList->setFrameShape(bBorder ? QFrame::StyledPanel : QFrame::NoFrame);
        pList->setSortingEnabled((ctl.dwStyle & kStyleSort) != 0);
        return pList;
    }
    case EControlKind::TreeView:
    {
        auto* pTree = new QTreeWidget(pParent);
        pTree->setHeaderHidden(true);
        pTree->setColumnCount(1);
        pTree->setRootIsDecorated((ctl.dwStyle & kStyleLinesAtRoot) != 0);
        pTree->setSelectionBehavior(QAbstractItemView::SelectRows);
        pTree->setFrameShape(bBorder ? QFrame::StyledPanel : QFrame::NoFrame);
        return pTree;
    }
    case EControlKind::ListView:
    {
        // A report-style list: a flat tree view with a header, one row per item.
        auto* pView = new QTreeView(pParent);
        pView->setRootIsDecorated(false);
        pView->setItemsExpandable(false);
        pView->setUniformRowHeights(true);
        pView->setAllColumnsShowFocus(true);
        pView->setSelectionMode((ctl.dwStyle & kStyleMultiSelect)
                                    ? QAbstractItemView::ExtendedSelection
                                    : QAbstractItemView::SingleSelection);
        pView->setFrameShape(bBorder ? QFrame::StyledPanel : QFrame::NoFrame);
        return pView;
    }
    case EControlKind::Edit:
    {
        if (!(ctl.dwStyle & kStyleMultiLine))
        {
            auto* pLine = new QLineEdit(pParent);
            pLine->setFrame(bBorder);
            return pLine;
        }
        auto* pEdit = new QPlainTextEdit(pParent);
        pEdit->setReadOnly((ctl.dwStyle & kStyleReadOnly) != 0);
        pEdit->setFrameShape(bBorder ? QFrame::StyledPanel : QFrame::NoFrame);
        return pEdit;
    }
    }
    return nullptr;
}

// What a control's text needs: its lines in the control's font, mnemonic marks not shown.
QSize TextSize(const QFontMetrics& fm, const QString& strText, bool bMnemonic)
{
    // The width is the widest line and the height is the line count times lineSpacing: "Save\nas"
    // with lineSpacing 15 gives 30.
    int nWidth = 0;
    const QStringList lines = strText.split('\n');
    for (QString strLine : lines)
    {
        if (bMnemonic)
            strLine.remove('&');
        nWidth = std::max(nWidth, fm.horizontalAdvance(strLine));
    }
    return QSize(nWidth, static_cast<int>(lines.size()) * fm.lineSpacing());
}

// The size a control must have for its text; never smaller than it is.
QSize NeededSize(QWidget* pWidget)
{
    // Each branch returns at least the widget's present size, so fitting only ever grows a
    // control.
    const QSize size = pWidget->size();
    const QFontMetrics fm(pWidget->font());
    if (auto* pMulti = dynamic_cast<CMultiLineButton*>(pWidget))
    {
        const QStyleOptionButton opt = CTemplateBuilder::ButtonOption(pMulti);
        const QRect rcRoom =
            pMulti->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, pMulti);
        // Chrome is the frame and padding the style puts around the contents, plus kTextAir.
        const QSize chrome = size - rcRoom.size() + QSize(kTextAir, 0);
        const QString strFull = pMulti->FullText();
        // Wide enough for its longest word; then wider while the lines do not fit the height.
        int nWidth = size.width();
        // The button starts at least as wide as its longest word plus chrome. The chrome width is
        // at least 8, matching the room Wrap leaves.
        for (const QString& strWord : strFull.split(' '))
            nWidth =
                std::max(nWidth, TextSize(fm, strWord, true).width() + std::max(8, chrome.width()));
        const int nOneLine = TextSize(fm, strFull, true).width() + std::max(8, chrome.width());
        // The button widens one average character at a time until the wrapped lines fit the
        // present height or the text fits on one line. nOneLine caps the width, so the loop ends.
        while (nWidth < nOneLine &&
               TextSize(fm, CMultiLineButton::Wrap(strFull, fm, nWidth), true).height() +
                       chrome.height() >
                   size.height())
            nWidth = std::min(nOneLine, nWidth + std::max(1, fm.averageCharWidth()));
        const QSize text = TextSize(fm, CMultiLineButton::Wrap(strFull, fm, nWidth), true);
        return QSize(nWidth, std::max(size.height(), text.height() + chrome.height()));
    }
    if (auto* pPush = qobject_cast<QPushButton*>(pWidget))
    {
        const QStyleOptionButton opt = CTemplateBuilder::ButtonOption(pPush);
        const QRect rcRoom =
            pPush->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, pPush);
        const QSize text = TextSize(fm, pPush->text(), true) + QSize(kTextAir, 0);
        return size.expandedTo(text + (size - rcRoom.size()));
    }
    if (auto* pRadio = qobject_cast<QRadioButton*>(pWidget))
    {
        const QStyleOptionButton opt = CTemplateBuilder::ButtonOption(pRadio);
        const QRect rcRoom =
            pRadio->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, pRadio);
        const QSize text = TextSize(fm, pRadio->text(), true) + QSize(kTextAir, 0);
        const int nIndicator =
            pRadio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &opt, pRadio);
        // The width adds the space outside the contents rect (indicator and spacing), and the
        // height is at least the indicator's.
        return size.expandedTo(QSize(text.width() + size.width() - rcRoom.width(),
                                     std::max(text.height(), nIndicator)));
    }
    if (auto* pCheck = qobject_cast<QCheckBox*>(pWidget))
    {
        const QStyleOptionButton opt = CTemplateBuilder::ButtonOption(pCheck);
        const QRect rcRoom =
            pCheck->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, pCheck);
        const QSize text = TextSize(fm, pCheck->text(), true) + QSize(kTextAir, 0);
        const int nIndicator =
            pCheck->style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, pCheck);
        return size.expandedTo(QSize(text.width() + size.width() - rcRoom.width(),
                                     std::max(text.height(), nIndicator)));
    }
    if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget))
    {
        const QSize text = TextSize(fm, pGroup->title(), true);
        // The title needs room beside the frame's corners, and the box is given at least three
        // lines of height.
        return size.expandedTo(QSize(text.width() + 2 * fm.lineSpacing(), 3 * fm.lineSpacing()));
    }
    auto* pLabel = qobject_cast<QLabel*>(pWidget);
    // Controls that are neither buttons nor labels, empty labels and pixmap labels such as icons
    // keep their size.
    if (!pLabel || pLabel->text().isEmpty() || !pLabel->pixmap().isNull())
        return size;
    const QSize chrome = size - pLabel->contentsRect().size();
    if (!pLabel->wordWrap())
        return size.expandedTo(TextSize(fm, pLabel->text(), false) + chrome);
    // A wrapping label: as wide as its longest word, then as high as its lines at that width.
    const int nFlags = static_cast<int>(pLabel->alignment()) | Qt::TextWordWrap;
    int nWidth = size.width();
    // A second pass measures again at the widened width, since word wrapping at a new width can
    // change the widest line.
    for (int nTry = 0; nTry < 2; ++nTry)
    {
        const QRect rcText = fm.boundingRect(
            QRect(0, 0, std::max(1, nWidth - chrome.width()), 1 << 20), nFlags, pLabel->text());
        nWidth = std::max(nWidth, rcText.width() + chrome.width());
    }
    const QRect rcText =
        fm.boundingRect(QRect(0, 0, nWidth - chrome.width(), 1 << 20), nFlags, pLabel->text());
    return QSize(nWidth, std::max(size.height(), rcText.height() + chrome.height()));
}

// Push buttons always count as centred, so their growth spreads evenly over both sides.
bool IsCentred(const QWidget* pWidget)
{
    if (const auto* pLabel = qobject_cast<const QLabel*>(pWidget))
        return (pLabel->alignment() & Qt::AlignHCenter) != 0;
    return qobject_cast<const QPushButton*>(pWidget) != nullptr;
}

// Places a dialog's controls anew when its font changes and when it is first shown.
class CFontFollower : public QObject
{
public:
    CFontFollower(const DialogTemplate& dlg, QWidget* pDialog)
        : QObject(pDialog), m_dlg(dlg), m_pDialog(pDialog)
    {
        pDialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        // FontChange refits every time, but Show refits only the first time. Returning false lets
        // the dialog still receive every event.
        if (pWatched == m_pDialog &&
            (pEvent->type() == QEvent::FontChange || (pEvent->type() == QEvent::Show && !m_bShown)))
        {
            m_bShown = m_bShown || pEvent->type() == QEvent::Show;
            Refit();
        }
        return false;
    }

private:
    void Refit()
    {
        QSize client;
        CTemplateBuilder::Arrange(m_dlg, m_pDialog, &client);
        // A dialog of fixed size keeps a fixed size, the one its controls need now.
        if (m_pDialog->minimumSize() == m_pDialog->maximumSize())
            m_pDialog->setFixedSize(client);
        else
            m_pDialog->resize(client);
    }

    // The template is held by reference, so it must outlive the dialog.
    const DialogTemplate& m_dlg;
    QWidget* m_pDialog;
    bool m_bShown = false;
};
} // namespace

// The option carries the default and auto-default flags, so the style's contents rect matches the
// frame it will actually draw.
QStyleOptionButton CTemplateBuilder::ButtonOption(const QAbstractButton* pButton)
{
    QStyleOptionButton opt;
    opt.initFrom(pButton);
    opt.text = pButton->text();
    if (const auto* pPush = qobject_cast<const QPushButton*>(pButton))
    {
        if (pPush->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (pPush->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
    }
    return opt;
}

// A null text gives an empty string. Any other text is the lookup key in the "DialogTemplates"
// context and is returned as is when no translation exists.
QString CTemplateBuilder::TemplateText(const char* pszText)
{
    if (!pszText)
        return {};
    // The translators' catalogue knows the templates' texts under this context.
    return QCoreApplication::translate("DialogTemplates", pszText);
}

QSize CTemplateBuilder::BaseUnits(const QFont& font)
{
    // The average width of the 52 Latin letters, rounded, as dialog templates have always
    // measured it; the height is the font's full line height.
    const QFontMetrics fm(font);
    const int nWidth = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // If the 52 letters measure 338 pixels, 338/26 = 13 is twice the average, and (13+1)/2 = 7
    // rounds the average of 6.5 up.
    return QSize((nWidth / 26 + 1) / 2, fm.height());
}

QRect CTemplateBuilder::MapDialogRect(const QRect& rcUnits, const QSize& baseUnits)
{
    const int cx = baseUnits.width();
    const int cy = baseUnits.height();
    // One x unit is a quarter of the base width and one y unit an eighth of the base height. With
    // base 7x16, the rect (10,20,50,14) becomes (18,40,88,28).
    return QRect(MulDivRound(rcUnits.x(), cx, 4), MulDivRound(rcUnits.y(), cy, 8),
                 MulDivRound(rcUnits.width(), cx, 4), MulDivRound(rcUnits.height(), cy, 8));
}

QFont CTemplateBuilder::TemplateFont(const DialogTemplate& dlg)
{
    QFont font(QString::fromUtf8(dlg.pszFontFace));
    font.setPointSize(dlg.nFontPoints);
    // The template's bitmap face is not found on Linux; the desktop's sans face stands in.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QSize CTemplateBuilder::Build(const DialogTemplate& dlg, QWidget* pParent, bool bFollowFont)
{
    // The font is set before the controls are created, so they inherit it.
    pParent->setFont(TemplateFont(dlg));
    pParent->setWindowTitle(TemplateText(dlg.pszCaption));
    int nIndex = 0;
    for (const ControlTemplate& ctl : dlg.controls)
    {
        QWidget* pWidget = CreateControl(ctl, pParent);
        SetDlgCtrlID(pWidget, ctl.nId);
        // The index ties each widget to its template row even when IDs repeat, as IDC_STATIC does.
        pWidget->setProperty(kIndexProperty, nIndex++);
        pWidget->setEnabled((ctl.dwStyle & kStyleDisabled) == 0);
        pWidget->setVisible((ctl.dwStyle & kStyleHidden) == 0);
        // Marking the hide as explicit keeps the control hidden when the dialog itself is shown.
        if (ctl.dwStyle & kStyleHidden)
            pWidget->setAttribute(Qt::WA_WState_ExplicitShowHide);
    }
    QSize client;
    // Build returns the base units that Arrange chose.
    const QSize base = Arrange(dlg, pParent, &client);
    pParent->resize(client);
    if (bFollowFont)
        new CFontFollower(dlg, pParent);
    return base;
}

QSize CTemplateBuilder::Arrange(const DialogTemplate& dlg, QWidget* pParent, QSize* pClientSize)
{
    const auto nCount = dlg.controls.size();
    std::vector<QWidget*> widgets(nCount, nullptr);
    // Only direct children are scanned, and an index outside the template is ignored. A later
    // child with the same index replaces the earlier one.
    for (QObject* pChild : pParent->children())
    {
        auto* pWidget = qobject_cast<QWidget*>(pChild);
        const QVariant v = pWidget ? pWidget->property(kIndexProperty) : QVariant();
        if (v.isValid() && v.toInt() >= 0 && static_cast<size_t>(v.toInt()) < nCount)
            widgets[static_cast<size_t>(v.toInt())] = pWidget;
    }
    // A widget that took over a control's place (the HTML view, a link) carries its ID only.
    for (size_t i = 0; i < nCount; ++i)
    {
        // IDC_STATIC is shared by many controls, so it is never looked up by ID.
        if (!widgets[i] && dlg.controls[i].nId != IDC_STATIC)
            widgets[i] = GetDlgItem(pParent, dlg.controls[i].nId);
    }

    // Dialog units follow the larger font, so that a larger font gets larger controls.
    QSize base = BaseUnits(TemplateFont(dlg)).expandedTo(BaseUnits(pParent->font()));
    for (QWidget* pWidget : widgets)
    {
        if (pWidget)
            base = base.expandedTo(BaseUnits(pWidget->font()));
    }

    QRect rcBound;
    for (size_t i = 0; i < nCount; ++i)
    {
        QWidget* pWidget = widgets[i];
        if (!pWidget)
            continue;
        const ControlTemplate& ctl = dlg.controls[i];
        QRect rc = MapDialogRect(QRect(ctl.x, ctl.y, ctl.cx, ctl.cy), base);
        if (ctl.kind == EControlKind::Icon)
            rc.setSize(rc.size().expandedTo(QSize(32, 32)));
        pWidget->setGeometry(rc);
        GrowToFitText(pWidget);
        // rcBound collects the final geometries after growth.
        rcBound |= pWidget->geometry();
    }

    // A control that grew past the left or top edge moves the whole set back in.
    const QPoint shift(std::max(0, -rcBound.left()), std::max(0, -rcBound.top()));
    if (!shift.isNull())
    {
        for (QWidget* pWidget : widgets)
        {
            if (pWidget)
                pWidget->move(pWidget->pos() + shift);
        }
        rcBound.translate(shift);
    }
    if (pClientSize)
    {
        // The client size starts from the template's size in units. It widens or heightens only
        // where controls reach past it, and then adds a 4-unit margin.
        const QSize client = MapDialogRect(QRect(0, 0, dlg.cx, dlg.cy), base).size();
        const QSize margin = MapDialogRect(QRect(0, 0, 4, 4), base).size();
        *pClientSize = client;
        if (rcBound.right() + 1 > client.width())
            pClientSize->setWidth(rcBound.right() + 1 + margin.width());
        if (rcBound.bottom() + 1 > client.height())
            pClientSize->setHeight(rcBound.bottom() + 1 + margin.height());
    }
    return base;
}

void CTemplateBuilder::GrowToFitText(QWidget* pWidget)
{
    const QRect rc = pWidget->geometry();
    const QSize need = NeededSize(pWidget);
    if (need != rc.size())
    {
        // A centred control grows evenly on both sides: growing from 60 to 80 pixels moves x from
        // 100 to 90.
        const int nLeft = IsCentred(pWidget) ? rc.x() - (need.width() - rc.width()) / 2 : rc.x();
        pWidget->setGeometry(nLeft, rc.y(), need.width(), need.height());
    }
    // The button is rewrapped even when its size is unchanged, so the wrapping follows the current
    // font.
    if (auto* pMulti = dynamic_cast<CMultiLineButton*>(pWidget))
        pMulti->Rewrap();
}

// Returns the first direct child with that ID, or null for a null parent or when no child matches.
QWidget* GetDlgItem(const QWidget* pParent, int nId)
{
    if (!pParent)
        return nullptr;
    for (QObject* pChild : pParent->children())
    {
        auto* pWidget = qobject_cast<QWidget*>(pChild);
        if (pWidget && GetDlgCtrlID(pWidget) == nId)
            return pWidget;
    }
    return nullptr;
}

int GetDlgCtrlID(const QWidget* pWidget)
{
    const QVariant v = pWidget ? pWidget->property(kIdProperty) : QVariant();
    // A widget without the property, or a null widget, reads as ID 0.
    return v.isValid() ? v.toInt() : 0;
}

void SetDlgCtrlID(QWidget* pWidget, int nId)
{
    pWidget->setProperty(kIdProperty, nId);
    // The object name becomes "ctl" plus the ID, for example "ctl1001".
    pWidget->setObjectName(QStringLiteral("ctl%1").arg(nId));
}

} // namespace vt

#include "CTemplateBuilder.h"

#include "CMultiLineButton.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVariant>

namespace vt
{
namespace
{
constexpr const char* kIdProperty = "vtCtrlId";

int MulDivRound(int a, int b, int c)
{
    const long long n = static_cast<long long>(a) * b;
    return static_cast<int>(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

QWidget* CreateControl(const ControlTemplate& ctl, QWidget* pParent)
{
    const QString strText = ctl.pszText ? QString::fromUtf8(ctl.pszText) : QString();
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
        auto* pEdit = new QPlainTextEdit(pParent);
        pEdit->setReadOnly((ctl.dwStyle & kStyleReadOnly) != 0);
        pEdit->setFrameShape(bBorder ? QFrame::StyledPanel : QFrame::NoFrame);
        return pEdit;
    }
    }
    return nullptr;
}
} // namespace

QSize CTemplateBuilder::BaseUnits(const QFont& font)
{
    // The average width of the 52 Latin letters, rounded, as dialog templates have always
    // measured it; the height is the font's full line height.
    const QFontMetrics fm(font);
    const int nWidth = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize((nWidth / 26 + 1) / 2, fm.height());
}

QRect CTemplateBuilder::MapDialogRect(const QRect& rcUnits, const QSize& baseUnits)
{
    const int cx = baseUnits.width();
    const int cy = baseUnits.height();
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

QSize CTemplateBuilder::Build(const DialogTemplate& dlg, QWidget* pParent)
{
    const QFont font = TemplateFont(dlg);
    pParent->setFont(font);
    const QSize base = BaseUnits(font);
    pParent->setWindowTitle(QString::fromUtf8(dlg.pszCaption));
    const QRect rcClient = MapDialogRect(QRect(0, 0, dlg.cx, dlg.cy), base);
    pParent->resize(rcClient.size());
    for (const ControlTemplate& ctl : dlg.controls)
    {
        QWidget* pWidget = CreateControl(ctl, pParent);
        SetDlgCtrlID(pWidget, ctl.nId);
        pWidget->setGeometry(MapDialogRect(QRect(ctl.x, ctl.y, ctl.cx, ctl.cy), base));
        if (ctl.kind == EControlKind::Icon)
            pWidget->resize(pWidget->size().expandedTo(QSize(32, 32)));
        pWidget->setEnabled((ctl.dwStyle & kStyleDisabled) == 0);
        pWidget->setVisible((ctl.dwStyle & kStyleHidden) == 0);
        if (ctl.dwStyle & kStyleHidden)
            pWidget->setAttribute(Qt::WA_WState_ExplicitShowHide);
    }
    return base;
}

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
    return v.isValid() ? v.toInt() : 0;
}

void SetDlgCtrlID(QWidget* pWidget, int nId)
{
    pWidget->setProperty(kIdProperty, nId);
    pWidget->setObjectName(QStringLiteral("ctl%1").arg(nId));
}

} // namespace vt

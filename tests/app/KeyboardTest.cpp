// The keyboard in the main window: Enter never ends the program, Escape ends it from every
// control (the HTML preview too), and loading a folder leaves the focus where the user put it.
#include "app/CActivityDialog.h"
#include "app/CFocusMarker.h"
#include "app/CMessageListModel.h"
#include "resources/CTemplateBuilder.h"
#include "store/StoreNamespace.h"
#include "support/CHTMLCtrl.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/support/CFaultyStore.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace vt
{
namespace
{

using test::HtmlMessage;
using test::PlainMessage;
using test::WaitFor;

class Keyboard : public test::DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        m_store.Add("",
                    HtmlMessage("a", "<p><a href=\"https://example.org/\">link</a></p>", {"a.bin"}),
                    1600000000, "S");
        m_store.AddFolder("Archief");
        m_store.AddFolder("Oud");
        m_store.Add("Archief", PlainMessage("c@x", "me@x", "in Archief", "c"), 1600000000, "S");
        m_store.Add("Oud", PlainMessage("d@x", "me@x", "in Oud", "d"), 1600000000, "S");
    }
    static std::string FirstSubject(CParclipDlg& dlg)
    {
        const MessageRecord* pRec = dlg.MessageModel()->Record(0);
        return pRec ? pRec->szSubject : std::string();
    }
    // The control a key goes to: for the preview, the widget inside it that takes the keys.
    static QWidget* KeyTarget(CParclipDlg& dlg, int nId)
    {
        if (nId != 0)
            return GetDlgItem(&dlg, nId);
        QWidget* pView = dlg.HtmlView();
        return pView->focusProxy() ? pView->focusProxy() : pView;
    }
};

TEST_F(Keyboard, EnterKeepsTheWindowAndEscapeClosesItFromEveryControl)
{
    // 1000 folders, 1001 messages, 1003 attachments, 1029 identities, 0 the HTML preview.
    for (int nId : {1000, 1001, 1003, 1029, 0})
    {
        SCOPED_TRACE(nId);
        CSettings::RemoveAll();
        CParclipDlg dlg;
        ASSERT_TRUE(StartAndWait(dlg));
        ASSERT_TRUE(WaitFor([&] { return dlg.HtmlView()->focusProxy() != nullptr; }));
        QWidget* pTarget = KeyTarget(dlg, nId);
        ASSERT_NE(pTarget, nullptr);
        pTarget->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        {
            QTest::keyClick(pTarget, key);
            QApplication::processEvents();
            EXPECT_FALSE(dlg.IsEnded());
        }
        QTest::keyClick(pTarget, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return dlg.IsEnded(); }, 2000));
        EXPECT_EQ(dlg.result(), 0);
        // Ended as by the close button: the window's values are saved.
        EXPECT_TRUE(CSettings::Contains(QStringLiteral("Col1")));
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Keyboard, AFolderChosenInTheTreeKeepsTheFocusThere)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    // The store's first folder, which nobody chose, puts the focus in the message list.
    EXPECT_EQ(dlg.focusWidget(), GetDlgItem(&dlg, 1001));
    auto* pTree = qobject_cast<QTreeWidget*>(GetDlgItem(&dlg, 1000));
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {},
                      pTree->visualItemRect(pTree->topLevelItem(1)).center());
    ASSERT_TRUE(WaitFor([&] { return FirstSubject(dlg) == "in Archief"; }));
    EXPECT_EQ(dlg.focusWidget(), pTree);
    // So the arrow keys go on through the folders.
    QTest::keyClick(pTree, Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return FirstSubject(dlg) == "in Oud"; }));
    EXPECT_EQ(dlg.focusWidget(), pTree);
    dlg.reject();
}

TEST_F(Keyboard, ARingShowsWhichListOrViewHasTheFocus)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    dlg.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return dlg.HtmlView()->focusProxy() != nullptr; }));
    CFocusMarker* pMarker = dlg.FocusMarker();
    // 1000 folders, 1001 messages, 1003 attachments, 1029 identities, 0 the HTML preview.
    for (int nId : {1000, 1001, 1003, 1029, 0})
    {
        SCOPED_TRACE(nId);
        KeyTarget(dlg, nId)->setFocus();
        QApplication::processEvents();
        QWidget* pView = nId == 0 ? static_cast<QWidget*>(dlg.HtmlView()) : GetDlgItem(&dlg, nId);
        ASSERT_TRUE(pMarker->isVisible());
        EXPECT_EQ(pMarker->Target(), pView);
        const int k = CFocusMarker::kWidth;
        EXPECT_EQ(pMarker->geometry(), pView->geometry().adjusted(-k, -k, k, k));
        // The ring lies around the view: nothing of the view itself is covered.
        EXPECT_FALSE(pMarker->mask().intersects(QRect(QPoint(k, k), pView->size())));
    }
    // It follows the view when the window grows.
    GetDlgItem(&dlg, 1001)->setFocus();
    dlg.resize(dlg.size() + QSize(120, 80));
    QApplication::processEvents();
    EXPECT_EQ(pMarker->geometry().size(), GetDlgItem(&dlg, 1001)->size() + QSize(4, 4));
    // A button shows focus its own way.
    GetDlgItem(&dlg, 1019)->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(pMarker->isVisible());
    dlg.reject();
}

TEST_F(Keyboard, EscapeFromOpruimenGivesTheFocusBackWhereItWas)
{
    CParclipDlg dlg;
    ASSERT_TRUE(StartAndWait(dlg));
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto* pCleanup = qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDC_CLEANUP));
    // Opened by a click, which puts the focus on the button, then closed with Escape.
    bool bClosed = false;
    QTimer::singleShot(200,
                       [&]
                       {
                           if (QWidget* pModal = QApplication::activeModalWidget())
                           {
                               QTest::keyClick(pModal, Qt::Key_Escape);
                               bClosed = true;
                           }
                       });
    QTest::mouseClick(pCleanup, Qt::LeftButton);
    ASSERT_TRUE(bClosed);
    QApplication::processEvents();
    EXPECT_EQ(dlg.focusWidget(), pCleanup);
    dlg.reject();
}

TEST_F(Keyboard, TheActivityDialogIsPaintedBeforeTheStoreIsOpened)
{
    // Looked at the moment the store starts its work: the dialog must be on the screen with its
    // text painted, not an empty box.
    int nPaintsAtStart = -1;
    bool bVisibleAtStart = false;
    CParclipDlg* pDlg = nullptr;
    int nPaints = 0;
    struct CPaintCounter : QObject
    {
        int* m_pnPaints;
        explicit CPaintCounter(int* pn) : m_pnPaints(pn) {}
        bool eventFilter(QObject* pWatched, QEvent* pEvent) override
        {
            // Paints of the activity dialog's text control (or the dialog itself).
            if (pEvent->type() == QEvent::Paint && pWatched->isWidgetType() &&
                dynamic_cast<CActivityDialog*>(static_cast<QWidget*>(pWatched)->window()))
                ++*m_pnPaints;
            return false;
        }
    } counter(&nPaints);
    CStoreSession::SetNamespaceFactory(
        [&](IStoreNamespace** pp)
        {
            CStorePtr<IStoreNamespace> pInner;
            CreateStoreNamespace(pInner.Put(), nullptr);
            auto pPlan = std::make_shared<CFaultPlan>();
            pPlan->m_fnOnCall = [&](StoreCall call)
            {
                if (call != StoreCall::Initialize || nPaintsAtStart >= 0 || !pDlg)
                    return;
                CActivityDialog* pActivity = pDlg->ActivityDialog();
                bVisibleAtStart = pActivity && pActivity->isVisible();
                nPaintsAtStart = nPaints;
            };
            return CreateFaultyNamespace(pInner.Get(), pPlan, pp);
        });
    CParclipDlg dlg;
    pDlg = &dlg;
    qApp->installEventFilter(&counter);
    ASSERT_TRUE(StartAndWait(dlg));
    qApp->removeEventFilter(&counter);
    EXPECT_TRUE(bVisibleAtStart);
    EXPECT_GT(nPaintsAtStart, 0);
    dlg.reject();
}

} // namespace
} // namespace vt

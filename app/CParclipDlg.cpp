#include "app/CParclipDlg.h"

#include "app/CActivityDialog.h"
#include "app/CAttachmentDelegate.h"
#include "app/CFocusMarker.h"
#include "app/CListHint.h"
#include "app/CMessageListModel.h"
#include "app/CMyHeaderCtrl.h"
#include "app/CSplitHandle.h"
#include "app/CStoreWorker.h"
#include "app/CWindowKeys.h"
#include "app/PostedEvents.h"
#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "store/CIdentities.h"
#include "support/CAboutDlg.h"
#include "support/CHTMLCtrl.h"
#include "support/CHelpWindow.h"
#include "support/CPreferencesDlg.h"
#include "support/CSettings.h"
#include "support/CUserInterface.h"
#include "support/CWindowSettings.h"
#include "support/DebugLog.h"
#include "support/UpdateCheck.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

namespace vt
{

namespace
{
// Controls that take the font from the settings, in the order it is set on them.
constexpr std::array<int, 19> kFontControls{
    IDC_IDENTITIES,    IDC_FOLDERS,           IDC_MESSAGES,      IDC_BODYTEXT,
    IDC_ATTACHMENTS,   IDC_LABEL_IDENTITIES,  IDC_LABEL_FOLDERS, IDC_LABEL_MAIL,
    IDC_LABEL_CONTENT, IDC_LABEL_ATTACHMENTS, int(IDCANCEL),     IDC_SETTINGS,
    IDC_REMOVE,        IDC_SAVE_REMOVE,       IDC_HELP,          IDC_INFO,
    IDC_REMOVE_ALL,    IDC_CLEANUP,           IDC_ARCHIVE};
} // namespace

CParclipDlg::CParclipDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    // The layout, not the builder, places the controls when the window's font changes.
    CTemplateBuilder::Build(*FindDialogTemplate("102"), this, false);
    m_rcTemplateClient = rect();
    m_hIcon = QIcon(QStringLiteral(":/icons/icon128.png"));
    BindControls();
}

CParclipDlg::~CParclipDlg() = default;

void CParclipDlg::BindControls()
{
    m_lstIdentities = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_IDENTITIES));
    m_lstMessages = qobject_cast<QTreeView*>(GetDlgItem(this, IDC_MESSAGES));
    m_editBody = qobject_cast<QPlainTextEdit*>(GetDlgItem(this, IDC_BODYTEXT));
    m_treeFolders = qobject_cast<QTreeWidget*>(GetDlgItem(this, IDC_FOLDERS));
    m_lstAttachments = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_ATTACHMENTS));
    m_btnRemove = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_REMOVE));
    m_btnSaveRemove = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_SAVE_REMOVE));
}

bool CParclipDlg::Create()
{
    OnInitDialog();
    if (m_bEnded)
        return false;
    show();
    // The frame is known now: the window must lie on the screen with it.
    if (!isMaximized())
        PlaceWindow(QRect(frameGeometry().topLeft(), size()));
    return true;
}

int CParclipDlg::DoModal()
{
    if (!Create())
        return result();
    return exec();
}

void CParclipDlg::done(int nResult)
{
    m_bEnded = true;
    QDialog::done(nResult);
}

void CParclipDlg::OnInitDialog()
{
    m_bInitialised = true;
    m_session.Close();

    // The documents folder holds the log, as it always has.
    g_szLogPath = MakeLogPath(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());

    m_pSplitHandle = new CSplitHandle(this);
    m_pSplitHandle->m_fnOnDragStart = [this] { OnSplitDragStart(); };
    m_pSplitHandle->m_fnOnDrag = [this](int nDelta) { OnSplitDrag(nDelta); };
    m_layout.SetListExtra(CWindowSettings::ReadListExtra());
    ArrangeControls(true);
    ArrangeControls(false);

    g_bLogEnabled = CSettings::GetInt(QStringLiteral("Logfile"), 0) != 0;
    WriteLog("VLT version 1.07\n");

    const CWindowSettings::CPlacement placement = CWindowSettings::ReadPlacement();
    move(placement.nLeft, placement.nTop);
    raise();
    m_rcPlacement = {placement.nRight - placement.nLeft, placement.nBottom - placement.nTop,
                     placement.nLeft, placement.nTop};

    setWindowIcon(m_hIcon);
    ReadLocaleDateFormat();

    m_pActivityDlg = new CActivityDialog(this);
    m_pActivityDlg->hide();
    CStoreWorker::SetSlowWaitHook(
        [pThis = QPointer<CParclipDlg>(this)](bool bStarted)
        {
            if (pThis)
                pThis->OnSlowWait(bStarted);
        });

    // Columns, header and images.
    m_pModel = new CMessageListModel(this);
    m_pModel->SetDateFormat(m_szDateOrder[0], m_szDateSep[0]);
    m_pModel->SetIconRequest(
        [this](DWORD dwMessageId, int nRow)
        {
            QCoreApplication::postEvent(this, new CPostedEvent(UM_RESOLVE_ICON, dwMessageId,
                                                               static_cast<std::intptr_t>(nRow)));
        });
    m_pHeaderCtrl = new CMyHeaderCtrl(m_lstMessages);
    m_lstMessages->setHeader(m_pHeaderCtrl);
    m_lstMessages->setModel(m_pModel);
    m_pListHint = new CListHint(m_lstMessages);
    m_lstMessages->setIconSize(QSize(16, 16));
    // The view turns header clicks off unless it sorts itself; here the dialog sorts.
    m_pHeaderCtrl->setSectionsClickable(true);
    const int nDefaultWidth = (m_lstMessages->width() - 28) / 4;
    for (int i = 0; i < 4; ++i)
        m_pHeaderCtrl->resizeSection(i, CWindowSettings::ReadColumnWidth(i, nDefaultWidth));
    // The subject is the column worth the room a wider window gives.
    m_pHeaderCtrl->SetFillSection(1);
    m_pHeaderCtrl->ShowSortArrow(2, 0);
    m_nSortFlags = kSortReceived;
    connect(m_pHeaderCtrl, &QHeaderView::sectionClicked, this, &CParclipDlg::OnColumnClick);
    connect(m_lstMessages->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&)
            { OnMessageItemChanged(selected); });
    // Any change of an item, its image included, disables the removal buttons.
    connect(m_pModel, &QAbstractItemModel::dataChanged, this,
            [this]
            {
                m_btnRemove->setEnabled(false);
                m_btnSaveRemove->setEnabled(false);
            });

    ApplyControlFont();

    m_htmlView = new CHTMLCtrl(this);
    if (!m_htmlView->CreateOverPlaceholder(IDC_BROWSER, this))
    {
        delete m_htmlView;
        m_htmlView = nullptr;
    }

    m_pFocusMarker = new CFocusMarker(this);
    for (QWidget* pView :
         std::initializer_list<QWidget*>{m_lstIdentities, m_treeFolders, m_lstMessages, m_editBody,
                                         m_lstAttachments, m_htmlView})
        m_pFocusMarker->Watch(pView);

    // Handlers of the other controls.
    connect(m_treeFolders, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* pCurrent, QTreeWidgetItem*) { OnFolderSelChanged(pCurrent); });
    // A click on the folder whose load was cancelled loads it again.
    connect(m_treeFolders, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* pItem)
            {
                if (m_bLoadCancelled && pItem &&
                    pItem->data(0, Qt::UserRole).toUInt() == m_session.CurrentFolderId())
                    RefreshFolder();
            });
    m_treeFolders->installEventFilter(this);
    m_treeFolders->viewport()->installEventFilter(this);
    // Only the user's choice of another identity opens a store: the list also moves its current
    // row by itself, for one when the focus enters it.
    m_lstIdentities->installEventFilter(this);
    m_lstIdentities->viewport()->installEventFilter(this);
    // A click on the chosen identity while no store is open tries it again: the disk that held
    // it may be back.
    connect(m_lstIdentities, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* pItem)
            {
                // A click that chose another row opened it already.
                if (m_nIdentityUpdating == 0 && !m_bBatchRunning && !m_session.Namespace() &&
                    pItem && m_lstIdentities->row(pItem) == m_nIdentityRowAtPress)
                    OnIdentityChanged();
            });
    connect(m_lstIdentities, &QListWidget::currentRowChanged, this,
            [this](int nRow)
            {
                if (m_nIdentityUpdating == 0 && m_bIdentityUserAction && nRow >= 0 &&
                    nRow != m_nLoadedIdentityRow)
                    OnIdentityChanged();
            });
    new CWindowKeys(this, [this] { reject(); });
    m_lstAttachments->setItemDelegate(new CAttachmentDelegate(m_lstAttachments));
    connect(m_lstAttachments, &QListWidget::itemSelectionChanged, this,
            &CParclipDlg::OnAttachmentSelChange);
    connect(m_btnRemove, &QPushButton::clicked, this, &CParclipDlg::OnRemoveAttachment);
    connect(m_btnSaveRemove, &QPushButton::clicked, this, &CParclipDlg::OnSaveAndRemoveAttachment);
    if (auto* pRemoveAll = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_REMOVE_ALL)))
        connect(pRemoveAll, &QPushButton::clicked, this, &CParclipDlg::OnRemoveAllAttachments);
    if (auto* pCleanup = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_CLEANUP)))
        connect(pCleanup, &QPushButton::clicked, this, &CParclipDlg::OnCleanup);
    if (auto* pArchive = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_ARCHIVE)))
        connect(pArchive, &QPushButton::clicked, this, &CParclipDlg::OnArchive);
    if (auto* pClose = qobject_cast<QPushButton*>(GetDlgItem(this, IDCANCEL)))
        connect(pClose, &QPushButton::clicked, this, &CParclipDlg::reject);
    if (auto* pHelp = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_HELP)))
        connect(pHelp, &QPushButton::clicked, this, &CParclipDlg::ShowHelpFile);
    if (auto* pSettings = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_SETTINGS)))
        connect(pSettings, &QPushButton::clicked, this, &CParclipDlg::OnPreferences);
    if (auto* pInfo = qobject_cast<QPushButton*>(GetDlgItem(this, IDC_INFO)))
        connect(pInfo, &QPushButton::clicked, this, &CParclipDlg::OnAbout);
    // The window manager's menu is out of reach; the window's own context menu carries the item.
    const std::string strAbout = LoadResString(IDS_ABOUTBOX);
    if (!strAbout.empty())
    {
        auto* pAbout = new QAction(QString::fromStdString(strAbout), this);
        connect(pAbout, &QAction::triggered, this, &CParclipDlg::OnAbout);
        addAction(pAbout);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    if (m_rcPlacement[0] != 0)
        PlaceWindow(QRect(m_rcPlacement[2], m_rcPlacement[3], m_rcPlacement[0], m_rcPlacement[1]));

    SetTimer(IDT_STARTUP, kTimerDelayMs);
}

void CParclipDlg::ReadLocaleDateFormat()
{
    // The short date format gives both: the order of day, month and year, and the first
    // character between them.
    const QString strFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    const qsizetype nDay = strFormat.indexOf('d');
    const qsizetype nMonth = strFormat.indexOf('M');
    const qsizetype nYear = strFormat.indexOf('y');
    char chOrder = '1';
    if (nYear >= 0 && nYear < nMonth && nYear < nDay)
        chOrder = '2';
    else if (nMonth >= 0 && nDay >= 0 && nMonth < nDay)
        chOrder = '0';
    char chSep = '-';
    for (QChar ch : strFormat)
    {
        if (!ch.isLetterOrNumber() && !ch.isSpace() && ch.unicode() < 0x80 && ch != '\'')
        {
            chSep = static_cast<char>(ch.unicode());
            break;
        }
    }
    m_szDateOrder[0] = chOrder;
    m_szDateSep[0] = chSep;
}

void CParclipDlg::ApplyControlFont()
{
    m_font = CWindowSettings::ReadFont();
    for (int nId : kFontControls)
    {
        if (QWidget* pWidget = GetDlgItem(this, nId))
            pWidget->setFont(m_font);
    }
    OnFontChanged();
}

void CParclipDlg::SetControlFont(const QFont& font)
{
    m_font = font;
    for (int nId : kFontControls)
    {
        if (QWidget* pWidget = GetDlgItem(this, nId))
            pWidget->setFont(m_font);
    }
    OnFontChanged();
    if (!isMaximized() && !isFullScreen())
        PlaceWindow(QRect(frameGeometry().topLeft(), size()));
}

void CParclipDlg::OnFontChanged()
{
    if (!m_layout.IsMeasured())
        return;
    QSize client;
    CTemplateBuilder::Arrange(*FindDialogTemplate("102"), this, &client);
    m_rcTemplateClient = QRect(QPoint(0, 0), client);
    ArrangeControls(true);
    ArrangeControls(false);
}

void CParclipDlg::FitOnceTheFrameIsKnown(int nStepsLeft)
{
    if (isMaximized() || isFullScreen())
        return;
    PlaceWindow(QRect(frameGeometry().topLeft(), size()));
    if (FrameMargins().isNull() && nStepsLeft > 0)
        QTimer::singleShot(kFrameWaitStepMs, this,
                           [this, nStepsLeft] { FitOnceTheFrameIsKnown(nStepsLeft - 1); });
}

QMargins CParclipDlg::FrameMargins() const
{
    const QRect rcFrame = frameGeometry();
    const QRect rc = geometry();
    return QMargins(rc.left() - rcFrame.left(), rc.top() - rcFrame.top(),
                    rcFrame.right() - rc.right(), rcFrame.bottom() - rc.bottom());
}

void CParclipDlg::PlaceWindow(const QRect& rcPlacement)
{
    // move() places the frame; the size is the client area's. Smaller than the controls need
    // at the window's font it would cut them; larger than the screen it would run off it.
    const QMargins frame = FrameMargins();
    const QSize client = rcPlacement.size().expandedTo(m_rcTemplateClient.size());
    const QRect rcFrame =
        CWindowSettings::FitToScreens(QRect(rcPlacement.topLeft(), client.grownBy(frame)));
    resize(rcFrame.size().shrunkBy(frame));
    move(rcFrame.topLeft());
}

void CParclipDlg::OnSplitDragStart()
{
    m_nSplitStartExtra = m_layout.ClampListExtra(m_layout.ListExtra(), rect());
}

void CParclipDlg::OnSplitDrag(int nDelta)
{
    m_layout.SetListExtra(m_layout.ClampListExtra(m_nSplitStartExtra + nDelta, rect()));
    ArrangeControls(false);
}

void CParclipDlg::OnPreferences()
{
    CPreferencesDlg dlg;
    const QListWidgetItem* pCurrent = m_lstIdentities->currentItem();
    dlg.m_szCurrentIdentity = pCurrent && pCurrent->isSelected() ? pCurrent->text() : QString();
    dlg.m_pMainDlg = this;
    dlg.m_fnApplyFont = [this](const QFont& font) { SetControlFont(font); };
    dlg.DoModal();
    // Accounts are written as soon as they are made, so the list follows whatever the button.
    if (dlg.AccountsChanged())
    {
        ++m_nIdentityUpdating;
        m_lstIdentities->clear();
        --m_nIdentityUpdating;
        std::string strLastUsername;
        FillIdentityList(&strLastUsername);
        MarkOpenedIdentity();
        // The first account of a window without mail open is opened at once.
        if (!m_session.Namespace() && dlg.m_strMyUsername.isEmpty())
        {
            CIdentities identities;
            const CIdentity* pCurrent =
                identities.Load() == S_OK ? identities.GetCurrent() : nullptr;
            if (pCurrent)
            {
                SelectIdentityByText(QString::fromStdString(pCurrent->m_strUsername));
                OnIdentityChanged();
            }
        }
    }
    // After OK and after Cancel alike: a stored identity other than the one shown takes over.
    if (dlg.m_strMyUsername != dlg.m_szCurrentIdentity && !dlg.m_strMyUsername.isEmpty())
    {
        for (int i = 0; i < m_lstIdentities->count(); ++i)
        {
            if (m_lstIdentities->item(i)->text().startsWith(dlg.m_strMyUsername,
                                                            Qt::CaseInsensitive))
            {
                ++m_nIdentityUpdating;
                m_lstIdentities->setCurrentRow(i);
                --m_nIdentityUpdating;
                OnIdentityChanged();
                break;
            }
        }
    }
    g_bLogEnabled = dlg.m_bLogfile != 0;
}

void CParclipDlg::OnAbout()
{
    CAboutDlg dlg;
    dlg.exec();
}

void CParclipDlg::SetTimer(int nIdEvent, int nMs)
{
    auto& nQtId = m_timerIds[static_cast<size_t>(nIdEvent)];
    if (nQtId)
        killTimer(nQtId);
    nQtId = startTimer(nMs);
}

void CParclipDlg::timerEvent(QTimerEvent* pEvent)
{
    // Not in the middle of a call on the mail server: the timer comes again.
    if (CStoreWorker::IsWaiting())
        return;
    for (int nIdEvent : {IDT_OPEN_STORE, IDT_STARTUP})
    {
        auto& nQtId = m_timerIds[static_cast<size_t>(nIdEvent)];
        if (nQtId != 0 && nQtId == pEvent->timerId())
        {
            // One-shot: the timer goes before its work runs.
            killTimer(nQtId);
            nQtId = 0;
            OnTimer(nIdEvent);
            return;
        }
    }
    QDialog::timerEvent(pEvent);
}

void CParclipDlg::OnTimer(int nIdEvent)
{
    if (nIdEvent == IDT_STARTUP)
        QCoreApplication::postEvent(this, new CPostedEvent(UM_STARTUP, 0, 0));
    else if (nIdEvent == IDT_OPEN_STORE)
        OpenStore();
}

void CParclipDlg::OnStartup()
{
    setEnabled(false);
    StartUpdateCheck();
    setEnabled(true);
    // A window manager reports its frame only after the window is mapped, and some take longer
    // than this; the window with its frame must lie on the screen.
    FitOnceTheFrameIsKnown(kFrameWaitSteps);
    raise();
    activateWindow();
    SetTimer(IDT_OPEN_STORE, kTimerDelayMs);
}

bool CParclipDlg::event(QEvent* pEvent)
{
    const auto type = pEvent->type();
    // What would call the store waits until the call on the mail server under way is done.
    if ((type == UM_STARTUP || type == UM_SORT_COLUMN || type == UM_RESOLVE_ICON) &&
        CStoreWorker::IsWaiting())
    {
        const auto* pPosted = static_cast<CPostedEvent*>(pEvent);
        QTimer::singleShot(kTimerDelayMs, this,
                           [this, type, w = pPosted->m_wParam, l = pPosted->m_lParam]
                           { QCoreApplication::postEvent(this, new CPostedEvent(type, w, l)); });
        return true;
    }
    if (type == UM_STARTUP)
    {
        OnStartup();
        return true;
    }
    if (type == UM_SORT_COLUMN)
    {
        OnSortColumn(static_cast<int>(static_cast<CPostedEvent*>(pEvent)->m_wParam));
        return true;
    }
    if (type == UM_RESOLVE_ICON)
    {
        const auto* pPosted = static_cast<CPostedEvent*>(pEvent);
        OnResolveIcon(static_cast<DWORD>(pPosted->m_wParam), static_cast<int>(pPosted->m_lParam));
        return true;
    }
    return QDialog::event(pEvent);
}

void CParclipDlg::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    if (m_layout.IsMeasured())
        ArrangeControls(false);
}

void CParclipDlg::changeEvent(QEvent* pEvent)
{
    QDialog::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange)
        OnFontChanged();
}

void CParclipDlg::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_F1)
    {
        ShowHelpFile();
        return;
    }
    if (pEvent->key() == Qt::Key_F5 && pEvent->modifiers() == Qt::NoModifier)
    {
        RefreshFolder();
        return;
    }
    // Enter that no control took (the lists, the tree, the preview) would press the default
    // button and end the program; a button with the focus still takes its own Enter.
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter)
    {
        pEvent->accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

bool CParclipDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // A folder change counts as the user's only while a mouse or key press is handled.
    // The same for the identity list.
    const auto type = pEvent->type();
    const bool bIdentities = pWatched == m_lstIdentities || pWatched == m_lstIdentities->viewport();
    bool& bUserAction = bIdentities ? m_bIdentityUserAction : m_bTreeUserAction;
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress ||
        type == QEvent::MouseButtonDblClick)
    {
        if (bIdentities && type == QEvent::MouseButtonPress)
            m_nIdentityRowAtPress = m_lstIdentities->currentRow();
        bUserAction = true;
        return QDialog::eventFilter(pWatched, pEvent);
    }
    if (type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease)
        bUserAction = false;
    return QDialog::eventFilter(pWatched, pEvent);
}

void CParclipDlg::ArrangeControls(bool bMeasure)
{
    // Measuring reads the controls at their template places, in the template's client area.
    const QRect rcClient = bMeasure ? m_rcTemplateClient : rect();
    if (bMeasure)
    {
        std::map<int, QRect> rects;
        for (QObject* pChild : children())
        {
            auto* pWidget = qobject_cast<QWidget*>(pChild);
            if (pWidget && !pWidget->isWindow() && GetDlgCtrlID(pWidget) != 0)
                rects[GetDlgCtrlID(pWidget)] = pWidget->geometry();
        }
        m_layout.Measure(rects, rcClient);
        update();
        return;
    }
    setUpdatesEnabled(false);
    QRect rcSplit;
    for (const auto& [nId, rc] : m_layout.Apply(rcClient, &rcSplit))
    {
        QWidget* pWidget = GetDlgItem(this, nId);
        if (nId == IDC_BROWSER && m_htmlView)
            pWidget = m_htmlView;
        if (pWidget)
        {
            pWidget->setGeometry(rc.x(), rc.y(), std::max(0, rc.width()), std::max(0, rc.height()));
            // In a window smaller than the controls need at a large font, a label or button
            // still shows its whole text, even over its neighbour.
            CTemplateBuilder::GrowToFitText(pWidget);
        }
    }
    if (m_pSplitHandle)
    {
        // At least a few pixels to take hold of, centred on the gap.
        const int nGrow = std::max(0, 5 - rcSplit.height());
        m_pSplitHandle->setGeometry(rcSplit.adjusted(0, -nGrow / 2, 0, nGrow - nGrow / 2));
    }
    setUpdatesEnabled(true);
    update();
}

void CParclipDlg::reject()
{
    // Closing while a call waits for the mail server: the call is cut, then the window closes.
    if (CStoreWorker::IsWaiting())
    {
        CStoreWorker::CancelWaiting();
        QTimer::singleShot(kTimerDelayMs, this, [this] { reject(); });
        return;
    }
    OnCancel();
}

void CParclipDlg::OnSlowWait(bool bStarted)
{
    if (bStarted && !m_pActivityDlg->isVisible())
    {
        m_pActivityDlg->ShowText(QString::fromStdString(LoadResString(IDS_WAITING_SERVER)));
        m_bSlowWaitShown = true;
    }
    else if (!bStarted && m_bSlowWaitShown)
    {
        m_pActivityDlg->hide();
        m_bSlowWaitShown = false;
    }
}

void CParclipDlg::OnCancel()
{
    if (m_bInitialised)
    {
        if (m_pModel)
            m_pModel->FreeMessageRecords();
        m_session.Close();
        for (int i = 0; i < 4; ++i)
            CWindowSettings::WriteColumnWidth(i, m_pHeaderCtrl->RememberedSize(i));
        // The frame's corner, as the next start places it, with the client area's size.
        const QRect rc = normalGeometry().isValid() ? normalGeometry() : geometry();
        const QMargins frame = FrameMargins();
        CWindowSettings::WritePlacement(
            QRect(rc.topLeft() - QPoint(frame.left(), frame.top()), rc.size()),
            isMinimized() ? 2 : (isMaximized() ? 3 : 1));
        CWindowSettings::WriteListExtra(m_layout.ListExtra());
    }
    done(QDialog::Rejected);
}

void CParclipDlg::ShowHelpFile()
{
    // TRIMLET.CHM beside the program when the desktop has a CHM viewer; else the same manual as
    // HTML (help/ beside the program) in the program's help window; else a message. An installed
    // program has its manual in the documentation folder instead.
    CHelpWindow::ShowManual(this, CHelpWindow::ManualFolder(QCoreApplication::applicationDirPath(),
                                                            QStringLiteral(VT_INSTALLED_HELP_DIR)));
}

} // namespace vt

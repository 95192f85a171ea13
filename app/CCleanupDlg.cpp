/*
 * Edits attachment cleanup rules, previews their effect on a worker thread and runs them. Each
 * field change goes through OnRulesChanged, which reads the rules, raises the generation shared
 * through m_pControl and starts a preview. At most one worker runs at a time; it opens its own
 * namespace from the twin factory and posts its result back with a queued call. OnPreviewDone
 * drops a stale result and starts again. OnStart waits for a current preview and asks first, then
 * runs the rules on the window's namespace on this thread, reporting through the activity dialog.
 * Closing the dialog or pressing Cancel in the activity dialog both stop the run.
 */
#include "app/CCleanupDlg.h"

#include "resources/CleanupStrings.h"

#include "attachments/CArchive.h"

#include "app/CActivityDialog.h"
#include "attachments/CRemovalFailure.h"
#include "resources/CLanguage.h"
#include "resources/CTemplateBuilder.h"
#include "resources/StringTable.h"
#include "store/IRemoteStore.h"
#include "support/CMessageBox.h"
#include "support/CUserInterface.h"
#include "support/DebugLog.h"
#include "support/ScreenText.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QThread>
#include <QTreeView>
#include <ctime>

namespace vt
{
namespace
{
// How long a closing dialog gives its cut preview to end before it leaves it to end alone.
constexpr int kPreviewEndWaitMs = 250;
// Preview threads that run now, those of closed dialogs included.
std::atomic<int> g_nPreviewsRunning{0};

// How many of the largest attachments the preview keeps.
constexpr size_t kLargest = 10;
constexpr int64_t kDay = 24 * 3600;

QString Str(int nId)
{
    return QString::fromStdString(LoadResString(nId));
}

QByteArray Utf8(const QString& str)
{
    return str.toUtf8();
}

// Lists in a field: separated by commas or semicolons; patterns also by spaces (folder names may
// hold spaces, patterns do not).
std::vector<std::string> SplitList(const QString& strText, bool bSpaces)
{
    // Example: "*.pdf; *.zip docx" with spaces gives three patterns. "Inbox, Old mail" without
    // spaces gives "Inbox" and "Old mail". Parts left empty after trimming are dropped.
    const QRegularExpression separators(bSpaces ? QStringLiteral("[,;\\s]+")
                                                : QStringLiteral("[,;]"));
    std::vector<std::string> vec;
    for (const QString& strPart : strText.split(separators, Qt::SkipEmptyParts))
    {
        if (!strPart.trimmed().isEmpty())
            vec.push_back(strPart.trimmed().toStdString());
    }
    return vec;
}

QString JoinList(const std::vector<std::string>& vec)
{
    QStringList list;
    for (const std::string& str : vec)
        list << QString::fromStdString(str);
    // The ", " separator reads back through SplitList into the same list.
    return list.join(QStringLiteral(", "));
}

QString SizeField(uint64_t cb)
{
    // Zero means no minimum and shows as an empty field.
    if (cb == 0)
        return {};
    static const std::pair<uint64_t, char> kUnits[] = {
        {1ull << 30, 'G'}, {1ull << 20, 'M'}, {1ull << 10, 'K'}};
    for (const auto& [cbUnit, chUnit] : kUnits)
    {
        // The largest unit that divides exactly is used: 3,145,728 becomes "3M", while 1536 stays
        // "1536" because 1024 leaves a remainder.
        if (cb % cbUnit == 0)
            return QString::number(cb / cbUnit) + QLatin1Char(chUnit);
    }
    return QString::number(cb);
}

QString AgeField(int64_t nSeconds)
{
    if (nSeconds <= 0)
        return {};
    // Years in the window's language: "2j" (jaar) in Dutch, "2y" in English; both are read.
    const char chYear = CLanguage::Current() == ELanguage::Dutch ? 'j' : 'y';
    const std::pair<int64_t, char> kUnits[] = {
        {365 * kDay, chYear}, {30 * kDay, 'm'}, {7 * kDay, 'w'}, {kDay, 'd'}};
    for (const auto& [nUnit, chUnit] : kUnits)
    {
        // The largest unit that divides exactly is used, with 30-day months: 14 days becomes "2w",
        // 60 days "2m" and 10 days "10d".
        if (nSeconds % nUnit == 0)
            return QString::number(nSeconds / nUnit) + QLatin1Char(chUnit);
    }
    // An age that is not whole days is rounded up: 90,000 seconds becomes "2d".
    return QString::number((nSeconds + kDay - 1) / kDay) + QLatin1Char('d');
}

QString DateText(const FILETIME& ft)
{
    int64_t nSeconds = 0;
    int64_t nNanoseconds = 0;
    UnixFromFileTime(ft, &nSeconds, &nNanoseconds);
    // The nanoseconds are dropped and the date is shown in local time.
    return QDateTime::fromSecsSinceEpoch(nSeconds).toString(QStringLiteral("yyyy-MM-dd"));
}

QList<QStandardItem*> Row(const QStringList& cells)
{
    QList<QStandardItem*> row;
    for (int i = 0; i < cells.size(); ++i)
    {
        auto* pItem = new QStandardItem(cells[i]);
        pItem->setEditable(false);
        // Only four-cell rows, which are folder rows, right-align their number columns; five-cell
        // rows of the largest attachments stay left-aligned.
        if (i > 0 && cells.size() == 4)
            pItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row << pItem;
    }
    return row;
}

// A dry run that gives up as soon as newer rules are there.
class CPreviewProgress : public IBatchProgress
{
public:
    // Keeps only a reference, so the function must outlive the progress; in ComputePreview it
    // outlives the dry run.
    explicit CPreviewProgress(const std::function<bool()>& fnCurrent) : m_fnCurrent(fnCurrent) {}
    // Returning false stops the dry run at the next message. With no function the run never stops.
    bool OnMessageStart(int, size_t, size_t) override { return !m_fnCurrent || m_fnCurrent(); }
    void OnMessageDone(const CStripResult&) override {}

private:
    const std::function<bool()>& m_fnCurrent;
};
} // namespace

// The activity dialog's line during a run: messages done of all, bytes freed so far and the
// time left, estimated from the bytes of the messages done.
class CCleanupDlg::CRunProgress : public IBatchProgress
{
public:
    // The clock starts when the progress is made, just before Execute.
    CRunProgress(CCleanupDlg& dlg, unsigned long long cbAll) : m_dlg(dlg), m_cbAll(cbAll)
    {
        m_elapsed.start();
    }
    // Execute reports nIndex within the current part; the offset adds the messages of earlier
    // parts to it.
    void SetOffset(size_t nBefore, size_t nAll)
    {
        m_nBefore = nBefore;
        m_nAll = nAll;
    }
    bool OnMessageStart(int, size_t nIndex, size_t) override
    {
        const size_t nDone = m_nBefore + nIndex;
        QString strLeft = QStringLiteral("?");
        // Until a message has finished, the time left shows as "?".
        if (m_cbDone > 0 && m_cbAll >= m_cbDone)
        {
            // Time left is elapsed time × bytes left ÷ bytes done. Example: 20 s for 50 MB of 200
            // MB gives 20 × 150 ÷ 50 = 60 s, shown as 1 minute.
            const double dLeft = static_cast<double>(m_elapsed.elapsed()) / 1000.0 *
                                 static_cast<double>(m_cbAll - m_cbDone) /
                                 static_cast<double>(m_cbDone);
            const int nLeft = static_cast<int>(dLeft + 0.5);
            strLeft = nLeft >= 60 ? FormatText(LoadResString(IDS_MINUTES).c_str(), nLeft / 60)
                                  : FormatText(LoadResString(IDS_SECONDS).c_str(), nLeft);
        }
        m_dlg.m_pActivityDlg->ShowProgress(
            FormatText(LoadResString(IDS_PROGRESS).c_str(), static_cast<int>(nDone) + 1,
                       static_cast<int>(m_nAll), Utf8(SizeText(m_cbFreed)).constData(),
                       Utf8(strLeft).constData()),
            static_cast<int>(nDone), static_cast<int>(m_nAll));
        // The run holds this thread, so the activity dialog paints and its Cancel arrives only
        // here.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return !m_dlg.m_pActivityDlg->IsCancelled();
    }
    void OnMessageDone(const CStripResult& result) override
    {
        // Every message's bytes count toward the estimate, processed or not. Only processed
        // messages add to the bytes freed.
        m_cbDone += result.cbBefore;
        if (result.bProcessed)
            m_cbFreed += static_cast<long long>(result.cbBefore) - result.cbAfter;
        // A hook per finished message, called after the counters are updated.
        if (m_dlg.m_fnMessageDone)
            m_dlg.m_fnMessageDone(result);
    }

private:
    CCleanupDlg& m_dlg;
    unsigned long long m_cbAll;
    unsigned long long m_cbDone = 0;
    long long m_cbFreed = 0;
    size_t m_nBefore = 0;
    size_t m_nAll = 0;
    QElapsedTimer m_elapsed;
};

CCleanupDlg::CCleanupDlg(CStoreSession& session, DWORD dwFolderId, std::function<void()> fnReload,
                         QWidget* pParent)
    : QDialog(pParent), m_session(session), m_fnReload(std::move(fnReload)),
      m_makeTwin(session.TwinFactory())
{
    CTemplateBuilder::Build(*FindDialogTemplate("CLEANUP"), this);
    m_pActivityDlg = new CActivityDialog(this);
    if (IStoreNamespace* pNamespace = session.Namespace())
    {
        // The dialog's folder id is turned into a path by walking the folders. If the walk fails,
        // the rules' own folder is used.
        CCleanupRun walk(pNamespace, m_rules);
        if (SUCCEEDED(walk.WalkFolders()))
            m_strFolderPath = walk.PathOf(dwFolderId);
    }
    if (m_strFolderPath.empty())
        m_strFolderPath = m_rules.m_strFolder;
    m_rules.m_strFolder = m_strFolderPath;

    m_pFolderModel = new QStandardItemModel(this);
    m_pFolderModel->setHorizontalHeaderLabels({Str(IDS_CLEAN_COL_FOLDER), Str(IDS_COL_MESSAGES),
                                               Str(IDS_CLEAN_COL_ATTACHMENTS), Str(IDS_COL_FREED)});
    m_pLargestModel = new QStandardItemModel(this);
    m_pLargestModel->setHorizontalHeaderLabels({Str(IDS_COL_NAME), Str(IDS_CLEAN_COL_SIZE),
                                                Str(IDS_CLEAN_COL_FOLDER), Str(IDS_COL_DATE),
                                                Str(IDS_COL_FROM)});
    if (auto* pView = dynamic_cast<QTreeView*>(GetDlgItem(this, IDC_CLEAN_FOLDERS)))
        pView->setModel(m_pFolderModel);
    if (auto* pView = dynamic_cast<QTreeView*>(GetDlgItem(this, IDC_CLEAN_LARGEST)))
        pView->setModel(m_pLargestModel);
    if (auto* pError = dynamic_cast<QLabel*>(GetDlgItem(this, IDC_CLEAN_ERROR)))
        pError->setStyleSheet(QStringLiteral("color: #b00000"));

    // Each field's placeholder is the string whose id follows the previous field's, starting at
    // kFirstExample, so the order of this list decides which example lands in which field.
    constexpr int kFirstExample = 2540;
    int nExample = kFirstExample;
    for (int nId :
         {IDC_CLEAN_EXCLUDE, IDC_CLEAN_BEFORE, IDC_CLEAN_OLDER, IDC_CLEAN_MIN_MESSAGE,
          IDC_CLEAN_MIN_ATTACHMENT, IDC_CLEAN_TYPES, IDC_CLEAN_EXCLUDE_TYPES, IDC_CLEAN_RULES_NAME})
    {
        if (auto* pEdit = dynamic_cast<QLineEdit*>(GetDlgItem(this, nId)))
            pEdit->setPlaceholderText(Str(nExample));
        ++nExample;
    }
    // The rules name field is left out here because it is not part of the rules.
    for (int nId : {IDC_CLEAN_EXCLUDE, IDC_CLEAN_BEFORE, IDC_CLEAN_OLDER, IDC_CLEAN_MIN_MESSAGE,
                    IDC_CLEAN_MIN_ATTACHMENT, IDC_CLEAN_TYPES, IDC_CLEAN_EXCLUDE_TYPES})
    {
        if (auto* pEdit = dynamic_cast<QLineEdit*>(GetDlgItem(this, nId)))
            connect(pEdit, &QLineEdit::textChanged, this, [this] { OnRulesChanged(); });
    }
    for (int nId : {IDC_CLEAN_SCOPE_FOLDER, IDC_CLEAN_SCOPE_TREE, IDC_CLEAN_SCOPE_STORE})
    {
        if (auto* pRadio = dynamic_cast<QRadioButton*>(GetDlgItem(this, nId)))
            connect(pRadio, &QRadioButton::toggled, this,
                    [this](bool bOn)
                    {
                        // toggled fires for the button turned off as well, so only the one turned
                        // on starts a preview.
                        if (bOn)
                            OnRulesChanged();
                    });
    }
    if (auto* pCheck = dynamic_cast<QCheckBox*>(GetDlgItem(this, IDC_CLEAN_INLINE)))
        connect(pCheck, &QCheckBox::toggled, this, [this] { OnRulesChanged(); });
    if (auto* pButton = dynamic_cast<QPushButton*>(GetDlgItem(this, IDC_CLEAN_LOAD)))
        connect(pButton, &QPushButton::clicked, this, [this] { OnLoadRules(); });
    if (auto* pButton = dynamic_cast<QPushButton*>(GetDlgItem(this, IDC_CLEAN_SAVE)))
        connect(pButton, &QPushButton::clicked, this, [this] { OnSaveRules(); });
    if (auto* pButton = dynamic_cast<QPushButton*>(GetDlgItem(this, IDOK)))
        connect(pButton, &QPushButton::clicked, this, [this] { OnStart(); });
    if (auto* pButton = dynamic_cast<QPushButton*>(GetDlgItem(this, IDCANCEL)))
        connect(pButton, &QPushButton::clicked, this, [this] { reject(); });
    // ShowRules ends in OnRulesChanged, so the first preview starts here.
    ShowRules(m_rules);
}

CCleanupDlg::~CCleanupDlg()
{
    // A higher generation makes a running worker's fnCurrent false, so its plan or dry run stops
    // at the next check.
    ++m_pControl->nGeneration;
    if (!m_pWorker)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_pControl->mutex);
        // Under the mutex, bClosed also reaches a worker that has not yet stored its interrupter:
        // fnOpened calls it as soon as it opens.
        m_pControl->bClosed = true;
        if (m_pControl->fnInterrupt)
            m_pControl->fnInterrupt();
    }
    // A cut wait ends at once; a connect the server keeps waiting cannot be cut, and the
    // window does not wait for it: the thread ends by itself and then goes.
    if (m_pWorker->wait(QDeadlineTimer(kPreviewEndWaitMs)))
    {
        delete m_pWorker;
        return;
    }
    // A thread still running deletes itself once finished. The queued result finds its QPointer
    // null and is dropped.
    QObject::connect(m_pWorker, &QThread::finished, m_pWorker, &QObject::deleteLater);
    // Covers a thread that finished between the timed wait and the connect, whose finished signal
    // would otherwise be missed.
    if (m_pWorker->isFinished())
        delete m_pWorker;
}

int CCleanupDlg::PreviewsRunning()
{
    // Counts every preview thread still running, those of closed dialogs included.
    return g_nPreviewsRunning.load();
}

void CCleanupDlg::reject()
{
    // While a run goes on, closing means Cancel of the run.
    if (m_bRunning)
    {
        // The cast reaches CActivityDialog's protected reject through QDialog's virtual one, which
        // sets the cancelled flag that CRunProgress checks.
        static_cast<QDialog*>(m_pActivityDlg)->reject();
        return;
    }
    QDialog::reject();
}

QString CCleanupDlg::FieldText(int nId) const
{
    auto* pEdit = dynamic_cast<QLineEdit*>(GetDlgItem(this, nId));
    return pEdit ? pEdit->text().trimmed() : QString();
}

void CCleanupDlg::SetFieldText(int nId, const QString& strText)
{
    if (auto* pEdit = dynamic_cast<QLineEdit*>(GetDlgItem(this, nId)))
        pEdit->setText(strText);
}

// Builds fresh rules, so fields left empty keep the defaults. pRules is only written when every
// field parses.
bool CCleanupDlg::ReadRules(CCleanupRules* pRules, QString* pstrError) const
{
    CCleanupRules rules;
    rules.m_strFolder = m_strFolderPath;
    auto checked = [this](int nId)
    {
        auto* pButton = dynamic_cast<QAbstractButton*>(GetDlgItem(this, nId));
        return pButton && pButton->isChecked();
    };
    // Store takes precedence over Tree; with neither checked, the scope is Folder.
    rules.m_scope = checked(IDC_CLEAN_SCOPE_STORE)  ? ECleanupScope::Store
                    : checked(IDC_CLEAN_SCOPE_TREE) ? ECleanupScope::Tree
                                                    : ECleanupScope::Folder;
    rules.m_vecExcludeFolders = SplitList(FieldText(IDC_CLEAN_EXCLUDE), false);
    // The message names the field and the value as typed, and the function stops at the first bad
    // field.
    auto fail = [pstrError](int nFormat, int nField, const QString& strValue)
    {
        *pstrError = FormatText(LoadResString(nFormat).c_str(), LoadResString(nField).c_str(),
                                Utf8(strValue).constData());
        return false;
    };
    const QString strBefore = FieldText(IDC_CLEAN_BEFORE);
    if (!strBefore.isEmpty() &&
        !CCleanupRules::ParseDate(strBefore.toStdString(), &rules.m_nBefore))
        return fail(IDS_BAD_DATE, IDS_FIELD_BEFORE, strBefore);
    const QString strOlder = FieldText(IDC_CLEAN_OLDER);
    if (!strOlder.isEmpty() &&
        !CCleanupRules::ParseAge(strOlder.toStdString(), &rules.m_nOlderThan))
        return fail(IDS_CLEAN_BAD_AGE, IDS_FIELD_OLDER, strOlder);
    const QString strMinMessage = FieldText(IDC_CLEAN_MIN_MESSAGE);
    if (!strMinMessage.isEmpty() &&
        !CCleanupRules::ParseSize(strMinMessage.toStdString(), &rules.m_cbMinMessage))
        return fail(IDS_BAD_SIZE, IDS_FIELD_MIN_MESSAGE, strMinMessage);
    const QString strMinAttachment = FieldText(IDC_CLEAN_MIN_ATTACHMENT);
    if (!strMinAttachment.isEmpty() &&
        !CCleanupRules::ParseSize(strMinAttachment.toStdString(), &rules.m_cbMinAttachment))
        return fail(IDS_BAD_SIZE, IDS_FIELD_MIN_ATTACHMENT, strMinAttachment);
    rules.m_vecTypes = SplitList(FieldText(IDC_CLEAN_TYPES), true);
    rules.m_vecExcludeTypes = SplitList(FieldText(IDC_CLEAN_EXCLUDE_TYPES), true);
    rules.m_bRemoveInline = checked(IDC_CLEAN_INLINE);
    *pRules = rules;
    pstrError->clear();
    return true;
}

void CCleanupDlg::ShowRules(const CCleanupRules& rules)
{
    // Each setter below would fire OnRulesChanged; the flag lets only the single call at the end
    // start a preview.
    m_bShowingRules = true;
    const int nScope = rules.m_scope == ECleanupScope::Store  ? IDC_CLEAN_SCOPE_STORE
                       : rules.m_scope == ECleanupScope::Tree ? IDC_CLEAN_SCOPE_TREE
                                                              : IDC_CLEAN_SCOPE_FOLDER;
    if (auto* pRadio = dynamic_cast<QRadioButton*>(GetDlgItem(this, nScope)))
        pRadio->setChecked(true);
    SetFieldText(IDC_CLEAN_EXCLUDE, JoinList(rules.m_vecExcludeFolders));
    // A date is shown as local yyyy-MM-dd; zero shows an empty field.
    SetFieldText(
        IDC_CLEAN_BEFORE,
        rules.m_nBefore > 0
            ? QDateTime::fromSecsSinceEpoch(rules.m_nBefore).toString(QStringLiteral("yyyy-MM-dd"))
            : QString());
    SetFieldText(IDC_CLEAN_OLDER, AgeField(rules.m_nOlderThan));
    SetFieldText(IDC_CLEAN_MIN_MESSAGE, SizeField(rules.m_cbMinMessage));
    SetFieldText(IDC_CLEAN_MIN_ATTACHMENT, SizeField(rules.m_cbMinAttachment));
    SetFieldText(IDC_CLEAN_TYPES, JoinList(rules.m_vecTypes));
    SetFieldText(IDC_CLEAN_EXCLUDE_TYPES, JoinList(rules.m_vecExcludeTypes));
    if (auto* pCheck = dynamic_cast<QCheckBox*>(GetDlgItem(this, IDC_CLEAN_INLINE)))
        pCheck->setChecked(rules.m_bRemoveInline);
    m_bShowingRules = false;
    OnRulesChanged();
}

QString CCleanupDlg::ErrorText() const
{
    auto* pLabel = dynamic_cast<QLabel*>(GetDlgItem(this, IDC_CLEAN_ERROR));
    return pLabel ? pLabel->text() : QString();
}

bool CCleanupDlg::IsStartEnabled() const
{
    QWidget* pStart = GetDlgItem(this, IDOK);
    return pStart && pStart->isEnabled();
}

void CCleanupDlg::ShowError(const QString& strError)
{
    if (auto* pLabel = dynamic_cast<QLabel*>(GetDlgItem(this, IDC_CLEAN_ERROR)))
        pLabel->setText(strError);
}

void CCleanupDlg::OnRulesChanged()
{
    // ShowRules sets field after field; only the whole set is worth a preview.
    if (m_bShowingRules)
        return;
    QString strError;
    // Invalid input leaves m_rules at the last valid rules, and m_bRulesValid then keeps Start
    // off.
    m_bRulesValid = ReadRules(&m_rules, &strError);
    ShowError(strError);
    // Any change makes the running preview old.
    ++m_pControl->nGeneration;
    m_bPreviewShown = false;
    // Start stays off until a preview of these rules is shown.
    if (QWidget* pStart = GetDlgItem(this, IDOK))
        pStart->setEnabled(false);
    if (!m_bRulesValid)
    {
        // With invalid rules, the old status is cleared and no preview starts.
        if (auto* pStatus = dynamic_cast<QLabel*>(GetDlgItem(this, IDC_CLEAN_STATUS)))
            pStatus->clear();
        return;
    }
    StartPreview();
}

void CCleanupDlg::StartPreview()
{
    if (auto* pStatus = dynamic_cast<QLabel*>(GetDlgItem(this, IDC_CLEAN_STATUS)))
        pStatus->setText(Str(IDS_COMPUTING));
    // One worker at a time: the one running sees that it is old, stops after its message and
    // starts the next when it reports.
    if (m_pWorker)
        return;
    // The generation, rules and factory are captured as they are now, so the thread reads no
    // dialog members.
    const int nGeneration = m_pControl->nGeneration.load();
    const CCleanupRules rules = m_rules;
    const CStoreSession::NamespaceFactory make = m_makeTwin;
    // The thread may outlive the dialog (see the destructor): it holds no pointer to it.
    const QPointer<CCleanupDlg> pDlg(this);
    m_pWorker = QThread::create(
        [pControl = m_pControl, pDlg, nGeneration, rules, make]
        {
            const std::function<bool()> fnCurrent = [&pControl, nGeneration]
            { return pControl->nGeneration.load() == nGeneration; };
            // Stores the remote store's interrupter so a closing dialog can cut a call the server
            // is waiting on. If the dialog has already closed, it cuts at once.
            const auto fnOpened = [&pControl](IStoreNamespace* pNamespace)
            {
                const IRemoteStore* pImap = CStoreSession::RemoteStoreOf(pNamespace);
                if (!pImap)
                    return;
                const std::lock_guard<std::mutex> lock(pControl->mutex);
                pControl->fnInterrupt = pImap->Interrupter();
                if (pControl->bClosed)
                    pControl->fnInterrupt();
            };
            CPreview preview = ComputePreview(make, rules, fnCurrent, fnOpened);
            preview.nGeneration = nGeneration;
            {
                const std::lock_guard<std::mutex> lock(pControl->mutex);
                // Cleared so the destructor never calls the interrupter of a namespace this thread
                // is done with.
                pControl->fnInterrupt = nullptr;
            }
            // The result is posted to the application object, so it runs on the main thread; pDlg
            // is null there once the dialog is gone.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [pDlg, preview]
                {
                    if (pDlg)
                        pDlg->OnPreviewDone(preview);
                },
                Qt::QueuedConnection);
            // Decremented only after the result is posted, so a count of zero means no preview is
            // left running.
            --g_nPreviewsRunning;
        });
    // Counted before start, so the thread is never missed while it runs.
    ++g_nPreviewsRunning;
    m_pWorker->start();
}

CCleanupDlg::CPreview
CCleanupDlg::ComputePreview(const CStoreSession::NamespaceFactory& make, const CCleanupRules& rules,
                            const std::function<bool()>& fnCurrent,
                            const std::function<void(IStoreNamespace*)>& fnOpened)
{
    CPreview preview;
    CStorePtr<IStoreNamespace> pNamespace;
    // Without a factory, the preview fails with E_POINTER.
    preview.hr = make ? make(pNamespace.Put()) : E_POINTER;
    if (FAILED(preview.hr))
        return preview;
    if (fnOpened)
        fnOpened(pNamespace.Get());
    CCleanupRun run(pNamespace.Get(), rules);
    preview.hr = run.WalkFolders();
    if (FAILED(preview.hr))
        return preview;
    // S_FALSE means the rules changed during planning. Any other result besides S_OK ends the
    // preview with that code.
    preview.hr = run.Plan(static_cast<int64_t>(std::time(nullptr)), fnCurrent);
    if (preview.hr == S_FALSE)
        preview.bSuperseded = true;
    if (preview.hr != S_OK)
        return preview;
    CPreviewProgress progress(fnCurrent);
    // A dry run (true) that counts what the real run would do, stopping early when the rules
    // change.
    preview.hr = run.Execute(true, &progress);
    preview.bSuperseded = run.Cancelled();
    for (const CCleanupRun::CFolder& folder : run.Folders())
    {
        // Folders with nothing to clean are left out of the table.
        if (folder.nMessages > 0)
            preview.vecFolders.push_back(
                {folder.strPath, folder.nMessages, folder.nAttachments, folder.cbFreed});
    }
    preview.nMessages = run.Messages();
    preview.nAttachments = run.Attachments();
    preview.cbFreed = run.Freed();
    preview.vecLargest = run.Largest(kLargest);
    preview.skipped = run.Skipped();
    return preview;
}

void CCleanupDlg::OnPreviewDone(const CPreview& preview)
{
    if (m_pWorker)
    {
        // The worker has already posted this result, so wait only joins its end. Clearing
        // m_pWorker lets StartPreview start the next one.
        m_pWorker->wait();
        delete m_pWorker;
        m_pWorker = nullptr;
    }
    // A stale or superseded result is dropped. A new preview starts only for valid rules.
    if (preview.nGeneration != m_pControl->nGeneration.load() || preview.bSuperseded)
    {
        if (m_bRulesValid)
            StartPreview();
        return;
    }
    ShowPreview(preview);
}

void CCleanupDlg::ShowPreview(const CPreview& preview)
{
    m_preview = preview;
    m_bPreviewShown = true;
    m_pFolderModel->removeRows(0, m_pFolderModel->rowCount());
    m_pLargestModel->removeRows(0, m_pLargestModel->rowCount());
    auto* pStatus = dynamic_cast<QLabel*>(GetDlgItem(this, IDC_CLEAN_STATUS));
    // On failure the status shows the code, both tables stay empty and Start stays off.
    if (FAILED(preview.hr))
    {
        if (pStatus)
            pStatus->setText(FormatText(LoadResString(IDS_PREVIEW_FAILED).c_str(),
                                        static_cast<unsigned>(preview.hr)));
        return;
    }
    for (const CPreview::CFolderRow& row : preview.vecFolders)
        m_pFolderModel->appendRow(
            Row({QString::fromStdString(row.strPath), QString::number(row.nMessages),
                 QString::number(row.nAttachments), SizeText(row.cbFreed)}));
    // The total row always comes last, even when no folder has messages.
    m_pFolderModel->appendRow(
        Row({Str(IDS_TOTAL), QString::number(preview.nMessages),
             QString::number(preview.nAttachments), SizeText(preview.cbFreed)}));
    for (const CCleanupRun::CAttachment& item : preview.vecLargest)
        m_pLargestModel->appendRow(
            Row({QString::fromStdString(item.strName), SizeText(item.cbSize),
                 QString::fromStdString(item.strFolder), DateText(item.ftReceived),
                 QString::fromStdString(item.strFrom)}));
    for (int nId : {IDC_CLEAN_FOLDERS, IDC_CLEAN_LARGEST})
    {
        if (auto* pView = dynamic_cast<QTreeView*>(GetDlgItem(this, nId)))
        {
            for (int nColumn = 0; nColumn < pView->model()->columnCount(); ++nColumn)
                pView->resizeColumnToContents(nColumn);
        }
    }
    // Example: 40 messages to clean and 12 skipped show as 52 looked at, 12 skipped.
    int nSkipped = 0;
    for (const auto& [strReason, nCount] : preview.skipped)
        nSkipped += nCount;
    if (pStatus)
        pStatus->setText(
            FormatText(LoadResString(IDS_LOOKED).c_str(), preview.nMessages + nSkipped, nSkipped));
    if (QWidget* pStart = GetDlgItem(this, IDOK))
        pStart->setEnabled(!m_bRunning && preview.nMessages > 0);
}

void CCleanupDlg::WaitForPreview()
{
    // Runs a nested event loop until the queued preview result is shown. Returns at once when the
    // rules are invalid.
    while (m_bRulesValid && !m_bPreviewShown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void CCleanupDlg::OnLoadRules()
{
    const QString strName = FieldText(IDC_CLEAN_RULES_NAME);
    // The name is checked before any file is read.
    if (!CCleanupRules::IsValidName(strName.toStdString()))
    {
        ShowError(FormatText(LoadResString(IDS_BAD_NAME).c_str(), Utf8(strName).constData()));
        return;
    }
    CCleanupRules rules;
    std::string strWhy;
    if (!CCleanupRules::Load(strName.toStdString(), &rules, &strWhy))
    {
        ShowError(FormatText(LoadResString(IDS_RULES_FAILED).c_str(), strWhy.c_str()));
        return;
    }
    // The dialog works from the folder shown, whichever folder the set was saved with.
    rules.m_strFolder = m_strFolderPath;
    // ShowRules fills the fields and starts a preview of the loaded set.
    ShowRules(rules);
}

void CCleanupDlg::OnSaveRules()
{
    const QString strName = FieldText(IDC_CLEAN_RULES_NAME);
    if (!CCleanupRules::IsValidName(strName.toStdString()))
    {
        ShowError(FormatText(LoadResString(IDS_BAD_NAME).c_str(), Utf8(strName).constData()));
        return;
    }
    QString strError;
    CCleanupRules rules;
    // The rules saved are read from the fields again, so a bad field blocks the save even while a
    // preview shows.
    if (!ReadRules(&rules, &strError))
    {
        ShowError(strError);
        return;
    }
    std::string strWhy;
    // Success and failure both go to the error label.
    if (!rules.Save(strName.toStdString(), &strWhy))
        ShowError(FormatText(LoadResString(IDS_RULES_FAILED).c_str(), strWhy.c_str()));
    else
        ShowError(FormatText(LoadResString(IDS_SAVED).c_str(), Utf8(strName).constData()));
}

QString CCleanupDlg::SkipReasonText(const std::string& strReason)
{
    // Maps the run's reason texts to string ids; the strings must equal what the run reports.
    static const std::pair<const char*, int> kReasons[] = {
        {"no attachments", 2517},
        {"no attachment matches the rules", 2518},
        {"received after the rules' date", 2519},
        {"smaller than the minimum size", 2520},
        {"smaller than the rules' message size", 2537},
        {"signed", 2521},
        {"encrypted", 2522},
        {"body would be lost", 2523},
        {"only pictures the text shows", 2382},
    };
    for (const auto& [pszReason, nId] : kReasons)
    {
        if (strReason == pszReason)
            return Str(nId);
    }
    // This reason is matched by prefix, since more text follows it.
    if (strReason.rfind("rebuilt message failed its check", 0) == 0)
        return Str(2524);
    // An unknown reason is shown as it is.
    return QString::fromStdString(strReason);
}

QString CCleanupDlg::SkippedText(const std::map<std::string, int>& skipped)
{
    if (skipped.empty())
        return {};
    // Reasons that read the same in Dutch are counted together.
    std::map<QString, int> byText;
    // Example: two reasons with the same text and counts of 3 and 2 give one line with 5. std::map
    // sorts the lines by text.
    for (const auto& [strReason, nCount] : skipped)
        byText[SkipReasonText(strReason)] += nCount;
    QString strText = Str(IDS_SKIPPED);
    for (const auto& [strReason, nCount] : byText)
        strText += FormatText(LoadResString(IDS_SKIPPED_LINE).c_str(), nCount,
                              Utf8(strReason).constData());
    return strText;
}

// Returns true only when a run took place.
bool CCleanupDlg::OnStart()
{
    // m_bRunning stops a second run from starting within the nested event loops the first one
    // runs.
    if (m_bRunning || !m_bRulesValid || !m_session.Namespace())
        return false;
    // Start can be pressed while a preview is still pending; the question needs its numbers.
    WaitForPreview();
    if (!m_bPreviewShown || FAILED(m_preview.hr) || m_preview.nMessages == 0)
        return false;
    const QString strQuestion =
        FormatText(LoadResString(IDS_QUESTION).c_str(), m_preview.nAttachments, m_preview.nMessages,
                   Utf8(SizeText(m_preview.cbFreed)).constData());
    if (!UserInterface().Confirm(this, strQuestion))
        return false;

    // The run uses the window's own namespace, on this thread, as the window's batch does.
    const CStorePtr<IStoreNamespace> pNamespace = m_session.NamespaceRef();
    CCleanupRun run(pNamespace.Get(), m_rules);
    CArchive archive(m_session.ArchiveFolder());
    // Without an archive folder, the run gets no archive and keeps nothing.
    if (!m_session.ArchiveFolder().empty())
        run.SetArchive(&archive, m_session.OpenedStore());
    m_run = CRunResult();
    m_run.hr = run.WalkFolders();
    // Planned again on the window's namespace with the time now, before anything changes.
    if (SUCCEEDED(m_run.hr))
        m_run.hr = run.Plan(static_cast<int64_t>(std::time(nullptr)));
    if (FAILED(m_run.hr))
    {
        CMessageBox::Warning(this, FormatText(LoadResString(IDS_PREVIEW_FAILED).c_str(),
                                              static_cast<unsigned>(m_run.hr)));
        return false;
    }
    // Set before the run, so closing the dialog cancels it and ShowPreview keeps Start off.
    m_bRunning = true;
    if (QWidget* pStart = GetDlgItem(this, IDOK))
        pStart->setEnabled(false);
    // An earlier Cancel must not stop this run at its first message.
    m_pActivityDlg->ClearCancelled();
    // CandidateBytes is the total that CRunProgress estimates the time left against.
    CRunProgress progress(*this, run.CandidateBytes());
    m_run.hr = run.Execute(
        false, &progress,
        [&progress](size_t nBefore, size_t nAll) { progress.SetOffset(nBefore, nAll); },
        [this](const CRemovalFailure& failure)
        {
            // The failure ends the run: no progress stays behind the box.
            m_pActivityDlg->hide();
            CMessageBox::Warning(this, QString::fromStdString(WindowFailureText(failure)));
        },
        [](const std::string& strText) { WriteLog("%s", strText.c_str()); });
    // The flag is reset before the summary so the dialog closes normally again.
    m_bRunning = false;
    m_pActivityDlg->HideProgress();
    m_pActivityDlg->hide();
    m_run.bCancelled = run.Cancelled();
    m_run.nMessages = run.Messages();
    m_run.nAttachments = run.Attachments();
    m_run.cbFreed = run.Freed();
    m_run.skipped = run.Skipped();
    // The main window reads its folder again before the summary shows.
    if (m_fnReload)
        m_fnReload();
    // A cancelled run reports what it did before stopping, plus the skipped lines.
    m_strSummary =
        FormatText(LoadResString(m_run.bCancelled ? IDS_CANCELLED : IDS_DONE).c_str(),
                   m_run.nMessages, m_run.nAttachments, Utf8(SizeText(m_run.cbFreed)).constData()) +
        SkippedText(m_run.skipped);
    UserInterface().ShowMessage(this, QStringLiteral("Velotrim"), m_strSummary, false);
    // What is left to free now.
    OnRulesChanged();
    return true;
}

} // namespace vt

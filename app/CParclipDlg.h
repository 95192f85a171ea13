#pragma once
// The main window: identities, folder tree, message list and preview of the chosen message.

#include "app/CControlLayout.h"
#include "app/CStoreSession.h"
#include "attachments/CPreviewState.h"
#include "attachments/CRemovalFailure.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <array>
#include <memory>
#include <optional>
#include <string>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QItemSelection;

namespace vt
{

struct CArchiveEntry;

class CActivityDialog;
class CBatchRemover;
struct CCleanupRules;
class CArchiveDlg;
class CCleanupDlg;
class CHTMLCtrl;
class CFocusMarker;
class CListHint;
class CMessageListModel;
class CMyHeaderCtrl;
class CSplitHandle;

/// The main dialog, built from template 102.
class CParclipDlg : public QDialog
{
public:
    explicit CParclipDlg(QWidget* pParent = nullptr);
    ~CParclipDlg() override;

    /// Initialises the dialog and shows it, starting the start-up chain. False when a fatal
    /// start-up error already ended it.
    bool Create();
    /// Create, then runs the dialog until it ends; returns 1 (fatal start-up error) or 0 (closed).
    int DoModal();
    /// Closing (button 2, Esc, the window's close): frees the records, saves widths and place.
    void reject() override;
    /// True once the dialog ended, with the result it ended with.
    bool IsEnded() const { return m_bEnded; }

    // Operations the tests and the later commands drive directly.
    void OpenStore();
    void OnIdentityChanged();
    void LoadFolder(DWORD dwFolderId);
    /// F5: the folder shown read anew (new mail appears, mail gone elsewhere disappears), the
    /// current message kept selected while it is there; after a cancelled load, that folder.
    void RefreshFolder();
    /// Reads the folder shown anew after originals went back or attachments went out, with the
    /// message that was chosen chosen again: the same message, or the one now at its row.
    void ReloadKeepingPlace();
    /// "Map kiezen...": a folder the user picks becomes the current identity's store, opened.
    void OnChooseStoreFolder();
    /// The ring that shows which list or view has the keyboard focus.
    CFocusMarker* FocusMarker() const { return m_pFocusMarker; }
    /// The text shown in the message list's place ("" while the list shows).
    QString ListHintText() const;
    void OnSortColumn(int nColumn);
    void ShowPreview();
    void UpdateRemoveButtons();
    void ArrangeControls(bool bMeasure);
    void ShowHelpFile();
    /// Button 1024: the preferences, then the switch to the chosen identity (after OK and
    /// after Cancel alike) and the log switch.
    void OnPreferences();
    /// Button 1020 and the window's "&Over Velotrim": the about box, modal.
    void OnAbout();
    /// Puts `font` on the controls that carry the window's font, in their order, and keeps it;
    /// the controls are placed anew for it and the window grows when they need more room.
    void SetControlFont(const QFont& font);

    // Removal commands (CParclipDlgRemove.cpp, CParclipDlgBatch.cpp).
    void OnRemoveAttachment();
    void OnSaveAndRemoveAttachment();
    void OnRemoveAllAttachments();
    /// Button "Opruimen...": the cleanup dialog over the folder shown, modal.
    void OnCleanup();
    /// The cleanup dialog over the folder shown (not yet shown); null while a batch runs or
    /// no folder is open. After a run it loads the folder shown again.
    std::unique_ptr<CCleanupDlg> MakeCleanupDialog();
    /// Button "Archief...": the archive dialog of the identity shown, modal.
    void OnArchive();
    /// The archive dialog OnArchive runs (tests drive it); null while a batch runs or no store
    /// is open.
    std::unique_ptr<CArchiveDlg> MakeArchiveDialog();
    /// Shows string nId of the string table (a success) in an information box without owner.
    static void ShowStringMessage(int nId);
    /// True while the batch removal runs (other commands then start no work).
    bool IsBatchRunning() const { return m_bBatchRunning; }

    CMessageListModel* MessageModel() const { return m_pModel; }
    const CPreviewState& Preview() const { return m_session.Preview(); }
    /// The store work: namespace, folder shown, current message.
    CStoreSession& Session() { return m_session; }
    CActivityDialog* ActivityDialog() const { return m_pActivityDlg; }
    CMyHeaderCtrl* HeaderCtrl() const { return m_pHeaderCtrl; }
    DWORD SortFlags() const { return m_nSortFlags; }
    const CControlLayout& Layout() const { return m_layout; }
    CHTMLCtrl* HtmlView() const { return m_htmlView; }
    /// The handle between the message list and the preview.
    CSplitHandle* SplitHandle() const { return m_pSplitHandle; }
    QTreeWidgetItem* InboxItem() const { return m_hInboxItem; }

protected:
    void OnInitDialog();
    bool event(QEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void done(int nResult) override;

private:
    class CSelectionSource;
    class CBatchProgress;

    void BindControls();
    void SetTimer(int nIdEvent, int nMs);
    void OnTimer(int nIdEvent);
    void OnStartup();
    void OnCancel();
    void ReadLocaleDateFormat();
    void ApplyControlFont();
    /// Places the controls in dialog units of the controls' font and measures the layout anew.
    void OnFontChanged();
    /// Puts the frame's corner at `rcPlacement`'s corner with a client area of its size (no
    /// smaller than the controls need), all of it inside a screen there is now.
    void PlaceWindow(const QRect& rcPlacement);
    /// PlaceWindow at the window's own place now and again every kFrameWaitStepMs, at most
    /// nStepsLeft times, until the window manager has told the frame.
    void FitOnceTheFrameIsKnown(int nStepsLeft);
    static constexpr int kFrameWaitSteps = 20;
    static constexpr int kFrameWaitStepMs = 100;
    /// The window manager's frame around the client area (none before it is known).
    QMargins FrameMargins() const;
    void OnSplitDragStart();
    void OnSplitDrag(int nDelta);

    // Identities.
    bool FillIdentityList(std::string* pstrLastUsername);
    void SelectIdentityByText(const QString& strText);
    bool InitializeNamespace(DWORD dwReserved);
    /// Initialises an IMAP identity's namespace: asks for the password when the identity has
    /// no password command and none is known, asks again after a refused one, and shows a
    /// refused certificate, trying once more after "Vertrouwen". *pError: the last failure.
    HRESULT InitializeImap(DWORD dwReserved, const std::string& strIdentityId, CStoreError* pError);
    void LoadInboxAfterOpen();

    // Folders.
    void FillFolderTree();
    void AddSubFolders(LONG sfType, DWORD dwParentId, QTreeWidgetItem* pParentItem);
    void ExpandAllFolders();
    QTreeWidgetItem* NextTreeItem(QTreeWidgetItem* pItem) const;
    void OnFolderSelChanged(QTreeWidgetItem* pItem);

    // Messages.
    void OnColumnClick(int nColumn);
    void OnResolveIcon(DWORD dwMessageId, int nItem);
    void OnMessageItemChanged(const QItemSelection& selected);
    void ClearPreviewView();

    // Preview.
    void OnAttachmentSelChange();

    // Removal.
    bool MayRewriteCurrent();
    /// Stores the rebuilt current message; pArchived: what was kept of it in the archive first,
    /// whose manifest then learns the new message.
    void ReplaceCurrentMessage(int nSuccessId, const CArchiveEntry* pArchived = nullptr);
    /// With an archive set for the identity: keeps the current message's original and its
    /// attachments at vecRows there (the warning shown on failure). True when kept; false when
    /// it failed or there is no archive (*pbKept tells which).
    bool KeepCurrentInArchive(const std::vector<size_t>& vecRows, CArchiveEntry* pEntry,
                              bool* pbKept);
    int FirstSelectedMessageRow() const;
    void SelectRowAfterLoad(int nRow);
    void FinishReplace(int nItem, DWORD dwNewId, DWORD cbWritten);
    void PumpActivityMessages();
    void SetBatchRunning(bool bRunning);
    /// Works out what the batch over the selection would do under *pRules and asks the user to
    /// go on (with pictures the text shows, whether they go too: *pRules takes the answer);
    /// false for No, Cancel while counting, or a failure (already shown).
    bool ConfirmBatch(CBatchRemover& remover, CCleanupRules* pRules);
    /// Makes the identity whose store is open the list's current row.
    void MarkOpenedIdentity();
    /// Shows a removal's failure (CRemovalFailure) as the program's warning box; on a mail
    /// server, a cancelled call, a lost connection (the caller asks to retry) and a message
    /// removed elsewhere (the folder is read anew) show none.
    void ShowRemovalFailure(const CRemovalFailure& failure);
    /// Whether hr is a mail server that cannot be reached (lost connection, no answer).
    bool IsServerUnreachable(HRESULT hr) const;
    /// Tells that the mail server cannot be reached (which, why) and asks whether to try once
    /// more. False at once for any other failure.
    bool AskRetry(HRESULT hr);
    /// The question of AskRetry about server strHost, asked whatever the store.
    bool AskRetryServer(HRESULT hr, const std::string& strHost);
    /// Shows the activity dialog for a slow call on the mail server (and hides it again).
    void OnSlowWait(bool bStarted);
    /// No store open: an empty tree and list, and strText in the list's place with the ways to
    /// open mail (Instellingen, a folder).
    void ShowWithoutStore(const QString& strText);
    /// Empties the list and says in its place that the load was cancelled (F5 loads again).
    void ShowLoadCancelled();

    // Controls, bound by ID.
    QListWidget* m_lstIdentities = nullptr;
    QTreeWidget* m_treeFolders = nullptr;
    QTreeView* m_lstMessages = nullptr;
    QPlainTextEdit* m_editBody = nullptr;
    QListWidget* m_lstAttachments = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnSaveRemove = nullptr;
    CHTMLCtrl* m_htmlView = nullptr;
    CMessageListModel* m_pModel = nullptr;
    CListHint* m_pListHint = nullptr; ///< owned by the message list
    CFocusMarker* m_pFocusMarker = nullptr;

    std::string m_strBodyText;
    QFont m_font;
    QIcon m_hIcon;
    CStoreSession m_session;
    CActivityDialog* m_pActivityDlg = nullptr; ///< owned by the dialog (a child)
    CMyHeaderCtrl* m_pHeaderCtrl = nullptr;    ///< owned by the message list
    DWORD m_dwSelReceivedKey = 0;
    QTreeWidgetItem* m_hInboxItem = nullptr;
    char m_szDateSep[2] = {'-', 0};
    char m_szDateOrder[2] = {'1', 0};
    DWORD m_nSortFlags = 0x20;
    std::array<int, 4> m_rcPlacement{}; // width, height, left, top
    CControlLayout m_layout;
    QRect m_rcTemplateClient;               // the template's client area at the present font
    CSplitHandle* m_pSplitHandle = nullptr; // owned by the dialog (a child)
    int m_nSplitStartExtra = 0;             // the list's extra height when the drag began

    std::array<int, 3> m_timerIds{}; // Qt timer id per IDT_ number
    bool m_bEnded = false;
    bool m_bInitialised = false;
    bool m_bListInert = false;           // items of a folder that could not be opened
    bool m_bLoadCancelled = false;       // the user cancelled the load of the current folder
    bool m_bBatchRunning = false;        // the batch removal is under way
    bool m_bRefreshDue = false;          // a message went elsewhere: read the folder anew
    bool m_bSlowWaitShown = false;       // the activity dialog is up for a slow server call
    bool m_bTreeUserAction = false;      // a mouse or key press on the tree is being handled
    bool m_bIdentityUserAction = false;  // the same for the identity list
    int m_nIdentityUpdating = 0;         // selections the program makes in the identity list
    int m_nLoadedIdentityRow = -1;       // the identity whose store is open
    bool m_bDefaultIdentityOnly = false; ///< no identities file: the default stands in
    int m_nIdentityRowAtPress = -1;      ///< the identity list's row when a click began
};

} // namespace vt

#pragma once
// "Opruimen...": the rules of a cleanup over a folder, its sub-folders or the whole store, a
// preview of what they free that a worker thread keeps up to date, and the run itself.

#include "app/CStoreSession.h"
#include "attachments/CBatchRemover.h"
#include "attachments/CCleanupRules.h"
#include "attachments/CCleanupRun.h"

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QStandardItemModel;
class QThread;

namespace vt
{

class CActivityDialog;

/// The cleanup dialog, built from template "CLEANUP". The handlers are public so that tests
/// drive them as the buttons do.
class CCleanupDlg : public QDialog
{
public:
    /// What the rules would free, worked out by a dry run.
    struct CPreview
    {
        struct CFolderRow
        {
            std::string strPath;
            int nMessages = 0;
            int nAttachments = 0;
            long long cbFreed = 0;
        };
        int nGeneration = 0;
        HRESULT hr = S_OK;
        bool bSuperseded = false;           ///< newer rules came first: nothing to show
        std::vector<CFolderRow> vecFolders; ///< only folders where something goes
        int nMessages = 0;
        int nAttachments = 0;
        long long cbFreed = 0;
        std::vector<CCleanupRun::CAttachment> vecLargest;
        std::map<std::string, int> skipped;
    };

    /// What the last Start did.
    struct CRunResult
    {
        HRESULT hr = S_OK;
        bool bCancelled = false;
        int nMessages = 0;
        int nAttachments = 0;
        long long cbFreed = 0;
        std::map<std::string, int> skipped;
    };

    /// The cleanup of session's store, starting from folder dwFolderId (the folder shown).
    /// fnReload is called after a run, to show the folder afresh.
    CCleanupDlg(CStoreSession& session, DWORD dwFolderId, std::function<void()> fnReload,
                QWidget* pParent);
    ~CCleanupDlg() override;

    /// The dry run of rules over a namespace that make opens, on the calling thread;
    /// fnCurrent (may be empty) returning false abandons it (bSuperseded). fnOpened (may be
    /// empty) is given the namespace once it is open.
    static CPreview ComputePreview(const CStoreSession::NamespaceFactory& make,
                                   const CCleanupRules& rules,
                                   const std::function<bool()>& fnCurrent,
                                   const std::function<void(IStoreNamespace*)>& fnOpened = {});
    /// Preview threads that run now, those of closed dialogs that still wait for a server
    /// included (they end by themselves).
    static int PreviewsRunning();

    /// The controls as rules; false with a Dutch *pstrError for a field that is wrong.
    bool ReadRules(CCleanupRules* pRules, QString* pstrError) const;
    /// Puts rules into the controls (and works out the preview anew).
    void ShowRules(const CCleanupRules& rules);
    /// A field changed: checks the fields, and starts a new preview or shows what is wrong.
    void OnRulesChanged();
    /// Waits until the preview of the rules now shown is there (or the rules are wrong).
    void WaitForPreview();
    /// The preview shown; valid when HasPreview().
    const CPreview& Preview() const { return m_preview; }
    bool HasPreview() const { return m_bPreviewShown; }
    /// The error shown for the fields ("" when they are right).
    QString ErrorText() const;
    bool IsStartEnabled() const;

    void OnLoadRules();
    void OnSaveRules();
    /// Start: asks with the preview's totals, runs with progress, shows the summary and
    /// reloads the folder. False when nothing ran (wrong fields, No, or a failure to start).
    bool OnStart();
    const CRunResult& LastRun() const { return m_run; }
    /// The summary text shown after the last run.
    const QString& LastSummary() const { return m_strSummary; }
    CActivityDialog* ActivityDialog() const { return m_pActivityDlg; }
    /// Called after each message of a run (tests use it to press Cancel midway).
    void SetMessageDoneObserver(std::function<void(const CStripResult&)> fnObserver)
    {
        m_fnMessageDone = std::move(fnObserver);
    }

    /// "Overgeslagen" lines of a summary: one per reason, in Dutch.
    static QString SkippedText(const std::map<std::string, int>& skipped);
    /// A skip reason of the batch in Dutch.
    static QString SkipReasonText(const std::string& strReason);

protected:
    void reject() override;

private:
    class CRunProgress;
    /// What the dialog shares with its preview thread, which may outlive the dialog.
    struct CPreviewControl
    {
        std::atomic<int> nGeneration{0};
        std::mutex mutex;
        std::function<void()> fnInterrupt; ///< cuts the preview's wait for its server
        bool bClosed = false;
    };

    void StartPreview();
    void OnPreviewDone(const CPreview& preview);
    void ShowPreview(const CPreview& preview);
    void ShowError(const QString& strError);
    QString FieldText(int nId) const;
    void SetFieldText(int nId, const QString& strText);

    CStoreSession& m_session;
    std::function<void()> m_fnReload;
    std::string m_strFolderPath;
    CCleanupRules m_rules;
    bool m_bRulesValid = false;
    bool m_bShowingRules = false;
    CStoreSession::NamespaceFactory m_makeTwin;
    std::shared_ptr<CPreviewControl> m_pControl = std::make_shared<CPreviewControl>();
    QThread* m_pWorker = nullptr;
    CPreview m_preview;
    bool m_bPreviewShown = false;
    QStandardItemModel* m_pFolderModel = nullptr;
    QStandardItemModel* m_pLargestModel = nullptr;
    CActivityDialog* m_pActivityDlg = nullptr; ///< a child, so that Cancel works while modal
    CRunResult m_run;
    QString m_strSummary;
    std::function<void(const CStripResult&)> m_fnMessageDone;
    bool m_bRunning = false;
};

} // namespace vt

/*
 * Runs queued store calls on one background thread while the user-interface thread waits in a
 * nested event loop. Call queues a task, and Wait first blocks briefly on a condition variable,
 * then pumps events until the task is marked done; Run wakes that loop by posting an empty queued
 * call after each task. A process-wide stack of waiting workers lets CancelWaiting reach the
 * innermost call, and an application event filter drops input for other windows while any wait is
 * under way.
 */
#include "app/CStoreWorker.h"

#include "store/StoreTypes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <vector>

namespace vt
{

struct CStoreWorker::CTask
{
    std::function<HRESULT()> fn;
    HRESULT hr = S_OK;
    bool bReturned = false; ///< fn came back (an interrupt then no longer reaches it)
    bool bDone = false;
    // Set by CancelRunning; Run then calls the abandon function and turns a failure into E_ABORT.
    bool bCancelled = false;
};

namespace
{
// Most calls (a listing served from memory, a message read before) are done before a wait
// would be worth its events.
constexpr auto kQuickWait = std::chrono::milliseconds(3);

std::vector<CStoreWorker*> g_vecWaiting; // innermost last
std::function<void(bool)> g_fnSlowWaitHook;

// While a call is waited for, the user's input goes only to the windows marked
// kInputWhileWaiting: anything else could start work on the store in the middle of this call.
class CInputGate : public QObject
{
public:
    explicit CInputGate(QObject* pParent) : QObject(pParent) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        switch (pEvent->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        // For targets that are not widgets, a Shortcut event is swallowed and other input passes.
        auto* pWidget = qobject_cast<QWidget*>(pWatched);
        if (!pWidget)
            return pEvent->type() == QEvent::Shortcut;
        // Windows marked with the property keep their input; anywhere else the event is ignored
        // and filtered out.
        if (pWidget->window()->property(CStoreWorker::kInputWhileWaiting).toBool())
            return false;
        pEvent->ignore();
        return true;
    }
};
} // namespace

// m_thread is the last member, so the mutex, queue and flags already exist when Run starts on the
// new thread.
CStoreWorker::CStoreWorker() : m_thread([this] { Run(); }) {}

CStoreWorker::~CStoreWorker()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cvWork.notify_all();
    m_thread.join();
}

bool CStoreWorker::IsWaiting()
{
    return !g_vecWaiting.empty();
}

void CStoreWorker::CancelWaiting()
{
    if (!g_vecWaiting.empty())
        g_vecWaiting.back()->CancelRunning();
}

void CStoreWorker::SetSlowWaitHook(std::function<void(bool bStarted)> fnHook)
{
    g_fnSlowWaitHook = std::move(fnHook);
}

void CStoreWorker::SetInterrupt(std::function<void()> fnInterrupt, std::function<void()> fnAbandon)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_fnInterrupt = std::move(fnInterrupt);
    m_fnAbandon = std::move(fnAbandon);
}

void CStoreWorker::CancelRunning()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // There is nothing to cut once fn has returned; the interrupt runs while the lock is held.
    if (!m_pRunning || m_pRunning->bReturned)
        return;
    m_pRunning->bCancelled = true;
    if (m_fnInterrupt)
        m_fnInterrupt();
}

void CStoreWorker::Run()
{
    for (;;)
    {
        std::shared_ptr<CTask> pTask;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cvWork.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            // The loop returns only when stopping with an empty queue, so tasks queued before the
            // destructor still run.
            if (m_queue.empty())
                return;
            pTask = std::move(m_queue.front());
            m_queue.pop_front();
            m_pRunning = pTask;
        }
        // fn runs without the lock, so CancelRunning can reach the task meanwhile.
        HRESULT hr = pTask->fn();
        bool bCancelled = false;
        std::function<void()> fnAbandon;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            pTask->bReturned = true;
            bCancelled = pTask->bCancelled;
            // fnAbandon is copied under the lock and called outside it.
            fnAbandon = m_fnAbandon;
        }
        // The connection was cut under the call (or just after it): a new one serves the next.
        if (bCancelled)
        {
            if (fnAbandon)
                fnAbandon();
            if (FAILED(hr))
                hr = E_ABORT;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            pTask->hr = hr;
            pTask->bDone = true;
            m_pRunning.reset();
        }
        m_cvDone.notify_all();
        // Wakes the user-interface thread's wait.
        if (QCoreApplication* pApp = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                pApp, [] {}, Qt::QueuedConnection);
    }
}

void CStoreWorker::Post(std::function<void()> fn)
{
    auto pTask = std::make_shared<CTask>();
    pTask->fn = [fn = std::move(fn)]
    {
        fn();
        return S_OK;
    };
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(pTask));
    }
    m_cvWork.notify_one();
}

HRESULT CStoreWorker::Call(const std::function<HRESULT()>& fn)
{
    // A call from the worker thread itself runs at once, since queuing it would make the thread
    // wait on itself.
    if (std::this_thread::get_id() == m_thread.get_id())
        return fn();
    auto pTask = std::make_shared<CTask>();
    pTask->fn = fn;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(pTask);
    }
    m_cvWork.notify_one();
    return Wait(pTask);
}

HRESULT CStoreWorker::Wait(const std::shared_ptr<CTask>& pTask)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Quick calls finish within kQuickWait and return without touching events or the input
        // gate.
        if (m_cvDone.wait_for(lock, kQuickWait, [&pTask] { return pTask->bDone; }))
            return pTask->hr;
    }
    // Made once, owned by the application, so that it goes before the application does.
    static QPointer<CInputGate> s_pGate;
    if (!s_pGate)
        s_pGate = new CInputGate(QCoreApplication::instance());
    // Only the outermost wait installs the filter, and only the last wait to end removes it.
    if (g_vecWaiting.empty())
        QCoreApplication::instance()->installEventFilter(s_pGate);
    g_vecWaiting.push_back(this);
    bool bSlow = false;
    QTimer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout,
                     [&bSlow]
                     {
                         bSlow = true;
                         if (g_fnSlowWaitHook)
                             g_fnSlowWaitHook(true);
                     });
    // The timer fires only if the wait is still running after kSlowWaitMs; bSlow records that, so
    // the hook gets its false call only after a true one.
    slow.start(kSlowWaitMs);
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (pTask->bDone)
                break;
        }
        // WaitForMoreEvents sleeps until an event arrives; once the task is done, the empty call
        // that Run posts is that event.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    slow.stop();
    if (bSlow && g_fnSlowWaitHook)
        g_fnSlowWaitHook(false);
    g_vecWaiting.pop_back();
    if (g_vecWaiting.empty() && s_pGate)
        QCoreApplication::instance()->removeEventFilter(s_pGate);
    const std::lock_guard<std::mutex> lock(m_mutex);
    return pTask->hr;
}

HRESULT CStoreWorker::CallAgainOnce(const std::function<HRESULT()>& fn)
{
    const HRESULT hr = Call(fn);
    // Only a lost connection or a timeout is retried, and only once: a timeout followed by success
    // returns S_OK, while two timeouts return the second one.
    if (hr != STORE_E_CONNECTIONLOST && hr != STORE_E_TIMEOUT)
        return hr;
    return Call(fn);
}

} // namespace vt

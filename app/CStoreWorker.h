#pragma once
// The thread that does a network store's work, so that the window never waits on the server.

#include "store/StoreTypes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vt
{

/// One thread that runs store calls in the order they come. The user-interface thread hands a
/// call over and, should it not be done at once, keeps its events going until it is: the
/// window repaints, while user input reaches only the windows marked kInputWhileWaiting (the
/// activity dialogs, with their Cancel). Store objects behind it are used by this thread alone.
class CStoreWorker
{
public:
    CStoreWorker();
    /// Waits for the calls handed over, then ends the thread.
    ~CStoreWorker();
    CStoreWorker(const CStoreWorker&) = delete;
    CStoreWorker& operator=(const CStoreWorker&) = delete;

    /// Runs fn on the thread and returns its result. A call cancelled while it ran returns
    /// E_ABORT when it failed (its own result when it got done regardless).
    HRESULT Call(const std::function<HRESULT()>& fn);
    /// Call, and once more should the connection have broken off or the server not answered:
    /// the store connects anew for it. Only for calls that change nothing.
    HRESULT CallAgainOnce(const std::function<HRESULT()>& fn);
    /// Runs fn on the thread without waiting for it (releasing store objects).
    void Post(std::function<void()> fn);

    /// How to cut the connection under a call that waits for the server (any thread), and how
    /// to forget that connection afterwards (this thread).
    void SetInterrupt(std::function<void()> fnInterrupt, std::function<void()> fnAbandon);

    /// The window property that keeps a window's input while a call is waited for (the
    /// activity dialogs, with their Cancel).
    static constexpr const char* kInputWhileWaiting = "vtInputWhileWaiting";
    /// Whether the user-interface thread is waiting for a call now.
    static bool IsWaiting();
    /// Cancels the call the thread runs for the wait under way, if any.
    static void CancelWaiting();
    /// Called with true when a wait has lasted kSlowWaitMs (so that the window can show its
    /// Cancel), and with false when that wait ends.
    static void SetSlowWaitHook(std::function<void(bool bStarted)> fnHook);
    static constexpr int kSlowWaitMs = 300;

private:
    struct CTask;
    void Run();
    void CancelRunning();
    HRESULT Wait(const std::shared_ptr<CTask>& pTask);

    std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    std::deque<std::shared_ptr<CTask>> m_queue;
    std::shared_ptr<CTask> m_pRunning;
    std::function<void()> m_fnInterrupt;
    std::function<void()> m_fnAbandon;
    bool m_bStop = false;
    std::thread m_thread;
};

} // namespace vt

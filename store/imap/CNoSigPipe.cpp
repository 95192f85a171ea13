/*
 * Blocks SIGPIPE on the calling thread in the constructor. In the destructor, it consumes one
 * SIGPIPE that became pending during the object's lifetime, then restores the earlier mask.
 */
#include "store/imap/CNoSigPipe.h"

#include <pthread.h>
#include <time.h>

CNoSigPipe::CNoSigPipe()
{
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    m_bWasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
}

CNoSigPipe::~CNoSigPipe()
{
    sigset_t pending;
    sigpending(&pending);
    if (!m_bWasPending && sigismember(&pending, SIGPIPE) == 1)
    {
        const timespec zero{};
        sigtimedwait(&m_pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

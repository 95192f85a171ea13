#pragma once
// A server that went away must not end the program with SIGPIPE while we write to it: the
// signal is held back on this thread for the write and taken off again, so that the write
// fails with EPIPE instead. The program's own handling of SIGPIPE stays as it was.

#include <signal.h>

/// Holds SIGPIPE back on this thread for its lifetime and drops one that came meanwhile.
class CNoSigPipe
{
public:
    CNoSigPipe();
    ~CNoSigPipe();
    CNoSigPipe(const CNoSigPipe&) = delete;
    CNoSigPipe& operator=(const CNoSigPipe&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_old{};
    bool m_bWasPending = false;
};

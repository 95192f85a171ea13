#pragma once
// Progress of a batch on the command line.

#include "attachments/CBatchRemover.h"

#include <chrono>
#include <csignal>
#include <ostream>

/// Set by the first Ctrl-C: a batch stops before its next message, so the message being
/// rewritten is finished and the summary still comes.
extern volatile std::sig_atomic_t g_nCliCancel;

/// On a terminal one line redrawn in place (messages done of all, bytes freed, time left);
/// elsewhere nothing, or with verbose one line per message.
class CCliProgress : public vt::IBatchProgress
{
public:
    CCliProgress(std::ostream& err, bool bTerminal, bool bVerbose, unsigned long long cbTotal,
                 bool bDryRun);
    /// Messages before this batch, for a run over several folders: the line counts on from
    /// them, out of nAllTotal messages in all.
    void SetOffset(size_t nBefore, size_t nAllTotal);
    bool OnMessageStart(int nNumber, size_t nIndex, size_t nTotal) override;
    void OnMessageDone(const vt::CStripResult& result) override;
    void Finish();

private:
    void DrawLine();

    std::ostream& m_err;
    bool m_bTerminal;
    bool m_bVerbose;
    unsigned long long m_cbTotal;
    bool m_bDryRun;
    std::chrono::steady_clock::time_point m_start;
    size_t m_nTotal = 0;
    size_t m_nDone = 0;
    size_t m_nBefore = 0;
    size_t m_nAllTotal = 0;
    unsigned long long m_cbDone = 0;
    unsigned long long m_cbFreed = 0;
};

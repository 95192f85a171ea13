/*
 * Reports a batch's progress to a stream. The batch calls OnMessageStart before each message,
 * which may stop it on Ctrl-C, and OnMessageDone after it, which adds to the counts of messages,
 * bytes read and bytes freed. On a terminal DrawLine redraws these as one line; notes, or every
 * message with verbose, get their own lines. SetOffset carries counts across several batches, and
 * Finish ends the output.
 */
#include "cli/CCliProgress.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
std::string Megabytes(unsigned long long cb)
{
    char szBuf[32];
    // Decimal megabytes with one decimal: 2500000 bytes gives "2.5".
    std::snprintf(szBuf, sizeof(szBuf), "%.1f", static_cast<double>(cb) / 1e6);
    return szBuf;
}

// The time left as "m:ss" (or "h:mm:ss"), from the bytes done so far and the time they took.
std::string TimeLeft(double dSeconds, unsigned long long cbDone, unsigned long long cbTotal)
{
    // With no bytes done or under half a second gone there is no rate to project from.
    if (cbDone == 0 || dSeconds < 0.5)
        return "--:--";
    // Remaining bytes at the rate so far, rounded: 10 s for 25 of 100 MB gives 30, printed "0:30";
    // 3725 gives "1:02:05".
    const auto nLeft = static_cast<long long>(
        dSeconds * static_cast<double>(cbTotal - cbDone) / static_cast<double>(cbDone) + 0.5);
    char szBuf[32];
    if (nLeft >= 3600)
        std::snprintf(szBuf, sizeof(szBuf), "%lld:%02lld:%02lld", nLeft / 3600, nLeft / 60 % 60,
                      nLeft % 60);
    else
        std::snprintf(szBuf, sizeof(szBuf), "%lld:%02lld", nLeft / 60, nLeft % 60);
    return szBuf;
}
} // namespace

CCliProgress::CCliProgress(std::ostream& err, bool bTerminal, bool bVerbose,
                           unsigned long long cbTotal, bool bDryRun)
    : m_err(err), m_bTerminal(bTerminal), m_bVerbose(bVerbose), m_cbTotal(cbTotal),
      m_bDryRun(bDryRun), m_start(std::chrono::steady_clock::now())
{
}

void CCliProgress::SetOffset(size_t nBefore, size_t nAllTotal)
{
    m_nBefore = nBefore;
    m_nAllTotal = nAllTotal;
}

// Read before each message; volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t g_nCliCancel = 0;

bool CCliProgress::OnMessageStart(int, size_t nIndex, size_t nTotal)
{
    // Returning false makes the batch stop before this message.
    if (g_nCliCancel)
        return false;
    // The larger of this batch's end, counted on from earlier batches, and the whole run's total.
    m_nTotal = std::max(nTotal + m_nBefore, m_nAllTotal);
    // Drawn once, before the very first message of the run, so the line shows before any work is
    // done.
    if (m_bTerminal && nIndex == 0 && m_nBefore == 0)
        DrawLine();
    return true;
}

void CCliProgress::OnMessageDone(const vt::CStripResult& result)
{
    ++m_nDone;
    m_cbDone += result.cbBefore;
    if (result.bProcessed && result.cbAfter < result.cbBefore)
        m_cbFreed += result.cbBefore - result.cbAfter;
    if (m_bTerminal)
        DrawLine();
    // A note is something the user must know even without --verbose.
    if (!m_bVerbose && result.strNote.empty())
        return;
    // Ends the progress line so the message line does not overwrite it; the next DrawLine
    // continues below.
    if (m_bTerminal)
        m_err << "\n";
    m_err << "[" << m_nDone << "/" << m_nTotal << "] message " << result.dwIdBefore << ": ";
    if (!result.bProcessed)
        m_err << "skipped (" << result.strSkipReason << ")\n";
    else if (m_bVerbose)
        m_err << (m_bDryRun ? "would remove " : "removed ") << result.vecRemoved.size()
              << " attachment(s), " << result.cbBefore << " -> " << result.cbAfter << " bytes"
              << (result.strNote.empty() ? "" : "; ") << result.strNote << "\n";
    else
        m_err << result.strNote << "\n";
}

void CCliProgress::Finish()
{
    if (m_bTerminal && m_nTotal > 0)
        m_err << "\n";
    m_err.flush();
}

void CCliProgress::DrawLine()
{
    constexpr size_t kWidth = 30;
    // Zero messages draw a full bar; 7 of 20 fills 7*30/20 = 10 cells.
    const size_t nFilled = m_nTotal ? m_nDone * kWidth / m_nTotal : kWidth;
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    // "\r" returns to the line's start, and ESC [K clears what a longer earlier line left.
    m_err << "\r[" << std::string(nFilled, '#') << std::string(kWidth - nFilled, ' ') << "] "
          << m_nDone << "/" << m_nTotal << " messages, " << Megabytes(m_cbFreed) << " MB "
          << (m_bDryRun ? "to free" : "freed") << ", " << TimeLeft(dSeconds, m_cbDone, m_cbTotal)
          << " left \x1b[K" << std::flush;
}

/*
 * Wraps a libetpan connection's low stream in a driver whose read passes each received chunk
 * through Scan. Scan is a byte-by-byte state machine that keeps track of quoted strings, {n}
 * literal counts and line length across chunk boundaries. Install swaps the guard in as the
 * session's low stream. Every other driver call forwards to the inner stream, with writing,
 * closing and freeing done while SIGPIPE is held back. Once a read fails or Scan refuses data,
 * m_bFailed makes every later read fail too.
 */
#include "store/imap/CImapStreamGuard.h"

#include "store/imap/CNoSigPipe.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

bool CImapStreamGuard::Scan(const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        if (m_nLiteralLeft > 0)
        {
            // Literal bytes are raw data, skipped in bulk without looking for quotes, braces or
            // line ends, and they do not count toward the line length. E.g. with 5 literal bytes
            // left and 3 in the chunk, 3 are skipped and 2 carry over to the next chunk.
            const uint64_t nSkip = std::min<uint64_t>(m_nLiteralLeft, n - i);
            m_nLiteralLeft -= nSkip;
            // The -1 offsets the loop's ++i, so the next pass starts on the first byte after the
            // skipped ones.
            i += static_cast<size_t>(nSkip) - 1;
            continue;
        }
        const char c = p[i];
        // Every byte outside a literal counts, the LF included; a line longer than MAX_LINE fails
        // the stream.
        if (++m_nLine > MAX_LINE)
            return false;
        // Braces inside a quoted string are text; a line ends any quoting.
        if (m_bQuoted)
        {
            if (c == '\n')
            {
                m_bQuoted = false;
                m_nLine = 0;
            }
            else if (m_bEscaped)
                m_bEscaped = false;
            else if (c == '\\')
                m_bEscaped = true;
            else if (c == '"')
                m_bQuoted = false;
            continue;
        }
        if (m_bClosed)
        {
            // A CR between the closing brace and its LF is passed over. Any other byte ends the
            // wait and is handled as ordinary text below.
            if (c == '\r')
                continue;
            m_bClosed = false;
            if (c == '\n')
            {
                if (m_nNumber > MAX_LITERAL)
                    return false;
                // The literal's bytes start right after this LF, and the line count restarts.
                m_nLiteralLeft = m_nNumber;
                m_nLine = 0;
                continue;
            }
        }
        if (m_bInBraces)
        {
            if (c >= '0' && c <= '9')
            {
                // Digits accumulate across chunks; e.g. "{1" then "2}" reads as 1, then 12.
                m_nNumber = m_nNumber * 10 + static_cast<uint64_t>(c - '0');
                // Saturating keeps a long run of digits from overflowing, while staying above the
                // limit checked at the closing brace.
                if (m_nNumber > MAX_LITERAL * 16)
                    m_nNumber = MAX_LITERAL * 16; // saturate: too big is too big
                continue;
            }
            // A non-digit other than '}' abandons the count, and that byte is handled as ordinary
            // text below.
            m_bInBraces = false;
            if (c == '}')
            {
                // libetpan sizes its buffer when it reads the count, before it looks for the
                // line end: a count too large is refused here whatever follows it.
                if (m_nNumber > MAX_LITERAL)
                    return false;
                m_bClosed = true;
                continue;
            }
        }
        if (c == '"')
        {
            m_bQuoted = true;
            m_bEscaped = false;
        }
        else if (c == '{')
        {
            m_bInBraces = true;
            m_nNumber = 0;
        }
        else if (c == '\n')
            m_nLine = 0;
    }
    return true;
}

CImapStreamGuard* CImapStreamGuard::Of(mailstream_low* s)
{
    return static_cast<CImapStreamGuard*>(s->data);
}

ssize_t CImapStreamGuard::Read(mailstream_low* s, void* buf, size_t count)
{
    CImapStreamGuard* pGuard = Of(s);
    // A failed guard keeps failing, so the parser never reads on past refused data.
    if (pGuard->m_bFailed)
        return -1;
    const ssize_t n = mailstream_low_read(pGuard->m_pInner, buf, count);
    // A read of zero bytes (connection ended) becomes an error just like data that breaks the
    // limits.
    if (n <= 0 || !pGuard->Scan(static_cast<const char*>(buf), static_cast<size_t>(n)))
    {
        pGuard->m_bFailed = true;
        return -1;
    }
    return n;
}

ssize_t CImapStreamGuard::Write(mailstream_low* s, const void* buf, size_t count)
{
    CNoSigPipe noSigPipe;
    return mailstream_low_write(Of(s)->m_pInner, buf, count);
}

int CImapStreamGuard::Close(mailstream_low* s)
{
    CNoSigPipe noSigPipe; // TLS says goodbye on closing
    return mailstream_low_close(Of(s)->m_pInner);
}

int CImapStreamGuard::GetFd(mailstream_low* s)
{
    return mailstream_low_get_fd(Of(s)->m_pInner);
}

void CImapStreamGuard::Free(mailstream_low* s)
{
    CNoSigPipe noSigPipe;
    CImapStreamGuard* pGuard = Of(s);
    // Free releases all three: the inner stream, the guard handed to mailstream_low_new, and the
    // low stream structure itself.
    mailstream_low_free(pGuard->m_pInner);
    delete pGuard;
    free(s);
}

void CImapStreamGuard::Cancel(mailstream_low* s)
{
    mailstream_low_cancel(Of(s)->m_pInner);
}

struct mailstream_cancel* CImapStreamGuard::GetCancel(mailstream_low* s)
{
    return mailstream_low_get_cancel(Of(s)->m_pInner);
}

carray* CImapStreamGuard::GetChain(mailstream_low* s)
{
    return mailstream_low_get_certificate_chain(Of(s)->m_pInner);
}

int CImapStreamGuard::NoIdle(mailstream_low*)
{
    // Serves the last three driver entries; each call reports -1.
    return -1;
}

bool CImapStreamGuard::Install(mailimap* pImap)
{
    // libetpan takes the table by a pointer it never writes through.
    static mailstream_low_driver s_driver = {
        Read, Write, Close, GetFd, Free, Cancel, GetCancel, GetChain, NoIdle, NoIdle, NoIdle,
    };
    // pImap->imap_stream must already exist: its current low stream becomes the guard's inner
    // stream.
    mailstream_low* pInner = mailstream_get_low(pImap->imap_stream);
    auto pGuard = std::make_unique<CImapStreamGuard>();
    pGuard->m_pInner = pInner;
    mailstream_low* pLow = mailstream_low_new(pGuard.get(), &s_driver);
    // On failure the unique_ptr deletes the guard, and the session keeps its original low stream.
    if (!pLow)
        return false;
    pGuard.release(); // the low stream owns it now
    mailstream_set_low(pImap->imap_stream, pLow);
    return true;
}

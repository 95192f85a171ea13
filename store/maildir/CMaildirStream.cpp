/*
 * Reading and writing of single message files. CMaildirReadStream refills a 64 KiB buffer from the
 * open file and passes it through a CR LF converter, so callers see CR LF line ends.
 * CMaildirWriteStream appends to a file under tmp/, and Commit then syncs it, sets its mode and
 * time, and renames it into new/ or cur/. Two flags govern it: m_bFailed, set by a failed write,
 * makes later writes fail and makes Commit discard the file. m_bDone, set once the file is
 * committed or discarded, ends the stream, and the destructor removes the file if Commit never
 * succeeded.
 */
#include "store/maildir/CMaildirStream.h"

#include "store/maildir/CMaildirName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

HRESULT CMaildirReadStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb > 0)
        return E_POINTER;
    char* pOut = static_cast<char*>(pv);
    // Any converted output FlushPending gives comes first, and its count is where filling
    // continues.
    size_t nDone = m_crlf.FlushPending(pOut, cb);
    while (nDone < cb)
    {
        // Conversion uses up the buffer before it is refilled. Once the end is reached, Read
        // returns S_OK with fewer than cb bytes, and 0 on later calls.
        if (m_nBufPos == m_nBufLen)
        {
            if (m_bEof)
                break;
            // The buffer is allocated on the first refill and then kept, so later refills reuse
            // it.
            if (m_strBuf.empty())
                m_strBuf.resize(65536);
            const ssize_t n = ::read(m_fd.Get(), m_strBuf.data(), m_strBuf.size());
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return HResultFromErrno(errno, STG_E_READFAULT);
            }
            m_bEof = n == 0;
            m_nBufPos = 0;
            m_nBufLen = static_cast<size_t>(n);
            continue;
        }
        // Convert reports the input it consumed in nUsed apart from the output it wrote, because
        // the two can differ; when an LF becomes CR LF, for example, 2 input bytes "a\n" give 3
        // output bytes.
        size_t nUsed = 0;
        nDone +=
            m_crlf.Convert(std::string_view(m_strBuf.data() + m_nBufPos, m_nBufLen - m_nBufPos),
                           pOut + nDone, cb - nDone, &nUsed);
        m_nBufPos += nUsed;
    }
    if (pcbRead)
        *pcbRead = static_cast<ULONG>(nDone);
    return S_OK;
}

HRESULT CMaildirReadStream::Write(const void*, ULONG, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    return E_ACCESSDENIED;
}

CMaildirWriteStream::CMaildirWriteStream(CFileHandle fdTmpDir, CFileHandle fdFile,
                                         std::string strBase, DWORD dwFolderId, DWORD dwMessageId,
                                         std::shared_ptr<CStoreErrors> pErrors,
                                         std::string strFolder)
    : m_fdTmpDir(std::move(fdTmpDir)), m_fdFile(std::move(fdFile)), m_strBase(std::move(strBase)),
      m_pErrors(std::move(pErrors)), m_strFolder(std::move(strFolder)), m_dwFolderId(dwFolderId),
      m_dwMessageId(dwMessageId)
{
}

CMaildirWriteStream::~CMaildirWriteStream()
{
    // An uncommitted stream removes its tmp/ file when released.
    if (!m_bDone)
        Discard();
}

void CMaildirWriteStream::Discard()
{
    // Discard sets m_bDone, so later Write or Commit calls return STG_E_REVERTED instead of
    // touching the removed file.
    m_fdFile.Close();
    unlinkat(m_fdTmpDir.Get(), m_strBase.c_str(), 0);
    m_bDone = true;
}

HRESULT CMaildirWriteStream::Read(void*, ULONG, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    return E_ACCESSDENIED;
}

HRESULT CMaildirWriteStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb > 0)
        return E_POINTER;
    if (m_bDone)
        return STG_E_REVERTED;
    if (m_bFailed)
        return STG_E_WRITEFAULT;
    ULONG nDone = 0;
    // A short write is continued from nDone until all cb bytes are out; EINTR retries the same
    // call.
    while (nDone < cb)
    {
        const ssize_t n = ::write(m_fdFile.Get(), static_cast<const char*>(pv) + nDone, cb - nDone);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            // From here on the file is incomplete. Later writes return STG_E_WRITEFAULT, and
            // Commit discards the file. pcbWritten reports the bytes that did get written.
            m_bFailed = true;
            if (pcbWritten)
                *pcbWritten = nDone;
            CStoreErrors::Begin();
            return m_pErrors->Fail(HResultFromErrno(errno, STG_E_WRITEFAULT),
                                   EStoreOp::WriteMessage, m_strFolder, "tmp/" + m_strBase);
        }
        nDone += static_cast<ULONG>(n);
    }
    if (pcbWritten)
        *pcbWritten = nDone;
    return S_OK;
}

HRESULT CMaildirWriteStream::Commit(int fdTargetDir, const std::string& strFinalName,
                                    const CFinish& finish)
{
    if (m_bDone)
        return STG_E_REVERTED;
    if (m_bFailed)
    {
        Discard();
        return STG_E_WRITEFAULT;
    }
    // A mode of -1 or any other negative value keeps the permissions the file was created with.
    if (finish.m_nMode >= 0 && fchmod(m_fdFile.Get(), static_cast<mode_t>(finish.m_nMode)) != 0)
    {
        const HRESULT hr = HResultFromErrno(errno, STG_E_WRITEFAULT);
        Discard();
        return hr;
    }
    if (finish.m_bSetTime)
    {
        // The first entry is the access time and the second the modification time, so both become
        // m_time.
        const timespec arrTimes[2] = {finish.m_time, finish.m_time};
        if (futimens(m_fdFile.Get(), arrTimes) != 0)
        {
            const HRESULT hr = HResultFromErrno(errno, STG_E_WRITEFAULT);
            Discard();
            return hr;
        }
    }
    // The text must be on disk before the name appears in cur/: after a crash a reader must
    // find either the complete message or none, never a name with missing data.
    if (fsync(m_fdFile.Get()) != 0)
    {
        const HRESULT hr = HResultFromErrno(errno, STG_E_WRITEFAULT);
        Discard();
        return hr;
    }
    // Close is checked because it can report a write error that earlier calls did not.
    if (m_fdFile.Close() != 0)
    {
        const HRESULT hr = HResultFromErrno(errno, STG_E_WRITEFAULT);
        Discard();
        return hr;
    }
    // Never replace a file of the same name that someone else put there.
    const int nErr =
        CMaildirName::RenameNoReplace(m_fdTmpDir.Get(), m_strBase, fdTargetDir, strFinalName);
    if (nErr != 0)
    {
        const HRESULT hr = HResultFromErrno(nErr, STG_E_WRITEFAULT);
        Discard();
        // A not-found result from the rename is reported as a write fault, not as a missing file.
        return hr == STG_E_FILENOTFOUND ? STG_E_WRITEFAULT : hr;
    }
    // After the rename the tmp/ name is gone, so the stream must not call Discard again.
    m_bDone = true;
    // The rename itself lives in the directory: flush it so the new name survives a crash.
    fsync(fdTargetDir);
    return S_OK;
}

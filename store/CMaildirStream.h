// Streams over message files: reading a stored message, writing a new one under tmp/.
#pragma once

#include "CFileHandle.h"
#include "CStoreObject.h"
#include "IStream.h"

#include <string>

/// Reads one message file from its start. Holds the open file, so a rename or removal by
/// another program while reading does not disturb it.
class CMaildirReadStream : public CStoreObject<IStream>
{
public:
    explicit CMaildirReadStream(CFileHandle fd) : m_fd(std::move(fd)) {}
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    /// Always E_ACCESSDENIED: stored messages are never written.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

private:
    CFileHandle m_fd;
};

/// Collects a new message in a file under the folder's tmp/. The folder's CommitStream moves it
/// into cur/; released without a commit, the file is removed.
class CMaildirWriteStream : public CStoreObject<IStream>
{
public:
    CMaildirWriteStream(CFileHandle fdTmpDir, CFileHandle fdFile, std::string strBase,
                        DWORD dwFolderId, DWORD dwMessageId);
    ~CMaildirWriteStream() override;

    /// E_ACCESSDENIED: the new message cannot be read back before it is committed.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    /// Flushes the text to disk, sets the file time (nSeconds/nNanoseconds when bSetTime) and
    /// renames it as strFinalName into fdCurDir, then flushes that directory. On failure the
    /// temporary file is removed and the stream cannot be committed again.
    HRESULT Commit(int fdCurDir, const std::string& strFinalName, bool bSetTime, int64_t nSeconds,
                   int64_t nNanoseconds);

    DWORD GetFolderId() const { return m_dwFolderId; }
    DWORD GetMessageId() const { return m_dwMessageId; }
    const std::string& GetBase() const { return m_strBase; }

private:
    void Discard();

    CFileHandle m_fdTmpDir;
    CFileHandle m_fdFile;
    std::string m_strBase;
    DWORD m_dwFolderId;
    DWORD m_dwMessageId;
    bool m_bDone = false;   ///< committed or discarded: no more writes
    bool m_bFailed = false; ///< a write failed: the text is incomplete and must not be stored
};

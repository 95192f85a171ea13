// Streams over message files: reading a stored message, writing a new one under tmp/.
#pragma once

#include "store/CFileHandle.h"
#include "store/CLineEnds.h"
#include "store/CStoreErrors.h"
#include "store/CStoreObject.h"
#include "store/IStream.h"

#include <ctime>
#include <memory>
#include <string>

/// Reads one message file from its start, with CR LF line ends whatever the file has. Holds the
/// open file, so a rename or removal by another program while reading does not disturb it.
class CMaildirReadStream : public CStoreObject<IStream>
{
public:
    /// Reads fd; a failed read is recorded in pErrors with the folder and file named.
    CMaildirReadStream(CFileHandle fd, std::shared_ptr<CStoreErrors> pErrors, std::string strFolder,
                       std::string strPath)
        : m_fd(std::move(fd)), m_pErrors(std::move(pErrors)), m_strFolder(std::move(strFolder)),
          m_strPath(std::move(strPath))
    {
    }
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    /// Always E_ACCESSDENIED: stored messages are never written.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

private:
    CFileHandle m_fd;
    std::shared_ptr<CStoreErrors> m_pErrors;
    std::string m_strFolder;
    std::string m_strPath;
    std::string m_strBuf; ///< file bytes read ahead, not yet converted
    size_t m_nBufPos = 0;
    size_t m_nBufLen = 0;
    bool m_bEof = false;
    CLineEnds::CCrlfWriter m_crlf;
};

/// Collects a new message in a file under the folder's tmp/. The folder's CommitStream moves it
/// into cur/; released without a commit, the file is removed.
class CMaildirWriteStream : public CStoreObject<IStream>
{
public:
    /// Writes fdFile (tmp/strBase in fdTmpDir); failures are recorded in pErrors.
    CMaildirWriteStream(CFileHandle fdTmpDir, CFileHandle fdFile, std::string strBase,
                        DWORD dwFolderId, DWORD dwMessageId, std::shared_ptr<CStoreErrors> pErrors,
                        std::string strFolder);
    ~CMaildirWriteStream() override;

    /// E_ACCESSDENIED: the new message cannot be read back before it is committed.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    /// Where and how a committed message ends up.
    struct CFinish
    {
        bool m_bNew = false;    ///< into new/ (no flags), else cur/
        std::string m_strFlags; ///< normalised flag letters (cur/ only)
        bool m_bSetTime = false;
        timespec m_time{}; ///< modification time when m_bSetTime
        int m_nMode = -1;  ///< permission bits, or -1 for those the file was created with
    };

    /// Flushes the text to disk, sets the file's mode and time as `finish` says and renames it
    /// as strFinalName into fdTargetDir (new/ or cur/), then flushes that directory. On failure
    /// the temporary file is removed and the stream cannot be committed again.
    HRESULT Commit(int fdTargetDir, const std::string& strFinalName, const CFinish& finish);

    DWORD GetFolderId() const { return m_dwFolderId; }
    DWORD GetMessageId() const { return m_dwMessageId; }
    const std::string& GetBase() const { return m_strBase; }

private:
    void Discard();

    CFileHandle m_fdTmpDir;
    CFileHandle m_fdFile;
    std::string m_strBase;
    std::shared_ptr<CStoreErrors> m_pErrors;
    std::string m_strFolder;
    DWORD m_dwFolderId;
    DWORD m_dwMessageId;
    bool m_bDone = false;   ///< committed or discarded: no more writes
    bool m_bFailed = false; ///< a write failed: the text is incomplete and must not be stored
};

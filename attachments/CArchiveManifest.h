#pragma once
// The archive's manifest read back: what each kept message went through, newest state last.

#include "store/StoreTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt
{

/// One attachment that a kept message lost, as the manifest lists it.
struct CArchivedAttachment
{
    std::string strName;
    std::string strType;
    uint64_t cbSize = 0;
    std::string strPath;
};

/// Everything the manifest says of one kept message (its lines share the "original" path).
struct CArchiveRecord
{
    std::string strOriginalPath; ///< the compressed original; names the record
    std::string strRun;          ///< the run that kept it ("" for lines of older versions)
    int64_t nArchived = 0;       ///< when it was kept, Unix seconds
    std::string strStore;
    std::string strFolder;
    std::string strKeyBefore;
    std::string strMessageId;
    std::string strSubject;
    int64_t nReceived = 0;
    DWORD dwState = 0;
    std::string strKeywords;
    uint64_t cbBefore = 0;
    std::vector<CArchivedAttachment> vecAttachments;

    bool bStored = false; ///< the stripped message was stored (a "stored" line)
    std::string strKeyAfter;
    uint64_t cbAfter = 0;
    bool bRestored = false; ///< the original went back into the store
    std::string strKeyRestored;
    bool bPruned = false; ///< its files were removed from the archive
};

/// Reads manifest.jsonl. A line that cannot be read (cut off by a crash, edited by hand) is
/// passed over and said in the warnings; the others still count.
class CArchiveManifest
{
public:
    /// Reads the manifest at strPath. False with *pstrWhy when the file exists but cannot be
    /// read; a missing manifest is an empty archive.
    bool Load(const std::string& strPath, std::string* pstrWhy);

    const std::vector<CArchiveRecord>& Records() const { return m_vecRecords; }
    const std::vector<std::string>& Warnings() const { return m_vecWarnings; }

    /// "2026-12-13T14:43:14Z" as Unix seconds; false when it is not such a time.
    static bool ParseIsoTime(const std::string& str, int64_t* pnTime);

private:
    void TakeLine(const std::string& strLine, size_t nLine);

    std::vector<CArchiveRecord> m_vecRecords;
    std::vector<std::string> m_vecWarnings;
};

} // namespace vt

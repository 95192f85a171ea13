#pragma once
// Putting an archived original back into the store in place of its stripped message.

#include "attachments/CArchive.h"
#include "attachments/CArchiveManifest.h"

#include "store/CStorePtr.h"
#include "store/IStoreNamespace.h"

#include <map>
#include <string>

namespace vt
{

/// How a restore ended.
enum class ERestoreOutcome
{
    Restored,    ///< the original took the stripped message's place
    AddedBack,   ///< the stripped message was not found: the original was added beside the rest
    AlreadyBack, ///< the original was in the folder already (a stopped run); only the stripped
                 ///< message, if there, was removed
};

struct CRestoreResult
{
    ERestoreOutcome outcome = ERestoreOutcome::Restored;
    DWORD dwFolderId = 0;       ///< the folder the original is in now
    std::string strKeyRestored; ///< its key there
    uint64_t cbRestored = 0;
};

/// Restores records of one archive into one store. Like a removal it stores first and checks:
/// the stripped message goes only after the original is back whole, and a restore stopped at
/// any point can be run again without making a second copy.
class CArchiveRestorer
{
public:
    CArchiveRestorer(IStoreNamespace* pNamespace, CArchive* pArchive)
        : m_pNamespace(pNamespace), m_pArchive(pArchive)
    {
    }

    /// The original of record, decompressed, checked against the size the manifest gives.
    HRESULT ReadOriginal(const CArchiveRecord& record, std::string* pstrText,
                         std::string* pstrWhy) const;

    /// Restores record into folder dwFolderId (its folder) and notes it in the manifest. The
    /// stripped message is looked for by the mark it carries (in that folder, then in every
    /// folder), then by the key the manifest gives it. S_OK with *pResult, or a failure with
    /// *pstrWhy after which the store holds what it held before (or the original besides).
    HRESULT Restore(const CArchiveRecord& record, DWORD dwFolderId, CRestoreResult* pResult,
                    std::string* pstrWhy);

private:
    /// The folder, opened once per run: ids stay valid as long as it is open.
    HRESULT Folder(DWORD dwFolderId, IStoreFolder** ppFolder, std::string* pstrWhy);
    HRESULT FindStripped(const CArchiveRecord& record, DWORD dwFolderId, DWORD* pdwFolderId,
                         DWORD* pdwMessageId);
    HRESULT FindOriginal(IStoreFolder* pFolder, DWORD dwFolderId, const CArchiveRecord& record,
                         const std::string& strOriginal, DWORD* pdwMessageId);
    bool SameText(IStoreFolder* pFolder, DWORD dwMessageId, const std::string& strCrlf);
    HRESULT Fail(HRESULT hr, const std::string& strWhat, IStoreFolder* pFolder,
                 std::string* pstrWhy);

    IStoreNamespace* m_pNamespace;
    CArchive* m_pArchive;
    std::map<DWORD, CStorePtr<IStoreFolder>> m_mapFolders;
    /// Per folder: message sizes to ids, listed once per run to find originals already back.
    std::map<DWORD, std::multimap<DWORD, DWORD>> m_mapSizes;
};

} // namespace vt

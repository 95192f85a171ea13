/*
 * Puts a message's kept original back into the store. Restore reads and checks the compressed
 * original (ReadOriginal) and finds the stripped message that replaced it (FindStripped), in its
 * folder or anywhere in the tree. It then looks for a copy of the original already there
 * (FindOriginal), so a repeated or interrupted restore does not add a second one. Otherwise it
 * writes the original either in the stripped message's place or as an added message, reads it
 * back, removes the stripped message and appends a "restored" manifest line. Folder keeps each
 * opened folder in m_mapFolders and FindOriginal keeps each folder's size index in m_mapSizes, so
 * later calls on this object reuse them.
 */
#include "attachments/CArchiveRestorer.h"

#include "attachments/CMessageReplacer.h"

#include "store/CFolderWalker.h"
#include "store/CLineEnds.h"
#include "store/CMessageEnumerator.h"
#include "store/StreamText.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vt
{
namespace
{
// No message of the store is larger: its sizes are 32-bit.
constexpr unsigned long long kMaxOriginal = 0xFFFFFFFFull;
} // namespace

HRESULT CArchiveRestorer::ReadOriginal(const CArchiveRecord& record, std::string* pstrText,
                                       std::string* pstrWhy) const
{
    // The manifest is a file the user can edit: it never makes the program read elsewhere.
    if (!m_pArchive->Holds(record.strOriginalPath))
    {
        *pstrWhy = "the manifest names " + record.strOriginalPath + ", outside the archive";
        return E_INVALIDARG;
    }
    // An open that fails yields no bytes, which the empty check below reports.
    std::ifstream in(record.strOriginalPath, std::ios::binary);
    const std::string strCompressed((std::istreambuf_iterator<char>(in)), {});
    // good() is false at end of file, so only an error that is not the end counts as a read
    // failure.
    if (!in.good() && !in.eof())
    {
        *pstrWhy = "cannot read " + record.strOriginalPath;
        return STG_E_FILENOTFOUND;
    }
    if (strCompressed.empty())
    {
        *pstrWhy = record.strOriginalPath + " is missing or empty";
        return STG_E_FILENOTFOUND;
    }
    // The buffer is sized from the frame header, so frames that do not declare their size are
    // refused. A cbBefore of 0 skips the comparison with the manifest; a nonzero one, say 5000,
    // must equal the declared size exactly.
    const unsigned long long cbText =
        ZSTD_getFrameContentSize(strCompressed.data(), strCompressed.size());
    if (cbText == ZSTD_CONTENTSIZE_ERROR || cbText == ZSTD_CONTENTSIZE_UNKNOWN ||
        cbText > kMaxOriginal || (record.cbBefore != 0 && cbText != record.cbBefore))
    {
        *pstrWhy = record.strOriginalPath + " does not hold the " +
                   std::to_string(record.cbBefore) + " bytes the manifest gives";
        return STG_E_INVALIDHEADER;
    }
    // Decompression must fill the buffer exactly. A result smaller than the declared size means a
    // truncated frame.
    pstrText->assign(static_cast<size_t>(cbText), '\0');
    const size_t cbDone = ZSTD_decompress(pstrText->data(), pstrText->size(), strCompressed.data(),
                                          strCompressed.size());
    if (ZSTD_isError(cbDone) || cbDone != cbText)
    {
        pstrText->clear();
        *pstrWhy = record.strOriginalPath + " is damaged: " +
                   (ZSTD_isError(cbDone) ? ZSTD_getErrorName(cbDone) : "it is cut short");
        return STG_E_INVALIDHEADER;
    }
    return S_OK;
}

HRESULT CArchiveRestorer::Fail(HRESULT hr, const std::string& strWhat, IStoreFolder* pFolder,
                               std::string* pstrWhy)
{
    CStoreError error;
    std::string strDetail;
    // Store detail is added only when the folder's last error has the same HRESULT, so text from
    // an earlier failure is not attached. The store's own reason is preferred over errno.
    if (pFolder && SUCCEEDED(pFolder->GetLastError(&error)) && error.hr == hr)
    {
        if (!error.strReason.empty())
            strDetail = ": " + error.strReason;
        else if (error.nErrno != 0)
            strDetail = ": " + std::string(std::strerror(error.nErrno)) +
                        (error.strPath.empty() ? "" : " (" + error.strPath + ")");
    }
    *pstrWhy = strWhat + strDetail;
    return hr;
}

HRESULT CArchiveRestorer::Folder(DWORD dwFolderId, IStoreFolder** ppFolder, std::string* pstrWhy)
{
    // operator[] creates an empty slot. On failure the slot is erased so a later call tries again.
    // The returned raw pointer is owned by the map.
    CStorePtr<IStoreFolder>& pFolder = m_mapFolders[dwFolderId];
    if (!pFolder)
    {
        const HRESULT hr = m_pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
        if (FAILED(hr))
        {
            m_mapFolders.erase(dwFolderId);
            *pstrWhy = "cannot open folder " + std::to_string(dwFolderId);
            return hr;
        }
    }
    *ppFolder = pFolder.Get();
    return S_OK;
}

HRESULT CArchiveRestorer::FindStripped(const CArchiveRecord& record, DWORD dwFolderId,
                                       DWORD* pdwFolderId, DWORD* pdwMessageId)
{
    // The stripped message names its original in its marker, whatever its flags or key now.
    const DWORD cbBefore = static_cast<DWORD>(std::min<uint64_t>(record.cbBefore, kMaxOriginal));
    std::string strWhy;
    IStoreFolder* pFolder = nullptr;
    if (SUCCEEDED(Folder(dwFolderId, &pFolder, &strWhy)))
    {
        // Only S_OK means found; S_FALSE and failures fall through to the older search.
        if (pFolder->FindReplacement(record.strKeyBefore.c_str(), cbBefore, pdwMessageId) == S_OK)
        {
            *pdwFolderId = dwFolderId;
            return S_OK;
        }
        // Lines of a stripped message from before the marker existed: its key and size.
        DWORD dwId = 0;
        MESSAGEPROPS props;
        // This needs a "stored" line. The message under the key it gave must also have the byte
        // size it gave, so a later message that reuses the key is not taken.
        if (record.bStored && !record.strKeyAfter.empty() &&
            SUCCEEDED(pFolder->GetMessageIdByKey(record.strKeyAfter.c_str(), &dwId)) &&
            SUCCEEDED(pFolder->GetMessageProps(dwId, &props)))
        {
            const bool bSame = props.cbMessage == record.cbAfter;
            pFolder->FreeMessageProps(&props);
            if (bSame)
            {
                *pdwFolderId = dwFolderId;
                *pdwMessageId = dwId;
                return S_OK;
            }
        }
    }
    // Moved to another folder since.
    bool bFound = false;
    // The walk covers every folder except the one already searched. Folders that fail to open are
    // skipped, and the callback returns false to stop the walk once a match is found.
    const HRESULT hr =
        CFolderWalker::Walk(m_pNamespace, FOLDERID_ROOT,
                            [&](const CFolderWalker::CVisit& visit)
                            {
                                IStoreFolder* pOther = nullptr;
                                if (bFound || visit.props.dwFolderId == dwFolderId ||
                                    FAILED(Folder(visit.props.dwFolderId, &pOther, &strWhy)))
                                    return !bFound;
                                if (pOther->FindReplacement(record.strKeyBefore.c_str(), cbBefore,
                                                            pdwMessageId) == S_OK)
                                {
                                    *pdwFolderId = visit.props.dwFolderId;
                                    bFound = true;
                                }
                                return !bFound;
                            });
    if (bFound)
        return S_OK;
    // S_FALSE means the stripped message is nowhere; a failed walk passes its HRESULT on.
    return FAILED(hr) ? hr : S_FALSE;
}

bool CArchiveRestorer::SameText(IStoreFolder* pFolder, DWORD dwMessageId,
                                const std::string& strCrlf)
{
    CStorePtr<IStream> pStream;
    std::string strText;
    // Both must open and read, and the whole text must match byte for byte; any failure counts as
    // different.
    return SUCCEEDED(pFolder->OpenMessage(dwMessageId, pStream.Put())) &&
           SUCCEEDED(ReadWholeStream(pStream.Get(), &strText)) && strText == strCrlf;
}

HRESULT CArchiveRestorer::FindOriginal(IStoreFolder* pFolder, DWORD dwFolderId,
                                       const CArchiveRecord& record, const std::string& strOriginal,
                                       DWORD* pdwMessageId)
{
    // The store hands every message out with CR LF.
    const std::string strCrlf = CLineEnds::ToCrlf(strOriginal);
    const auto isOriginal = [&](DWORD dwId, DWORD cbMessage)
    { return cbMessage == strOriginal.size() && SameText(pFolder, dwId, strCrlf); };
    // Still under its old key: a strip stopped before the old message went.
    DWORD dwId = 0;
    MESSAGEPROPS props;
    // The first check is cheap: the message under the old key, compared by size and then text.
    if (SUCCEEDED(pFolder->GetMessageIdByKey(record.strKeyBefore.c_str(), &dwId)) &&
        SUCCEEDED(pFolder->GetMessageProps(dwId, &props)))
    {
        const DWORD cbMessage = props.cbMessage;
        pFolder->FreeMessageProps(&props);
        if (isOriginal(dwId, cbMessage))
        {
            *pdwMessageId = dwId;
            return S_OK;
        }
    }
    // Under a new key: a restore stopped before the stripped message went. Only messages of
    // the same size are read.
    auto it = m_mapSizes.find(dwFolderId);
    if (it == m_mapSizes.end())
    {
        std::multimap<DWORD, DWORD> mapSizes;
        CMessageEnumerator messages(pFolder);
        while (const MESSAGEPROPS* pProps = messages.Next())
            mapSizes.emplace(pProps->cbMessage, pProps->dwMessageId);
        // A failed enumeration is not cached, so the next call enumerates again.
        if (FAILED(messages.Result()))
            return messages.Result();
        it = m_mapSizes.emplace(dwFolderId, std::move(mapSizes)).first;
    }
    const auto range = it->second.equal_range(static_cast<DWORD>(strOriginal.size()));
    for (auto candidate = range.first; candidate != range.second; ++candidate)
    {
        if (isOriginal(candidate->second, candidate->first))
        {
            *pdwMessageId = candidate->second;
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CArchiveRestorer::Restore(const CArchiveRecord& record, DWORD dwFolderId,
                                  CRestoreResult* pResult, std::string* pstrWhy)
{
    std::string strOriginal;
    HRESULT hr = ReadOriginal(record, &strOriginal, pstrWhy);
    if (FAILED(hr))
        return hr;

    // The restore happens in the folder where the stripped message is found. When it is not found,
    // the given folder is used.
    DWORD dwStrippedFolder = dwFolderId;
    DWORD dwStripped = 0;
    hr = FindStripped(record, dwFolderId, &dwStrippedFolder, &dwStripped);
    if (FAILED(hr))
        return Fail(hr, "cannot look for the stripped message", nullptr, pstrWhy);
    // S_FALSE here means the original is added back instead of taking the stripped message's
    // place.
    const bool bStrippedFound = hr == S_OK;
    IStoreFolder* pFolder = nullptr;
    hr = Folder(dwStrippedFolder, &pFolder, pstrWhy);
    if (FAILED(hr))
        return hr;
    pResult->dwFolderId = dwStrippedFolder;
    pResult->cbRestored = strOriginal.size();
    // The replacer is used only to purge the deleted stripped message's copy below.
    CMessageReplacer replacer(m_pNamespace, pFolder);

    DWORD dwRestored = 0;
    hr = FindOriginal(pFolder, dwStrippedFolder, record, strOriginal, &dwRestored);
    if (FAILED(hr))
        return Fail(hr, "cannot list the folder", pFolder, pstrWhy);
    // A copy already in the store is not written again, but the stripped message is still removed
    // and the restore noted.
    if (hr == S_OK)
    {
        pResult->outcome = ERestoreOutcome::AlreadyBack;
    }
    else
    {
        pResult->outcome = bStrippedFound ? ERestoreOutcome::Restored : ERestoreOutcome::AddedBack;
        CStorePtr<IStream> pStream;
        // The new message's id is returned in dwRestored and is used by the commit and the
        // read-back.
        hr = pFolder->CreateStream(nullptr, 0, pStream.Put(), &dwRestored);
        if (FAILED(hr))
            return Fail(hr, "cannot make a new message", pFolder, pstrWhy);
        ULONG cbWritten = 0;
        hr = pStream->Write(strOriginal.data(), static_cast<ULONG>(strOriginal.size()), &cbWritten);
        // A short write counts as a failure, even though Write itself succeeded.
        if (SUCCEEDED(hr) && cbWritten != strOriginal.size())
            hr = STG_E_WRITEFAULT;
        if (FAILED(hr))
            return Fail(hr, "cannot write the original", pFolder, pstrWhy);
        // In the stripped message's place it takes that one's state as it is now (flags set
        // since are kept); added back it gets the state the manifest kept.
        STORECOMMITPROPS commit;
        if (bStrippedFound)
            commit.dwReplacesId = dwStripped;
        else
        {
            commit.bHasReceived = true;
            commit.ftReceived = FileTimeFromUnix(record.nReceived, 0);
            commit.dwState = record.dwState;
            commit.strKeywords = record.strKeywords;
        }
        hr = pFolder->CommitStream(nullptr, 0, 0, pStream.Get(), dwRestored, nullptr, &commit);
        if (FAILED(hr))
            return Fail(hr, "cannot store the original", pFolder, pstrWhy);
        // This is a success code with no usable new id. The stripped message is not deleted, and
        // the note carries an empty key.
        if (hr == STORE_S_OLDMARKEDONLY)
        {
            // Without a new id nothing can be checked; the server keeps both for now.
            pResult->strKeyRestored.clear();
            return m_pArchive->NoteRestored(record, "", strOriginal.size(), bStrippedFound,
                                            pstrWhy);
        }
        pStream.Reset();
        MESSAGEPROPS props;
        hr = pFolder->GetMessageProps(dwRestored, &props);
        // The commit counts only if both the size and the full text read back as the original.
        const bool bWhole = SUCCEEDED(hr) && props.cbMessage == strOriginal.size() &&
                            SameText(pFolder, dwRestored, CLineEnds::ToCrlf(strOriginal));
        if (SUCCEEDED(hr))
            pFolder->FreeMessageProps(&props);
        if (!bWhole)
        {
            // The original stays in the archive; a wrong copy does not stay in the store.
            pFolder->DeleteMessage(dwRestored, DELETE_PERMANENT, nullptr);
            *pstrWhy = "the restored message does not read back as the original";
            return STG_E_WRITEFAULT;
        }
    }

    if (bStrippedFound)
    {
        STOREDELETERESULT deleted;
        // STG_E_FILENOTFOUND means the stripped message is already gone, so the restore goes on.
        hr = pFolder->DeleteMessage(dwStripped, 0, &deleted);
        if (FAILED(hr) && hr != STG_E_FILENOTFOUND)
            return Fail(hr, "the original is back, but the stripped message cannot be removed",
                        pFolder, pstrWhy);
        replacer.PurgeDeletedCopy(deleted);
    }
    MESSAGEPROPS props;
    // If the props cannot be read, strKeyRestored keeps whatever it already held.
    if (SUCCEEDED(pFolder->GetMessageProps(dwRestored, &props)))
    {
        pResult->strKeyRestored = props.pszKey ? props.pszKey : "";
        pFolder->FreeMessageProps(&props);
    }
    // A failed manifest append is returned even though the store already holds the original.
    return m_pArchive->NoteRestored(record, pResult->strKeyRestored, strOriginal.size(),
                                    bStrippedFound, pstrWhy);
}

} // namespace vt

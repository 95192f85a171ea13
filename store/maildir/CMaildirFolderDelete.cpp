#include "store/maildir/CMaildirFolder.h"

#include "store/maildir/CMaildirKeywords.h"
#include "store/maildir/CMaildirName.h"
#include "store/maildir/MaildirFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace
{
// The flags of a message's copy in Deleted Items: its own flags, with its keywords lettered as
// Deleted Items' keywords file names them. A keyword that file does not name is dropped rather
// than given a letter that may mean something else there.
std::string CopyFlags(const CMessageEntry& entry, const CMaildirKeywords& keywords,
                      const CMaildirKeywords& trashKeywords)
{
    const std::string_view strFlags = CMaildirName::FlagsOf(entry.m_strName);
    std::string strOwn, strLetters;
    for (char c : strFlags)
        (c >= 'a' && c <= 'z' ? strLetters : strOwn) += c;
    std::string strCopy = strOwn + trashKeywords.LettersOf(keywords.NamesOf(strLetters));
    std::string strSorted;
    return CMaildirName::NormalizeFlags(strCopy, &strSorted) ? strSorted : strCopy;
}
} // namespace

HRESULT CMaildirFolder::DeleteMessages(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                                       void* pProgress)
{
    if (const HRESULT hrArgs = CheckIdList(pMsgIdList, dwReserved, pProgress); hrArgs != S_OK)
        return hrArgs;
    CStoreErrors::Begin();
    // Check every id first, so that a bad list changes nothing.
    for (DWORD i = 0; i < pMsgIdList->cMsgs; ++i)
    {
        const CMessageEntry* pEntry = m_pStore->FindMessage(pMsgIdList->prgdwMsgId[i]);
        if (!pEntry || pEntry->m_dwFolderId != m_dwFolderId)
            return Fail(STG_E_FILENOTFOUND, EStoreOp::DeleteMessage);
    }
    for (DWORD i = 0; i < pMsgIdList->cMsgs; ++i)
    {
        const HRESULT hr = DeleteById(pMsgIdList->prgdwMsgId[i], 0, nullptr);
        if (FAILED(hr))
            return Fail(hr, EStoreOp::DeleteMessage, pMsgIdList->prgdwMsgId[i]);
    }
    return S_OK;
}

HRESULT CMaildirFolder::DeleteMessage(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult)
{
    if (pResult)
        *pResult = STOREDELETERESULT{};
    if (dwFlags & ~DELETE_PERMANENT)
        return E_INVALIDARG;
    CStoreErrors::Begin();
    return Fail(DeleteById(dwMessageId, dwFlags, pResult), EStoreOp::DeleteMessage, dwMessageId);
}

HRESULT CMaildirFolder::DeleteById(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult)
{
    CMessageEntry* pEntry = m_pStore->FindMessage(dwMessageId);
    if (!pEntry || pEntry->m_dwFolderId != m_dwFolderId)
        return STG_E_FILENOTFOUND; // unknown, or listed twice
    CFileHandle fdFolder;
    HRESULT hr = m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder);
    if (FAILED(hr))
        return hr;
    bool bRemove = m_nType == FOLDER_DELETED || (dwFlags & DELETE_PERMANENT);
    CFileHandle fdTrash;
    DWORD dwTrash = 0;
    if (!bRemove)
    {
        hr = m_pStore->GetOrCreateDeletedFolder(&dwTrash);
        if (hr == S_FALSE)
            bRemove = true; // a layout without a Trash of its own: deleted directly
        else if (SUCCEEDED(hr))
            hr = m_pStore->OpenFolderDir(dwTrash, &fdTrash);
        if (FAILED(hr))
            return hr;
    }
    std::string strCopy;
    hr = DeleteOne(fdFolder.Get(), fdTrash.Get(), bRemove, *pEntry, &strCopy);
    if (FAILED(hr))
        return hr;
    const bool bNew = pEntry->m_bNew;
    m_pStore->ForgetMessage(dwMessageId);
    if (!bRemove && pResult)
    {
        pResult->dwCopyFolderId = dwTrash;
        pResult->dwCopyId =
            m_pStore->GetMessageId(dwTrash, CMaildirName::BaseOf(strCopy), strCopy, bNew);
    }
    return S_OK;
}

HRESULT CMaildirFolder::DeleteOne(int fdFolder, int fdTrash, bool bRemove, CMessageEntry& entry,
                                  std::string* pstrCopy)
{
    CMaildirKeywords keywords, trashKeywords;
    if (!bRemove)
    {
        keywords.Load(fdFolder);
        trashKeywords.Load(fdTrash);
    }
    for (int nTry = 0; nTry < MaildirFiles::RACE_TRIES; ++nTry)
    {
        HRESULT hr = LocateMessage(fdFolder, entry);
        if (FAILED(hr))
            return hr;
        const char* pszSub = entry.m_bNew ? "new" : "cur";
        CFileHandle fdSub = MaildirFiles::OpenSubDir(fdFolder, pszSub);
        if (!fdSub.IsValid())
            return HResultFromErrno(errno, E_FAIL);
        if (bRemove)
        {
            if (unlinkat(fdSub.Get(), entry.m_strName.c_str(), 0) != 0)
            {
                if (errno == ENOENT)
                    continue; // renamed meanwhile: find it again
                return HResultFromErrno(errno, E_FAIL);
            }
            fsync(fdSub.Get());
            return S_OK;
        }
        CFileHandle fdTarget = MaildirFiles::OpenSubDir(fdTrash, pszSub);
        if (!fdTarget.IsValid())
            return HResultFromErrno(errno, E_FAIL);
        // A rename keeps the file's time. The copy gets a base name of its own: a message of
        // the same base name may already lie in Deleted Items (a copy from another folder, an
        // earlier delete), and two files of one key would be one message to every reader.
        const std::string strFlags = CopyFlags(entry, keywords, trashKeywords);
        std::string strTarget;
        int nErr = EEXIST;
        for (int nName = 0; nName < 8 && nErr == EEXIST; ++nName)
        {
            strTarget = CMaildirName::MakeUnique();
            if (!entry.m_bNew)
                strTarget += ":2," + strFlags;
            nErr = CMaildirName::RenameNoReplace(fdSub.Get(), entry.m_strName, fdTarget.Get(),
                                                 strTarget);
        }
        if (nErr == ENOENT)
            continue; // renamed meanwhile: find it again
        if (nErr != 0)
            return HResultFromErrno(nErr, E_FAIL);
        *pstrCopy = strTarget;
        // Flush both directories so that after a crash the message is in exactly one place.
        fsync(fdTarget.Get());
        fsync(fdSub.Get());
        return S_OK;
    }
    return STG_E_FILENOTFOUND;
}

/*
 * Writes new messages into a Maildir folder and finds messages that a new one replaces.
 * CreateStream makes a uniquely named file in tmp/ and returns a write stream that already has a
 * message id. CommitStream then settles where the file goes and with which flags, time and mode,
 * and lets the stream move it into new/ or cur/. Those settings are copied from a replaced message
 * by TakeStateOf, or else taken from the commit props. FindReplacement looks up a key-and-size
 * marker in a map that ScanReplacements builds once per folder object from the heads of the files
 * in new/ and cur/. Each public call starts the error record and passes its result through Fail.
 */
#include "store/maildir/CMaildirFolder.h"

#include "store/CReplaceMarker.h"
#include "store/maildir/CMaildirKeywords.h"
#include "store/maildir/CMaildirName.h"
#include "store/maildir/MaildirFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

HRESULT CMaildirFolder::CreateStream(HBATCHLOCK, DWORD dwReserved, IStream** ppStream,
                                     DWORD* pdwMessageId)
{
    if (!ppStream || !pdwMessageId)
        return E_POINTER;
    *ppStream = nullptr;
    *pdwMessageId = 0;
    if (dwReserved != 0)
        return E_INVALIDARG;
    CStoreErrors::Begin();
    return Fail(NewStream(ppStream, pdwMessageId), EStoreOp::WriteMessage);
}

HRESULT CMaildirFolder::NewStream(IStream** ppStream, DWORD* pdwMessageId)
{
    CFileHandle fdFolder;
    HRESULT hr = m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder);
    if (FAILED(hr))
        return hr;
    CFileHandle fdTmp = MaildirFiles::OpenSubDir(fdFolder.Get(), "tmp");
    // errno is tested right after the failed open, before any other call can change it; EEXIST
    // from mkdirat means another process made tmp/ in between, and the open is tried again.
    if (!fdTmp.IsValid() && errno == ENOENT)
    {
        // Some tools make folders without tmp/; it belongs to every Maildir folder.
        if (mkdirat(fdFolder.Get(), "tmp", 0700) == 0 || errno == EEXIST)
            fdTmp = MaildirFiles::OpenSubDir(fdFolder.Get(), "tmp");
    }
    if (!fdTmp.IsValid())
        return HResultFromErrno(errno, STG_E_WRITEFAULT);
    // O_EXCL makes the create fail with EEXIST when the generated name already exists; three fresh
    // names are tried before giving up with STG_E_WRITEFAULT.
    for (int nTry = 0; nTry < 3; ++nTry)
    {
        std::string strBase = CMaildirName::MakeUnique();
        const int fd = openat(fdTmp.Get(), strBase.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return HResultFromErrno(errno, STG_E_WRITEFAULT);
        }
        // The id is assigned before any byte is written, with the base name as both key and
        // current name, so the caller can hand it back to CommitStream, which checks it against
        // the stream.
        const DWORD dwId = m_pStore->GetMessageId(m_dwFolderId, strBase, strBase, false);
        *ppStream = new CMaildirWriteStream(std::move(fdTmp), CFileHandle(fd), std::move(strBase),
                                            m_dwFolderId, dwId, m_pStore->SharedErrors(),
                                            m_pStore->FolderPath(m_dwFolderId));
        *pdwMessageId = dwId;
        return S_OK;
    }
    return STG_E_WRITEFAULT;
}

HRESULT CMaildirFolder::CommitStream(HBATCHLOCK, DWORD, DWORD, IStream* pStream, DWORD dwMessageId,
                                     IMimeMessage* pMessage, const STORECOMMITPROPS* pCommit)
{
    if (!pStream)
        return E_POINTER;
    // Only a stream made by CreateStream of this folder, for this very id, is accepted; a MIME
    // message object is refused because the bytes come from the stream alone.
    auto* pWrite = dynamic_cast<CMaildirWriteStream*>(pStream);
    if (!pWrite || pMessage || pWrite->GetFolderId() != m_dwFolderId ||
        pWrite->GetMessageId() != dwMessageId)
        return E_INVALIDARG;
    if (pCommit && pCommit->cbSize != sizeof(STORECOMMITPROPS))
        return E_INVALIDARG;
    CStoreErrors::Begin();
    return Fail(Commit(*pWrite, pCommit), EStoreOp::CommitMessage);
}

HRESULT CMaildirFolder::Commit(CMaildirWriteStream& stream, const STORECOMMITPROPS* pCommit)
{
    CFileHandle fdFolder;
    HRESULT hr = m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder);
    if (FAILED(hr))
        return hr;
    CMaildirWriteStream::CFinish finish;
    // A replaced message's current state wins over the props; without pCommit the
    // default-constructed CFinish decides.
    if (pCommit && pCommit->dwReplacesId != 0)
    {
        hr = TakeStateOf(fdFolder.Get(), pCommit->dwReplacesId, &finish);
        if (FAILED(hr))
            return hr;
    }
    else if (pCommit)
    {
        CMaildirKeywords keywords;
        keywords.Load(fdFolder.Get());
        // MSG_STATE_NEW sends the file to new/ with no flags; otherwise the state's flag letters
        // and the keyword letters from this folder's keywords file are joined and sorted.
        finish.m_bNew = (pCommit->dwState & MSG_STATE_NEW) != 0;
        if (!finish.m_bNew)
            CMaildirName::NormalizeFlags(CMaildirName::FlagsOfState(pCommit->dwState) +
                                             keywords.LettersOf(pCommit->strKeywords),
                                         &finish.m_strFlags);
        if (pCommit->bHasReceived)
        {
            int64_t nSeconds = 0, nNanoseconds = 0;
            // A received time that cannot be converted rejects the whole commit before any file is
            // moved.
            if (!UnixFromFileTime(pCommit->ftReceived, &nSeconds, &nNanoseconds))
                return E_INVALIDARG;
            finish.m_bSetTime = true;
            finish.m_time = {static_cast<time_t>(nSeconds), static_cast<long>(nNanoseconds)};
        }
    }
    CFileHandle fdTarget = MaildirFiles::OpenSubDir(fdFolder.Get(), finish.m_bNew ? "new" : "cur");
    if (!fdTarget.IsValid())
        return HResultFromErrno(errno, STG_E_WRITEFAULT);
    // Files in new/ carry no info part.
    const std::string strName =
        finish.m_bNew ? stream.GetBase() : stream.GetBase() + ":2," + finish.m_strFlags;
    hr = stream.Commit(fdTarget.Get(), strName, finish);
    if (FAILED(hr))
        return hr;
    // Updates the store's entry for this base name to the committed name and place, so later
    // lookups find the moved file rather than the one in tmp/.
    m_pStore->GetMessageId(m_dwFolderId, stream.GetBase(), strName, finish.m_bNew);
    return S_OK;
}

HRESULT CMaildirFolder::FindReplacement(const char* pszKey, DWORD cbMessage, DWORD* pdwMessageId)
{
    if (!pszKey || !pdwMessageId)
        return E_POINTER;
    *pdwMessageId = 0;
    CStoreErrors::Begin();
    // A virtual folder has no files of its own to carry markers, so nothing is found there.
    if (m_bVirtual)
        return S_FALSE;
    // The flag is set only after a whole scan succeeds, so a failed scan is tried again on the
    // next call.
    if (!m_bReplacementsScanned)
    {
        const HRESULT hr = ScanReplacements();
        if (FAILED(hr))
            return Fail(hr, EStoreOp::ListMessages);
    }
    // The key and size are formatted exactly as the scan formats a marker read from a head, so a
    // hit needs both to match.
    auto it = m_mapReplacements.find(CReplaceMarker::Format(pszKey, cbMessage));
    if (it == m_mapReplacements.end())
        return S_FALSE;
    const HRESULT hr = IdByKey(it->second, pdwMessageId);
    // A file removed since the scan drops its pair, so it is not looked up again; other failures
    // are recorded.
    if (hr == STG_E_FILENOTFOUND)
    {
        m_mapReplacements.erase(it); // gone since the scan
        return S_FALSE;
    }
    return Fail(hr, EStoreOp::ListMessages);
}

HRESULT CMaildirFolder::ScanReplacements()
{
    CFileHandle fdFolder;
    HRESULT hr = m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder);
    if (FAILED(hr))
        return hr;
    // Cleared only after the folder opened, so a folder that cannot be opened keeps the pairs
    // found before.
    m_mapReplacements.clear();
    std::string strBuf;
    for (const char* pszSub : {"new", "cur"})
    {
        CFileHandle fdSub = MaildirFiles::OpenSubDir(fdFolder.Get(), pszSub);
        if (!fdSub.IsValid())
            continue;
        std::vector<std::string> vecNames;
        std::vector<bool> vecNew;
        // The second argument tells ListDir whether it lists new/.
        MaildirFiles::ListDir(fdSub.Get(), pszSub[0] == 'n', &vecNames, &vecNew);
        for (const std::string& strName : vecNames)
        {
            // Regular files only, never a symlink out of the store or a device that blocks.
            CFileHandle fd(openat(fdSub.Get(), strName.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st
            {
            };
            // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; such files are then
            // skipped by the S_ISREG test.
            if (!fd.IsValid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
                continue; // gone or not a message: it replaces nothing
            std::string strKey;
            DWORD cbNamed = 0;
            // strBuf is reused for every file; when two files carry the same marker, the one read
            // later wins.
            if (CReplaceMarker::ReadFromHead(
                    MaildirFiles::ReadHead(fd.Get(), strBuf, MAX_HEAD_BYTES), &strKey, &cbNamed))
                m_mapReplacements[CReplaceMarker::Format(strKey, cbNamed)] =
                    std::string(CMaildirName::BaseOf(strName));
        }
    }
    // A missing new/ or cur/ counts as empty, and the scan still counts as done.
    m_bReplacementsScanned = true;
    return S_OK;
}

HRESULT CMaildirFolder::TakeStateOf(int fdFolder, DWORD dwMessageId,
                                    CMaildirWriteStream::CFinish* pFinish)
{
    CMessageEntry* pEntry = m_pStore->FindMessage(dwMessageId);
    if (!pEntry || pEntry->m_dwFolderId != m_dwFolderId)
        return STG_E_FILENOTFOUND;
    // Looked up now, not when the message was read: another client may have changed its flags
    // (renamed it) or moved it from new/ to cur/ in the meantime.
    struct stat st
    {
    };
    // Only ENOENT, a rename between LocateMessage and fstatat, leads to another try, up to
    // RACE_TRIES; any other error fails at once.
    for (int nTry = 0;; ++nTry)
    {
        const HRESULT hr = LocateMessage(fdFolder, *pEntry);
        if (FAILED(hr))
            return hr;
        const std::string strPath = (pEntry->m_bNew ? "new/" : "cur/") + pEntry->m_strName;
        if (fstatat(fdFolder, strPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            break;
        if (errno != ENOENT || nTry + 1 >= MaildirFiles::RACE_TRIES)
            return HResultFromErrno(errno, E_FAIL);
    }
    pFinish->m_bNew = pEntry->m_bNew;
    pFinish->m_strFlags.clear();
    if (!pEntry->m_bNew && !CMaildirName::NormalizeFlags(CMaildirName::FlagsOf(pEntry->m_strName),
                                                         &pFinish->m_strFlags))
        pFinish->m_strFlags.clear(); // flags this store does not write (digits, ...) are dropped
    pFinish->m_bSetTime = true;
    pFinish->m_time = st.st_mtim;
    // The replacement takes the old file's permission bits, setuid, setgid and sticky included,
    // and its modification time.
    pFinish->m_nMode = static_cast<int>(st.st_mode & 07777);
    return S_OK;
}

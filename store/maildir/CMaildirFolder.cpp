#include "store/maildir/CMaildirFolder.h"

#include "store/CReplaceMarker.h"

#include "store/CHeaderScanner.h"
#include "store/CLineEnds.h"
#include "store/CParsedMessage.h"
#include "store/maildir/CMaildirKeywords.h"
#include "store/maildir/CMaildirName.h"

#include "store/MessageTexts.h"
#include "store/maildir/CMaildirStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr size_t FIRST_READ = 4096;
// Another client may rename a file (its flags) between our finding and using it, even several
// times in a row; each time the file is looked up again, this often at most.
constexpr int kRaceTries = 16;
// Rescans of the directories one enumeration makes for renamed files.
constexpr int kMaxRescans = 64;

CFileHandle OpenSubDir(int fdFolder, const char* pszSub)
{
    return CFileHandle(openat(fdFolder, pszSub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Opens a message file for reading: no symlinks, and O_NONBLOCK so that a FIFO someone put in
// the folder cannot hang the caller.
CFileHandle OpenMessageRead(int fdSub, const char* pszName)
{
    return CFileHandle(
        openat(fdSub, pszName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

// Lists the regular files of one of new/ and cur/ (dot files are other programs' temporaries).
void ListDir(int fdSub, bool bNew, std::vector<std::string>* pvecNames, std::vector<bool>* pvecNew)
{
    const int fdDup = fcntl(fdSub, F_DUPFD_CLOEXEC, 0);
    if (fdDup < 0)
        return;
    DIR* pDir = fdopendir(fdDup);
    if (!pDir)
    {
        close(fdDup);
        return;
    }
    rewinddir(pDir);
    while (dirent* pEntry = readdir(pDir))
    {
        if (pEntry->d_name[0] == '.')
            continue;
        if (pEntry->d_type != DT_REG && pEntry->d_type != DT_UNKNOWN)
            continue;
        pvecNames->emplace_back(pEntry->d_name);
        pvecNew->push_back(bNew);
    }
    closedir(pDir);
}

// Reads the head of the message until its header has ended (or MAX_HEAD_BYTES); returns
// the header part (all that was read when it did not end).
std::string_view ReadHead(int fd, std::string& strBuf, size_t nMax)
{
    if (strBuf.size() < FIRST_READ)
        strBuf.resize(FIRST_READ);
    size_t nHave = 0;
    size_t nWant = FIRST_READ;
    for (;;)
    {
        while (nHave < nWant)
        {
            const ssize_t n = ::read(fd, strBuf.data() + nHave, nWant - nHave);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            nHave += static_cast<size_t>(n);
        }
        std::string_view strHead(strBuf.data(), nHave);
        const size_t nEnd = CHeaderScanner::FindHeaderEnd(strHead);
        if (nEnd > 0)
            return strHead.substr(0, nEnd);
        if (nHave < nWant || nWant >= nMax)
            return strHead;
        nWant = std::min(nWant * 2, nMax);
        if (strBuf.size() < nWant)
            strBuf.resize(nWant);
    }
}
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

CMaildirFolder::CMaildirFolder(std::shared_ptr<CMaildirStore> pStore, const CFolderEntry& folder)
    : m_pStore(std::move(pStore)), m_dwFolderId(folder.m_dwId), m_nType(folder.m_nType),
      m_bVirtual(folder.m_bVirtual)
{
}

CMaildirFolder::~CMaildirFolder() = default;

HRESULT CMaildirFolder::GetLastError(CStoreError* pError)
{
    if (!pError)
        return E_POINTER;
    *pError = m_pStore->Errors().Last();
    return S_OK;
}

std::string CMaildirFolder::MessagePath(DWORD dwMessageId)
{
    std::string strPath = m_pStore->FolderDirPath(m_dwFolderId);
    if (const CMessageEntry* pEntry = dwMessageId ? m_pStore->FindMessage(dwMessageId) : nullptr)
        strPath += (pEntry->m_bNew ? "/new/" : "/cur/") + pEntry->m_strName;
    return strPath;
}

HRESULT CMaildirFolder::Fail(HRESULT hr, EStoreOp op, DWORD dwMessageId)
{
    if (SUCCEEDED(hr))
        return hr;
    return m_pStore->Errors().Fail(hr, op, m_pStore->FolderPath(m_dwFolderId),
                                   MessagePath(dwMessageId));
}

HRESULT CMaildirFolder::FirstMessage(DWORD, DWORD, DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                                     std::unique_ptr<CStoreEnum>* ppEnum)
{
    if (m_bVirtual)
        return S_FALSE;
    CFileHandle fdFolder;
    HRESULT hr = m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder);
    if (FAILED(hr))
        return hr;

    auto pEnum = std::make_unique<CMessageEnum>();
    pEnum->m_keywords.Load(fdFolder.Get());
    pEnum->m_fdNew = OpenSubDir(fdFolder.Get(), "new");
    pEnum->m_fdCur = OpenSubDir(fdFolder.Get(), "cur");
    if (!pEnum->m_fdCur.IsValid())
        return HResultFromErrno(errno, E_FAIL);
    std::vector<std::string> vecNames;
    std::vector<bool> vecNew;
    if (pEnum->m_fdNew.IsValid())
        ListDir(pEnum->m_fdNew.Get(), true, &vecNames, &vecNew);
    ListDir(pEnum->m_fdCur.Get(), false, &vecNames, &vecNew);
    pEnum->m_vecEntries.reserve(vecNames.size());
    // Symlinks, directories, devices: not messages, and never followed out of the store. A
    // file renamed between the listing and its stat is looked for again under its new name.
    std::vector<std::pair<std::string, bool>> vecMissed;
    auto add = [&](std::string strName, bool bNew)
    {
        struct stat st
        {
        };
        const int fdSub = bNew ? pEnum->m_fdNew.Get() : pEnum->m_fdCur.Get();
        if (fstatat(fdSub, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno == ENOENT)
                vecMissed.emplace_back(std::move(strName), bNew);
            return;
        }
        if (!S_ISREG(st.st_mode))
            return;
        CSnapEntry entry;
        entry.m_strName = std::move(strName);
        entry.m_nTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        entry.m_nSize = static_cast<uint64_t>(st.st_size);
        entry.m_bNew = bNew;
        pEnum->m_vecEntries.push_back(std::move(entry));
    };
    for (size_t i = 0; i < vecNames.size(); ++i)
        add(std::move(vecNames[i]), vecNew[i]);
    for (int nTry = 0; nTry < kRaceTries && !vecMissed.empty(); ++nTry)
    {
        std::vector<std::pair<std::string, bool>> vecAgain;
        vecAgain.swap(vecMissed);
        vecNames.clear();
        vecNew.clear();
        if (pEnum->m_fdNew.IsValid())
            ListDir(pEnum->m_fdNew.Get(), true, &vecNames, &vecNew);
        ListDir(pEnum->m_fdCur.Get(), false, &vecNames, &vecNew);
        std::unordered_map<std::string_view, size_t> mapByBase;
        for (size_t i = 0; i < vecNames.size(); ++i)
            mapByBase[CMaildirName::BaseOf(vecNames[i])] = i;
        for (const auto& [strName, bNew] : vecAgain)
        {
            auto it = mapByBase.find(CMaildirName::BaseOf(strName));
            if (it != mapByBase.end()) // else deleted meanwhile
                add(vecNames[it->second], vecNew[it->second]);
        }
    }
    std::sort(pEnum->m_vecEntries.begin(), pEnum->m_vecEntries.end(),
              [](const CSnapEntry& a, const CSnapEntry& b)
              {
                  if (a.m_nTimeNs != b.m_nTimeNs)
                      return a.m_nTimeNs < b.m_nTimeNs;
                  // The key (base name), not the whole name: a flag change or the move from
                  // new/ to cur/ must not reorder messages received at the same time.
                  const std::string_view strBaseA = CMaildirName::BaseOf(a.m_strName);
                  const std::string_view strBaseB = CMaildirName::BaseOf(b.m_strName);
                  if (strBaseA != strBaseB)
                      return strBaseA < strBaseB;
                  return a.m_strName < b.m_strName;
              });
    m_pStore->ReserveMessages(pEnum->m_vecEntries.size());
    if (dwMsgIdFirst != MESSAGEID_FIRST)
    {
        const CMessageEntry* pFirst = m_pStore->FindMessage(dwMsgIdFirst);
        if (!pFirst || pFirst->m_dwFolderId != m_dwFolderId)
            return STG_E_FILENOTFOUND;
        auto it = std::find_if(pEnum->m_vecEntries.begin(), pEnum->m_vecEntries.end(),
                               [pFirst](const CSnapEntry& e)
                               { return CMaildirName::BaseOf(e.m_strName) == pFirst->m_strBase; });
        if (it == pEnum->m_vecEntries.end())
            return STG_E_FILENOTFOUND;
        pEnum->m_nNext = static_cast<size_t>(it - pEnum->m_vecEntries.begin());
    }
    hr = NextListed(*pEnum, pProps);
    *ppEnum = std::move(pEnum);
    return hr;
}

HRESULT CMaildirFolder::NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps)
{
    return NextListed(static_cast<CMessageEnum&>(storeEnum), pProps);
}

CFileHandle CMaildirFolder::OpenListed(CMessageEnum& messageEnum, CSnapEntry& entry, int* pnErr)
{
    auto open = [&]
    {
        CFileHandle fd =
            OpenMessageRead(entry.m_bNew ? messageEnum.m_fdNew.Get() : messageEnum.m_fdCur.Get(),
                            entry.m_strName.c_str());
        *pnErr = fd.IsValid() ? 0 : errno;
        return fd;
    };
    CFileHandle fd = open();
    // Renamed since the listing (a flag change, or moved from new/ to cur/), maybe more than
    // once while we look: a rescan of both directories finds the current name. One rescan
    // serves every later miss of the enumeration; a name that is stale again asks for another,
    // within a bound, so that a folder whose files vanish costs no rescan per file.
    for (int nTry = 0; !fd.IsValid() && *pnErr == ENOENT && nTry < kRaceTries; ++nTry)
    {
        auto it = messageEnum.m_mapCurrent.find(std::string(CMaildirName::BaseOf(entry.m_strName)));
        const bool bStale = messageEnum.m_nRescans == 0 || it == messageEnum.m_mapCurrent.end() ||
                            it->second.first == entry.m_strName;
        if (bStale)
        {
            if (messageEnum.m_nRescans >= kMaxRescans)
                return fd;
            ++messageEnum.m_nRescans;
            messageEnum.m_mapCurrent.clear();
            std::vector<std::string> vecNames;
            std::vector<bool> vecNew;
            if (messageEnum.m_fdNew.IsValid())
                ListDir(messageEnum.m_fdNew.Get(), true, &vecNames, &vecNew);
            ListDir(messageEnum.m_fdCur.Get(), false, &vecNames, &vecNew);
            for (size_t i = 0; i < vecNames.size(); ++i)
                messageEnum.m_mapCurrent[std::string(CMaildirName::BaseOf(vecNames[i]))] = {
                    vecNames[i], vecNew[i]};
            it = messageEnum.m_mapCurrent.find(std::string(CMaildirName::BaseOf(entry.m_strName)));
            if (it == messageEnum.m_mapCurrent.end())
                return fd; // gone for good
        }
        entry.m_strName = it->second.first;
        entry.m_bNew = it->second.second;
        fd = open();
    }
    return fd;
}

HRESULT CMaildirFolder::NextListed(CMessageEnum& messageEnum, MESSAGEPROPS* pProps)
{
    while (messageEnum.m_nNext < messageEnum.m_vecEntries.size())
    {
        CSnapEntry& entry = messageEnum.m_vecEntries[messageEnum.m_nNext++];
        int nErr = 0;
        CFileHandle fd = OpenListed(messageEnum, entry, &nErr);
        if (!fd.IsValid() && (nErr == ENOENT || nErr == ELOOP))
            continue; // gone meanwhile (or replaced by a symlink): not a message any more

        return FillProps(entry, fd, messageEnum.m_keywords, pProps);
    }
    return S_FALSE;
}

HRESULT CMaildirFolder::FillProps(const CSnapEntry& entry, const CFileHandle& fd,
                                  const CMaildirKeywords& keywords, MESSAGEPROPS* pProps)
{
    const std::string_view strBase = CMaildirName::BaseOf(entry.m_strName);
    const std::string_view strFlags =
        entry.m_bNew ? std::string_view() : CMaildirName::FlagsOf(entry.m_strName);
    const DWORD dwId = m_pStore->GetMessageId(m_dwFolderId, strBase, entry.m_strName, entry.m_bNew);

    const DWORD cbSize = pProps->cbSize;
    *pProps = MESSAGEPROPS{};
    pProps->cbSize = cbSize;
    pProps->dwMessageId = dwId;
    pProps->cbMessage =
        entry.m_nSize > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(entry.m_nSize);
    pProps->ftReceived =
        FileTimeFromUnix(entry.m_nTimeNs / 1000000000, entry.m_nTimeNs % 1000000000);
    pProps->ftSent = pProps->ftReceived;
    pProps->dwState =
        CMaildirName::StateOfFlags(strFlags) | (entry.m_bNew ? DWORD{MSG_STATE_NEW} : DWORD{0});
    // An unreadable file is still listed (size and time are known); it just has no texts.
    const std::string_view strHead =
        fd.IsValid() ? ReadHead(fd.Get(), m_strHead, MAX_HEAD_BYTES) : std::string_view();
    return FillMessageTexts(strHead, strBase, keywords.NamesOf(strFlags), m_displayText, pProps);
}

HRESULT CMaildirFolder::GetMessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps)
{
    if (!pProps)
        return E_POINTER;
    if (!IsPropsSizeValid(pProps))
        return E_INVALIDARG;
    CStoreErrors::Begin();
    return Fail(MessageProps(dwMessageId, pProps), EStoreOp::ReadMessage, dwMessageId);
}

HRESULT CMaildirFolder::MessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps)
{
    CFileHandle fd;
    HRESULT hr = OpenMessageFile(dwMessageId, &fd);
    if (FAILED(hr))
        return hr;
    struct stat st
    {
    };
    if (fstat(fd.Get(), &st) != 0)
        return HResultFromErrno(errno, STG_E_READFAULT);
    const CMessageEntry* pEntry = m_pStore->FindMessage(dwMessageId);
    CSnapEntry entry;
    entry.m_strName = pEntry->m_strName;
    entry.m_bNew = pEntry->m_bNew;
    entry.m_nTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    entry.m_nSize = static_cast<uint64_t>(st.st_size);
    CMaildirKeywords keywords;
    CFileHandle fdFolder;
    if (SUCCEEDED(m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder)))
        keywords.Load(fdFolder.Get());
    return FillProps(entry, fd, keywords, pProps);
}

HRESULT CMaildirFolder::LocateMessage(int fdFolder, CMessageEntry& entry)
{
    struct stat st
    {
    };
    const std::string strPath = (entry.m_bNew ? "new/" : "cur/") + entry.m_strName;
    if (fstatat(fdFolder, strPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISREG(st.st_mode) ? S_OK : STG_E_FILENOTFOUND;
    if (errno != ENOENT)
        return HResultFromErrno(errno, E_FAIL);
    // Renamed: look for its base name, again if it is renamed once more while we look.
    for (int nTry = 0; nTry < kRaceTries; ++nTry)
    {
        std::vector<std::string> vecNames;
        std::vector<bool> vecNew;
        for (const char* pszSub : {"new", "cur"})
        {
            CFileHandle fdSub = OpenSubDir(fdFolder, pszSub);
            if (fdSub.IsValid())
                ListDir(fdSub.Get(), pszSub[0] == 'n', &vecNames, &vecNew);
        }
        size_t i = 0;
        while (i < vecNames.size() && CMaildirName::BaseOf(vecNames[i]) != entry.m_strBase)
            ++i;
        if (i == vecNames.size())
            return STG_E_FILENOTFOUND; // gone
        entry.m_strName = vecNames[i];
        entry.m_bNew = vecNew[i];
        const std::string strFound = (entry.m_bNew ? "new/" : "cur/") + entry.m_strName;
        if (fstatat(fdFolder, strFound.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return S_ISREG(st.st_mode) ? S_OK : STG_E_FILENOTFOUND;
        if (errno != ENOENT)
            return HResultFromErrno(errno, E_FAIL);
    }
    return STG_E_FILENOTFOUND;
}

HRESULT CMaildirFolder::OpenMessageFile(DWORD dwMessageId, CFileHandle* pfd)
{
    CMessageEntry* pEntry = m_pStore->FindMessage(dwMessageId);
    if (!pEntry || pEntry->m_dwFolderId != m_dwFolderId)
        return STG_E_FILENOTFOUND;
    CFileHandle fdFolder;
    HRESULT hr = m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder);
    if (FAILED(hr))
        return hr;
    // The file may be renamed between locating and opening it, even several times in a row.
    for (int nTry = 0; nTry < kRaceTries; ++nTry)
    {
        hr = LocateMessage(fdFolder.Get(), *pEntry);
        if (FAILED(hr))
            return hr;
        const std::string strPath = (pEntry->m_bNew ? "new/" : "cur/") + pEntry->m_strName;
        CFileHandle fd = OpenMessageRead(fdFolder.Get(), strPath.c_str());
        if (!fd.IsValid())
        {
            if (errno == ENOENT)
                continue;
            return HResultFromErrno(errno, STG_E_READFAULT);
        }
        struct stat st
        {
        };
        if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            return STG_E_FILENOTFOUND;
        // Reading blocks normally from here on.
        fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        *pfd = std::move(fd);
        return S_OK;
    }
    return STG_E_FILENOTFOUND;
}

HRESULT CMaildirFolder::OpenMessage(DWORD dwMessageId, IStream** ppStream)
{
    if (!ppStream)
        return E_POINTER;
    *ppStream = nullptr;
    CStoreErrors::Begin();
    CFileHandle fd;
    const HRESULT hr = OpenMessageFile(dwMessageId, &fd);
    if (FAILED(hr))
        return Fail(hr, EStoreOp::ReadMessage, dwMessageId);
    *ppStream =
        new CMaildirReadStream(std::move(fd), m_pStore->SharedErrors(),
                               m_pStore->FolderPath(m_dwFolderId), MessagePath(dwMessageId));
    return S_OK;
}

HRESULT CMaildirFolder::OpenMessage(DWORD dwMessageId, IMimeMessage** ppMessage)
{
    if (!ppMessage)
        return E_POINTER;
    *ppMessage = nullptr;
    CStoreErrors::Begin();
    CFileHandle fd;
    HRESULT hr = OpenMessageFile(dwMessageId, &fd);
    std::string strText;
    if (SUCCEEDED(hr))
        hr = fd.ReadAll(strText);
    if (SUCCEEDED(hr))
        hr = CParsedMessage::Create(CLineEnds::ToCrlf(strText), ppMessage);
    return Fail(hr, EStoreOp::ReadMessage, dwMessageId);
}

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
    const bool bRemove = m_nType == FOLDER_DELETED || (dwFlags & DELETE_PERMANENT);
    CFileHandle fdTrash;
    DWORD dwTrash = 0;
    if (!bRemove)
    {
        hr = m_pStore->GetOrCreateDeletedFolder(&dwTrash);
        if (SUCCEEDED(hr))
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
    for (int nTry = 0; nTry < kRaceTries; ++nTry)
    {
        HRESULT hr = LocateMessage(fdFolder, entry);
        if (FAILED(hr))
            return hr;
        const char* pszSub = entry.m_bNew ? "new" : "cur";
        CFileHandle fdSub = OpenSubDir(fdFolder, pszSub);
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
        CFileHandle fdTarget = OpenSubDir(fdTrash, pszSub);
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
    CFileHandle fdTmp = OpenSubDir(fdFolder.Get(), "tmp");
    if (!fdTmp.IsValid() && errno == ENOENT)
    {
        // Some tools make folders without tmp/; it belongs to every Maildir folder.
        if (mkdirat(fdFolder.Get(), "tmp", 0700) == 0 || errno == EEXIST)
            fdTmp = OpenSubDir(fdFolder.Get(), "tmp");
    }
    if (!fdTmp.IsValid())
        return HResultFromErrno(errno, STG_E_WRITEFAULT);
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
        finish.m_bNew = (pCommit->dwState & MSG_STATE_NEW) != 0;
        if (!finish.m_bNew)
            CMaildirName::NormalizeFlags(CMaildirName::FlagsOfState(pCommit->dwState) +
                                             keywords.LettersOf(pCommit->strKeywords),
                                         &finish.m_strFlags);
        if (pCommit->bHasReceived)
        {
            int64_t nSeconds = 0, nNanoseconds = 0;
            if (!UnixFromFileTime(pCommit->ftReceived, &nSeconds, &nNanoseconds))
                return E_INVALIDARG;
            finish.m_bSetTime = true;
            finish.m_time = {static_cast<time_t>(nSeconds), static_cast<long>(nNanoseconds)};
        }
    }
    CFileHandle fdTarget = OpenSubDir(fdFolder.Get(), finish.m_bNew ? "new" : "cur");
    if (!fdTarget.IsValid())
        return HResultFromErrno(errno, STG_E_WRITEFAULT);
    // Files in new/ carry no info part.
    const std::string strName =
        finish.m_bNew ? stream.GetBase() : stream.GetBase() + ":2," + finish.m_strFlags;
    hr = stream.Commit(fdTarget.Get(), strName, finish);
    if (FAILED(hr))
        return hr;
    m_pStore->GetMessageId(m_dwFolderId, stream.GetBase(), strName, finish.m_bNew);
    return S_OK;
}

HRESULT CMaildirFolder::GetMessageIdByKey(const char* pszKey, DWORD* pdwMessageId)
{
    if (!pszKey || !pdwMessageId)
        return E_POINTER;
    *pdwMessageId = 0;
    CStoreErrors::Begin();
    return Fail(IdByKey(pszKey, pdwMessageId), EStoreOp::ListMessages);
}

HRESULT CMaildirFolder::IdByKey(std::string_view strKey, DWORD* pdwMessageId)
{
    // A key is a base name: never empty, never a path, never holding the info part.
    if (strKey.empty() || strKey.find('/') != std::string_view::npos ||
        strKey.find(':') != std::string_view::npos || strKey[0] == '.')
        return STG_E_FILENOTFOUND;
    if (m_bVirtual)
        return STG_E_FILENOTFOUND;
    CFileHandle fdFolder;
    HRESULT hr = m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder);
    if (FAILED(hr))
        return hr;
    // The directories' names only: no file is opened or read, whatever the folder's size.
    for (int nTry = 0; nTry < kRaceTries; ++nTry)
    {
        std::vector<std::string> vecNames;
        std::vector<bool> vecNew;
        for (const char* pszSub : {"new", "cur"})
        {
            CFileHandle fdSub = OpenSubDir(fdFolder.Get(), pszSub);
            if (fdSub.IsValid())
                ListDir(fdSub.Get(), pszSub[0] == 'n', &vecNames, &vecNew);
        }
        for (size_t i = 0; i < vecNames.size(); ++i)
        {
            if (CMaildirName::BaseOf(vecNames[i]) != strKey)
                continue;
            struct stat st
            {
            };
            const std::string strPath = std::string(vecNew[i] ? "new/" : "cur/") + vecNames[i];
            if (fstatat(fdFolder.Get(), strPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            {
                if (errno == ENOENT)
                    break; // renamed meanwhile: list again
                return HResultFromErrno(errno, E_FAIL);
            }
            if (!S_ISREG(st.st_mode))
                return STG_E_FILENOTFOUND;
            *pdwMessageId = m_pStore->GetMessageId(m_dwFolderId, strKey, vecNames[i], vecNew[i]);
            return S_OK;
        }
        if (std::none_of(vecNames.begin(), vecNames.end(),
                         [&](const std::string& str)
                         { return CMaildirName::BaseOf(str) == strKey; }))
            return STG_E_FILENOTFOUND;
    }
    return STG_E_FILENOTFOUND;
}

HRESULT CMaildirFolder::FindReplacement(const char* pszKey, DWORD cbMessage, DWORD* pdwMessageId)
{
    if (!pszKey || !pdwMessageId)
        return E_POINTER;
    *pdwMessageId = 0;
    CStoreErrors::Begin();
    if (m_bVirtual)
        return S_FALSE;
    if (!m_bReplacementsScanned)
    {
        const HRESULT hr = ScanReplacements();
        if (FAILED(hr))
            return Fail(hr, EStoreOp::ListMessages);
    }
    auto it = m_mapReplacements.find(CReplaceMarker::Format(pszKey, cbMessage));
    if (it == m_mapReplacements.end())
        return S_FALSE;
    const HRESULT hr = IdByKey(it->second, pdwMessageId);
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
    m_mapReplacements.clear();
    std::string strBuf;
    for (const char* pszSub : {"new", "cur"})
    {
        CFileHandle fdSub = OpenSubDir(fdFolder.Get(), pszSub);
        if (!fdSub.IsValid())
            continue;
        std::vector<std::string> vecNames;
        std::vector<bool> vecNew;
        ListDir(fdSub.Get(), pszSub[0] == 'n', &vecNames, &vecNew);
        for (const std::string& strName : vecNames)
        {
            // Regular files only, never a symlink out of the store or a device that blocks.
            CFileHandle fd(openat(fdSub.Get(), strName.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st
            {
            };
            if (!fd.IsValid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
                continue; // gone or not a message: it replaces nothing
            std::string strKey;
            DWORD cbNamed = 0;
            if (CReplaceMarker::ReadFromHead(ReadHead(fd.Get(), strBuf, MAX_HEAD_BYTES), &strKey,
                                             &cbNamed))
                m_mapReplacements[CReplaceMarker::Format(strKey, cbNamed)] =
                    std::string(CMaildirName::BaseOf(strName));
        }
    }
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
    for (int nTry = 0;; ++nTry)
    {
        const HRESULT hr = LocateMessage(fdFolder, *pEntry);
        if (FAILED(hr))
            return hr;
        const std::string strPath = (pEntry->m_bNew ? "new/" : "cur/") + pEntry->m_strName;
        if (fstatat(fdFolder, strPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            break;
        if (errno != ENOENT || nTry + 1 >= kRaceTries)
            return HResultFromErrno(errno, E_FAIL);
    }
    pFinish->m_bNew = pEntry->m_bNew;
    pFinish->m_strFlags.clear();
    if (!pEntry->m_bNew && !CMaildirName::NormalizeFlags(CMaildirName::FlagsOf(pEntry->m_strName),
                                                         &pFinish->m_strFlags))
        pFinish->m_strFlags.clear(); // flags this store does not write (digits, ...) are dropped
    pFinish->m_bSetTime = true;
    pFinish->m_time = st.st_mtim;
    pFinish->m_nMode = static_cast<int>(st.st_mode & 07777);
    return S_OK;
}

/*
 * Serves one maildir folder's messages to the store. Enumeration snapshots the new/ and cur/
 * listings, stats each regular file and sorts by modification time. Each next-message call then
 * opens an entry and fills its properties from the file's head. Files are matched by base name, so
 * a rename for flags or a move from new/ to cur/ is followed by listing again, bounded by
 * RACE_TRIES and MAX_RESCANS. Single-message calls resolve an id through the store's entry, locate
 * the file again and open it. Failures go through Fail, which records them against the folder and
 * message paths.
 */
#include "store/maildir/CMaildirFolder.h"

#include "store/CLineEnds.h"
#include "store/CParsedMessage.h"
#include "store/MessageTexts.h"
#include "store/maildir/CMaildirKeywords.h"
#include "store/maildir/CMaildirName.h"
#include "store/maildir/MaildirFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

CMaildirFolder::CMaildirFolder(std::shared_ptr<CMaildirStore> pStore, const CFolderEntry& folder)
    : m_pStore(std::move(pStore)), m_dwFolderId(folder.m_dwId), m_nType(folder.m_nType),
      m_bVirtual(folder.m_bVirtual)
{
}

CMaildirFolder::~CMaildirFolder() = default;

// Reports the last error recorded in the store's errors, not one kept by this folder.
HRESULT CMaildirFolder::GetLastError(CStoreError* pError)
{
    if (!pError)
        return E_POINTER;
    *pError = m_pStore->Errors().Last();
    return S_OK;
}

// For id 0 or an unknown id this is just the folder directory; otherwise it appends new/ or cur/
// and the entry's current name, e.g. "<dir>/cur/<name>".
std::string CMaildirFolder::MessagePath(DWORD dwMessageId)
{
    std::string strPath = m_pStore->FolderDirPath(m_dwFolderId);
    if (const CMessageEntry* pEntry = dwMessageId ? m_pStore->FindMessage(dwMessageId) : nullptr)
        strPath += (pEntry->m_bNew ? "/new/" : "/cur/") + pEntry->m_strName;
    return strPath;
}

// Successes, S_FALSE included, pass through untouched; only failures are recorded.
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
    // A virtual folder enumerates nothing: S_FALSE at once, with *ppEnum left untouched.
    if (m_bVirtual)
        return S_FALSE;
    CFileHandle fdFolder;
    HRESULT hr = m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder);
    if (FAILED(hr))
        return hr;

    auto pEnum = std::make_unique<CMessageEnum>();
    pEnum->m_keywords.Load(fdFolder.Get());
    // A missing new/ is only skipped; a missing cur/ fails the enumeration.
    pEnum->m_fdNew = MaildirFiles::OpenSubDir(fdFolder.Get(), "new");
    pEnum->m_fdCur = MaildirFiles::OpenSubDir(fdFolder.Get(), "cur");
    if (!pEnum->m_fdCur.IsValid())
        return HResultFromErrno(errno, E_FAIL);
    // Both listings are appended in step, so vecNew[i] says which directory vecNames[i] came from.
    std::vector<std::string> vecNames;
    std::vector<bool> vecNew;
    if (pEnum->m_fdNew.IsValid())
        MaildirFiles::ListDir(pEnum->m_fdNew.Get(), true, &vecNames, &vecNew);
    MaildirFiles::ListDir(pEnum->m_fdCur.Get(), false, &vecNames, &vecNew);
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
        // Only ENOENT earns a retry; a name that fails to stat for any other reason is dropped
        // silently.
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
    // add takes each name by value and the loop moves it out, which is why vecNames is cleared
    // before it is reused below.
    for (size_t i = 0; i < vecNames.size(); ++i)
        add(std::move(vecNames[i]), vecNew[i]);
    // Each round lists both directories again and matches the missed names by base name; names
    // still missing after RACE_TRIES rounds are dropped.
    for (int nTry = 0; nTry < MaildirFiles::RACE_TRIES && !vecMissed.empty(); ++nTry)
    {
        std::vector<std::pair<std::string, bool>> vecAgain;
        vecAgain.swap(vecMissed);
        vecNames.clear();
        vecNew.clear();
        if (pEnum->m_fdNew.IsValid())
            MaildirFiles::ListDir(pEnum->m_fdNew.Get(), true, &vecNames, &vecNew);
        MaildirFiles::ListDir(pEnum->m_fdCur.Get(), false, &vecNames, &vecNew);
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
    // Ties on time fall back to base name, then to the full name, so the order is total and the
    // same on every enumeration of unchanged files.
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
    // Resuming from an id requires it to belong to this folder and its base to still be in the
    // snapshot. Otherwise the result is STG_E_FILENOTFOUND and no enumerator is handed out.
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
    // From here on the enumerator goes to the caller even when the first step yields S_FALSE or
    // fails.
    hr = NextListed(*pEnum, pProps);
    *ppEnum = std::move(pEnum);
    return hr;
}

HRESULT CMaildirFolder::NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps)
{
    // storeEnum must be the enumerator FirstMessage created; the static_cast does not check its
    // type.
    return NextListed(static_cast<CMessageEnum&>(storeEnum), pProps);
}

CFileHandle CMaildirFolder::OpenListed(CMessageEnum& messageEnum, CSnapEntry& entry, int* pnErr)
{
    auto open = [&]
    {
        // Opens relative to the directory handle the entry's flag selects, and stores errno, or 0
        // on success, for the caller.
        CFileHandle fd = MaildirFiles::OpenMessageRead(entry.m_bNew ? messageEnum.m_fdNew.Get()
                                                                    : messageEnum.m_fdCur.Get(),
                                                       entry.m_strName.c_str());
        *pnErr = fd.IsValid() ? 0 : errno;
        return fd;
    };
    CFileHandle fd = open();
    // Renamed since the listing (a flag change, or moved from new/ to cur/), maybe more than
    // once while we look: a rescan of both directories finds the current name. One rescan
    // serves every later miss of the enumeration; a name that is stale again asks for another,
    // within a bound, so that a folder whose files vanish costs no rescan per file.
    for (int nTry = 0; !fd.IsValid() && *pnErr == ENOENT && nTry < MaildirFiles::RACE_TRIES; ++nTry)
    {
        auto it = messageEnum.m_mapCurrent.find(std::string(CMaildirName::BaseOf(entry.m_strName)));
        // A rescan is needed when none has been done yet, when the base was absent from the last
        // rescan, or when that rescan gave the very name that just failed. Otherwise the newer
        // name already known from the last rescan is tried without listing again.
        const bool bStale = messageEnum.m_nRescans == 0 || it == messageEnum.m_mapCurrent.end() ||
                            it->second.first == entry.m_strName;
        if (bStale)
        {
            // After MAX_RESCANS rescans across the whole enumeration, later misses give up with
            // ENOENT in *pnErr.
            if (messageEnum.m_nRescans >= MaildirFiles::MAX_RESCANS)
                return fd;
            ++messageEnum.m_nRescans;
            messageEnum.m_mapCurrent.clear();
            std::vector<std::string> vecNames;
            std::vector<bool> vecNew;
            if (messageEnum.m_fdNew.IsValid())
                MaildirFiles::ListDir(messageEnum.m_fdNew.Get(), true, &vecNames, &vecNew);
            MaildirFiles::ListDir(messageEnum.m_fdCur.Get(), false, &vecNames, &vecNew);
            for (size_t i = 0; i < vecNames.size(); ++i)
                messageEnum.m_mapCurrent[std::string(CMaildirName::BaseOf(vecNames[i]))] = {
                    vecNames[i], vecNew[i]};
            it = messageEnum.m_mapCurrent.find(std::string(CMaildirName::BaseOf(entry.m_strName)));
            if (it == messageEnum.m_mapCurrent.end())
                return fd; // gone for good
        }
        // The snapshot entry itself is updated, so FillProps and any later retry use the current
        // name and directory.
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
        // Any other open error still yields the entry with an invalid handle, which FillProps
        // lists without texts.
        if (!fd.IsValid() && (nErr == ENOENT || nErr == ELOOP))
            continue; // gone meanwhile (or replaced by a symlink): not a message any more

        return FillProps(entry, fd, messageEnum.m_keywords, pProps);
    }
    // Once the snapshot is used up, m_nNext stays at its end, so every later call also returns
    // S_FALSE.
    return S_FALSE;
}

HRESULT CMaildirFolder::FillProps(const CSnapEntry& entry, const CFileHandle& fd,
                                  const CMaildirKeywords& keywords, MESSAGEPROPS* pProps)
{
    const std::string_view strBase = CMaildirName::BaseOf(entry.m_strName);
    // Flags are read only from cur/ names; a new/ entry counts as having none.
    const std::string_view strFlags =
        entry.m_bNew ? std::string_view() : CMaildirName::FlagsOf(entry.m_strName);
    const DWORD dwId = m_pStore->GetMessageId(m_dwFolderId, strBase, entry.m_strName, entry.m_bNew);

    // Only cbSize survives the reset; every other field starts zeroed.
    const DWORD cbSize = pProps->cbSize;
    *pProps = MESSAGEPROPS{};
    pProps->cbSize = cbSize;
    pProps->dwMessageId = dwId;
    // Sizes above 0xFFFFFFFF clamp instead of wrapping; e.g. 5 GiB reports 4294967295.
    pProps->cbMessage =
        entry.m_nSize > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(entry.m_nSize);
    pProps->ftReceived =
        FileTimeFromUnix(entry.m_nTimeNs / 1000000000, entry.m_nTimeNs % 1000000000);
    pProps->ftSent = pProps->ftReceived;
    // State bits come from the flags, with MSG_STATE_NEW added for new/ entries.
    pProps->dwState =
        CMaildirName::StateOfFlags(strFlags) | (entry.m_bNew ? DWORD{MSG_STATE_NEW} : DWORD{0});
    // An unreadable file is still listed (size and time are known); it just has no texts.
    const std::string_view strHead =
        fd.IsValid() ? MaildirFiles::ReadHead(fd.Get(), m_strHead, MAX_HEAD_BYTES)
                     : std::string_view();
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
    // pEntry is non-null here, since OpenMessageFile has just found it in this folder.
    const CMessageEntry* pEntry = m_pStore->FindMessage(dwMessageId);
    CSnapEntry entry;
    entry.m_strName = pEntry->m_strName;
    entry.m_bNew = pEntry->m_bNew;
    // Time and size come from the handle actually opened, not from any listing.
    entry.m_nTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    entry.m_nSize = static_cast<uint64_t>(st.st_size);
    CMaildirKeywords keywords;
    CFileHandle fdFolder;
    // Keywords are best effort: if the folder directory cannot be opened, the names are filled
    // without keyword names.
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
    // The recorded path counts only if it is a regular file; a symlink or directory there is
    // STG_E_FILENOTFOUND, not a rename.
    if (fstatat(fdFolder, strPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISREG(st.st_mode) ? S_OK : STG_E_FILENOTFOUND;
    // Only ENOENT means renamed; other stat errors are returned as they are.
    if (errno != ENOENT)
        return HResultFromErrno(errno, E_FAIL);
    // Renamed: look for its base name, again if it is renamed once more while we look.
    for (int nTry = 0; nTry < MaildirFiles::RACE_TRIES; ++nTry)
    {
        std::vector<std::string> vecNames;
        std::vector<bool> vecNew;
        // A missing subdirectory is skipped; the base may be found in either one.
        for (const char* pszSub : {"new", "cur"})
        {
            CFileHandle fdSub = MaildirFiles::OpenSubDir(fdFolder, pszSub);
            if (fdSub.IsValid())
                MaildirFiles::ListDir(fdSub.Get(), pszSub[0] == 'n', &vecNames, &vecNew);
        }
        size_t i = 0;
        // Linear search by base; the first match wins, new/ before cur/.
        while (i < vecNames.size() && CMaildirName::BaseOf(vecNames[i]) != entry.m_strBase)
            ++i;
        if (i == vecNames.size())
            return STG_E_FILENOTFOUND; // gone
        // The store's entry is rewritten in place, so later lookups start from the name found
        // here.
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
    for (int nTry = 0; nTry < MaildirFiles::RACE_TRIES; ++nTry)
    {
        // LocateMessage may rewrite *pEntry; the open below uses the name it settled on.
        hr = LocateMessage(fdFolder.Get(), *pEntry);
        if (FAILED(hr))
            return hr;
        const std::string strPath = (pEntry->m_bNew ? "new/" : "cur/") + pEntry->m_strName;
        CFileHandle fd = MaildirFiles::OpenMessageRead(fdFolder.Get(), strPath.c_str());
        if (!fd.IsValid())
        {
            // ENOENT here means the file was renamed again after it was located: locate it once
            // more, up to RACE_TRIES times.
            if (errno == ENOENT)
                continue;
            return HResultFromErrno(errno, STG_E_READFAULT);
        }
        struct stat st
        {
        };
        // This checks the file actually opened, which a rename may have made different from the
        // one LocateMessage saw.
        if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            return STG_E_FILENOTFOUND;
        // Reading blocks normally from here on.
        fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        *pfd = std::move(fd);
        return S_OK;
    }
    // Every attempt lost the race to a rename, which is reported as not found.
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
    // Fail passes a success through unchanged, so one return serves both outcomes.
    return Fail(hr, EStoreOp::ReadMessage, dwMessageId);
}

HRESULT CMaildirFolder::GetMessageIdByKey(const char* pszKey, DWORD* pdwMessageId)
{
    if (!pszKey || !pdwMessageId)
        return E_POINTER;
    *pdwMessageId = 0;
    CStoreErrors::Begin();
    return Fail(IdByKey(pszKey, pdwMessageId), EStoreOp::ListMessages);
}

// E.g. "abc" is looked up, while "abc:2,S", "a/b" and ".x" are refused at once.
HRESULT CMaildirFolder::IdByKey(std::string_view strKey, DWORD* pdwMessageId)
{
    // A key is a base name: never empty, never a path, never holding the info part.
    if (strKey.empty() || strKey.find('/') != std::string_view::npos ||
        strKey.find(':') != std::string_view::npos || strKey[0] == '.')
        return STG_E_FILENOTFOUND;
    // A virtual folder never resolves a key.
    if (m_bVirtual)
        return STG_E_FILENOTFOUND;
    CFileHandle fdFolder;
    HRESULT hr = m_pStore->OpenFolderDir(m_dwFolderId, &fdFolder);
    if (FAILED(hr))
        return hr;
    // The directories' names only: no file is opened or read, whatever the folder's size.
    for (int nTry = 0; nTry < MaildirFiles::RACE_TRIES; ++nTry)
    {
        std::vector<std::string> vecNames;
        std::vector<bool> vecNew;
        for (const char* pszSub : {"new", "cur"})
        {
            CFileHandle fdSub = MaildirFiles::OpenSubDir(fdFolder.Get(), pszSub);
            if (fdSub.IsValid())
                MaildirFiles::ListDir(fdSub.Get(), pszSub[0] == 'n', &vecNames, &vecNew);
        }
        for (size_t i = 0; i < vecNames.size(); ++i)
        {
            // Matching by base name alone finds the key whatever the file's flags or directory.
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
            // A match that is not a regular file ends the search as not found; no other match is
            // tried.
            if (!S_ISREG(st.st_mode))
                return STG_E_FILENOTFOUND;
            *pdwMessageId = m_pStore->GetMessageId(m_dwFolderId, strKey, vecNames[i], vecNew[i]);
            return S_OK;
        }
        // If the key appears in no listing there is nothing to wait for. Otherwise a stat raced
        // with a rename, and the loop lists again.
        if (std::none_of(vecNames.begin(), vecNames.end(),
                         [&](const std::string& str)
                         { return CMaildirName::BaseOf(str) == strKey; }))
            return STG_E_FILENOTFOUND;
    }
    // RACE_TRIES listings each lost to a rename: reported as not found.
    return STG_E_FILENOTFOUND;
}

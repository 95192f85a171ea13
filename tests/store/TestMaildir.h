// A throw-away Maildir under /tmp, built by the tests themselves.
#pragma once

#include "store/CMaildirName.h"
#include "store/Store.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each instance owns a fresh directory from mkdtemp, made as a Maildir root with cur, new and tmp,
// and removes the whole tree when destroyed. Copying is deleted so that two objects never remove
// the same tree.
class CTestMaildir
{
public:
    CTestMaildir()
    {
        // mkdtemp rewrites the trailing Xs in place, so the template must be a writable array.
        char szTemplate[] = "/tmp/vt-store-test-XXXXXX";
        m_strRoot = mkdtemp(szTemplate);
        MakeFolderDirs("");
    }
    ~CTestMaildir()
    {
        std::error_code ec;
        // Owner permissions are added back before removal so that a root left unreadable or
        // unwritable can still be emptied. Both calls take an error_code, so the destructor never
        // throws.
        std::filesystem::permissions(m_strRoot, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_strRoot, ec);
    }
    CTestMaildir(const CTestMaildir&) = delete;
    CTestMaildir& operator=(const CTestMaildir&) = delete;

    const std::string& Root() const { return m_strRoot; }
    /// Path of a folder directory ("" = the root, ".Sent" = a sub-folder).
    std::string Dir(const std::string& strFolder) const
    {
        return strFolder.empty() ? m_strRoot : m_strRoot + "/" + strFolder;
    }
    /// Makes the folder with cur/, new/ and tmp/.
    void MakeFolderDirs(const std::string& strFolder)
    {
        // The empty suffix makes the folder directory itself first, so the three subdirectories
        // have a parent. mkdir results are ignored, so an existing directory is left as it is.
        for (const char* pszSub : {"", "/cur", "/new", "/tmp"})
            mkdir((Dir(strFolder) + pszSub).c_str(), 0700);
    }
    /// Writes a message file and sets its modification time (seconds since 1970).
    std::string Put(const std::string& strFolder, const std::string& strSub,
                    const std::string& strName, const std::string& strText,
                    time_t nTime = 1700000000)
    {
        const std::string strPath = Dir(strFolder) + "/" + strSub + "/" + strName;
        // The temporary stream is closed at the end of this statement. Its last write is therefore
        // done before SetTime, and cannot change the modification time afterwards.
        std::ofstream(strPath, std::ios::binary) << strText;
        SetTime(strPath, nTime);
        return strPath;
    }
    static void SetTime(const std::string& strPath, time_t nTime)
    {
        // utimes takes the access time first and the modification time second. Both are set to
        // nTime with zero microseconds.
        const timeval arrTimes[2] = {{nTime, 0}, {nTime, 0}};
        utimes(strPath.c_str(), arrTimes);
    }
    static std::string ReadFile(const std::string& strPath)
    {
        std::ifstream in(strPath, std::ios::binary);
        // A file that cannot be opened yields an empty string, because the failed stream supplies
        // no characters.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// Names of the files in one sub-directory of a folder, sorted.
    std::vector<std::string> List(const std::string& strFolder, const std::string& strSub) const
    {
        std::vector<std::string> vec;
        std::error_code ec;
        // A missing subdirectory sets ec and gives an empty list instead of throwing.
        for (const auto& entry :
             std::filesystem::directory_iterator(Dir(strFolder) + "/" + strSub, ec))
            vec.push_back(entry.path().filename().string());
        std::sort(vec.begin(), vec.end());
        return vec;
    }
    /// A namespace over this Maildir, initialised.
    CStorePtr<IStoreNamespace> Open() const
    {
        CStoreOptions options;
        options.m_strStore = m_strRoot;
        CStorePtr<IStoreNamespace> pNamespace;
        CreateStoreNamespace(pNamespace.Put(), &options);
        // A failed Initialize resets the pointer, so a test only has to check for null.
        if (pNamespace && FAILED(pNamespace->Initialize(nullptr, 0)))
            pNamespace.Reset();
        return pNamespace;
    }

private:
    std::string m_strRoot;
};

/// One delivered message as the tests look at it.
struct CListedMessage
{
    DWORD m_dwId = 0;
    DWORD m_cbSize = 0;
    uint64_t m_nReceived = 0;
    std::string m_strSubject, m_strFrom, m_strTo;
    std::string m_strFlags; ///< the state's Maildir letters ("FS")
    std::string m_strKeywords;
    std::string m_strKey;
    LONG m_nAttachments = -1;
    // This flag separates a null subject from an empty one, since m_strSubject holds "" for both.
    bool m_bHasSubject = false;
    DWORD m_dwState = 0;
};

/// Enumerates a whole folder; *phr gets the final result (S_FALSE after a complete run).
inline std::vector<CListedMessage> ListFolder(IStoreFolder* pFolder, HRESULT* phr = nullptr)
{
    std::vector<CListedMessage> vec;
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    // Each props is freed before the next call refills it. The enumeration handle is closed after
    // the loop however it ended, including when the first call found nothing or failed.
    HRESULT hr = pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum);
    while (hr == S_OK)
    {
        CListedMessage msg;
        msg.m_dwId = props.dwMessageId;
        msg.m_cbSize = props.cbMessage;
        msg.m_nReceived = FileTimeToU64(props.ftReceived);
        msg.m_bHasSubject = props.pszSubject != nullptr;
        msg.m_strSubject = props.pszSubject ? props.pszSubject : "";
        msg.m_strFrom = props.pszDisplayFrom ? props.pszDisplayFrom : "";
        msg.m_strTo = props.pszDisplayTo ? props.pszDisplayTo : "";
        msg.m_strFlags = CMaildirName::FlagsOfState(props.dwState);
        msg.m_strKeywords = props.pszKeywords ? props.pszKeywords : "";
        msg.m_strKey = props.pszKey ? props.pszKey : "";
        msg.m_nAttachments = props.nAttachments;
        msg.m_dwState = props.dwState;
        vec.push_back(msg);
        pFolder->FreeMessageProps(&props);
        hr = pFolder->GetNextMessage(hEnum, 0, &props);
    }
    pFolder->GetMessageClose(hEnum);
    if (phr)
        *phr = hr;
    return vec;
}

/// Reads a whole message through its stream in chunks of 65535 bytes.
inline HRESULT ReadMessage(IStoreFolder* pFolder, DWORD dwId, std::string* pstrText)
{
    CStorePtr<IStream> pStream;
    HRESULT hr = pFolder->OpenMessage(dwId, pStream.Put());
    if (FAILED(hr))
        return hr;
    pstrText->clear();
    std::vector<char> vecBuf(65535);
    for (;;)
    {
        ULONG cbRead = 0;
        hr = pStream->Read(vecBuf.data(), static_cast<ULONG>(vecBuf.size()), &cbRead);
        // A read of zero bytes ends the text, and that last Read's result is passed on. So a
        // stream that signals its end with S_FALSE returns S_FALSE, not S_OK.
        if (FAILED(hr) || cbRead == 0)
            return hr;
        pstrText->append(vecBuf.data(), cbRead);
    }
}

/// Opens a folder by id; null on failure.
inline CStorePtr<IStoreFolder> OpenFolder(IStoreNamespace* pNamespace, DWORD dwId)
{
    CStorePtr<IStoreFolder> pFolder;
    // The HRESULT is dropped; callers learn of a failure only from the returned pointer.
    pNamespace->OpenFolder(dwId, 0, pFolder.Put());
    return pFolder;
}

/// Sub-folders of dwParent as (name, type, id).
struct CListedFolder
{
    std::string m_strName;
    LONG m_nType;
    DWORD m_dwId;
};
inline std::vector<CListedFolder> ListSubFolders(IStoreNamespace* pNamespace, DWORD dwParent,
                                                 HRESULT* phr = nullptr)
{
    std::vector<CListedFolder> vec;
    FOLDERPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = pNamespace->GetFirstSubFolder(dwParent, &props, &hEnum);
    while (hr == S_OK)
    {
        // szName is copied into a std::string before the next call overwrites props.
        vec.push_back({props.szName, props.sfType, props.dwFolderId});
        hr = pNamespace->GetNextSubFolder(hEnum, &props);
    }
    pNamespace->GetSubFolderClose(hEnum);
    if (phr)
        *phr = hr;
    return vec;
}

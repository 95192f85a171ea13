// What every store does through its interfaces, checked on the Maildir store, the memory store
// and the IMAP store (on a private Dovecot) alike: listing order and properties, keys, deletes,
// new and replacing messages, error details and malformed input. What differs by nature (file
// names, modes) is tested with the Maildir store alone; what an IMAP server gives otherwise
// (its own keys, whole seconds, CRLF, \Recent) the store under test says.
#include "tests/support/CImapTestAccount.h"
#include "tests/support/CMemoryStore.h"
#include "tests/support/CScratchMaildir.h"

#include "store/Store.h"
#include "store/maildir/CMaildirName.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vt::test::CMemoryMessage;
using vt::test::CMemoryStore;

// Keyword names the tests use. A Maildir folder names its keyword letters in dovecot-keywords;
// the scratch Maildir writes these there in sorted order, the order in which both stores list
// keywords. A single lower-case letter ("x") is a keyword of its own in any Maildir folder.
const char* const g_arrKeywordNames[] = {"$Junk", "$Label1", "todo"};

const char g_szPlain[] = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
                         "Subject: Re: plain\r\n\r\nHello\r\n";

const char g_szMixed[] = "From: a@x\r\nTo: b@x\r\nSubject: att\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                         "--BB\r\nContent-Type: text/plain\r\n\r\nsee file\r\n"
                         "--BB\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
                         "Content-Disposition: attachment; filename=\"a.pdf\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--BB--\r\n";

const char g_szSinglePdf[] = "Subject: pdf\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
                             "Content-Disposition: attachment; filename=\"a.pdf\"\r\n\r\n"
                             "JVBERi0=\r\n";

FILETIME At(int64_t nSeconds, int64_t nNanoseconds = 0)
{
    return FileTimeFromUnix(nSeconds, nNanoseconds);
}

/// A message as a test puts it into the store under test.
struct CPut
{
    std::string m_strKey;
    std::string m_strText;
    FILETIME m_ftReceived = At(1700000000);
    DWORD m_dwState = 0;
    std::string m_strKeywords;
};

/// A store under test, filled by the tests and changed behind the store's back as another
/// program would. Folders are display paths: "" is the Inbox, "Archive/2024" a sub-folder.
class CStoreUnderTest
{
public:
    virtual ~CStoreUnderTest() = default;
    virtual void AddFolder(const std::string& strFolder) = 0;
    virtual void Put(const std::string& strFolder, const CPut& put) = 0;
    /// A namespace as the program opens it: the Maildir store gives a new one each time (as a
    /// later run would get); the memory store is its one namespace, as it lives in this run only.
    virtual CStorePtr<IStoreNamespace> Open() = 0;
    /// Another program removes the message with that key.
    virtual void RemoveBehind(const std::string& strFolder, const std::string& strKey) = 0;
    /// Another mail client changes the message's state and keywords.
    virtual void SetStateBehind(const std::string& strFolder, const std::string& strKey,
                                DWORD dwState, const std::string& strKeywords) = 0;

    // Where a store differs by nature or by its design. The defaults are the Maildir and
    // memory stores' way: they keep what the tests put (the key a test names, the time to the
    // nanosecond, the line ends, the state).

    /// The key the store gives the message put into strFolder under strName; a name nothing
    /// was put under is the key itself.
    virtual std::string KeyOf(const std::string& /*strFolder*/, const std::string& strName)
    {
        return strName;
    }
    /// The name the message of that key was put under; the key itself for a message the test
    /// did not put (a copy, a commit).
    virtual std::string NameOf(const std::string& strKey) const { return strKey; }
    /// A received time as the store keeps it.
    virtual FILETIME Kept(const FILETIME& ft) const { return ft; }
    /// Whether the store keeps a message's own line ends (else it has CRLF only).
    virtual bool KeepsLineEnds() const { return true; }
    /// Whether the listing counts a multipart message's attachments from a structure the
    /// server gives (else from the header alone, which cannot tell).
    virtual bool CountsFromStructure() const { return false; }
    /// The part of a state the store can show as the test put it.
    virtual DWORD Shown(DWORD dwState) const { return dwState; }
    /// A text as the store reads it back, given the CRLF text every store gives.
    virtual std::string Served(const std::string& strRead) const { return strRead; }
    /// Whether the store lists folders by name (else in an order of its own).
    virtual bool SortsFolders() const { return true; }
    /// Whether a message id names one message in all folders (else only in its folder).
    virtual bool IdsSpanFolders() const { return true; }
    /// Whether a new message is listed under the id its stream got.
    virtual bool ListsUnderStreamId() const { return true; }
    /// Whether a message can be stored and listed with MSG_STATE_TRASHED.
    virtual bool ListsTrashed() const { return true; }
    /// Whether a replaced message stays until the caller deletes it (else the commit removes
    /// it).
    virtual bool KeepsReplaced() const { return true; }
    /// Whether the store holds any text, an empty one and NUL bytes too.
    virtual bool TakesAnyText() const { return true; }
};

/// A scratch Maildir, written file by file.
class CMaildirUnderTest : public CStoreUnderTest
{
public:
    CMaildirUnderTest() { WriteKeywords(""); }

    void AddFolder(const std::string& strFolder) override
    {
        m_maildir.AddFolder(Dotted(strFolder));
        WriteKeywords(strFolder);
    }
    void Put(const std::string& strFolder, const CPut& put) override
    {
        const bool bNew = (put.m_dwState & MSG_STATE_NEW) != 0;
        const std::string strPath =
            m_maildir.Put(Dotted(strFolder), bNew ? "new" : "cur",
                          FileName(put.m_strKey, put.m_dwState, put.m_strKeywords), put.m_strText);
        // To the nanosecond, which the store keeps.
        int64_t nSeconds = 0, nNanoseconds = 0;
        ASSERT_TRUE(UnixFromFileTime(put.m_ftReceived, &nSeconds, &nNanoseconds));
        const timespec arrTimes[2] = {{static_cast<time_t>(nSeconds), nNanoseconds},
                                      {static_cast<time_t>(nSeconds), nNanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, strPath.c_str(), arrTimes, 0), 0) << strPath;
    }
    CStorePtr<IStoreNamespace> Open() override { return m_maildir.Open(); }
    void RemoveBehind(const std::string& strFolder, const std::string& strKey) override
    {
        const std::string strPath = Find(strFolder, strKey);
        ASSERT_FALSE(strPath.empty()) << strKey;
        ASSERT_EQ(unlink(strPath.c_str()), 0) << strPath;
    }
    void SetStateBehind(const std::string& strFolder, const std::string& strKey, DWORD dwState,
                        const std::string& strKeywords) override
    {
        const std::string strPath = Find(strFolder, strKey);
        ASSERT_FALSE(strPath.empty()) << strKey;
        const std::string strTo = m_maildir.Dir(Dotted(strFolder)) + "/" +
                                  ((dwState & MSG_STATE_NEW) ? "new/" : "cur/") +
                                  FileName(strKey, dwState, strKeywords);
        ASSERT_EQ(std::rename(strPath.c_str(), strTo.c_str()), 0) << strTo;
    }

private:
    // "Archive/2024" is the directory ".Archive.2024".
    static std::string Dotted(std::string strFolder)
    {
        std::replace(strFolder.begin(), strFolder.end(), '/', '.');
        return strFolder;
    }
    void WriteKeywords(const std::string& strFolder)
    {
        std::ofstream keywords(m_maildir.Dir(Dotted(strFolder)) + "/dovecot-keywords");
        for (size_t i = 0; i < std::size(g_arrKeywordNames); ++i)
            keywords << i << ' ' << g_arrKeywordNames[i] << '\n';
    }
    // "<key>" for a new message (no flags there), else "<key>:2,<flags>" with the state's
    // letters and the keywords' letters.
    static std::string FileName(const std::string& strKey, DWORD dwState,
                                const std::string& strKeywords)
    {
        if (dwState & MSG_STATE_NEW)
            return strKey;
        std::string strLetters = CMaildirName::FlagsOfState(dwState);
        size_t nPos = 0;
        while (nPos < strKeywords.size())
        {
            size_t nEnd = strKeywords.find(' ', nPos);
            if (nEnd == std::string::npos)
                nEnd = strKeywords.size();
            const std::string strName = strKeywords.substr(nPos, nEnd - nPos);
            nPos = nEnd + 1;
            for (size_t i = 0; i < std::size(g_arrKeywordNames); ++i)
                if (strName == g_arrKeywordNames[i])
                    strLetters += static_cast<char>('a' + i);
            if (strName.size() == 1 && strName[0] >= 'a' && strName[0] <= 'z')
                strLetters += strName;
        }
        std::string strFlags;
        EXPECT_TRUE(CMaildirName::NormalizeFlags(strLetters, &strFlags)) << strLetters;
        return strKey + ":2," + strFlags;
    }
    std::string Find(const std::string& strFolder, const std::string& strKey) const
    {
        for (const std::string& strPath : m_maildir.Files(Dotted(strFolder)))
            if (CMaildirName::BaseOf(fs::path(strPath).filename().string()) == strKey)
                return strPath;
        return {};
    }

    vt::test::CScratchMaildir m_maildir;
};

/// The memory store, filled through its own test interface.
class CMemoryUnderTest : public CStoreUnderTest
{
public:
    void AddFolder(const std::string& strFolder) override
    {
        ASSERT_NE(m_pStore->MakeFolder(strFolder), 0u) << strFolder;
    }
    void Put(const std::string& strFolder, const CPut& put) override
    {
        CMemoryMessage message;
        message.m_strText = put.m_strText;
        message.m_ftReceived = put.m_ftReceived;
        message.m_dwState = put.m_dwState;
        message.m_strKeywords = put.m_strKeywords;
        message.m_strKey = put.m_strKey;
        ASSERT_NE(m_pStore->AddMessage(m_pStore->MakeFolder(strFolder), message), 0u)
            << put.m_strKey;
    }
    CStorePtr<IStoreNamespace> Open() override
    {
        m_pStore->AddRef();
        return CStorePtr<IStoreNamespace>(m_pStore.Get());
    }
    void RemoveBehind(const std::string& strFolder, const std::string& strKey) override
    {
        ASSERT_TRUE(m_pStore->RemoveMessage(IdOf(strFolder, strKey))) << strKey;
    }
    void SetStateBehind(const std::string& strFolder, const std::string& strKey, DWORD dwState,
                        const std::string& strKeywords) override
    {
        ASSERT_TRUE(m_pStore->SetMessageState(IdOf(strFolder, strKey), dwState, strKeywords))
            << strKey;
    }

private:
    DWORD IdOf(const std::string& strFolder, const std::string& strKey)
    {
        CStorePtr<IStoreFolder> pFolder;
        DWORD dwId = 0;
        if (SUCCEEDED(m_pStore->OpenFolder(m_pStore->MakeFolder(strFolder), 0, pFolder.Put())))
            pFolder->GetMessageIdByKey(strKey.c_str(), &dwId);
        return dwId;
    }

    CStorePtr<CMemoryStore> m_pStore = CMemoryStore::Create();
};

/// An account of a private Dovecot, filled by another mail client. The accounts of one test
/// share one server, whose accounts start with the Inbox alone, as a fresh Maildir does.
class CImapUnderTest : public CStoreUnderTest
{
public:
    CImapUnderTest() : m_account(SharedServer())
    {
        EXPECT_TRUE(m_account.IsRunning());
        m_account.ConnectOther(m_other);
    }

    void AddFolder(const std::string& strFolder) override
    {
        // "/" is the server's delimiter, as in the tests' folder paths.
        ASSERT_EQ(m_other.Create(strFolder), S_OK) << m_other.LastReason();
    }
    void Put(const std::string& strFolder, const CPut& put) override
    {
        if (m_bDelivered)
            Deliver(strFolder, put);
        else
            m_vecWaiting.emplace_back(strFolder, put);
    }
    CStorePtr<IStoreNamespace> Open() override
    {
        DeliverWaiting();
        return m_account.Open();
    }
    void RemoveBehind(const std::string& strFolder, const std::string& strKey) override
    {
        const uint32_t nUid = SelectUidOf(strFolder, strKey);
        ASSERT_NE(nUid, 0u) << strKey;
        ASSERT_EQ(m_other.MarkDeleted(nUid), S_OK) << m_other.LastReason();
        ASSERT_EQ(m_other.ExpungeUid(nUid), S_OK) << m_other.LastReason();
    }
    void SetStateBehind(const std::string& strFolder, const std::string& strKey, DWORD dwState,
                        const std::string& strKeywords) override
    {
        const uint32_t nUid = SelectUidOf(strFolder, strKey);
        ASSERT_NE(nUid, 0u) << strKey;
        std::string strFlags;
        for (const auto& [dwBit, pszFlag] :
             {std::pair<DWORD, const char*>{MSG_STATE_SEEN, "\\Seen"},
              {MSG_STATE_ANSWERED, "\\Answered"},
              {MSG_STATE_FLAGGED, "\\Flagged"},
              {MSG_STATE_DRAFT, "\\Draft"},
              {MSG_STATE_TRASHED, "\\Deleted"},
              {MSG_STATE_PASSED, "$Forwarded"}})
            if (dwState & dwBit)
                strFlags += std::string(strFlags.empty() ? "" : " ") + pszFlag;
        if (!strKeywords.empty())
            strFlags += (strFlags.empty() ? "" : " ") + strKeywords;
        ASSERT_FALSE(strFlags.empty()) << "doveadm replaces flags by at least one";
        ASSERT_TRUE(m_account.Server().Doveadm("flags replace -u " + m_account.User() + " '" +
                                               strFlags + "' mailbox '" + Mailbox(strFolder) +
                                               "' uid " + std::to_string(nUid)))
            << strKey;
    }

    std::string KeyOf(const std::string& strFolder, const std::string& strName) override
    {
        DeliverWaiting();
        const auto it = m_mapKeys.find({strFolder, strName});
        return it != m_mapKeys.end() ? it->second : strName;
    }
    std::string NameOf(const std::string& strKey) const override
    {
        const auto it = m_mapNames.find(strKey);
        return it != m_mapNames.end() ? it->second : strKey;
    }
    // INTERNALDATE has whole seconds.
    FILETIME Kept(const FILETIME& ft) const override
    {
        int64_t nSeconds = 0, nNanoseconds = 0;
        EXPECT_TRUE(UnixFromFileTime(ft, &nSeconds, &nNanoseconds));
        return At(nSeconds);
    }
    // IMAP speaks CRLF; the server gives every text and size with CRLF line ends.
    bool KeepsLineEnds() const override { return false; }
    bool CountsFromStructure() const override { return true; }
    // New would be \Recent, which no client sets and the store does not list.
    DWORD Shown(DWORD dwState) const override { return dwState & ~MSG_STATE_NEW; }
    // Dovecot gives a lone CR as a line end too.
    std::string Served(const std::string& strRead) const override
    {
        std::string strOut;
        for (size_t i = 0; i < strRead.size(); ++i)
        {
            strOut += strRead[i];
            if (strRead[i] == '\r' && (i + 1 == strRead.size() || strRead[i + 1] != '\n'))
                strOut += '\n';
        }
        return strOut;
    }
    // Enumeration follows the server's LIST order.
    bool SortsFolders() const override { return false; }
    // Ids are the UIDs of each folder.
    bool IdsSpanFolders() const override { return false; }
    // The server tells the UID only with the APPEND; the stream's id still names the message.
    bool ListsUnderStreamId() const override { return false; }
    // MSG_STATE_TRASHED is \Deleted, which marks a message for expunging; the store lists no
    // such message.
    bool ListsTrashed() const override { return false; }
    // The commit appends the new message and expunges the old one, so that the account never
    // holds both.
    bool KeepsReplaced() const override { return false; }
    // An IMAP server takes no empty message and no NUL bytes in an APPEND.
    bool TakesAnyText() const override { return false; }

private:
    static std::shared_ptr<vt::test::CDovecotServer> SharedServer()
    {
        static std::weak_ptr<vt::test::CDovecotServer> s_pServer;
        std::shared_ptr<vt::test::CDovecotServer> pServer = s_pServer.lock();
        if (!pServer)
        {
            pServer = std::make_shared<vt::test::CDovecotServer>(std::string(), false);
            s_pServer = pServer;
        }
        return pServer;
    }
    static std::string Mailbox(const std::string& strFolder)
    {
        return strFolder.empty() ? "INBOX" : strFolder;
    }
    // The server numbers messages in the order they come. What a test puts before it opens
    // the store comes in the order of the names, so that among messages received in the same
    // second the UID, which decides there, follows the names as the test expects of keys.
    void DeliverWaiting()
    {
        if (m_bDelivered)
            return;
        m_bDelivered = true;
        std::stable_sort(m_vecWaiting.begin(), m_vecWaiting.end(),
                         [](const auto& a, const auto& b)
                         { return a.second.m_strKey < b.second.m_strKey; });
        for (const auto& [strFolder, put] : m_vecWaiting)
            Deliver(strFolder, put);
        m_vecWaiting.clear();
    }
    void Deliver(const std::string& strFolder, const CPut& put)
    {
        int64_t nSeconds = 0, nNanoseconds = 0;
        ASSERT_TRUE(UnixFromFileTime(put.m_ftReceived, &nSeconds, &nNanoseconds));
        uint32_t nUid = 0, nValidity = 0;
        ASSERT_EQ(m_other.Append(Mailbox(strFolder), put.m_strText, put.m_dwState,
                                 put.m_strKeywords, true, nSeconds, &nUid, &nValidity),
                  S_OK)
            << put.m_strKey << ": " << m_other.LastReason();
        const std::string strKey = std::to_string(nValidity) + ":" + std::to_string(nUid);
        m_mapKeys[{strFolder, put.m_strKey}] = strKey;
        m_mapNames[strKey] = put.m_strKey;
        m_mapUids[strKey] = nUid;
    }
    uint32_t SelectUidOf(const std::string& strFolder, const std::string& strName)
    {
        const auto it = m_mapUids.find(KeyOf(strFolder, strName));
        if (it == m_mapUids.end())
            return 0;
        EXPECT_EQ(m_other.Select(Mailbox(strFolder), nullptr, true), S_OK) << m_other.LastReason();
        return it->second;
    }

    vt::test::CImapTestAccount m_account;
    CImapSession m_other; ///< the other mail client
    bool m_bDelivered = false;
    std::vector<std::pair<std::string, CPut>> m_vecWaiting;
    std::map<std::pair<std::string, std::string>, std::string> m_mapKeys; ///< (folder, name)
    std::map<std::string, std::string> m_mapNames;                        ///< key -> name
    std::map<std::string, uint32_t> m_mapUids;                            ///< key -> UID
};

struct CStoreKind
{
    const char* m_pszName;
    std::function<std::unique_ptr<CStoreUnderTest>()> m_make;
};

void PrintTo(const CStoreKind& kind, std::ostream* pOut)
{
    *pOut << kind.m_pszName;
}

/// One message's properties as the tests compare them.
struct CProps
{
    DWORD m_dwId = 0;
    std::string m_strKey;
    std::optional<std::string> m_optSubject, m_optNormal, m_optFrom, m_optTo;
    DWORD m_dwState = 0;
    std::string m_strKeywords;
    LONG m_nAttachments = -1;
    DWORD m_cbMessage = 0;
    DWORD m_dwFlags = 0;
    uint64_t m_nReceived = 0;
    uint64_t m_nSent = 0;

    bool operator==(const CProps&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CProps& props)
{
    auto opt = [](const std::optional<std::string>& o) { return o ? "\"" + *o + "\"" : "null"; };
    return out << "{id " << props.m_dwId << ", key " << props.m_strKey << ", subject "
               << opt(props.m_optSubject) << ", from " << opt(props.m_optFrom) << ", to "
               << opt(props.m_optTo) << ", state " << props.m_dwState << ", keywords \""
               << props.m_strKeywords << "\", attachments " << props.m_nAttachments << ", size "
               << props.m_cbMessage << ", flags " << props.m_dwFlags << ", received "
               << props.m_nReceived << "}";
}

std::optional<std::string> Opt(const char* psz)
{
    return psz ? std::optional<std::string>(psz) : std::nullopt;
}

CProps FromRecord(const MESSAGEPROPS& props)
{
    // Key and keywords are there for every listed message.
    EXPECT_NE(props.pszKey, nullptr);
    EXPECT_NE(props.pszKeywords, nullptr);
    CProps out;
    out.m_dwId = props.dwMessageId;
    out.m_strKey = props.pszKey ? props.pszKey : "";
    out.m_optSubject = Opt(props.pszSubject);
    out.m_optNormal = Opt(props.pszNormalSubject);
    out.m_optFrom = Opt(props.pszDisplayFrom);
    out.m_optTo = Opt(props.pszDisplayTo);
    out.m_dwState = props.dwState;
    out.m_strKeywords = props.pszKeywords ? props.pszKeywords : "";
    out.m_nAttachments = props.nAttachments;
    out.m_cbMessage = props.cbMessage;
    out.m_dwFlags = props.dwFlags;
    out.m_nReceived = FileTimeToU64(props.ftReceived);
    out.m_nSent = FileTimeToU64(props.ftSent);
    return out;
}

std::vector<CProps> List(IStoreFolder* pFolder, HRESULT* phr = nullptr,
                         DWORD dwFirst = MESSAGEID_FIRST)
{
    std::vector<CProps> vec;
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = pFolder->GetFirstMessage(0, 0, dwFirst, &props, &hEnum);
    while (hr == S_OK)
    {
        vec.push_back(FromRecord(props));
        pFolder->FreeMessageProps(&props);
        hr = pFolder->GetNextMessage(hEnum, 0, &props);
    }
    pFolder->GetMessageClose(hEnum);
    if (phr)
        *phr = hr;
    return vec;
}

/// The names the listed messages were put under (their keys, for the Maildir and memory stores).
std::vector<std::string> Names(const CStoreUnderTest& store, const std::vector<CProps>& vec)
{
    std::vector<std::string> vecNames;
    for (const CProps& props : vec)
        vecNames.push_back(store.NameOf(props.m_strKey));
    return vecNames;
}

/// strText with every line ending in CRLF.
std::string WithCrLf(const std::string& strText)
{
    std::string strOut;
    for (size_t i = 0; i < strText.size(); ++i)
    {
        if (strText[i] == '\n' && (i == 0 || strText[i - 1] != '\r'))
            strOut += '\r';
        strOut += strText[i];
    }
    return strOut;
}

HRESULT Read(IStoreFolder* pFolder, DWORD dwId, std::string* pstrText)
{
    CStorePtr<IStream> pStream;
    HRESULT hr = pFolder->OpenMessage(dwId, pStream.Put());
    pstrText->clear();
    if (FAILED(hr))
        return hr;
    // Small reads, so that a stream handing out more than asked or losing bytes between reads
    // shows.
    char arrBuf[7];
    for (;;)
    {
        ULONG cbRead = 0;
        hr = pStream->Read(arrBuf, sizeof(arrBuf), &cbRead);
        if (FAILED(hr) || cbRead == 0)
            return hr;
        EXPECT_LE(cbRead, sizeof(arrBuf));
        pstrText->append(arrBuf, cbRead);
    }
}

struct CFolderSeen
{
    std::string m_strName;
    LONG m_nType = FOLDER_NOTSPECIAL;
    DWORD m_dwId = 0;
    LONG m_cSubFolders = 0;
};

std::vector<CFolderSeen> SubFolders(IStoreNamespace* pNamespace, DWORD dwParent,
                                    HRESULT* phr = nullptr)
{
    std::vector<CFolderSeen> vec;
    FOLDERPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = pNamespace->GetFirstSubFolder(dwParent, &props, &hEnum);
    while (hr == S_OK)
    {
        vec.push_back({props.szName, props.sfType, props.dwFolderId, props.cSubFolders});
        hr = pNamespace->GetNextSubFolder(hEnum, &props);
    }
    pNamespace->GetSubFolderClose(hEnum);
    if (phr)
        *phr = hr;
    return vec;
}

/// Everything a store holds, as the interfaces show it: per folder path, each message's
/// properties and text. Two equal snapshots mean nothing changed.
std::vector<std::string> Snapshot(IStoreNamespace* pNamespace)
{
    std::vector<std::string> vec;
    std::function<void(DWORD, const std::string&)> walk =
        [&](DWORD dwParent, const std::string& strPath)
    {
        for (const CFolderSeen& folder : SubFolders(pNamespace, dwParent))
        {
            const std::string strFolder = strPath + "/" + folder.m_strName;
            vec.push_back(strFolder);
            CStorePtr<IStoreFolder> pFolder;
            if (FAILED(pNamespace->OpenFolder(folder.m_dwId, 0, pFolder.Put())))
                continue;
            for (const CProps& props : List(pFolder.Get()))
            {
                std::string strText;
                Read(pFolder.Get(), props.m_dwId, &strText);
                std::ostringstream line;
                line << strFolder << " " << props << " " << strText;
                vec.push_back(line.str());
            }
            if (folder.m_dwId != FOLDERID_INBOX)
                walk(folder.m_dwId, strFolder);
        }
    };
    walk(FOLDERID_ROOT, "");
    return vec;
}

class StoreContract : public ::testing::TestWithParam<CStoreKind>
{
protected:
    void SetUp() override { m_pStore = GetParam().m_make(); }

    CStorePtr<IStoreFolder> OpenFolder(IStoreNamespace* pNamespace, DWORD dwId)
    {
        CStorePtr<IStoreFolder> pFolder;
        EXPECT_EQ(pNamespace->OpenFolder(dwId, 0, pFolder.Put()), S_OK) << dwId;
        return pFolder;
    }
    /// The id of the top-level folder of that name (0 when there is none).
    DWORD TopFolderId(IStoreNamespace* pNamespace, const std::string& strName)
    {
        for (const CFolderSeen& folder : SubFolders(pNamespace, FOLDERID_ROOT))
            if (folder.m_strName == strName)
                return folder.m_dwId;
        return 0;
    }
    /// The id of the first top-level folder of that special type (0 when there is none).
    DWORD SpecialFolderId(IStoreNamespace* pNamespace, LONG nType)
    {
        for (const CFolderSeen& folder : SubFolders(pNamespace, FOLDERID_ROOT))
            if (folder.m_nType == nType)
                return folder.m_dwId;
        return 0;
    }
    /// The id of the message with that key in the folder (0 when it is not there).
    static DWORD IdOf(IStoreFolder* pFolder, const std::string& strKey)
    {
        DWORD dwId = 0;
        return SUCCEEDED(pFolder->GetMessageIdByKey(strKey.c_str(), &dwId)) ? dwId : 0;
    }
    /// Stores strText in the folder as a new message; returns the commit's result.
    static HRESULT Commit(IStoreFolder* pFolder, const std::string& strText,
                          const STORECOMMITPROPS* pCommit, DWORD* pdwId)
    {
        CStorePtr<IStream> pStream;
        HRESULT hr = pFolder->CreateStream(nullptr, 0, pStream.Put(), pdwId);
        if (FAILED(hr))
            return hr;
        ULONG cbWritten = 0;
        hr = pStream->Write(strText.data(), static_cast<ULONG>(strText.size()), &cbWritten);
        EXPECT_EQ(cbWritten, strText.size());
        if (FAILED(hr))
            return hr;
        return pFolder->CommitStream(nullptr, 0, 0, pStream.Get(), *pdwId, nullptr, pCommit);
    }

    std::unique_ptr<CStoreUnderTest> m_pStore;
};

TEST_P(StoreContract, ListsByReceivedTimeThenKeyWithPropertiesFromTheHeader)
{
    // Put in no particular order. "k" is a prefix of "k1" and "k2": the key decides among
    // messages received at the same time, whatever their state.
    const std::string strLf = "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n\nx\n";
    const std::string strGreeting = "Gr\xC3\xBC\xC3\x9F" // the subject decoded
                                    "e";
    const std::string strFromOnly = "From: x@y\r\n\r\nbody";
    const std::string strToOnly = "To: \"Cy, C.\" <c@z>\r\n\r\n";
    m_pStore->Put(
        "", {"k2", g_szPlain, At(1700000300), MSG_STATE_SEEN | MSG_STATE_FLAGGED, "todo $Label1"});
    m_pStore->Put("", {"k4", g_szMixed, At(1700000400), MSG_STATE_ANSWERED, ""});
    m_pStore->Put("", {"k1", strLf, At(1700000300), MSG_STATE_SEEN, "x"});
    m_pStore->Put("", {"k0", strFromOnly, At(1700000100), MSG_STATE_NEW, ""});
    m_pStore->Put("", {"k", strToOnly, At(1700000300), 0, ""});
    m_pStore->Put("", {"k3", g_szSinglePdf, At(1700000200, 500), MSG_STATE_DRAFT, "$Junk"});
    auto pNamespace = m_pStore->Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    HRESULT hr = E_FAIL;
    const std::vector<CProps> vec = List(pInbox.Get(), &hr);
    EXPECT_EQ(hr, S_FALSE);

    const bool bLf = m_pStore->KeepsLineEnds();
    const LONG nMixedAttachments = m_pStore->CountsFromStructure() ? 1 : -1;
    using S = std::optional<std::string>;
    const S none;
    const struct
    {
        const char* m_pszKey;
        S m_optSubject, m_optNormal, m_optFrom, m_optTo;
        DWORD m_dwState;
        const char* m_pszKeywords;
        LONG m_nAttachments;
        size_t m_cbMessage;
        DWORD m_dwFlags;
        FILETIME m_ftReceived;
    } arrWant[] = {
        {"k0", none, none, "x@y", none, MSG_STATE_NEW, "", 0, strFromOnly.size(), 0,
         At(1700000100)},
        {"k3", "pdf", "pdf", none, none, MSG_STATE_DRAFT, "$Junk", 1, sizeof(g_szSinglePdf) - 1, 0,
         At(1700000200, 500)},
        {"k", none, none, none, "Cy, C.", 0, "", 0, strToOnly.size(), 0, At(1700000300)},
        {"k1", strGreeting, strGreeting, none, none, MSG_STATE_SEEN, "x", 0,
         bLf ? strLf.size() : WithCrLf(strLf).size(), bLf ? DWORD{MSGPROP_LF_LINE_ENDS} : 0,
         At(1700000300)},
        {"k2", "Re: plain", "plain", "Ann", "Bob", MSG_STATE_SEEN | MSG_STATE_FLAGGED,
         "$Label1 todo", 0, sizeof(g_szPlain) - 1, 0, At(1700000300)},
        // multipart: the count needs the body, or the structure the server gives
        {"k4", "att", "att", "a@x", "b@x", MSG_STATE_ANSWERED, "", nMixedAttachments,
         sizeof(g_szMixed) - 1, 0, At(1700000400)},
    };
    ASSERT_EQ(vec.size(), std::size(arrWant)) << ::testing::PrintToString(Names(*m_pStore, vec));
    for (size_t i = 0; i < vec.size(); ++i)
    {
        const auto& want = arrWant[i];
        SCOPED_TRACE(want.m_pszKey);
        EXPECT_EQ(m_pStore->NameOf(vec[i].m_strKey), want.m_pszKey);
        EXPECT_EQ(vec[i].m_optSubject, want.m_optSubject);
        EXPECT_EQ(vec[i].m_optNormal, want.m_optNormal);
        EXPECT_EQ(vec[i].m_optFrom, want.m_optFrom);
        EXPECT_EQ(vec[i].m_optTo, want.m_optTo);
        EXPECT_EQ(vec[i].m_dwState, m_pStore->Shown(want.m_dwState));
        EXPECT_EQ(vec[i].m_strKeywords, want.m_pszKeywords);
        EXPECT_EQ(vec[i].m_nAttachments, want.m_nAttachments);
        EXPECT_EQ(vec[i].m_cbMessage, want.m_cbMessage);
        EXPECT_EQ(vec[i].m_dwFlags, want.m_dwFlags);
        EXPECT_EQ(vec[i].m_nReceived, FileTimeToU64(m_pStore->Kept(want.m_ftReceived)));
        EXPECT_EQ(vec[i].m_nSent, vec[i].m_nReceived);
    }
    // Ids are distinct, and a second listing gives the same ones.
    const std::vector<CProps> vecAgain = List(pInbox.Get());
    EXPECT_EQ(vecAgain, vec);
    for (size_t i = 0; i + 1 < vec.size(); ++i)
        for (size_t j = i + 1; j < vec.size(); ++j)
            EXPECT_NE(vec[i].m_dwId, vec[j].m_dwId);
    // A listing from a given message on starts there; an unknown one is not found.
    EXPECT_EQ(List(pInbox.Get(), &hr, vec[3].m_dwId),
              std::vector<CProps>(vec.begin() + 3, vec.end()));
    EXPECT_EQ(hr, S_FALSE);
    List(pInbox.Get(), &hr, 424242);
    EXPECT_EQ(hr, STG_E_FILENOTFOUND);
}

TEST_P(StoreContract, MessagePropsEqualTheListedOnesAndTextsComeWithCrLf)
{
    struct
    {
        const char* m_pszKey;
        std::string m_strStored;
        std::string m_strRead;
        DWORD m_dwParsedFlags;
    } arrRows[] = {
        {"plain", g_szPlain, g_szPlain, 0},
        {"lf", "Subject: lf\n\none\ntwo\n", "Subject: lf\r\n\r\none\r\ntwo\r\n", 0},
        {"mixed ends", "Subject: m\r\n\nx\ry\n", "Subject: m\r\n\r\nx\ry\r\n", 0},
        {"multipart", g_szMixed, g_szMixed, IMF_ATTACHMENTS},
        {"single", g_szSinglePdf, g_szSinglePdf, IMF_ATTACHMENTS},
        {"big", "Subject: big\r\n\r\n" + std::string(300000, 'x'),
         "Subject: big\r\n\r\n" + std::string(300000, 'x'), 0},
    };
    int64_t nTime = 1700000000;
    for (const auto& row : arrRows)
        m_pStore->Put("", {row.m_pszKey, row.m_strStored, At(nTime++), 0, ""});
    auto pNamespace = m_pStore->Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const std::vector<CProps> vec = List(pInbox.Get());
    ASSERT_EQ(vec.size(), std::size(arrRows));
    for (size_t i = 0; i < vec.size(); ++i)
    {
        SCOPED_TRACE(arrRows[i].m_pszKey);
        EXPECT_EQ(m_pStore->NameOf(vec[i].m_strKey), arrRows[i].m_pszKey);
        for (DWORD cbSize : {DWORD{sizeof(MESSAGEPROPS)}, DWORD{68}})
        {
            MESSAGEPROPS props;
            props.cbSize = cbSize;
            ASSERT_EQ(pInbox->GetMessageProps(vec[i].m_dwId, &props), S_OK);
            EXPECT_EQ(props.cbSize, cbSize);
            EXPECT_EQ(FromRecord(props), vec[i]);
            EXPECT_EQ(pInbox->FreeMessageProps(&props), S_OK);
            EXPECT_EQ(props.pszKey, nullptr);
            EXPECT_EQ(props.pszSubject, nullptr);
        }
        std::string strText;
        ASSERT_EQ(Read(pInbox.Get(), vec[i].m_dwId, &strText), S_OK);
        EXPECT_EQ(strText, m_pStore->Served(arrRows[i].m_strRead));
        CStorePtr<IMimeMessage> pMessage;
        ASSERT_EQ(pInbox->OpenMessage(vec[i].m_dwId, pMessage.Put()), S_OK);
        DWORD dwFlags = 0xFF;
        EXPECT_EQ(pMessage->GetFlags(&dwFlags), S_OK);
        EXPECT_EQ(dwFlags, arrRows[i].m_dwParsedFlags);
    }
    // A stored message is never written through its stream.
    CStorePtr<IStream> pStream;
    ASSERT_EQ(pInbox->OpenMessage(vec[0].m_dwId, pStream.Put()), S_OK);
    ULONG cbWritten = 7;
    EXPECT_EQ(pStream->Write("x", 1, &cbWritten), E_ACCESSDENIED);
    EXPECT_EQ(cbWritten, 0u);
    MESSAGEPROPS props;
    props.cbSize = 20;
    EXPECT_EQ(pInbox->GetMessageProps(vec[0].m_dwId, &props), E_INVALIDARG);
}

TEST_P(StoreContract, FolderTreeTypesAndCounts)
{
    for (const char* pszFolder : {"Sent", "Archive", "Archive/2024", "Archive/Trash", "Drafts"})
        m_pStore->AddFolder(pszFolder);
    m_pStore->Put("", {"a", g_szPlain, At(1700000000), MSG_STATE_SEEN, ""});
    m_pStore->Put("", {"b", g_szPlain, At(1700000001), MSG_STATE_FLAGGED, ""});
    m_pStore->Put("", {"c", g_szPlain, At(1700000002), MSG_STATE_NEW, ""});
    m_pStore->Put("Archive/2024", {"d", g_szPlain, At(1700000003), MSG_STATE_SEEN, ""});
    auto pNamespace = m_pStore->Open();

    HRESULT hr = E_FAIL;
    auto vecTop = SubFolders(pNamespace.Get(), FOLDERID_ROOT, &hr);
    EXPECT_EQ(hr, S_FALSE);
    // In an order of its own, the Inbox still first: compared in the order of names.
    auto byName = [](const CFolderSeen& a, const CFolderSeen& b)
    { return a.m_strName < b.m_strName; };
    if (!m_pStore->SortsFolders() && !vecTop.empty())
        std::sort(vecTop.begin() + 1, vecTop.end(), byName);
    const struct
    {
        const char* m_pszName;
        LONG m_nType;
        LONG m_cSubFolders;
    } arrTop[] = {{"Inbox", FOLDER_INBOX, 0},
                  {"Archive", FOLDER_NOTSPECIAL, 2},
                  {"Drafts", FOLDER_DRAFT, 0},
                  {"Sent", FOLDER_SENT, 0}};
    ASSERT_EQ(vecTop.size(), std::size(arrTop));
    for (size_t i = 0; i < vecTop.size(); ++i)
    {
        EXPECT_EQ(vecTop[i].m_strName, arrTop[i].m_pszName);
        EXPECT_EQ(vecTop[i].m_nType, arrTop[i].m_nType) << arrTop[i].m_pszName;
        EXPECT_EQ(vecTop[i].m_cSubFolders, arrTop[i].m_cSubFolders) << arrTop[i].m_pszName;
    }
    EXPECT_EQ(vecTop[0].m_dwId, FOLDERID_INBOX);
    // A special name below the top level is an ordinary folder.
    auto vecArchive = SubFolders(pNamespace.Get(), vecTop[1].m_dwId, &hr);
    EXPECT_EQ(hr, S_FALSE);
    if (!m_pStore->SortsFolders())
        std::sort(vecArchive.begin(), vecArchive.end(), byName);
    ASSERT_EQ(vecArchive.size(), 2u);
    EXPECT_EQ(vecArchive[0].m_strName, "2024");
    EXPECT_EQ(vecArchive[1].m_strName, "Trash");
    EXPECT_EQ(vecArchive[1].m_nType, FOLDER_NOTSPECIAL);
    auto p2024 = OpenFolder(pNamespace.Get(), vecArchive[0].m_dwId);
    EXPECT_EQ(Names(*m_pStore, List(p2024.Get())), std::vector<std::string>{"d"});

    // No sub-folders: S_FALSE at once and no handle; an unknown folder is not found.
    FOLDERPROPS props;
    HENUMSTORE hEnum = reinterpret_cast<HENUMSTORE>(1);
    EXPECT_EQ(pNamespace->GetFirstSubFolder(FOLDERID_INBOX, &props, &hEnum), S_FALSE);
    EXPECT_EQ(hEnum, nullptr);
    EXPECT_EQ(pNamespace->GetFirstSubFolder(999, &props, &hEnum), STG_E_FILENOTFOUND);
    CStorePtr<IStoreFolder> pFolder;
    EXPECT_EQ(pNamespace->OpenFolder(999, 0, pFolder.Put()), STG_E_FILENOTFOUND);
    EXPECT_FALSE(pFolder);

    // Counts: unread are the new and the unseen ones. Folder 0 is the Inbox.
    for (DWORD dwId : {FOLDERID_ROOT, FOLDERID_INBOX})
    {
        ASSERT_EQ(pNamespace->GetFolderProps(dwId, 0, &props), S_OK);
        EXPECT_EQ(props.dwFolderId, FOLDERID_INBOX);
        EXPECT_STREQ(props.szName, "Inbox");
        EXPECT_EQ(props.sfType, FOLDER_INBOX);
        EXPECT_EQ(props.cMessage, 3u);
        EXPECT_EQ(props.cUnread, 2u);
    }
    ASSERT_EQ(pNamespace->GetFolderProps(vecArchive[0].m_dwId, 0, &props), S_OK);
    EXPECT_EQ(props.cMessage, 1u);
    EXPECT_EQ(props.cUnread, 0u);
    EXPECT_EQ(pNamespace->GetFolderProps(999, 0, &props), STG_E_FILENOTFOUND);
    props.cbSize = 12;
    EXPECT_EQ(pNamespace->GetFolderProps(FOLDERID_INBOX, 0, &props), E_INVALIDARG);

    // Special folders: the Inbox and Sent are there; Deleted Items is not made up by opening it.
    auto pInbox0 = OpenFolder(pNamespace.Get(), 0);
    EXPECT_EQ(Names(*m_pStore, List(pInbox0.Get())), (std::vector<std::string>{"a", "b", "c"}));
    CStorePtr<IStoreFolder> pSpecial;
    ASSERT_EQ(pNamespace->OpenSpecialFolder(FOLDER_INBOX, 0, pSpecial.Put()), S_OK);
    EXPECT_EQ(Names(*m_pStore, List(pSpecial.Get())), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(pNamespace->OpenSpecialFolder(FOLDER_SENT, 0, pSpecial.Put()), S_OK);
    EXPECT_EQ(pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pSpecial.Put()), STG_E_FILENOTFOUND);
    EXPECT_EQ(pNamespace->OpenSpecialFolder(7, 0, pSpecial.Put()), E_INVALIDARG);
    EXPECT_EQ(SubFolders(pNamespace.Get(), FOLDERID_ROOT).size(), std::size(arrTop));
}

TEST_P(StoreContract, KeysAreStableAndFindTheirMessage)
{
    m_pStore->AddFolder("Other");
    for (int i = 0; i < 3; ++i)
        m_pStore->Put("", {"key" + std::to_string(i),
                           "Subject: s" + std::to_string(i) + "\r\n\r\nx\r\n", At(1700000000 + i),
                           0, ""});
    m_pStore->Put("Other", {"elsewhere", g_szPlain, At(1700000000), 0, ""});
    auto pNamespace = m_pStore->Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const std::vector<CProps> vec = List(pInbox.Get());
    ASSERT_EQ(Names(*m_pStore, vec), (std::vector<std::string>{"key0", "key1", "key2"}));

    // Another folder object of the same namespace finds the same ids without listing.
    auto pInboxAgain = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    for (const CProps& props : vec)
    {
        DWORD dwId = 0;
        EXPECT_EQ(pInboxAgain->GetMessageIdByKey(props.m_strKey.c_str(), &dwId), S_OK);
        EXPECT_EQ(dwId, props.m_dwId) << props.m_strKey;
    }
    // A namespace opened later finds each message by its key, with the same properties.
    {
        auto pLater = m_pStore->Open();
        auto pLaterInbox = OpenFolder(pLater.Get(), FOLDERID_INBOX);
        for (const CProps& props : vec)
        {
            const DWORD dwId = IdOf(pLaterInbox.Get(), props.m_strKey);
            ASSERT_NE(dwId, 0u) << props.m_strKey;
            MESSAGEPROPS record;
            ASSERT_EQ(pLaterInbox->GetMessageProps(dwId, &record), S_OK);
            CProps later = FromRecord(record);
            pLaterInbox->FreeMessageProps(&record);
            later.m_dwId = props.m_dwId;
            EXPECT_EQ(later, props);
        }
    }
    // Another client changes the state: key and id stay, the listing shows the new state.
    m_pStore->SetStateBehind("", "key1", MSG_STATE_SEEN | MSG_STATE_FLAGGED, "todo");
    EXPECT_EQ(IdOf(pInbox.Get(), m_pStore->KeyOf("", "key1")), vec[1].m_dwId);
    const std::vector<CProps> vecChanged = List(pInbox.Get());
    ASSERT_EQ(vecChanged.size(), 3u);
    EXPECT_EQ(vecChanged[1].m_dwId, vec[1].m_dwId);
    EXPECT_EQ(vecChanged[1].m_dwState, DWORD{MSG_STATE_SEEN | MSG_STATE_FLAGGED});
    EXPECT_EQ(vecChanged[1].m_strKeywords, "todo");

    // Gone, malformed or of another folder: not found, and nothing changes.
    const std::string strKey0 = m_pStore->KeyOf("", "key0");
    const std::string strKey1 = m_pStore->KeyOf("", "key1");
    const std::string strKey2 = m_pStore->KeyOf("", "key2");
    m_pStore->RemoveBehind("", "key2");
    const std::vector<std::string> vecBefore = Snapshot(pNamespace.Get());
    for (const std::string& strKey :
         {strKey2, std::string(), std::string("nokey"), "/" + strKey0, strKey0 + "/",
          "../" + strKey0, std::string(".."), std::string("."), "." + strKey0, strKey0 + ":2,S",
          "cur/" + strKey0, strKey0 + "/../" + strKey1, m_pStore->KeyOf("Other", "elsewhere")})
    {
        DWORD dwId = 77;
        EXPECT_EQ(pInbox->GetMessageIdByKey(strKey.c_str(), &dwId), STG_E_FILENOTFOUND) << strKey;
        EXPECT_EQ(dwId, 0u) << strKey;
    }
    DWORD dwId = 0;
    EXPECT_EQ(pInbox->GetMessageIdByKey(nullptr, &dwId), E_POINTER);
    EXPECT_EQ(Snapshot(pNamespace.Get()), vecBefore);
    EXPECT_EQ(Names(*m_pStore, List(pInbox.Get())), (std::vector<std::string>{"key0", "key1"}));
}

TEST_P(StoreContract, DeleteMovesToDeletedItemsOrRemoves)
{
    struct CRow
    {
        const char* m_pszCase;
        bool m_bInDeletedItems; ///< the message is in Deleted Items already
        DWORD m_dwFlags;
        bool m_bCopy; ///< a copy is left in Deleted Items
    } arrRows[] = {
        {"move", false, 0, true},
        {"for good", false, DELETE_PERMANENT, false},
        {"in Deleted Items", true, 0, false},
        {"for good in Deleted Items", true, DELETE_PERMANENT, false},
    };
    for (const CRow& row : arrRows)
    {
        SCOPED_TRACE(row.m_pszCase);
        auto pStore = GetParam().m_make();
        const std::string strFolder = row.m_bInDeletedItems ? "Trash" : "";
        pStore->AddFolder("Trash");
        pStore->Put("Trash", {"bystander", "Subject: old\r\n\r\nx\r\n", At(1500000000), 0, ""});
        pStore->Put(strFolder, {"victim", g_szPlain, At(1600000123, 456700),
                                MSG_STATE_SEEN | MSG_STATE_ANSWERED, "x"});
        pStore->Put(strFolder, {"stays", g_szMixed, At(1600000200), 0, ""});
        auto pNamespace = pStore->Open();
        const DWORD dwTrash = SpecialFolderId(pNamespace.Get(), FOLDER_DELETED);
        ASSERT_NE(dwTrash, 0u);
        auto pFolder = OpenFolder(pNamespace.Get(), row.m_bInDeletedItems ? dwTrash : 0);
        const std::vector<CProps> vecBefore = List(pFolder.Get());
        ASSERT_EQ(vecBefore.size(), row.m_bInDeletedItems ? 3u : 2u);
        const CProps victim = vecBefore[row.m_bInDeletedItems ? 1 : 0];
        ASSERT_EQ(pStore->NameOf(victim.m_strKey), "victim");

        STOREDELETERESULT result{99, 99};
        ASSERT_EQ(pFolder->DeleteMessage(victim.m_dwId, row.m_dwFlags, &result), S_OK);
        std::string strText;
        EXPECT_EQ(Read(pFolder.Get(), victim.m_dwId, &strText), STG_E_FILENOTFOUND);
        EXPECT_EQ(IdOf(pFolder.Get(), pStore->KeyOf(strFolder, "victim")), 0u);
        std::vector<std::string> vecWantKeys = {"stays"};
        if (row.m_bInDeletedItems)
            vecWantKeys.insert(vecWantKeys.begin(), "bystander");
        EXPECT_EQ(Names(*pStore, List(pFolder.Get())), vecWantKeys);

        auto pTrash = OpenFolder(pNamespace.Get(), dwTrash);
        const std::vector<CProps> vecTrash = List(pTrash.Get());
        if (!row.m_bCopy)
        {
            EXPECT_EQ(result.dwCopyFolderId, 0u);
            EXPECT_EQ(result.dwCopyId, 0u);
            EXPECT_EQ(vecTrash.size(), row.m_bInDeletedItems ? 2u : 1u);
            continue;
        }
        // The copy: named by the result, with the text, time, state and keywords it had.
        EXPECT_EQ(result.dwCopyFolderId, dwTrash);
        ASSERT_EQ(vecTrash.size(), 2u);
        const CProps& copy = vecTrash[1];
        EXPECT_EQ(copy.m_dwId, result.dwCopyId);
        if (pStore->IdsSpanFolders())
        {
            EXPECT_NE(copy.m_dwId, victim.m_dwId);
        }
        EXPECT_EQ(copy.m_nReceived, victim.m_nReceived);
        EXPECT_EQ(copy.m_dwState, victim.m_dwState);
        EXPECT_EQ(copy.m_strKeywords, "x");
        EXPECT_EQ(copy.m_optSubject, victim.m_optSubject);
        ASSERT_EQ(Read(pTrash.Get(), result.dwCopyId, &strText), S_OK);
        EXPECT_EQ(strText, g_szPlain);
        // Gone now: a second delete fails and leaves the result empty.
        result = {99, 99};
        EXPECT_EQ(pFolder->DeleteMessage(victim.m_dwId, 0, &result), STG_E_FILENOTFOUND);
        EXPECT_EQ(result.dwCopyFolderId, 0u);
        EXPECT_EQ(result.dwCopyId, 0u);
        EXPECT_EQ(List(pTrash.Get()).size(), 2u);
    }
}

TEST_P(StoreContract, TheFirstDeleteMakesDeletedItemsAndNeverOverwritesThere)
{
    m_pStore->Put("", {"same", g_szPlain, At(1600000000), MSG_STATE_SEEN, ""});
    m_pStore->Put("", {"other", g_szMixed, At(1600000001), 0, ""});
    auto pNamespace = m_pStore->Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    const std::vector<CProps> vec = List(pInbox.Get());
    ASSERT_EQ(vec.size(), 2u);
    EXPECT_EQ(SpecialFolderId(pNamespace.Get(), FOLDER_DELETED), 0u);

    // A list with an unknown id changes nothing (no Deleted Items either).
    const std::vector<std::string> vecBefore = Snapshot(pNamespace.Get());
    const DWORD arrBad[] = {vec[0].m_dwId, 4242};
    MESSAGEIDLIST list;
    list.cMsgs = 2;
    list.prgdwMsgId = arrBad;
    EXPECT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), STG_E_FILENOTFOUND);
    list.cbSize = 5;
    EXPECT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(pInbox->DeleteMessages(nullptr, 0, nullptr), E_POINTER);
    STOREDELETERESULT result;
    EXPECT_EQ(pInbox->DeleteMessage(vec[0].m_dwId, 0x2, &result), E_INVALIDARG);
    EXPECT_EQ(Snapshot(pNamespace.Get()), vecBefore);

    // Deleting the first message makes Deleted Items.
    const DWORD dwFirst = vec[0].m_dwId;
    list.cbSize = 12;
    list.cMsgs = 1;
    list.prgdwMsgId = &dwFirst;
    ASSERT_EQ(pInbox->DeleteMessages(&list, 0, nullptr), S_OK);
    const DWORD dwTrash = SpecialFolderId(pNamespace.Get(), FOLDER_DELETED);
    ASSERT_NE(dwTrash, 0u);
    CStorePtr<IStoreFolder> pTrash;
    ASSERT_EQ(pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pTrash.Put()), S_OK);
    const std::vector<CProps> vecTrash = List(pTrash.Get());
    ASSERT_EQ(vecTrash.size(), 1u);
    EXPECT_EQ(vecTrash[0].m_dwState, DWORD{MSG_STATE_SEEN});
    EXPECT_EQ(IdOf(pTrash.Get(), vecTrash[0].m_strKey), vecTrash[0].m_dwId);

    // Another message of the same key and state is deleted: both stay in Deleted Items, under
    // two keys.
    m_pStore->Put("", {"same", "Subject: twin\r\n\r\ny\r\n", At(1600000002), MSG_STATE_SEEN, ""});
    const DWORD dwTwin = IdOf(pInbox.Get(), m_pStore->KeyOf("", "same"));
    ASSERT_NE(dwTwin, 0u);
    ASSERT_EQ(pInbox->DeleteMessage(dwTwin, 0, &result), S_OK);
    EXPECT_EQ(result.dwCopyFolderId, dwTrash);
    const std::vector<CProps> vecBoth = List(pTrash.Get());
    ASSERT_EQ(vecBoth.size(), 2u);
    EXPECT_NE(vecBoth[0].m_strKey, vecBoth[1].m_strKey);
    std::string strText;
    ASSERT_EQ(Read(pTrash.Get(), vecBoth[0].m_dwId, &strText), S_OK);
    EXPECT_EQ(strText, g_szPlain);
    ASSERT_EQ(Read(pTrash.Get(), result.dwCopyId, &strText), S_OK);
    EXPECT_EQ(strText, "Subject: twin\r\n\r\ny\r\n");
    EXPECT_EQ(Names(*m_pStore, List(pInbox.Get())), std::vector<std::string>{"other"});
}

TEST_P(StoreContract, ANewMessageAppearsOnlyWithItsCommit)
{
    m_pStore->AddFolder("Sent");
    auto pNamespace = m_pStore->Open();
    auto pSent = OpenFolder(pNamespace.Get(), TopFolderId(pNamespace.Get(), "Sent"));
    CStorePtr<IStream> pStream;
    DWORD dwId = 0;
    ASSERT_EQ(pSent->CreateStream(nullptr, 0, pStream.Put(), &dwId), S_OK);
    EXPECT_NE(dwId, 0u);
    ULONG cbWritten = 0;
    ASSERT_EQ(pStream->Write(g_szMixed, 100, &cbWritten), S_OK);
    ASSERT_EQ(pStream->Write(g_szMixed + 100, sizeof(g_szMixed) - 101, &cbWritten), S_OK);
    EXPECT_EQ(cbWritten, sizeof(g_szMixed) - 101);
    // Before the commit nothing is there, nor readable through the stream.
    EXPECT_TRUE(List(pSent.Get()).empty());
    std::string strText;
    EXPECT_EQ(Read(pSent.Get(), dwId, &strText), STG_E_FILENOTFOUND);
    MESSAGEPROPS props;
    EXPECT_EQ(pSent->GetMessageProps(dwId, &props), STG_E_FILENOTFOUND);
    char arrBuf[4];
    ULONG cbRead = 9;
    EXPECT_EQ(pStream->Read(arrBuf, sizeof(arrBuf), &cbRead), E_ACCESSDENIED);
    EXPECT_EQ(cbRead, 0u);
    // Only with its own id, and only once.
    EXPECT_EQ(pSent->CommitStream(nullptr, 0, 0, pStream.Get(), dwId + 1, nullptr), E_INVALIDARG);
    const FILETIME ftBefore = At(std::time(nullptr) - 2);
    ASSERT_EQ(pSent->CommitStream(nullptr, 0, 0, pStream.Get(), dwId, nullptr), S_OK);
    const FILETIME ftAfter = At(std::time(nullptr) + 2);
    EXPECT_EQ(pSent->CommitStream(nullptr, 0, 0, pStream.Get(), dwId, nullptr), STG_E_REVERTED);
    EXPECT_EQ(pStream->Write("x", 1, &cbWritten), STG_E_REVERTED);
    EXPECT_EQ(cbWritten, 0u);
    pStream.Reset();

    const std::vector<CProps> vec = List(pSent.Get());
    ASSERT_EQ(vec.size(), 1u);
    if (m_pStore->ListsUnderStreamId())
    {
        EXPECT_EQ(vec[0].m_dwId, dwId);
    }
    EXPECT_EQ(vec[0].m_optSubject, "att");
    EXPECT_EQ(vec[0].m_dwState, 0u); // no commit properties: an ordinary, unseen message
    EXPECT_EQ(vec[0].m_strKeywords, "");
    EXPECT_GE(vec[0].m_nReceived, FileTimeToU64(ftBefore));
    EXPECT_LE(vec[0].m_nReceived, FileTimeToU64(ftAfter));
    EXPECT_EQ(IdOf(pSent.Get(), vec[0].m_strKey), vec[0].m_dwId);
    ASSERT_EQ(Read(pSent.Get(), dwId, &strText), S_OK);
    EXPECT_EQ(strText, g_szMixed);
    ASSERT_EQ(Read(pSent.Get(), vec[0].m_dwId, &strText), S_OK);
    EXPECT_EQ(strText, g_szMixed);

    // Released without a commit: nothing is stored.
    ASSERT_EQ(pSent->CreateStream(nullptr, 0, pStream.Put(), &dwId), S_OK);
    ASSERT_EQ(pStream->Write("partial", 7, nullptr), S_OK);
    pStream.Reset();
    EXPECT_EQ(List(pSent.Get()).size(), 1u);
    EXPECT_EQ(Read(pSent.Get(), dwId, &strText), STG_E_FILENOTFOUND);
}

TEST_P(StoreContract, CommitGivesTheTimeStateAndKeywordsAsked)
{
    const struct
    {
        DWORD m_dwState;
        const char* m_pszKeywords;
        DWORD m_dwWantState;
        const char* m_pszWantKeywords;
    } arrRows[] = {
        {MSG_STATE_SEEN | MSG_STATE_ANSWERED | MSG_STATE_FLAGGED, "",
         MSG_STATE_SEEN | MSG_STATE_ANSWERED | MSG_STATE_FLAGGED, ""},
        {0, "", 0, ""},
        {MSG_STATE_SEEN, "todo  $Label1 todo", MSG_STATE_SEEN, "$Label1 todo"},
        {MSG_STATE_DRAFT | MSG_STATE_PASSED | MSG_STATE_TRASHED, "$Junk x",
         MSG_STATE_DRAFT | MSG_STATE_PASSED | MSG_STATE_TRASHED, "$Junk x"},
        // A new message keeps no other state and no keywords (a Maildir file in new/).
        {MSG_STATE_NEW | MSG_STATE_SEEN, "todo", MSG_STATE_NEW, ""},
    };
    auto pNamespace = m_pStore->Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    size_t nStored = 0;
    for (const auto& row : arrRows)
    {
        SCOPED_TRACE(row.m_pszKeywords);
        if ((row.m_dwState & MSG_STATE_TRASHED) && !m_pStore->ListsTrashed())
            continue;
        ++nStored;
        STORECOMMITPROPS commit;
        commit.bHasReceived = true;
        commit.ftReceived = At(1500000000, 500000000);
        commit.dwState = row.m_dwState;
        commit.strKeywords = row.m_pszKeywords;
        DWORD dwId = 0;
        ASSERT_EQ(Commit(pInbox.Get(), g_szPlain, &commit, &dwId), S_OK);
        MESSAGEPROPS record;
        ASSERT_EQ(pInbox->GetMessageProps(dwId, &record), S_OK);
        const CProps props = FromRecord(record);
        pInbox->FreeMessageProps(&record);
        // A store that cannot keep the new state keeps the rest of what was asked.
        const bool bNewLost = (row.m_dwState & MSG_STATE_NEW) && !m_pStore->Shown(MSG_STATE_NEW);
        EXPECT_EQ(props.m_dwState,
                  bNewLost ? row.m_dwState & ~MSG_STATE_NEW : m_pStore->Shown(row.m_dwWantState));
        EXPECT_EQ(props.m_strKeywords, bNewLost ? row.m_pszKeywords : row.m_pszWantKeywords);
        EXPECT_EQ(props.m_nReceived, FileTimeToU64(m_pStore->Kept(commit.ftReceived)));
        EXPECT_EQ(props.m_optFrom, "Ann");
    }
    EXPECT_EQ(List(pInbox.Get()).size(), nStored);
}

TEST_P(StoreContract, AReplacementTakesTheStateOfTheReplacedMessageAtTheCommit)
{
    const struct
    {
        const char* m_pszCase;
        DWORD m_dwState;
        const char* m_pszKeywords;
        bool m_bChangeMeanwhile; ///< another client changes the old message before the commit
        DWORD m_dwWantState;
        const char* m_pszWantKeywords;
    } arrRows[] = {
        {"as read", MSG_STATE_SEEN | MSG_STATE_FLAGGED, "todo", false,
         MSG_STATE_SEEN | MSG_STATE_FLAGGED, "todo"},
        {"changed meanwhile", MSG_STATE_SEEN, "todo", true, MSG_STATE_SEEN | MSG_STATE_ANSWERED,
         "$Junk x"},
        {"new", MSG_STATE_NEW, "", false, MSG_STATE_NEW, ""},
    };
    for (const auto& row : arrRows)
    {
        SCOPED_TRACE(row.m_pszCase);
        auto pStore = GetParam().m_make();
        const FILETIME ftOld = At(1650000000, 123456700);
        pStore->Put("", {"old", "Subject: old\n\nx\n", ftOld, row.m_dwState, row.m_pszKeywords});
        auto pNamespace = pStore->Open();
        auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
        const DWORD dwOld = IdOf(pInbox.Get(), pStore->KeyOf("", "old"));
        ASSERT_NE(dwOld, 0u);
        if (row.m_bChangeMeanwhile)
            pStore->SetStateBehind("", "old", MSG_STATE_SEEN | MSG_STATE_ANSWERED, "x $Junk");
        // What the commit properties say besides the replaced message is not used.
        STORECOMMITPROPS commit;
        commit.bHasReceived = true;
        commit.ftReceived = At(1);
        commit.dwState = MSG_STATE_TRASHED;
        commit.strKeywords = "$Label1";
        commit.dwReplacesId = dwOld;
        DWORD dwNew = 0;
        ASSERT_EQ(Commit(pInbox.Get(), "Subject: new\r\n\r\ny\r\n", &commit, &dwNew), S_OK);
        const std::vector<CProps> vec = List(pInbox.Get());
        // The old one stays until the caller deletes it.
        ASSERT_EQ(vec.size(), pStore->KeepsReplaced() ? 2u : 1u);
        const CProps& added = vec[0].m_dwId == dwNew || vec.size() == 1 ? vec[0] : vec[1];
        if (pStore->ListsUnderStreamId())
        {
            ASSERT_EQ(added.m_dwId, dwNew);
        }
        MESSAGEPROPS record;
        ASSERT_EQ(pInbox->GetMessageProps(dwNew, &record), S_OK);
        EXPECT_EQ(FromRecord(record), added);
        pInbox->FreeMessageProps(&record);
        EXPECT_EQ(added.m_optSubject, "new");
        EXPECT_EQ(added.m_dwState, pStore->Shown(row.m_dwWantState));
        EXPECT_EQ(added.m_strKeywords, row.m_pszWantKeywords);
        EXPECT_EQ(added.m_nReceived, FileTimeToU64(pStore->Kept(ftOld)));
        EXPECT_NE(pStore->NameOf(added.m_strKey), "old");
    }
}

TEST_P(StoreContract, AReplacementOfAMessageThatIsGoneStoresNothing)
{
    m_pStore->AddFolder("Other");
    m_pStore->Put("", {"old", "Subject: old\r\n\r\nx\r\n", At(1650000000), 0, ""});
    m_pStore->Put("Other", {"there", "Subject: there\r\n\r\nx\r\n", At(1650000000), 0, ""});
    auto pNamespace = m_pStore->Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    auto pOther = OpenFolder(pNamespace.Get(), TopFolderId(pNamespace.Get(), "Other"));
    const DWORD dwOld = IdOf(pInbox.Get(), m_pStore->KeyOf("", "old"));
    const DWORD dwThere = IdOf(pOther.Get(), m_pStore->KeyOf("Other", "there"));
    ASSERT_NE(dwOld, 0u);
    ASSERT_NE(dwThere, 0u);
    m_pStore->RemoveBehind("", "old");
    const std::vector<std::string> vecBefore = Snapshot(pNamespace.Get());
    for (DWORD dwReplaces : {dwOld, dwThere, DWORD{4242}})
    {
        STORECOMMITPROPS commit;
        commit.dwReplacesId = dwReplaces;
        DWORD dwNew = 0;
        EXPECT_EQ(Commit(pInbox.Get(), "Subject: new\r\n\r\ny\r\n", &commit, &dwNew),
                  STG_E_FILENOTFOUND)
            << dwReplaces;
    }
    EXPECT_EQ(Snapshot(pNamespace.Get()), vecBefore);
}

TEST_P(StoreContract, LastErrorDescribesTheLastFailedCall)
{
    using Call = std::function<HRESULT(IStoreNamespace*, IStoreFolder*, DWORD)>;
    std::string strGoneKey; // the key of the message removed behind the store's back
    const struct
    {
        const char* m_pszCase;
        const char* m_pszFolder; ///< where the gone message was ("" Inbox)
        Call m_call;
        HRESULT m_hr;
        EStoreOp m_op;
        const char* m_pszWantFolder;
    } arrRows[] = {
        {"read", "",
         [](IStoreNamespace*, IStoreFolder* p, DWORD dwGone)
         {
             CStorePtr<IStream> pStream;
             return p->OpenMessage(dwGone, pStream.Put());
         },
         STG_E_FILENOTFOUND, EStoreOp::ReadMessage, "Inbox"},
        {"parse", "",
         [](IStoreNamespace*, IStoreFolder* p, DWORD dwGone)
         {
             CStorePtr<IMimeMessage> pMessage;
             return p->OpenMessage(dwGone, pMessage.Put());
         },
         STG_E_FILENOTFOUND, EStoreOp::ReadMessage, "Inbox"},
        {"read in a sub-folder", "Archive/2024",
         [](IStoreNamespace*, IStoreFolder* p, DWORD dwGone)
         {
             CStorePtr<IStream> pStream;
             return p->OpenMessage(dwGone, pStream.Put());
         },
         STG_E_FILENOTFOUND, EStoreOp::ReadMessage, "Archive/2024"},
        {"properties", "",
         [](IStoreNamespace*, IStoreFolder* p, DWORD dwGone)
         {
             MESSAGEPROPS props;
             return p->GetMessageProps(dwGone, &props);
         },
         STG_E_FILENOTFOUND, EStoreOp::ReadMessage, "Inbox"},
        {"delete", "",
         [](IStoreNamespace*, IStoreFolder* p, DWORD dwGone)
         { return p->DeleteMessage(dwGone, 0, nullptr); },
         STG_E_FILENOTFOUND, EStoreOp::DeleteMessage, "Inbox"},
        {"key", "",
         [&strGoneKey](IStoreNamespace*, IStoreFolder* p, DWORD)
         {
             DWORD dwId = 0;
             return p->GetMessageIdByKey(strGoneKey.c_str(), &dwId);
         },
         STG_E_FILENOTFOUND, EStoreOp::ListMessages, "Inbox"},
        {"list from", "",
         [](IStoreNamespace*, IStoreFolder* p, DWORD dwGone)
         {
             HRESULT hr = S_OK;
             List(p, &hr, dwGone);
             return hr;
         },
         STG_E_FILENOTFOUND, EStoreOp::ListMessages, "Inbox"},
        {"replace", "",
         [](IStoreNamespace*, IStoreFolder* p, DWORD dwGone)
         {
             STORECOMMITPROPS commit;
             commit.dwReplacesId = dwGone;
             DWORD dwNew = 0;
             return Commit(p, g_szPlain, &commit, &dwNew);
         },
         STG_E_FILENOTFOUND, EStoreOp::CommitMessage, "Inbox"},
        {"commit before 1970", "",
         [](IStoreNamespace*, IStoreFolder* p, DWORD)
         {
             STORECOMMITPROPS commit;
             commit.bHasReceived = true;
             commit.ftReceived = FileTimeFromU64(1000);
             DWORD dwNew = 0;
             return Commit(p, g_szPlain, &commit, &dwNew);
         },
         E_INVALIDARG, EStoreOp::CommitMessage, "Inbox"},
        {"open folder", "",
         [](IStoreNamespace* pNamespace, IStoreFolder*, DWORD)
         {
             CStorePtr<IStoreFolder> pFolder;
             return pNamespace->OpenFolder(999, 0, pFolder.Put());
         },
         STG_E_FILENOTFOUND, EStoreOp::OpenFolder, ""},
        {"special folder", "",
         [](IStoreNamespace* pNamespace, IStoreFolder*, DWORD)
         {
             CStorePtr<IStoreFolder> pFolder;
             return pNamespace->OpenSpecialFolder(FOLDER_DELETED, 0, pFolder.Put());
         },
         STG_E_FILENOTFOUND, EStoreOp::OpenFolder, ""},
        {"list folders", "",
         [](IStoreNamespace* pNamespace, IStoreFolder*, DWORD)
         {
             HRESULT hr = S_OK;
             SubFolders(pNamespace, 999, &hr);
             return hr;
         },
         STG_E_FILENOTFOUND, EStoreOp::ListFolders, ""},
    };
    for (const auto& row : arrRows)
    {
        SCOPED_TRACE(row.m_pszCase);
        auto pStore = GetParam().m_make();
        pStore->AddFolder("Archive/2024");
        pStore->Put("", {"gone", g_szPlain, At(1700000000), 0, ""});
        pStore->Put("", {"here", g_szPlain, At(1700000001), 0, ""});
        pStore->Put("Archive/2024", {"gone", g_szPlain, At(1700000000), 0, ""});
        auto pNamespace = pStore->Open();
        DWORD dwFolder = FOLDERID_INBOX;
        if (*row.m_pszFolder)
        {
            const auto vecArchive =
                SubFolders(pNamespace.Get(), TopFolderId(pNamespace.Get(), "Archive"));
            ASSERT_EQ(vecArchive.size(), 1u);
            dwFolder = vecArchive[0].m_dwId;
        }
        auto pFolder = OpenFolder(pNamespace.Get(), dwFolder);
        auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
        // Nothing failed yet.
        CStoreError error;
        error.hr = E_FAIL;
        ASSERT_EQ(pNamespace->GetLastError(&error), S_OK);
        EXPECT_EQ(error.hr, S_OK);
        EXPECT_EQ(error.op, EStoreOp::None);
        error.hr = E_FAIL;
        ASSERT_EQ(pFolder->GetLastError(&error), S_OK);
        EXPECT_EQ(error.hr, S_OK);

        strGoneKey = pStore->KeyOf(row.m_pszFolder, "gone");
        const DWORD dwGone = IdOf(pFolder.Get(), strGoneKey);
        ASSERT_NE(dwGone, 0u);
        pStore->RemoveBehind(row.m_pszFolder, "gone");
        // An earlier failure is replaced by the later one.
        FOLDERPROPS folderProps;
        EXPECT_EQ(pNamespace->GetFolderProps(4242, 0, &folderProps), STG_E_FILENOTFOUND);
        EXPECT_EQ(row.m_call(pNamespace.Get(), pFolder.Get(), dwGone), row.m_hr);
        // A call that succeeds afterwards does not hide the failure.
        std::string strText;
        EXPECT_EQ(Read(pInbox.Get(), IdOf(pInbox.Get(), pStore->KeyOf("", "here")), &strText),
                  S_OK);
        // The namespace and every folder opened from it tell the same.
        for (IStoreFolder* pAsk : {pFolder.Get(), pInbox.Get()})
        {
            ASSERT_EQ(pAsk->GetLastError(&error), S_OK);
            EXPECT_EQ(error.hr, row.m_hr);
            EXPECT_EQ(error.op, row.m_op);
            EXPECT_EQ(error.strFolder, row.m_pszWantFolder);
            EXPECT_FALSE(error.strPath.empty());
        }
        CStoreError fromNamespace;
        ASSERT_EQ(pNamespace->GetLastError(&fromNamespace), S_OK);
        EXPECT_EQ(fromNamespace.hr, error.hr);
        EXPECT_EQ(fromNamespace.op, error.op);
        EXPECT_EQ(fromNamespace.strFolder, error.strFolder);
        EXPECT_EQ(fromNamespace.strPath, error.strPath);
        EXPECT_EQ(pNamespace->GetLastError(nullptr), E_POINTER);
    }
}

TEST_P(StoreContract, MalformedMessagesAreListedWithWhatTheirHeaderGives)
{
    const std::string strLongHead = "Subject: long\r\nX-Pad: " + std::string(1500000, 'p');
    const struct
    {
        const char* m_pszCase;
        std::string m_strText;
        std::optional<std::string> m_optSubject;
        LONG m_nAttachments;
        std::string m_strRead;
    } arrRows[] = {
        {"no header end", "Subject: cut\r\nFrom: a@x", "cut", -1, "Subject: cut\r\nFrom: a@x"},
        {"no header end, LF", "Subject: cut\nContent-Type: text/plain", "cut", -1,
         "Subject: cut\r\nContent-Type: text/plain"},
        {"binary junk", std::string("\0\xff\xfe\x01junk\0\n\x80", 11), std::nullopt, -1,
         std::string("\0\xff\xfe\x01junk\0\r\n\x80", 12)},
        {"empty", "", std::nullopt, -1, ""},
        {"blank line only", "\r\n", std::nullopt, 0, "\r\n"},
        {"line without a colon", "garbage\r\nSubject: s\r\n\r\nbody", "s", 0,
         "garbage\r\nSubject: s\r\n\r\nbody"},
        {"header longer than is read", strLongHead, "long", -1, strLongHead},
    };
    // The texts the store can hold (an IMAP server refuses an empty one and NUL bytes).
    std::vector<size_t> vecRows;
    for (size_t i = 0; i < std::size(arrRows); ++i)
        if (m_pStore->TakesAnyText() ||
            (!arrRows[i].m_strText.empty() && arrRows[i].m_strText.find('\0') == std::string::npos))
            vecRows.push_back(i);
    int64_t nTime = 1700000000;
    for (size_t i : vecRows)
        m_pStore->Put("", {"m" + std::to_string(i), arrRows[i].m_strText, At(nTime++), 0, ""});
    auto pNamespace = m_pStore->Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    // The same texts stored through a stream are listed the same way.
    for (size_t i : vecRows)
    {
        const auto& row = arrRows[i];
        STORECOMMITPROPS commit;
        commit.bHasReceived = true;
        commit.ftReceived = At(nTime++);
        DWORD dwId = 0;
        ASSERT_EQ(Commit(pInbox.Get(), row.m_strText, &commit, &dwId), S_OK) << row.m_pszCase;
    }
    HRESULT hr = E_FAIL;
    const std::vector<CProps> vec = List(pInbox.Get(), &hr);
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_EQ(vec.size(), 2 * vecRows.size());
    for (size_t i = 0; i < vec.size(); ++i)
    {
        const auto& row = arrRows[vecRows[i % vecRows.size()]];
        SCOPED_TRACE(row.m_pszCase);
        EXPECT_EQ(vec[i].m_optSubject, row.m_optSubject);
        // What the header cannot tell, a structure the server gives can: one part, no file.
        EXPECT_EQ(vec[i].m_nAttachments, row.m_nAttachments < 0 && m_pStore->CountsFromStructure()
                                             ? 0
                                             : row.m_nAttachments);
        EXPECT_EQ(vec[i].m_cbMessage, m_pStore->KeepsLineEnds() ? row.m_strText.size()
                                                                : WithCrLf(row.m_strText).size());
        std::string strText;
        ASSERT_EQ(Read(pInbox.Get(), vec[i].m_dwId, &strText), S_OK);
        EXPECT_EQ(strText, m_pStore->Served(row.m_strRead));
        CStorePtr<IMimeMessage> pMessage;
        ASSERT_EQ(pInbox->OpenMessage(vec[i].m_dwId, pMessage.Put()), S_OK);
        DWORD dwFlags = 0xFF;
        EXPECT_EQ(pMessage->GetFlags(&dwFlags), S_OK);
        EXPECT_EQ(dwFlags, 0u);
    }
}

TEST_P(StoreContract, MalformedCallsFailClearlyAndChangeNothing)
{
    m_pStore->AddFolder("Other");
    m_pStore->Put("", {"a", g_szPlain, At(1700000000), MSG_STATE_SEEN, "todo"});
    m_pStore->Put("", {"b", g_szMixed, At(1700000001), 0, ""});
    auto pNamespace = m_pStore->Open();
    auto pInbox = OpenFolder(pNamespace.Get(), FOLDERID_INBOX);
    auto pOther = OpenFolder(pNamespace.Get(), TopFolderId(pNamespace.Get(), "Other"));
    const DWORD dwA = IdOf(pInbox.Get(), m_pStore->KeyOf("", "a"));
    ASSERT_NE(dwA, 0u);
    using Call = std::function<HRESULT()>;
    auto commitWith = [&](std::function<void(STORECOMMITPROPS&)> change)
    {
        return [&, change]
        {
            STORECOMMITPROPS commit;
            change(commit);
            DWORD dwNew = 0;
            return Commit(pInbox.Get(), "Subject: new\r\n\r\nx\r\n", &commit, &dwNew);
        };
    };
    const struct
    {
        const char* m_pszCase;
        Call m_call;
        HRESULT m_hr;
    } arrRows[] = {
        {"received before 1970",
         commitWith(
             [](STORECOMMITPROPS& c)
             {
                 c.bHasReceived = true;
                 c.ftReceived = FileTimeFromU64(5);
             }),
         E_INVALIDARG},
        {"commit record of another size", commitWith([](STORECOMMITPROPS& c) { c.cbSize = 8; }),
         E_INVALIDARG},
        {"replacing a message of another folder",
         [&]
         {
             STORECOMMITPROPS commit;
             commit.dwReplacesId = dwA;
             CStorePtr<IStream> pStream;
             DWORD dwNew = 0;
             EXPECT_EQ(pOther->CreateStream(nullptr, 0, pStream.Put(), &dwNew), S_OK);
             pStream->Write("Subject: x\r\n\r\n", 14, nullptr);
             return pOther->CommitStream(nullptr, 0, 0, pStream.Get(), dwNew, nullptr, &commit);
         },
         STG_E_FILENOTFOUND},
        {"a stream of another folder",
         [&]
         {
             CStorePtr<IStream> pStream;
             DWORD dwNew = 0;
             EXPECT_EQ(pOther->CreateStream(nullptr, 0, pStream.Put(), &dwNew), S_OK);
             pStream->Write("Subject: x\r\n\r\n", 14, nullptr);
             return pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwNew, nullptr);
         },
         E_INVALIDARG},
        {"a stream that reads a message",
         [&]
         {
             CStorePtr<IStream> pStream;
             EXPECT_EQ(pInbox->OpenMessage(dwA, pStream.Put()), S_OK);
             return pInbox->CommitStream(nullptr, 0, 0, pStream.Get(), dwA, nullptr);
         },
         E_INVALIDARG},
        {"no stream", [&] { return pInbox->CommitStream(nullptr, 0, 0, nullptr, dwA, nullptr); },
         E_POINTER},
        {"stream with a reserved value",
         [&]
         {
             CStorePtr<IStream> pStream;
             DWORD dwNew = 0;
             return pInbox->CreateStream(nullptr, 1, pStream.Put(), &dwNew);
         },
         E_INVALIDARG},
        {"delete with unknown flags", [&] { return pInbox->DeleteMessage(dwA, 0x80, nullptr); },
         E_INVALIDARG},
        {"delete of another folder's message",
         [&] { return pOther->DeleteMessage(dwA, DELETE_PERMANENT, nullptr); }, STG_E_FILENOTFOUND},
        {"listing with flags",
         [&]
         {
             MESSAGEPROPS props;
             HENUMSTORE hEnum = nullptr;
             return pInbox->GetFirstMessage(1, 0, MESSAGEID_FIRST, &props, &hEnum);
         },
         E_INVALIDARG},
        {"listing into a record of another size",
         [&]
         {
             MESSAGEPROPS props;
             props.cbSize = 20;
             HENUMSTORE hEnum = nullptr;
             return pInbox->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum);
         },
         E_INVALIDARG},
        {"next of a closed listing",
         [&]
         {
             MESSAGEPROPS props;
             HENUMSTORE hEnum = nullptr;
             EXPECT_EQ(pInbox->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_OK);
             pInbox->FreeMessageProps(&props);
             EXPECT_EQ(pInbox->GetMessageClose(hEnum), S_OK);
             return pInbox->GetNextMessage(hEnum, 0, &props);
         },
         E_HANDLE},
    };
    const std::vector<std::string> vecBefore = Snapshot(pNamespace.Get());
    for (const auto& row : arrRows)
    {
        EXPECT_EQ(row.m_call(), row.m_hr) << row.m_pszCase;
        EXPECT_EQ(Snapshot(pNamespace.Get()), vecBefore) << row.m_pszCase;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoreContract,
    ::testing::Values(CStoreKind{"Maildir",
                                 []() -> std::unique_ptr<CStoreUnderTest>
                                 { return std::make_unique<CMaildirUnderTest>(); }},
                      CStoreKind{"Memory",
                                 []() -> std::unique_ptr<CStoreUnderTest>
                                 { return std::make_unique<CMemoryUnderTest>(); }},
                      CStoreKind{"Imap",
                                 []() -> std::unique_ptr<CStoreUnderTest>
                                 { return std::make_unique<CImapUnderTest>(); }}),
    [](const ::testing::TestParamInfo<CStoreKind>& info) { return info.param.m_pszName; });

} // namespace

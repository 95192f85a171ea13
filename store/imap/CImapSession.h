// One connection to an IMAP server, logged in: the commands the IMAP store needs, over libetpan.
#pragma once

#include "store/CPeerCertificate.h"
#include "store/StoreTypes.h"
#include "store/imap/CImapMessageInfo.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct mailimap;
struct mailimap_search_key;
struct clist_s;
class CFetchItems;

/// How to reach and log in to an IMAP account.
struct CImapSettings
{
    std::string m_strHost;
    int m_nPort = 993;
    bool m_bTls = true; ///< TLS from the start (imaps); else STARTTLS on the plain port
    std::string m_strUser;
    std::string m_strPassword;
    /// SHA-256 of the server certificate (hex, colons allowed) the user accepted; a certificate
    /// with this fingerprint is taken even when it cannot be verified.
    std::string m_strFingerprint;
    /// Extra trust anchors (a PEM file) besides the system's, or "".
    std::string m_strCaFile;
    int m_nTimeoutSeconds = 30; ///< longest wait for the server at any step
    /// Ask for modification sequences (CONDSTORE, and QRESYNC enabled after the login) when
    /// the server offers them: what a cached listing needs to fetch only what changed.
    bool m_bModSeq = false;
};

/// A mailbox as LIST names it.
struct CImapMailbox
{
    std::string m_strName; ///< the server's name (modified UTF-7), as commands need it
    char m_chDelimiter = 0;
    bool m_bNoSelect = false;
    LONG m_nSpecialUse = FOLDER_NOTSPECIAL; ///< from RFC 6154 attributes, else not special
};

/// What SELECT tells of a mailbox.
struct CImapSelectInfo
{
    uint32_t m_nUidValidity = 0;
    uint32_t m_nUidNext = 0;
    uint32_t m_nExists = 0;
    uint64_t m_nHighestModSeq = 0; ///< HIGHESTMODSEQ; 0 when the server keeps none or was not asked
};

/// A logged-in IMAP connection. Every call returns an HRESULT; on failure LastReason() holds
/// the server's words (or the library's, or the certificate check's).
class CImapSession
{
public:
    CImapSession();
    ~CImapSession();
    CImapSession(const CImapSession&) = delete;
    CImapSession& operator=(const CImapSession&) = delete;

    /// Connects (TLS or STARTTLS), checks the server certificate and logs in.
    /// STORE_E_CONNECTIONLOST (unreachable), STORE_E_TIMEOUT, STORE_E_CERTIFICATE (certificate
    /// refused, or no secure channel offered), STORE_E_LOGONFAILED.
    HRESULT Connect(const CImapSettings& settings);
    bool IsConnected() const { return m_pImap != nullptr; }
    /// Connects again with the settings of the last Connect when the connection was lost
    /// (S_OK at once when it is there).
    HRESULT Reconnect();
    void Logout();
    /// Cuts the connection under a command that waits for the server, so that the command
    /// fails at once. The only call that may come from another thread.
    void Interrupt();
    /// Forgets the connection without a word to the server (one that was interrupted); the
    /// next Reconnect makes a new one.
    void Abandon();

    bool HasCapability(const char* pszName) const;

    HRESULT List(std::vector<CImapMailbox>* pvecMailboxes);
    /// Selects strMailbox (read-write) unless it is selected already and bAgain is false.
    HRESULT Select(const std::string& strMailbox, CImapSelectInfo* pInfo, bool bAgain = false);
    const std::string& Selected() const { return m_strSelected; }
    /// How many SELECTs this session made: what was learnt of a mailbox's messages under one
    /// count holds while the count stays.
    uint64_t SelectCount() const { return m_nSelects; }

    /// Fetches the listing of nFirst:nLast (0 as nLast: "*") of the selected mailbox.
    HRESULT FetchInfo(uint32_t nFirst, uint32_t nLast, std::vector<CImapMessageInfo>* pvecInfo);
    /// Fetches the listing of exactly the messages vecUids names (sorted, unique); UIDs that
    /// are gone are missing from the result.
    HRESULT FetchInfo(const std::vector<uint32_t>& vecUids,
                      std::vector<CImapMessageInfo>* pvecInfo);
    /// Fetches UID and FLAGS (m_nUid, m_dwState, m_strKeywords, m_bDeleted) of every message,
    /// or with nChangedSince > 0 of those changed after that modification sequence
    /// (CONDSTORE). With pvecVanished (QRESYNC enabled) the UIDs expunged since then come in
    /// it as ranges [first, last].
    HRESULT FetchFlags(uint64_t nChangedSince, std::vector<CImapMessageInfo>* pvecFlags,
                       std::vector<std::pair<uint32_t, uint32_t>>* pvecVanished = nullptr);
    /// The UIDs of all messages of the selected mailbox, ascending (UID SEARCH ALL).
    HRESULT SearchAll(std::vector<uint32_t>* pvecUids);
    /// Whether SELECT reports HIGHESTMODSEQ and FETCH takes CHANGEDSINCE.
    bool HasModSeq() const { return m_pImap && m_settings.m_bModSeq && HasCapability("CONDSTORE"); }
    /// Whether QRESYNC was enabled on this connection (VANISHED after CHANGEDSINCE).
    bool HasQresync() const { return m_pImap && m_bQresync; }
    /// Fetches the whole text of message nUid; S_FALSE when there is no such message.
    HRESULT FetchText(uint32_t nUid, std::string* pstrText);
    /// Appends strText to strMailbox with that state, keywords and INTERNALDATE (nReceived, Unix
    /// seconds; bHasDate false: now). *pnUid/*pnUidValidity: from APPENDUID, 0 without UIDPLUS.
    HRESULT Append(const std::string& strMailbox, const std::string& strText, DWORD dwState,
                   const std::string& strKeywords, bool bHasDate, int64_t nReceived,
                   uint32_t* pnUid, uint32_t* pnUidValidity);
    /// Adds \Deleted to message nUid of the selected mailbox.
    HRESULT MarkDeleted(uint32_t nUid);
    /// Expunges exactly message nUid (UID EXPUNGE; E_NOTIMPL without UIDPLUS).
    HRESULT ExpungeUid(uint32_t nUid);
    /// Moves (or copies, when bCopy) message nUid into strMailbox; *pnNewUid gets its UID
    /// there (COPYUID), 0 without UIDPLUS; *pnValidity (when given) the UIDVALIDITY it is valid
    /// with, 0 without UIDPLUS.
    HRESULT MoveUid(uint32_t nUid, const std::string& strMailbox, bool bCopy, uint32_t* pnNewUid,
                    uint32_t* pnValidity = nullptr);
    /// Gmail (X-GM-EXT-1): the labels of message nUid of the selected mailbox, as the server
    /// names them (modified UTF-7; system labels such as \Important with their backslash).
    /// S_FALSE when there is no such message; E_FAIL for a reply without labels or with labels
    /// that cannot be sent back as they came (control or 8-bit characters, over
    /// MAX_LABEL_BYTES, more than MAX_LABELS); a malformed reply fails as any other does.
    HRESULT FetchLabels(uint32_t nUid, std::vector<std::string>* pvecLabels);
    /// Gmail: adds the labels to message nUid of the selected mailbox (UID STORE +X-GM-LABELS).
    HRESULT AddLabels(uint32_t nUid, const std::vector<std::string>& vecLabels);
    /// UIDs of the selected mailbox's messages whose field strField contains strValue
    /// (UID SEARCH HEADER), ascending.
    HRESULT SearchHeader(const char* pszField, const std::string& strValue,
                         std::vector<uint32_t>* pvecUids);
    /// UIDs of the selected mailbox's messages marked \Deleted (UID SEARCH DELETED), ascending.
    HRESULT SearchDeleted(std::vector<uint32_t>* pvecUids);
    /// The message and unseen counts of strMailbox (STATUS).
    HRESULT Status(const std::string& strMailbox, DWORD* pcMessages, DWORD* pcUnseen);
    HRESULT Create(const std::string& strMailbox);
    HRESULT Delete(const std::string& strMailbox);

    /// The reason of the last failure (server text, library or certificate reason).
    const std::string& LastReason() const { return m_strReason; }
    /// What the last failure was doing.
    EStoreOp LastOp() const { return m_lastOp; }
    /// "host:port", for error details.
    std::string Where() const;
    /// The certificate the last Connect refused with STORE_E_CERTIFICATE (empty after one that
    /// refused none).
    const CPeerCertificate& RefusedCertificate() const { return m_refused; }

    /// Bounds on the labels of one message a server may send; Gmail's own are far below.
    static constexpr size_t MAX_LABELS = 1000;
    static constexpr size_t MAX_LABEL_BYTES = 1000;

private:
    struct CImapDeleter
    {
        void operator()(mailimap* p) const;
    };

    /// Maps a libetpan result to an HRESULT, keeping the server's or the library's words.
    HRESULT Fail(int nResult, EStoreOp op, const char* pszWhat);
    /// UID FETCH of items for pSet: S_OK with the replies in *ppList (the caller frees them
    /// with mailimap_fetch_list_free), or the failure as Fail words it.
    HRESULT UidFetch(struct mailimap_set* pSet, const CFetchItems& items, EStoreOp op,
                     const char* pszWhat, clist_s** ppList);
    /// A call after the connection was dropped.
    HRESULT NotConnected(EStoreOp op, const char* pszWhat);
    HRESULT VerifyCertificate();
    /// UID SEARCH with pKey (freed here); the UIDs found, ascending.
    HRESULT UidSearch(mailimap_search_key* pKey, std::vector<uint32_t>* pvecUids);
    HRESULT StartTls();
    /// ENABLE QRESYNC when asked for and offered; a refusal only leaves it off.
    HRESULT EnableQresync();
    /// One UID FETCH of the listing's items for pSet; keeps only the UIDs keep accepts.
    HRESULT FetchListing(struct mailimap_set* pSet, const std::function<bool(uint32_t)>& keep,
                         std::vector<CImapMessageInfo>* pvecInfo);

    /// Drops m_pImap; the socket is forgotten for Interrupt before it is closed.
    void DropConnection();
    /// Notes the socket of a new connection for Interrupt.
    void KeepSocket();

    std::unique_ptr<mailimap, CImapDeleter> m_pImap;
    std::mutex m_socketMutex; ///< guards m_nSocket against Interrupt from another thread
    int m_nSocket = -1;
    CImapSettings m_settings;
    std::string m_strSelected;
    uint64_t m_nSelects = 0;
    bool m_bQresync = false;
    uint64_t m_nHighestModSeq = 0; ///< from the last SELECT
    std::string m_strReason;
    CPeerCertificate m_refused;
    EStoreOp m_lastOp = EStoreOp::None;
    std::chrono::steady_clock::time_point m_tCall; ///< start of the command under way
};

/*
 * Wraps one libetpan IMAP connection. Connect logs out any previous connection, then connects over
 * TLS, or plainly followed by STARTTLS. It checks the certificate, logs in, refreshes the
 * capabilities and tries to enable QRESYNC; Reconnect repeats this with the stored settings once
 * the connection has been dropped. Each command stamps m_tCall before it runs, so Fail can tell a
 * time-out from a lost connection. Fail maps libetpan codes to HRESULTs and records a reason; when
 * the stream is no longer usable, it drops the connection and forgets the selected mailbox, and
 * later commands then answer through NotConnected. The socket descriptor is kept under a mutex so
 * Interrupt can shut it down from another thread.
 */
#include "store/imap/CImapSession.h"

#include "store/CReplaceMarker.h"
#include "store/imap/CCertificateCheck.h"
#include "store/imap/CFetchItems.h"
#include "store/imap/CGmailLabels.h"
#include "store/imap/CImapFetchReader.h"
#include "store/imap/CImapStreamGuard.h"
#include "store/imap/CNoSigPipe.h"

#include <libetpan/libetpan.h>

#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <strings.h>

namespace
{
// The header fields the listing shows, the two that tell a single part's attachment, and the
// marker of a rebuilt message (which names the message it replaced).
const char* const LISTING_FIELDS[] = {
    "Subject", "From", "To", "Content-Type", "Content-Disposition", CReplaceMarker::FIELD_NAME};

// Frees what a C library made, with that library's own function.
template <class T, void (*F)(T*)> struct CFreeWith
{
    void operator()(T* p) const { F(p); }
};

using CChainDeleter = CFreeWith<carray, mailstream_certificate_chain_free>;
using CFetchListDeleter = CFreeWith<clist, mailimap_fetch_list_free>;
using CListResultDeleter = CFreeWith<clist, mailimap_list_result_free>;
using CSetDeleter = CFreeWith<mailimap_set, mailimap_set_free>;
using CFlagListDeleter = CFreeWith<mailimap_flag_list, mailimap_flag_list_free>;
using CDateTimeDeleter = CFreeWith<mailimap_date_time, mailimap_date_time_free>;
using CStoreAttDeleter = CFreeWith<mailimap_store_att_flags, mailimap_store_att_flags_free>;
using CVanishedDeleter = CFreeWith<mailimap_qresync_vanished, mailimap_qresync_vanished_free>;
using CSearchResultDeleter = CFreeWith<clist, mailimap_search_result_free>;
using CCapabilityDeleter = CFreeWith<mailimap_capability_data, mailimap_capability_data_free>;
using CSetPtr = std::unique_ptr<mailimap_set, CSetDeleter>;

// Servers may answer a FETCH in any order, and FetchInfo appends several batches to one vector, so
// a single sort at the end gives ascending UIDs.
void SortByUid(std::vector<CImapMessageInfo>* pvecInfo)
{
    std::sort(pvecInfo->begin(), pvecInfo->end(),
              [](const CImapMessageInfo& a, const CImapMessageInfo& b)
              { return a.m_nUid < b.m_nUid; });
}

bool IsLoopback(const std::string& strHost)
{
    return strHost == "127.0.0.1" || strHost == "::1";
}

// Adds one flag to a list being built; false when out of memory.
bool AddFlag(mailimap_flag_list* pList, mailimap_flag* pFlag)
{
    // A null flag means its creation failed.
    if (!pFlag)
        return false;
    if (mailimap_flag_list_add(pList, pFlag) != MAILIMAP_NO_ERROR)
    {
        // The list did not take the flag, so it is freed here.
        mailimap_flag_free(pFlag);
        return false;
    }
    return true;
}

mailimap_flag* NewKeyword(const std::string& strKeyword)
{
    // On success the flag owns the copy; when the flag cannot be made, the copy is freed here.
    // Null on either failure, which AddFlag turns into false.
    char* psz = strdup(strKeyword.c_str());
    if (!psz)
        return nullptr;
    mailimap_flag* pFlag = mailimap_flag_new_flag_keyword(psz);
    if (!pFlag)
        free(psz);
    return pFlag;
}

std::unique_ptr<mailimap_flag_list, CFlagListDeleter> MakeFlags(DWORD dwState,
                                                                const std::string& strKeywords)
{
    // Maps the state bits to system flags, MSG_STATE_TRASHED to \Deleted and MSG_STATE_PASSED to
    // $Forwarded, then adds the keywords. Any allocation failure returns null, and the partly
    // built list is freed.
    std::unique_ptr<mailimap_flag_list, CFlagListDeleter> pList(mailimap_flag_list_new_empty());
    if (!pList)
        return pList;
    bool bOk = true;
    if (dwState & MSG_STATE_SEEN)
        bOk = bOk && AddFlag(pList.get(), mailimap_flag_new_seen());
    if (dwState & MSG_STATE_ANSWERED)
        bOk = bOk && AddFlag(pList.get(), mailimap_flag_new_answered());
    if (dwState & MSG_STATE_FLAGGED)
        bOk = bOk && AddFlag(pList.get(), mailimap_flag_new_flagged());
    if (dwState & MSG_STATE_DRAFT)
        bOk = bOk && AddFlag(pList.get(), mailimap_flag_new_draft());
    if (dwState & MSG_STATE_TRASHED)
        bOk = bOk && AddFlag(pList.get(), mailimap_flag_new_deleted());
    if (dwState & MSG_STATE_PASSED)
        bOk = bOk && AddFlag(pList.get(), NewKeyword("$Forwarded"));
    // Splits on single spaces: "a  b" yields "a", "" and "b", and the empty word is skipped by the
    // test below.
    size_t nStart = 0;
    while (bOk && nStart < strKeywords.size())
    {
        size_t nEnd = strKeywords.find(' ', nStart);
        if (nEnd == std::string::npos)
            nEnd = strKeywords.size();
        const std::string strWord = strKeywords.substr(nStart, nEnd - nStart);
        // An atom may not hold IMAP's special characters; such a keyword cannot be kept.
        const bool bAtom =
            !strWord.empty() && strWord.find_first_of("(){%*\"\\]") == std::string::npos &&
            std::all_of(strWord.begin(), strWord.end(),
                        [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7F; });
        // A word that is not an atom is dropped without failing the list: "$Junk" is kept, while
        // "x]y" and any word with an 8-bit byte are not.
        if (bAtom)
            bOk = AddFlag(pList.get(), NewKeyword(strWord));
        // Steps past the space; at the last word nEnd equals the size, so nStart ends one beyond
        // it and the loop stops.
        nStart = nEnd + 1;
    }
    if (!bOk)
        pList.reset();
    return pList;
}

} // namespace

void CImapSession::CImapDeleter::operator()(mailimap* p) const
{
    mailimap_free(p);
}

CImapSession::CImapSession()
{
    CGmailLabels::Register();
}

CImapSession::~CImapSession()
{
    // Destruction says goodbye to the server and frees the connection.
    Logout();
}

std::string CImapSession::Where() const
{
    // Used in every reason text, e.g. port 993 gives "host:993".
    return m_settings.m_strHost + ":" + std::to_string(m_settings.m_nPort);
}

void CImapSession::Logout()
{
    if (m_pImap)
    {
        // A polite goodbye, but never a long wait for it.
        mailimap_set_timeout(m_pImap.get(), std::min(m_settings.m_nTimeoutSeconds, 2));
        mailimap_logout(m_pImap.get());
    }
    DropConnection();
    m_strSelected.clear();
}

void CImapSession::Interrupt()
{
    // Called from another thread. shutdown wakes a blocked read or write, which then fails with a
    // stream error that Fail handles; the descriptor is neither closed nor freed here.
    const std::lock_guard<std::mutex> lock(m_socketMutex);
    if (m_nSocket >= 0)
        ::shutdown(m_nSocket, SHUT_RDWR);
}

void CImapSession::Abandon()
{
    // Drops the connection without a LOGOUT exchange.
    DropConnection();
    m_strSelected.clear();
}

void CImapSession::DropConnection()
{
    {
        // The descriptor is forgotten under the lock before the connection is freed, so Interrupt
        // never shuts down a descriptor that mailimap_free has closed.
        const std::lock_guard<std::mutex> lock(m_socketMutex);
        m_nSocket = -1;
    }
    m_pImap.reset();
}

void CImapSession::KeepSocket()
{
    // Reads the descriptor from the stream's lowest layer; -1 when there is no stream.
    const int nSocket = m_pImap && m_pImap->imap_stream
                            ? mailstream_low_get_fd(mailstream_get_low(m_pImap->imap_stream))
                            : -1;
    const std::lock_guard<std::mutex> lock(m_socketMutex);
    m_nSocket = nSocket;
}

bool CImapSession::HasCapability(const char* pszName) const
{
    // Reads the capability list libetpan keeps in its connection info, matching names without
    // regard to case; entries that are not plain names are never matched.
    if (!m_pImap || !m_pImap->imap_connection_info ||
        !m_pImap->imap_connection_info->imap_capability)
        return false;
    clist* pList = m_pImap->imap_connection_info->imap_capability->cap_list;
    for (clistiter* it = pList ? clist_begin(pList) : nullptr; it; it = clist_next(it))
    {
        auto* pCap = static_cast<struct mailimap_capability*>(clist_content(it));
        if (pCap && pCap->cap_type == MAILIMAP_CAPABILITY_NAME && pCap->cap_data.cap_name &&
            strcasecmp(pCap->cap_data.cap_name, pszName) == 0)
            return true;
    }
    return false;
}

HRESULT CImapSession::Fail(int nResult, EStoreOp op, const char* pszWhat)
{
    m_lastOp = op;
    // The server's last response text, or an empty string, so the reason texts below never take a
    // null.
    const char* pszServer = m_pImap && m_pImap->imap_response ? m_pImap->imap_response : "";
    HRESULT hr = E_FAIL;
    bool bDrop = false;
    // libetpan gives a time-out and a closed connection (or a failed handshake) the same code;
    // the clock tells them apart.
    const bool bTimedOut = std::chrono::steady_clock::now() - m_tCall >=
                           std::chrono::seconds(m_settings.m_nTimeoutSeconds);
    switch (nResult)
    {
    case MAILIMAP_ERROR_STREAM:
    case MAILIMAP_ERROR_SSL:
    case MAILIMAP_ERROR_STARTTLS:
        bDrop = true;
        if (bTimedOut)
        {
            hr = STORE_E_TIMEOUT;
            m_strReason = "no answer from " + Where() + " within " +
                          std::to_string(m_settings.m_nTimeoutSeconds) + " s (" + pszWhat + ")";
            break;
        }
        hr = STORE_E_CONNECTIONLOST;
        m_strReason = nResult == MAILIMAP_ERROR_STREAM
                          ? "connection to " + Where() + " lost (" + pszWhat + ")"
                          : "TLS with " + Where() + " failed (" + pszWhat + ")";
        break;
    case MAILIMAP_ERROR_CONNECTION_REFUSED:
        hr = STORE_E_CONNECTIONLOST;
        m_strReason = "cannot connect to " + Where();
        bDrop = true;
        break;
    // hr stays E_FAIL here.
    case MAILIMAP_ERROR_PARSE:
        m_strReason = std::string("malformed reply from ") + Where() + " (" + pszWhat + ")";
        bDrop = true; // where the reply ends is unknown: the connection is of no further use
        break;
    case MAILIMAP_ERROR_FATAL:
        hr = STORE_E_CONNECTIONLOST;
        m_strReason = std::string(Where()) + " closed the connection: " + pszServer;
        bDrop = true;
        break;
    // Out of memory and the cases below keep the connection.
    case MAILIMAP_ERROR_MEMORY:
        hr = E_OUTOFMEMORY;
        m_strReason = "out of memory";
        break;
    case MAILIMAP_ERROR_LOGIN:
        hr = STORE_E_LOGONFAILED;
        m_strReason = *pszServer ? pszServer : "login refused";
        break;
    // A NO or BAD answer leaves the connection usable, so it is kept.
    default:
        m_strReason = std::string(pszWhat) + " refused: " + pszServer;
        // A full account is the common reason an APPEND is refused.
        if (nResult == MAILIMAP_ERROR_APPEND &&
            (strcasestr(pszServer, "OVERQUOTA") || strcasestr(pszServer, "quota")))
            hr = STG_E_MEDIUMFULL;
        break;
    }
    // Forgetting the selection makes the next Select issue a real SELECT after reconnecting.
    if (bDrop)
    {
        DropConnection();
        m_strSelected.clear();
    }
    return hr;
}

HRESULT CImapSession::UidFetch(mailimap_set* pSet, const CFetchItems& items, EStoreOp op,
                               const char* pszWhat, clist** ppList)
{
    *ppList = nullptr;
    // Stamps the call time for Fail. On success the caller owns *ppList; on failure it stays null.
    m_tCall = std::chrono::steady_clock::now();
    clist* pResult = nullptr;
    const int r = mailimap_uid_fetch(m_pImap.get(), pSet, items.Get(), &pResult);
    // On a failure libetpan has freed the list itself but may leave the pointer behind.
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, op, pszWhat);
    *ppList = pResult;
    return S_OK;
}

HRESULT CImapSession::NotConnected(EStoreOp op, const char* pszWhat)
{
    m_lastOp = op;
    // No server exchange happens: the connection was dropped by an earlier Fail or Abandon.
    m_strReason = "no connection to " + Where() + " (" + pszWhat + "): it was lost before";
    return STORE_E_CONNECTIONLOST;
}

HRESULT CImapSession::VerifyCertificate()
{
    std::unique_ptr<carray, CChainDeleter> pChain(
        mailstream_get_certificate_chain(m_pImap->imap_stream));
    m_lastOp = EStoreOp::Connect;
    std::vector<std::string> vecDer;
    // The chain is copied as DER strings in the order libetpan gives it. CCertificateCheck
    // decides, writing the reason and m_refused; on failure the connection is dropped.
    for (unsigned int i = 0; pChain && i < carray_count(pChain.get()); ++i)
    {
        const auto* pDer = static_cast<MMAPString*>(carray_get(pChain.get(), i));
        vecDer.emplace_back(pDer->str, pDer->len);
    }
    const HRESULT hr =
        CCertificateCheck::Check(vecDer, m_settings.m_strHost, m_settings.m_strCaFile,
                                 m_settings.m_strFingerprint, &m_strReason, &m_refused);
    if (FAILED(hr))
        DropConnection();
    return hr;
}

HRESULT CImapSession::Connect(const CImapSettings& settings)
{
    // Ends any previous connection first. m_refused is reset so a certificate refused earlier is
    // not reported for this attempt.
    Logout();
    m_settings = settings;
    m_refused = CPeerCertificate{};
    m_tCall = std::chrono::steady_clock::now();
    m_lastOp = EStoreOp::Connect;
    // Ports outside 1 to 65535 are rejected before any allocation.
    if (settings.m_strHost.empty() || settings.m_nPort <= 0 || settings.m_nPort > 65535)
    {
        m_strReason = "no server given";
        return E_INVALIDARG;
    }
    m_pImap.reset(mailimap_new(0, nullptr));
    if (!m_pImap)
        return E_OUTOFMEMORY;
    // The time-out applies to each read and write on the stream.
    mailimap_set_timeout(m_pImap.get(), settings.m_nTimeoutSeconds);
    const auto nPort = static_cast<uint16_t>(settings.m_nPort);
    CNoSigPipe noSigPipe; // the TLS handshake writes before the guard is in place
    int r = settings.m_bTls
                ? mailimap_ssl_connect(m_pImap.get(), settings.m_strHost.c_str(), nPort)
                : mailimap_socket_connect(m_pImap.get(), settings.m_strHost.c_str(), nPort);
    // Both greeting kinds count as success; LOGIN is sent below in either case.
    if (r != MAILIMAP_NO_ERROR_NON_AUTHENTICATED && r != MAILIMAP_NO_ERROR_AUTHENTICATED)
    {
        // Refused at once, or accepted and then no greeting in time.
        const bool bInTime = std::chrono::steady_clock::now() - m_tCall <
                             std::chrono::seconds(settings.m_nTimeoutSeconds);
        return Fail(r == MAILIMAP_ERROR_STREAM && bInTime ? MAILIMAP_ERROR_CONNECTION_REFUSED : r,
                    EStoreOp::Connect, "connect");
    }
    // Recorded before the TLS work and login, so Interrupt can cut those short.
    KeepSocket();
    // Any failure to install the guard is reported as out of memory.
    if (!CImapStreamGuard::Install(m_pImap.get()))
        return Fail(MAILIMAP_ERROR_MEMORY, EStoreOp::Connect, "connect");
    // An imaps connection checks the certificate from its handshake; a plain one must upgrade
    // through StartTls, which checks it afterwards.
    HRESULT hr = settings.m_bTls ? VerifyCertificate() : StartTls();
    if (FAILED(hr))
        return hr;

    // Stamps the call time again, so the handshake's time does not count against the login.
    m_tCall = std::chrono::steady_clock::now();
    r = mailimap_login(m_pImap.get(), settings.m_strUser.c_str(), settings.m_strPassword.c_str());
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, EStoreOp::Login, "LOGIN");
    // The capabilities after login are the ones that count (UIDPLUS, MOVE, SPECIAL-USE).
    struct mailimap_capability_data* pCaps = nullptr;
    // HasCapability reads libetpan's stored copy in the connection info, so the returned data is
    // freed at once.
    r = mailimap_capability(m_pImap.get(), &pCaps);
    if (pCaps)
        mailimap_capability_data_free(pCaps);
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, EStoreOp::Login, "CAPABILITY");
    // Only a broken connection makes the QRESYNC step fail.
    return EnableQresync();
}

HRESULT CImapSession::EnableQresync()
{
    // Without modification sequences wanted, or without both capabilities, QRESYNC stays off. Any
    // allocation failure below also leaves it off and returns S_OK.
    m_bQresync = false;
    if (!m_settings.m_bModSeq || !HasCapability("QRESYNC") || !HasCapability("ENABLE"))
        return S_OK;
    clist* pCaps = clist_new();
    if (!pCaps)
        return S_OK;
    // Once pWant exists it owns pCaps; before that, pCaps is freed by hand.
    std::unique_ptr<mailimap_capability_data, CCapabilityDeleter> pWant(
        mailimap_capability_data_new(pCaps));
    if (!pWant)
    {
        clist_free(pCaps);
        return S_OK;
    }
    char* pszName = strdup("QRESYNC");
    struct mailimap_capability* pCap =
        pszName ? mailimap_capability_new(MAILIMAP_CAPABILITY_NAME, nullptr, pszName) : nullptr;
    // A capability that was made owns pszName and frees it; without one, pszName is freed
    // directly. pCaps itself goes with pWant.
    if (!pCap || clist_append(pCaps, pCap) != 0)
    {
        if (pCap)
            mailimap_capability_free(pCap);
        else
            free(pszName);
        return S_OK;
    }
    m_tCall = std::chrono::steady_clock::now();
    mailimap_capability_data* pResult = nullptr;
    // The reply is owned only on success.
    const int r = mailimap_enable(m_pImap.get(), pWant.get(), &pResult);
    std::unique_ptr<mailimap_capability_data, CCapabilityDeleter> pEnabled(
        r == MAILIMAP_NO_ERROR ? pResult : nullptr);
    // Only errors that break the connection fail here; a NO or BAD answer to ENABLE is passed
    // over.
    if (r == MAILIMAP_ERROR_STREAM || r == MAILIMAP_ERROR_PARSE || r == MAILIMAP_ERROR_FATAL ||
        r == MAILIMAP_ERROR_SSL)
        return Fail(r, EStoreOp::Login, "ENABLE");
    // A refusal only means the listing learns of expunges the slower way.
    for (clistiter* it = pEnabled && pEnabled->cap_list ? clist_begin(pEnabled->cap_list) : nullptr;
         it; it = clist_next(it))
    {
        auto* p = static_cast<struct mailimap_capability*>(clist_content(it));
        if (p && p->cap_type == MAILIMAP_CAPABILITY_NAME && p->cap_data.cap_name &&
            strcasecmp(p->cap_data.cap_name, "QRESYNC") == 0)
            m_bQresync = true;
    }
    return S_OK;
}

HRESULT CImapSession::Reconnect()
{
    // Nothing happens while connected. E_UNEXPECTED comes back when Connect never stored a host.
    if (m_pImap)
        return S_OK;
    if (m_settings.m_strHost.empty())
        return E_UNEXPECTED;
    // Connects again with the settings, password included, of the last Connect.
    const CImapSettings settings = m_settings;
    return Connect(settings);
}

HRESULT CImapSession::StartTls()
{
    struct mailimap_capability_data* pCaps = nullptr;
    // A fresh CAPABILITY, so the STARTTLS offer is read from this server's answer.
    int r = mailimap_capability(m_pImap.get(), &pCaps);
    if (pCaps)
        mailimap_capability_data_free(pCaps);
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, EStoreOp::Connect, "CAPABILITY");
    if (!HasCapability("STARTTLS"))
    {
        // Only a server on this very machine may be spoken to without TLS (tests do so).
        if (IsLoopback(m_settings.m_strHost))
            return S_OK;
        m_lastOp = EStoreOp::Connect;
        m_strReason = m_settings.m_strHost + " offers no STARTTLS: the password would travel "
                                             "unencrypted (use imaps:// or a server with TLS)";
        DropConnection();
        // Reported as a certificate failure, after the connection is dropped.
        return STORE_E_CERTIFICATE;
    }
    {
        CNoSigPipe noSigPipe; // the handshake writes below the guard
        r = mailimap_socket_starttls(m_pImap.get());
    }
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, EStoreOp::Connect, "STARTTLS");
    // STARTTLS put a new connection layer in place of the guarded one.
    if (!CImapStreamGuard::Install(m_pImap.get()))
        return Fail(MAILIMAP_ERROR_MEMORY, EStoreOp::Connect, "STARTTLS");
    // The certificate is checked only after the upgraded layer is guarded.
    return VerifyCertificate();
}

HRESULT CImapSession::List(std::vector<CImapMailbox>* pvecMailboxes)
{
    pvecMailboxes->clear();
    if (!m_pImap)
        return NotConnected(EStoreOp::ListFolders, "LIST");
    m_tCall = std::chrono::steady_clock::now();
    clist* pResult = nullptr;
    // Lists every mailbox below the empty reference.
    const int r = mailimap_list(m_pImap.get(), "", "*", &pResult);
    std::unique_ptr<clist, CListResultDeleter> pList(r == MAILIMAP_NO_ERROR ? pResult : nullptr);
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, EStoreOp::ListFolders, "LIST");
    for (clistiter* it = pList ? clist_begin(pList.get()) : nullptr; it; it = clist_next(it))
    {
        auto* pBox = static_cast<mailimap_mailbox_list*>(clist_content(it));
        // Entries without a name are skipped.
        if (!pBox || !pBox->mb_name)
            continue;
        CImapMailbox box;
        box.m_strName = pBox->mb_name;
        box.m_chDelimiter = pBox->mb_delimiter;
        if (const mailimap_mbx_list_flags* pFlags = pBox->mb_flag)
        {
            // \Noselect comes from the single-flag field; other attributes come from the extension
            // flags, with a leading backslash stripped and compared without regard to case.
            if (pFlags->mbf_type == MAILIMAP_MBX_LIST_FLAGS_SFLAG &&
                pFlags->mbf_sflag == MAILIMAP_MBX_LIST_SFLAG_NOSELECT)
                box.m_bNoSelect = true;
            for (clistiter* itFlag = pFlags->mbf_oflags ? clist_begin(pFlags->mbf_oflags) : nullptr;
                 itFlag; itFlag = clist_next(itFlag))
            {
                auto* pFlag = static_cast<mailimap_mbx_list_oflag*>(clist_content(itFlag));
                if (!pFlag || pFlag->of_type != MAILIMAP_MBX_LIST_OFLAG_FLAG_EXT ||
                    !pFlag->of_flag_ext)
                    continue;
                const char* psz = pFlag->of_flag_ext;
                if (*psz == '\\')
                    ++psz;
                // If a mailbox carries several special-use attributes, the last one seen wins.
                if (strcasecmp(psz, "Sent") == 0)
                    box.m_nSpecialUse = FOLDER_SENT;
                else if (strcasecmp(psz, "Trash") == 0)
                    box.m_nSpecialUse = FOLDER_DELETED;
                else if (strcasecmp(psz, "Drafts") == 0)
                    box.m_nSpecialUse = FOLDER_DRAFT;
                else if (strcasecmp(psz, "Noselect") == 0 || strcasecmp(psz, "NonExistent") == 0)
                    box.m_bNoSelect = true;
            }
        }
        pvecMailboxes->push_back(std::move(box));
    }
    return S_OK;
}

HRESULT CImapSession::Select(const std::string& strMailbox, CImapSelectInfo* pInfo, bool bAgain)
{
    if (!m_pImap)
        return NotConnected(EStoreOp::OpenFolder, "SELECT");
    // The SELECT is skipped for the mailbox already selected unless bAgain. m_strSelected is
    // cleared first, so a failed SELECT leaves nothing recorded as selected.
    if (bAgain || m_strSelected != strMailbox)
    {
        m_strSelected.clear();
        ++m_nSelects;
        m_tCall = std::chrono::steady_clock::now();
        // Zeroed so that a plain SELECT reports 0 as its HIGHESTMODSEQ.
        m_nHighestModSeq = 0;
        const int r = HasModSeq() ? mailimap_select_condstore(m_pImap.get(), strMailbox.c_str(),
                                                              &m_nHighestModSeq)
                                  : mailimap_select(m_pImap.get(), strMailbox.c_str());
        if (r != MAILIMAP_NO_ERROR)
            return Fail(r, EStoreOp::OpenFolder, "SELECT");
        m_strSelected = strMailbox;
    }
    // When the SELECT was skipped, the values come from libetpan's selection info for the
    // still-selected mailbox and the HIGHESTMODSEQ stored at the last SELECT.
    if (pInfo)
    {
        *pInfo = CImapSelectInfo{};
        if (const mailimap_selection_info* pSel = m_pImap->imap_selection_info)
        {
            pInfo->m_nUidValidity = pSel->sel_uidvalidity;
            pInfo->m_nUidNext = pSel->sel_uidnext;
            pInfo->m_nExists = pSel->sel_exists;
        }
        pInfo->m_nHighestModSeq = m_nHighestModSeq;
    }
    return S_OK;
}

HRESULT CImapSession::FetchListing(mailimap_set* pSet, const std::function<bool(uint32_t)>& keep,
                                   std::vector<CImapMessageInfo>* pvecInfo)
{
    if (!m_pImap)
        return NotConnected(EStoreOp::ListMessages, "FETCH");
    // One UID FETCH asks for the UID, flags, internal date, size, structure and listing header
    // fields. Results are appended, not replaced, so FetchInfo's batches add up.
    CFetchItems items;
    items.Uid().Flags().InternalDate().Size().BodyStructure().HeaderFields(
        std::vector<const char*>(std::begin(LISTING_FIELDS), std::end(LISTING_FIELDS)));
    if (!items.Ok())
        return E_OUTOFMEMORY;
    clist* pResult = nullptr;
    const HRESULT hr = UidFetch(pSet, items, EStoreOp::ListMessages, "FETCH", &pResult);
    std::unique_ptr<clist, CFetchListDeleter> pList(pResult);
    if (FAILED(hr))
        return hr;
    for (clistiter* it = pList ? clist_begin(pList.get()) : nullptr; it; it = clist_next(it))
    {
        CImapMessageInfo info = CImapFetchReader::ReadMessage(
            static_cast<mailimap_msg_att*>(clist_content(it)), nullptr);
        // Replies without a UID, or for UIDs not asked for, are dropped.
        if (info.m_nUid != 0 && keep(info.m_nUid))
            pvecInfo->push_back(std::move(info));
    }
    return S_OK;
}

HRESULT CImapSession::FetchInfo(uint32_t nFirst, uint32_t nLast,
                                std::vector<CImapMessageInfo>* pvecInfo)
{
    pvecInfo->clear();
    // nLast 0 gives "n:*".
    CSetPtr pSet(mailimap_set_new_interval(nFirst, nLast));
    if (!pSet)
        return E_OUTOFMEMORY;
    // "n:*" names the last message even when its UID is below n.
    const HRESULT hr = FetchListing(
        pSet.get(),
        [nFirst, nLast](uint32_t nUid) { return nUid >= nFirst && (nLast == 0 || nUid <= nLast); },
        pvecInfo);
    if (FAILED(hr))
        return hr;
    SortByUid(pvecInfo);
    return S_OK;
}

HRESULT CImapSession::FetchInfo(const std::vector<uint32_t>& vecUids,
                                std::vector<CImapMessageInfo>* pvecInfo)
{
    pvecInfo->clear();
    // vecUids must be sorted ascending, for binary_search here and for merging runs below.
    auto keep = [&vecUids](uint32_t nUid)
    { return std::binary_search(vecUids.begin(), vecUids.end(), nUid); };
    // Servers limit the command line (Dovecot to 64 KB): scattered UIDs go in several commands.
    constexpr size_t MAX_RANGES = 2000;
    size_t nAt = 0;
    while (nAt < vecUids.size())
    {
        CSetPtr pSet(mailimap_set_new_empty());
        if (!pSet)
            return E_OUTOFMEMORY;
        // Each command takes up to 2000 ranges; runs of consecutive UIDs become one range, so [3,
        // 4, 5, 9] sends 3:5,9.
        for (size_t nRanges = 0; nAt < vecUids.size() && nRanges < MAX_RANGES; ++nRanges)
        {
            size_t nEnd = nAt;
            while (nEnd + 1 < vecUids.size() && vecUids[nEnd + 1] == vecUids[nEnd] + 1)
                ++nEnd;
            if (mailimap_set_add_interval(pSet.get(), vecUids[nAt], vecUids[nEnd]) !=
                MAILIMAP_NO_ERROR)
                return E_OUTOFMEMORY;
            nAt = nEnd + 1;
        }
        const HRESULT hr = FetchListing(pSet.get(), keep, pvecInfo);
        if (FAILED(hr))
            return hr;
    }
    SortByUid(pvecInfo);
    return S_OK;
}

HRESULT CImapSession::FetchFlags(uint64_t nChangedSince, std::vector<CImapMessageInfo>* pvecFlags,
                                 std::vector<std::pair<uint32_t, uint32_t>>* pvecVanished)
{
    pvecFlags->clear();
    if (pvecVanished)
        pvecVanished->clear();
    if (!m_pImap)
        return NotConnected(EStoreOp::ListMessages, "FETCH");
    CFetchItems items;
    if (!items.Uid().Flags().Ok())
        return E_OUTOFMEMORY;
    // 1:* covers every message.
    CSetPtr pSet(mailimap_set_new_interval(1, 0));
    if (!pSet)
        return E_OUTOFMEMORY;
    m_tCall = std::chrono::steady_clock::now();
    clist* pResult = nullptr;
    mailimap_qresync_vanished* pVanished = nullptr;
    int r = MAILIMAP_NO_ERROR;
    // A modification sequence with a vanished list asks for changes and expunges (QRESYNC); one
    // without it asks for changes only; 0 asks for every message's flags.
    if (pvecVanished && nChangedSince > 0)
        r = mailimap_uid_fetch_qresync(m_pImap.get(), pSet.get(), items.Get(), nChangedSince,
                                       &pResult, &pVanished);
    else if (nChangedSince > 0)
        r = mailimap_uid_fetch_changedsince(m_pImap.get(), pSet.get(), items.Get(), nChangedSince,
                                            &pResult);
    else
        r = mailimap_uid_fetch(m_pImap.get(), pSet.get(), items.Get(), &pResult);
    // Both results are owned only on success.
    std::unique_ptr<clist, CFetchListDeleter> pList(r == MAILIMAP_NO_ERROR ? pResult : nullptr);
    std::unique_ptr<mailimap_qresync_vanished, CVanishedDeleter> pVanishedOwned(
        r == MAILIMAP_NO_ERROR ? pVanished : nullptr);
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, EStoreOp::ListMessages, "FETCH");
    for (clistiter* it = pList ? clist_begin(pList.get()) : nullptr; it; it = clist_next(it))
    {
        CImapMessageInfo info = CImapFetchReader::ReadMessage(
            static_cast<mailimap_msg_att*>(clist_content(it)), nullptr);
        if (info.m_nUid != 0)
            pvecFlags->push_back(std::move(info));
    }
    SortByUid(pvecFlags);
    if (pvecVanished && pVanishedOwned && pVanishedOwned->qr_known_uids &&
        pVanishedOwned->qr_known_uids->set_list)
        for (clistiter* it = clist_begin(pVanishedOwned->qr_known_uids->set_list); it;
             it = clist_next(it))
        {
            auto* pItem = static_cast<mailimap_set_item*>(clist_content(it));
            if (!pItem)
                continue;
            // 0 stands for "*", the highest UID.
            const uint32_t nFirst = pItem->set_first ? pItem->set_first : UINT32_MAX;
            const uint32_t nLast = pItem->set_last ? pItem->set_last : UINT32_MAX;
            // Each range is stored low to high, inclusive; a reported 9:5 is kept as (5, 9).
            pvecVanished->emplace_back(std::min(nFirst, nLast), std::max(nFirst, nLast));
        }
    return S_OK;
}

HRESULT CImapSession::SearchAll(std::vector<uint32_t>* pvecUids)
{
    pvecUids->clear();
    if (!m_pImap)
        return NotConnected(EStoreOp::ListMessages, "SEARCH");
    // UID SEARCH ALL; the key is freed here after the call.
    mailimap_search_key* pKey = mailimap_search_key_new_all();
    if (!pKey)
        return E_OUTOFMEMORY;
    m_tCall = std::chrono::steady_clock::now();
    clist* pResult = nullptr;
    const int r = mailimap_uid_search(m_pImap.get(), nullptr, pKey, &pResult);
    mailimap_search_key_free(pKey);
    std::unique_ptr<clist, CSearchResultDeleter> pList(r == MAILIMAP_NO_ERROR ? pResult : nullptr);
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, EStoreOp::ListMessages, "SEARCH");
    for (clistiter* it = pList ? clist_begin(pList.get()) : nullptr; it; it = clist_next(it))
        if (auto* pUid = static_cast<uint32_t*>(clist_content(it)); pUid && *pUid != 0)
            pvecUids->push_back(*pUid);
    // Zeros are dropped, and the UIDs are sorted and made unique.
    std::sort(pvecUids->begin(), pvecUids->end());
    pvecUids->erase(std::unique(pvecUids->begin(), pvecUids->end()), pvecUids->end());
    return S_OK;
}

HRESULT CImapSession::FetchText(uint32_t nUid, std::string* pstrText)
{
    pstrText->clear();
    if (!m_pImap)
        return NotConnected(EStoreOp::ReadMessage, "FETCH");
    CFetchItems items;
    if (!items.Uid().WholeText().Ok())
        return E_OUTOFMEMORY;
    CSetPtr pSet(mailimap_set_new_single(nUid));
    if (!pSet)
        return E_OUTOFMEMORY;
    clist* pResult = nullptr;
    const HRESULT hr = UidFetch(pSet.get(), items, EStoreOp::ReadMessage, "FETCH", &pResult);
    std::unique_ptr<clist, CFetchListDeleter> pList(pResult);
    if (FAILED(hr))
        return hr;
    // Replies for other UIDs are skipped; S_FALSE comes back when no reply with text came for
    // nUid.
    for (clistiter* it = pList ? clist_begin(pList.get()) : nullptr; it; it = clist_next(it))
    {
        std::string strText;
        const CImapMessageInfo info = CImapFetchReader::ReadMessage(
            static_cast<mailimap_msg_att*>(clist_content(it)), &strText);
        // A server answers for a message another client expunged, which this connection has
        // not been told of yet, with an empty text (Dovecot: NIL): it is gone.
        if (info.m_nUid == nUid && !strText.empty())
        {
            *pstrText = std::move(strText);
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CImapSession::Append(const std::string& strMailbox, const std::string& strText,
                             DWORD dwState, const std::string& strKeywords, bool bHasDate,
                             int64_t nReceived, uint32_t* pnUid, uint32_t* pnUidValidity)
{
    *pnUid = 0;
    *pnUidValidity = 0;
    if (!m_pImap)
        return NotConnected(EStoreOp::CommitMessage, "APPEND");
    // MSG_STATE_NEW is masked out, so it never reaches MakeFlags.
    auto pFlags = MakeFlags(dwState & ~MSG_STATE_NEW, strKeywords);
    if (!pFlags)
        return E_OUTOFMEMORY;
    std::unique_ptr<mailimap_date_time, CDateTimeDeleter> pDate;
    if (bHasDate)
    {
        const time_t t = static_cast<time_t>(nReceived);
        std::tm tm{};
        // The date is sent in UTC with zone +0000, so 0 gives 1 Jan 1970 00:00:00; gmtime_r fails
        // for times it cannot represent.
        if (!gmtime_r(&t, &tm))
            return E_INVALIDARG;
        pDate.reset(mailimap_date_time_new(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                                           tm.tm_min, tm.tm_sec, 0));
        if (!pDate)
            return E_OUTOFMEMORY;
    }
    m_tCall = std::chrono::steady_clock::now();
    int r = 0;
    // With UIDPLUS the new UID and UIDVALIDITY come from the reply; without it, both stay 0.
    if (HasCapability("UIDPLUS"))
        r = mailimap_uidplus_append(m_pImap.get(), strMailbox.c_str(), pFlags.get(), pDate.get(),
                                    strText.data(), strText.size(), pnUidValidity, pnUid);
    else
        r = mailimap_append(m_pImap.get(), strMailbox.c_str(), pFlags.get(), pDate.get(),
                            strText.data(), strText.size());
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, EStoreOp::CommitMessage, "APPEND");
    return S_OK;
}

HRESULT CImapSession::MarkDeleted(uint32_t nUid)
{
    if (!m_pImap)
        return NotConnected(EStoreOp::DeleteMessage, "STORE");
    // Adds \Deleted silently, without expunging.
    std::unique_ptr<mailimap_flag_list, CFlagListDeleter> pFlags(mailimap_flag_list_new_empty());
    if (!pFlags || !AddFlag(pFlags.get(), mailimap_flag_new_deleted()))
        return E_OUTOFMEMORY;
    std::unique_ptr<mailimap_store_att_flags, CStoreAttDeleter> pStore(
        mailimap_store_att_flags_new_add_flags_silent(pFlags.get()));
    if (!pStore)
        return E_OUTOFMEMORY;
    // Releasing the list only after the store attribute exists keeps it freed exactly once on
    // every path.
    pFlags.release(); // the store attribute owns the list now
    CSetPtr pSet(mailimap_set_new_single(nUid));
    if (!pSet)
        return E_OUTOFMEMORY;
    m_tCall = std::chrono::steady_clock::now();
    const int r = mailimap_uid_store(m_pImap.get(), pSet.get(), pStore.get());
    return r == MAILIMAP_NO_ERROR ? S_OK : Fail(r, EStoreOp::DeleteMessage, "STORE");
}

HRESULT CImapSession::ExpungeUid(uint32_t nUid)
{
    if (!m_pImap)
        return NotConnected(EStoreOp::DeleteMessage, "UID EXPUNGE");
    // Without UIDPLUS this refuses, since a plain EXPUNGE would remove every message marked
    // \Deleted.
    if (!HasCapability("UIDPLUS"))
    {
        m_lastOp = EStoreOp::DeleteMessage;
        m_strReason = Where() + " cannot expunge a single message (no UIDPLUS)";
        return E_NOTIMPL;
    }
    CSetPtr pSet(mailimap_set_new_single(nUid));
    if (!pSet)
        return E_OUTOFMEMORY;
    m_tCall = std::chrono::steady_clock::now();
    const int r = mailimap_uid_expunge(m_pImap.get(), pSet.get());
    return r == MAILIMAP_NO_ERROR ? S_OK : Fail(r, EStoreOp::DeleteMessage, "UID EXPUNGE");
}

HRESULT CImapSession::MoveUid(uint32_t nUid, const std::string& strMailbox, bool bCopy,
                              uint32_t* pnNewUid, uint32_t* pnValidity)
{
    *pnNewUid = 0;
    if (pnValidity)
        *pnValidity = 0;
    if (!m_pImap)
        return NotConnected(EStoreOp::DeleteMessage, "MOVE");
    CSetPtr pSet(mailimap_set_new_single(nUid));
    if (!pSet)
        return E_OUTOFMEMORY;
    m_tCall = std::chrono::steady_clock::now();
    int r = 0;
    // With UIDPLUS, the new UID is taken only when the reply's first destination item names a
    // single UID; otherwise, and without UIDPLUS, it stays 0.
    if (HasCapability("UIDPLUS"))
    {
        uint32_t nValidity = 0;
        mailimap_set* pSource = nullptr;
        mailimap_set* pDest = nullptr;
        r = bCopy ? mailimap_uidplus_uid_copy(m_pImap.get(), pSet.get(), strMailbox.c_str(),
                                              &nValidity, &pSource, &pDest)
                  : mailimap_uidplus_uid_move(m_pImap.get(), pSet.get(), strMailbox.c_str(),
                                              &nValidity, &pSource, &pDest);
        // The source and destination sets are owned and freed here.
        CSetPtr pSourceOwned(pSource);
        CSetPtr pDestOwned(pDest);
        if (r == MAILIMAP_NO_ERROR && pDest && pDest->set_list && clist_begin(pDest->set_list))
        {
            auto* pItem =
                static_cast<mailimap_set_item*>(clist_content(clist_begin(pDest->set_list)));
            if (pItem && pItem->set_first == pItem->set_last)
            {
                *pnNewUid = pItem->set_first;
                if (pnValidity)
                    *pnValidity = nValidity;
            }
        }
    }
    else
        r = bCopy ? mailimap_uid_copy(m_pImap.get(), pSet.get(), strMailbox.c_str())
                  : mailimap_uid_move(m_pImap.get(), pSet.get(), strMailbox.c_str());
    return r == MAILIMAP_NO_ERROR ? S_OK
                                  : Fail(r, EStoreOp::DeleteMessage, bCopy ? "COPY" : "MOVE");
}

HRESULT CImapSession::SearchHeader(const char* pszField, const std::string& strValue,
                                   std::vector<uint32_t>* pvecUids)
{
    pvecUids->clear();
    if (!m_pImap)
        return NotConnected(EStoreOp::ListMessages, "SEARCH");
    // The copies belong to the key once it exists; if either allocation fails, both are freed
    // here.
    char* pszName = strdup(pszField);
    char* pszValue = strdup(strValue.c_str());
    mailimap_search_key* pKey =
        pszName && pszValue ? mailimap_search_key_new_header(pszName, pszValue) : nullptr;
    if (!pKey)
    {
        free(pszName);
        free(pszValue);
        return E_OUTOFMEMORY;
    }
    return UidSearch(pKey, pvecUids);
}

HRESULT CImapSession::SearchDeleted(std::vector<uint32_t>* pvecUids)
{
    pvecUids->clear();
    if (!m_pImap)
        return NotConnected(EStoreOp::ListMessages, "SEARCH");
    // A DELETED key with every other argument empty.
    mailimap_search_key* pKey = mailimap_search_key_new(
        MAILIMAP_SEARCH_KEY_DELETED, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    if (!pKey)
        return E_OUTOFMEMORY;
    return UidSearch(pKey, pvecUids);
}

HRESULT CImapSession::UidSearch(mailimap_search_key* pKey, std::vector<uint32_t>* pvecUids)
{
    // Takes ownership of pKey and frees it on every path. Results are sorted but, unlike
    // SearchAll, not made unique.
    m_tCall = std::chrono::steady_clock::now();
    clist* pResult = nullptr;
    const int r = mailimap_uid_search(m_pImap.get(), nullptr, pKey, &pResult);
    mailimap_search_key_free(pKey);
    if (r != MAILIMAP_NO_ERROR)
        return Fail(r, EStoreOp::ListMessages, "SEARCH");
    for (clistiter* it = pResult ? clist_begin(pResult) : nullptr; it; it = clist_next(it))
    {
        if (const auto* pUid = static_cast<const uint32_t*>(clist_content(it)); pUid && *pUid)
            pvecUids->push_back(*pUid);
    }
    if (pResult)
        mailimap_search_result_free(pResult);
    std::sort(pvecUids->begin(), pvecUids->end());
    return S_OK;
}

HRESULT CImapSession::Status(const std::string& strMailbox, DWORD* pcMessages, DWORD* pcUnseen)
{
    *pcMessages = 0;
    *pcUnseen = 0;
    if (!m_pImap)
        return NotConnected(EStoreOp::OpenFolder, "STATUS");
    // STATUS asks for MESSAGES and UNSEEN; a count the server leaves out stays 0.
    mailimap_status_att_list* pAtts = mailimap_status_att_list_new_empty();
    if (!pAtts)
        return E_OUTOFMEMORY;
    mailimap_status_att_list_add(pAtts, MAILIMAP_STATUS_ATT_MESSAGES);
    mailimap_status_att_list_add(pAtts, MAILIMAP_STATUS_ATT_UNSEEN);
    m_tCall = std::chrono::steady_clock::now();
    mailimap_mailbox_data_status* pStatus = nullptr;
    const int r = mailimap_status(m_pImap.get(), strMailbox.c_str(), pAtts, &pStatus);
    mailimap_status_att_list_free(pAtts);
    if (r != MAILIMAP_NO_ERROR)
    {
        if (pStatus)
            mailimap_mailbox_data_status_free(pStatus);
        return Fail(r, EStoreOp::OpenFolder, "STATUS");
    }
    if (pStatus && pStatus->st_info_list)
        for (clistiter* it = clist_begin(pStatus->st_info_list); it; it = clist_next(it))
        {
            auto* pInfo = static_cast<mailimap_status_info*>(clist_content(it));
            if (pInfo && pInfo->st_att == MAILIMAP_STATUS_ATT_MESSAGES)
                *pcMessages = pInfo->st_value;
            else if (pInfo && pInfo->st_att == MAILIMAP_STATUS_ATT_UNSEEN)
                *pcUnseen = pInfo->st_value;
        }
    if (pStatus)
        mailimap_mailbox_data_status_free(pStatus);
    return S_OK;
}

HRESULT CImapSession::Create(const std::string& strMailbox)
{
    if (!m_pImap)
        return NotConnected(EStoreOp::ListFolders, "CREATE");
    m_tCall = std::chrono::steady_clock::now();
    const int r = mailimap_create(m_pImap.get(), strMailbox.c_str());
    return r == MAILIMAP_NO_ERROR ? S_OK : Fail(r, EStoreOp::ListFolders, "CREATE");
}

HRESULT CImapSession::Delete(const std::string& strMailbox)
{
    if (!m_pImap)
        return NotConnected(EStoreOp::ListFolders, "DELETE");
    // The selection is forgotten before the command, so the next Select issues a real SELECT even
    // if DELETE fails.
    if (m_strSelected == strMailbox)
        m_strSelected.clear();
    m_tCall = std::chrono::steady_clock::now();
    const int r = mailimap_delete(m_pImap.get(), strMailbox.c_str());
    return r == MAILIMAP_NO_ERROR ? S_OK : Fail(r, EStoreOp::ListFolders, "DELETE");
}

HRESULT CImapSession::FetchLabels(uint32_t nUid, std::vector<std::string>* pvecLabels)
{
    pvecLabels->clear();
    if (!m_pImap)
        return NotConnected(EStoreOp::ReadMessage, "FETCH X-GM-LABELS");
    // UID FETCH of the message's labels. S_FALSE comes back when no reply names nUid; E_FAIL when
    // the reply has no labels or holds any unusable label.
    CFetchItems items;
    if (!items.Uid().GmailLabels().Ok())
        return E_OUTOFMEMORY;
    CSetPtr pSet(mailimap_set_new_single(nUid));
    if (!pSet)
        return E_OUTOFMEMORY;
    clist* pResult = nullptr;
    const HRESULT hr =
        UidFetch(pSet.get(), items, EStoreOp::ReadMessage, "FETCH X-GM-LABELS", &pResult);
    std::unique_ptr<clist, CFetchListDeleter> pList(pResult);
    if (FAILED(hr))
        return hr;
    for (clistiter* it = pList ? clist_begin(pList.get()) : nullptr; it; it = clist_next(it))
    {
        auto* pAtt = static_cast<mailimap_msg_att*>(clist_content(it));
        if (!pAtt || !pAtt->att_list)
            continue;
        uint32_t nFoundUid = 0;
        const clist* pLabels = nullptr;
        for (clistiter* itItem = clist_begin(pAtt->att_list); itItem; itItem = clist_next(itItem))
        {
            auto* pItem = static_cast<mailimap_msg_att_item*>(clist_content(itItem));
            if (!pItem)
                continue;
            if (pItem->att_type == MAILIMAP_MSG_ATT_ITEM_STATIC && pItem->att_data.att_static &&
                pItem->att_data.att_static->att_type == MAILIMAP_MSG_ATT_UID)
                nFoundUid = pItem->att_data.att_static->att_data.att_uid;
            else if (pItem->att_type == MAILIMAP_MSG_ATT_ITEM_EXTENSION &&
                     CGmailLabels::LabelsOf(pItem->att_data.att_extension_data))
                pLabels = CGmailLabels::LabelsOf(pItem->att_data.att_extension_data);
        }
        // Another client's change to another message may come along in between.
        if (nFoundUid != nUid)
            continue;
        m_lastOp = EStoreOp::ReadMessage;
        if (!pLabels)
        {
            m_strReason = Where() + " sent no labels for UID " + std::to_string(nUid);
            return E_FAIL;
        }
        for (clistiter* itLabel = clist_begin(const_cast<clist*>(pLabels)); itLabel;
             itLabel = clist_next(itLabel))
        {
            const auto* pszLabel = static_cast<const char*>(clist_content(itLabel));
            if (!pszLabel || !*pszLabel)
                continue; // an empty label names nothing to keep
            // strnlen stops at one byte past the limit, so an over-long label is caught without
            // measuring it in full.
            const std::string strLabel(pszLabel, strnlen(pszLabel, MAX_LABEL_BYTES + 1));
            // A label goes back to the server as it came: one it could not take back whole
            // is refused now, before anything is changed. Bytes as unsigned, so that 8-bit
            // ones are caught whatever the signedness of char.
            const bool bUsable = strLabel.size() <= MAX_LABEL_BYTES &&
                                 std::none_of(strLabel.begin(), strLabel.end(),
                                              [](unsigned char c) { return c < ' ' || c >= 0x7F; });
            if (!bUsable || pvecLabels->size() >= MAX_LABELS)
            {
                // All or nothing: one unusable label, or one too many, empties the whole result.
                pvecLabels->clear();
                m_strReason = Where() + " sent labels for UID " + std::to_string(nUid) +
                              " that cannot be kept (too many, too long, or with control or 8-bit "
                              "characters)";
                return E_FAIL;
            }
            pvecLabels->push_back(strLabel);
        }
        return S_OK;
    }
    return S_FALSE;
}

HRESULT CImapSession::AddLabels(uint32_t nUid, const std::vector<std::string>& vecLabels)
{
    if (!m_pImap)
        return NotConnected(EStoreOp::CommitMessage, "STORE X-GM-LABELS");
    struct CLabelsDeleter
    {
        void operator()(mailimap_msg_att_xgmlabels* p) const { mailimap_msg_att_xgmlabels_free(p); }
    };
    // Each label is copied; once added, the list owns the copy, and a copy the list refused is
    // freed here.
    std::unique_ptr<mailimap_msg_att_xgmlabels, CLabelsDeleter> pLabels(
        mailimap_msg_att_xgmlabels_new_empty());
    if (!pLabels)
        return E_OUTOFMEMORY;
    for (const std::string& strLabel : vecLabels)
    {
        char* psz = strdup(strLabel.c_str());
        if (!psz)
            return E_OUTOFMEMORY;
        if (mailimap_msg_att_xgmlabels_add(pLabels.get(), psz) != MAILIMAP_NO_ERROR)
        {
            free(psz);
            return E_OUTOFMEMORY;
        }
    }
    CSetPtr pSet(mailimap_set_new_single(nUid));
    if (!pSet)
        return E_OUTOFMEMORY;
    m_tCall = std::chrono::steady_clock::now();
    // "+" and not silent: the plain form is the one Gmail documents.
    const int r = mailimap_uid_store_xgmlabels(m_pImap.get(), pSet.get(), 1, 0, pLabels.get());
    return r == MAILIMAP_NO_ERROR ? S_OK : Fail(r, EStoreOp::CommitMessage, "STORE X-GM-LABELS");
}

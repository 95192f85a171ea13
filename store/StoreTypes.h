// Basic types, result codes and records of the mail store interface.
#pragma once

#include <cstdint>
#include <string>

using HRESULT = int32_t;
using DWORD = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
/// Owner window handed to IStoreNamespace::Initialize; the store never uses it.
using HWND = void*;
/// Opaque enumeration handle; null means "no enumeration".
using HENUMSTORE = void*;
/// Batch lock of the store; the Maildir store takes none, callers pass nullptr.
using HBATCHLOCK = void*;

constexpr HRESULT S_OK = 0;
/// Success that ends an enumeration ("no more items").
constexpr HRESULT S_FALSE = 1;

// Failure codes carry the familiar Windows values so that "0x%x" prints well-known numbers.
/// A call made in the wrong state (e.g. before Initialize).
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
/// The user cancelled the call while it ran.
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
/// A message or folder id, or a file, that does not exist (any more).
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
/// The store root (or a folder directory) does not exist.
constexpr HRESULT STG_E_PATHNOTFOUND = static_cast<HRESULT>(0x80030003u);
/// Writing failed for a reason other than a full disk (I/O error, rename failed).
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
/// Reading failed (I/O error).
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
/// The disk (or the user's quota) is full.
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
/// The store root exists but is not a Maildir (no cur/, new/ and tmp/ directories).
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);
/// A mail server refused the login (ERROR_LOGON_FAILURE).
constexpr HRESULT STORE_E_LOGONFAILED = static_cast<HRESULT>(0x8007052Eu);
/// A mail server did not answer in time (ERROR_TIMEOUT).
constexpr HRESULT STORE_E_TIMEOUT = static_cast<HRESULT>(0x800705B4u);
/// The connection to a mail server was lost (ERROR_CONNECTION_ABORTED).
constexpr HRESULT STORE_E_CONNECTIONLOST = static_cast<HRESULT>(0x800704D4u);
/// The identity names a kind of store this build cannot open.
constexpr HRESULT STORE_E_UNSUPPORTED = static_cast<HRESULT>(0x80070032u);
/// A mail server's certificate could not be verified (and was not pinned), or the server
/// offers no encrypted channel (CERT_E_UNTRUSTEDROOT).
constexpr HRESULT STORE_E_CERTIFICATE = static_cast<HRESULT>(0x800B0109u);
/// The user gave no password when one was asked for (ERROR_CANCELLED).
constexpr HRESULT STORE_E_NOPASSWORD = static_cast<HRESULT>(0x800704C7u);
/// A commit stored the new message, but the server could only mark the message it replaces
/// \Deleted (it cannot expunge one message alone): the user's mail client removes it on its next
/// expunge. A success code.
constexpr HRESULT STORE_S_OLDMARKEDONLY = static_cast<HRESULT>(0x00040310u);
/// A stream was used after it was committed, or committed twice.
constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102u);

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

/// Time as 100 ns ticks since 1601-01-01 UTC, in two 32-bit halves (low first).
struct FILETIME
{
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

/// Special folder types. Values are fixed: callers compare and store the numbers.
enum SPECIALFOLDER : LONG
{
    FOLDER_NOTSPECIAL = -1,
    FOLDER_INBOX = 0,
    FOLDER_OUTBOX = 1,
    FOLDER_SENT = 2,
    FOLDER_DELETED = 3,
    FOLDER_DRAFT = 4,
};

/// Folder id of the store's root, the parent of all top-level folders (Inbox among them).
constexpr DWORD FOLDERID_ROOT = 0;
/// Folder id of the Inbox (the Maildir root directory's own messages).
constexpr DWORD FOLDERID_INBOX = 1;
/// "All messages" as the first message id of GetFirstMessage.
constexpr DWORD MESSAGEID_FIRST = 0xFFFFFFFFu;

constexpr int CCHMAX_FOLDER_NAME = 256;

/// Properties of one folder. Set cbSize to sizeof(FOLDERPROPS) (280) before a call.
struct FOLDERPROPS
{
    DWORD cbSize = sizeof(FOLDERPROPS);
    DWORD dwFolderId = 0;
    LONG cSubFolders = 0;            ///< number of direct sub-folders
    LONG sfType = FOLDER_NOTSPECIAL; ///< a SPECIALFOLDER value
    DWORD cUnread = 0;  ///< messages without the Maildir "S" flag (filled by GetFolderProps only)
    DWORD cMessage = 0; ///< messages in new/ and cur/ (filled by GetFolderProps only)
    char szName[CCHMAX_FOLDER_NAME] = {}; ///< UTF-8 display name, zero-terminated, cut to 255 bytes
};
static_assert(sizeof(FOLDERPROPS) == 280);

/// A message's state: bits of MESSAGEPROPS::dwState and STORECOMMITPROPS::dwState. Each store
/// maps them to its own form (Maildir: the flag letters S R F D T P of the file name, and the
/// file being in new/; IMAP: \Seen \Answered \Flagged \Draft \Deleted $Forwarded, \Recent).
enum : DWORD
{
    MSG_STATE_SEEN = 0x01,
    MSG_STATE_ANSWERED = 0x02,
    MSG_STATE_FLAGGED = 0x04,
    MSG_STATE_DRAFT = 0x08,
    MSG_STATE_TRASHED = 0x10,
    MSG_STATE_PASSED = 0x20, ///< forwarded
    MSG_STATE_NEW = 0x40,    ///< not yet seen by any mail client (Maildir: still in new/)
};

/// Properties of one message as the enumeration delivers them. The strings belong to the
/// store (one allocation per record); free them only with IStoreFolder::FreeMessageProps.
/// Each string may be null, but pszKey and pszKeywords are set for every listed message.
/// The design's 32-bit record is 68 bytes; with 64-bit pointers it is larger, so set
/// cbSize to sizeof(MESSAGEPROPS) (68 is accepted as well).
struct MESSAGEPROPS
{
    DWORD cbSize = sizeof(MESSAGEPROPS);
    DWORD dwReserved = 0;
    DWORD dwMessageId = 0;
    DWORD dwLanguage = 0;
    DWORD dwState = 0;   ///< MSG_STATE_* bits
    DWORD cbMessage = 0; ///< file size in bytes (saturated at 0xFFFFFFFF)
    DWORD dwPriority = 0;
    FILETIME ftReceived;              ///< the file's modification time, UTC
    FILETIME ftSent;                  ///< not read from the message; equals ftReceived
    char* pszSubject = nullptr;       ///< decoded Subject, UTF-8
    char* pszDisplayTo = nullptr;     ///< first recipient's display name (or address), UTF-8
    char* pszDisplayFrom = nullptr;   ///< sender's display name (or address), UTF-8
    char* pszNormalSubject = nullptr; ///< subject without leading "Re:"/"Fw:"/"Fwd:" prefixes
    DWORD dwFlags = 0;                ///< MSGPROP_* bits
    /// The message's stable key within its folder, valid across runs and processes as long as
    /// the message exists (Maildir: the file's base name, which a flag change keeps; IMAP:
    /// UIDVALIDITY and UID). IStoreFolder::GetMessageIdByKey turns it into an id again.
    char* pszKey = nullptr;
    /// The message's keywords (user flags), separated by single spaces; "" when none.
    char* pszKeywords = nullptr;
    /// The number of attachments when the listing knows it without reading the whole message
    /// (0 for a message that has none), else -1: then IMimeMessage::GetFlags tells.
    LONG nAttachments = -1;
    /// The size of the largest part of the message (a leaf, or an attached message as a
    /// whole) as the listing knows it without reading the message, or 0xFFFFFFFF when it does
    /// not: no attachment's content is larger, so a rule on attachment sizes can be decided
    /// without the message's text.
    DWORD cbLargestPart = 0xFFFFFFFF;
};

/// Bits of MESSAGEPROPS::dwFlags.
enum : DWORD
{
    /// The file's lines end in LF (else CR LF). The store reads both as CR LF; a message that
    /// replaces this one should be written in the same form (CLineEnds::FromCrlf).
    MSGPROP_LF_LINE_ENDS = 0x10000,
};

/// A list of message ids. Set cbSize to sizeof(MESSAGEIDLIST) (12 is accepted as well).
struct MESSAGEIDLIST
{
    DWORD cbSize = sizeof(MESSAGEIDLIST);
    DWORD cMsgs = 0;
    const DWORD* prgdwMsgId = nullptr;
};

/// Optional extra of IStoreFolder::CommitStream: the received time, state and keywords the new
/// message gets, or the message it takes the place of.
struct STORECOMMITPROPS
{
    DWORD cbSize = sizeof(STORECOMMITPROPS);
    bool bHasReceived = false; ///< use ftReceived as the message's received time (else: now)
    FILETIME ftReceived;
    DWORD dwState = 0; ///< MSG_STATE_* bits (MSG_STATE_NEW: filed as new)
    std::string
        strKeywords; ///< keywords separated by spaces; ones the store cannot keep are dropped
    /// When not 0: the message of this folder that the new one replaces. The new message then
    /// takes that message's state as it is at the commit (its state and keywords, received time
    /// to the nanosecond, and for Maildir its file mode), and the fields above are not used.
    /// The commit fails with STG_E_FILENOTFOUND when that message is gone.
    DWORD dwReplacesId = 0;
};

/// Flag of IStoreFolder::DeleteMessage: remove the message for good, leaving no copy.
constexpr DWORD DELETE_PERMANENT = 0x1;

/// Where IStoreFolder::DeleteMessage put the deleted message.
struct STOREDELETERESULT
{
    /// The folder and id of the copy in Deleted Items; both 0 when no copy was left (deleted
    /// in Deleted Items itself, or with DELETE_PERMANENT).
    DWORD dwCopyFolderId = 0;
    DWORD dwCopyId = 0;
};

/// What a store call was doing when it failed.
enum class EStoreOp
{
    None,
    OpenStore, ///< opening the store of an identity
    ListFolders,
    OpenFolder,
    ListMessages,
    ReadMessage,
    WriteMessage,  ///< writing a new message's text
    CommitMessage, ///< storing a new message in its folder
    DeleteMessage,
    Connect, ///< reaching a mail server
    Login,   ///< logging in to a mail server
};

/// The details of a store call's failure, as values for the window and the command line to put
/// into their own words: what failed, on which folder and file, and the system's reason.
struct CStoreError
{
    HRESULT hr = S_OK;
    EStoreOp op = EStoreOp::None;
    std::string strFolder; ///< the folder's path of display names ("Archief/2024"), or ""
    std::string strPath;   ///< the file or directory (or server) concerned, or ""
    int nErrno = 0;        ///< the system's error number, 0 when none
    std::string strReason; ///< a server's own words (IMAP), or ""
};

/// Bit of IMimeMessage::GetFlags: some leaf part of the message is an attachment.
constexpr DWORD IMF_ATTACHMENTS = 0x1;

/// FILETIME <-> Unix time helpers (seconds and nanoseconds since 1970 UTC).
FILETIME FileTimeFromUnix(int64_t nSeconds, int64_t nNanoseconds);
/// Returns false when the time lies before 1970 (then *pnSeconds and *pnNanoseconds are 0).
bool UnixFromFileTime(const FILETIME& ft, int64_t* pnSeconds, int64_t* pnNanoseconds);
uint64_t FileTimeToU64(const FILETIME& ft);
FILETIME FileTimeFromU64(uint64_t nTicks);

#pragma once
// The archive beside the store: for every rewritten message its original, compressed, each
// removed attachment as a file the user can open, and a line in an append-only manifest.

#include "attachments/CArchiveFailure.h"
#include "attachments/CMessageReplacer.h"
#include "attachments/CPreviewState.h"

#include "store/StoreTypes.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vt
{

struct CArchiveRecord;

/// One removed attachment to keep.
struct CArchiveAttachment
{
    std::string strName;    ///< as the attachment list shows it (UTF-8); never used as a path
    std::string strType;    ///< media type
    std::string_view bytes; ///< decoded content (the caller's)
    // Filled by Keep:
    std::string strPath;   ///< the file it was kept in
    std::string strSha256; ///< of bytes, hex
};

/// What the manifest says of one message.
struct CArchiveEntry
{
    std::string strStore;
    std::string strFolder;
    std::string strKeyBefore;
    std::string strMessageId; ///< the Message-ID field's value ("" when none)
    std::string strSubject;   ///< decoded, UTF-8
    int64_t nReceived = 0;    ///< Unix seconds
    DWORD dwState = 0;        ///< MSG_STATE_* bits
    std::string strKeywords;
    uint64_t cbBefore = 0;
    std::vector<CArchiveAttachment> vecAttachments;
    // Filled by Keep:
    std::string strOriginalPath; ///< the original message, zstd-compressed
};

/// An archive folder. Keep writes everything of one message and flushes it to the disk before
/// it returns, so the caller may then replace the message: the original is always in the store
/// or in the archive. Nothing in the archive is ever overwritten.
class CArchive
{
public:
    /// The archive's folder unless the user picks one: $XDG_DATA_HOME (else ~/.local/share)
    /// /Brannick/parclip/archive.
    static std::string DefaultRoot();

    /// An archive at strRoot (made absolute, so that the notes name a path that stays valid).
    explicit CArchive(const std::string& strRoot);

    const std::string& Root() const { return m_strRoot; }
    /// This run's name in the manifest (time and process), to restore a run as a whole.
    const std::string& Run() const { return m_strRun; }
    std::string ManifestPath() const { return m_strRoot + "/manifest.jsonl"; }

    /// What the manifest says of message `old`, loaded in `state`, when the attachments of
    /// `state` at the indexes vecTaken go (store and folder are the caller's to fill). The
    /// attachments' bytes point into `state`, which must stay as it is until Keep.
    static CArchiveEntry EntryOf(const CPreviewState& state, const COldMessage& old,
                                 const std::vector<size_t>& vecTaken);
    /// The message's text as its file held it, for Keep: the state's text in the old message's
    /// line ends.
    static std::string OriginalOf(const CPreviewState& state, const COldMessage& old);

    /// Writes the original (strOriginal, the message's bytes) and the attachments of *pEntry
    /// under a folder of their own, flushes them and their folders, then appends an "archived"
    /// line to the manifest and flushes it. S_OK, or a failure with *pstrWhy (the disk full:
    /// STG_E_MEDIUMFULL) after which the message must stay as it is.
    HRESULT Keep(std::string_view strOriginal, CArchiveEntry* pEntry, std::string* pstrWhy);
    /// The bytes Keep would write for strOriginal and the attachments of entry: the compressed
    /// original and each attachment's file.
    static uint64_t KeptBytes(std::string_view strOriginal, const CArchiveEntry& entry);
    /// After a failed Keep: what failed, for the window's words (*pstrWhy is English).
    const CArchiveFailure& LastFailure() const { return m_lastFailure; }

    /// Appends a "stored" line: the message of entry now is strKeyAfter, cbAfter bytes.
    HRESULT NoteStored(const CArchiveEntry& entry, const std::string& strKeyAfter, uint64_t cbAfter,
                       std::string* pstrWhy);

    /// Appends a "restored" line: the original of record is back in the store as strKeyRestored;
    /// bStrippedFound false when the stripped message was not found and so is still there.
    HRESULT NoteRestored(const CArchiveRecord& record, const std::string& strKeyRestored,
                         uint64_t cbRestored, bool bStrippedFound, std::string* pstrWhy);

    /// Removes the files of record (its message's folder, and the day's folder when that is
    /// empty then) and appends a "pruned" line. Only a folder two levels below the root, as Keep
    /// makes them, is touched; anything else the manifest may name is refused (E_INVALIDARG).
    HRESULT Prune(const CArchiveRecord& record, std::string* pstrWhy);

    /// Whether strPath names a file inside the archive folder (by its path alone).
    bool Holds(const std::string& strPath) const;

    /// A file name for strName that names a file inside the folder it is put in and nothing
    /// else: no path part, no control byte, no reserved device name, at most 150 bytes with its
    /// extension kept, and unlike every name in *pUsed (to which it is added).
    static std::string SafeFileName(std::string_view strName, std::set<std::string>* pUsed);

private:
    HRESULT AppendLine(const std::string& strLine, std::string* pstrWhy);

    std::string m_strRoot;
    CArchiveFailure m_lastFailure;
    std::string m_strRun;
};

} // namespace vt

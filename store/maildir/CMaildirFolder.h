// One Maildir folder behind IStoreFolder.
#pragma once

#include "store/CDisplayText.h"
#include "store/CFileHandle.h"
#include "store/CStoreFolderBase.h"
#include "store/IStoreFolder.h"
#include "store/maildir/CMaildirKeywords.h"
#include "store/maildir/CMaildirStore.h"
#include "store/maildir/CMaildirStream.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/// A folder of a CMaildirStore: lists new/ and cur/, reads, deletes and adds message files.
class CMaildirFolder : public CStoreFolderBase
{
public:
    CMaildirFolder(std::shared_ptr<CMaildirStore> pStore, const CFolderEntry& folder);
    ~CMaildirFolder() override;

    HRESULT OpenMessage(DWORD dwMessageId, IStream** ppStream) override;
    HRESULT OpenMessage(DWORD dwMessageId, IMimeMessage** ppMessage) override;
    HRESULT DeleteMessages(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                           void* pProgress) override;
    HRESULT DeleteMessage(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult) override;
    HRESULT GetMessageIdByKey(const char* pszKey, DWORD* pdwMessageId) override;
    HRESULT FindReplacement(const char* pszKey, DWORD cbMessage, DWORD* pdwMessageId) override;
    HRESULT GetMessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps) override;
    HRESULT GetLastError(CStoreError* pError) override;
    HRESULT CreateStream(HBATCHLOCK hBatchLock, DWORD dwReserved, IStream** ppStream,
                         DWORD* pdwMessageId) override;
    HRESULT CommitStream(HBATCHLOCK hBatchLock, DWORD dwFlags, DWORD dwMsgFlags, IStream* pStream,
                         DWORD dwMessageId, IMimeMessage* pMessage,
                         const STORECOMMITPROPS* pCommit) override;

    /// Most bytes of a message's head read to find Subject, From and To; a longer header is
    /// scanned only this far.
    static constexpr size_t MAX_HEAD_BYTES = 1 << 20;

private:
    struct CSnapEntry
    {
        std::string m_strName;
        int64_t m_nTimeNs = 0;
        uint64_t m_nSize = 0;
        bool m_bNew = false;
    };
    struct CMessageEnum : CStoreEnum
    {
        std::vector<CSnapEntry> m_vecEntries;
        size_t m_nNext = 0;
        CFileHandle m_fdNew, m_fdCur;
        CMaildirKeywords m_keywords;
        int m_nRescans = 0; ///< rescans made for files renamed since the listing
        /// base name -> (current name, in new/) after a rescan, for files renamed meanwhile
        std::unordered_map<std::string, std::pair<std::string, bool>> m_mapCurrent;
    };

    HRESULT FirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                         std::unique_ptr<CStoreEnum>* ppEnum) override;
    HRESULT NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps) override;
    // Every listing call starts the record and records its failures, the checks' too.
    void BeginListing() override { CStoreErrors::Begin(); }
    HRESULT FailListing(HRESULT hr) override { return Fail(hr, EStoreOp::ListMessages); }
    HRESULT DeleteById(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult);
    HRESULT NewStream(IStream** ppStream, DWORD* pdwMessageId);
    HRESULT Commit(CMaildirWriteStream& stream, const STORECOMMITPROPS* pCommit);
    HRESULT IdByKey(std::string_view strKey, DWORD* pdwMessageId);
    /// Reads the head of every message once and notes which ones carry a replace marker.
    HRESULT ScanReplacements();
    /// The message's file (or the folder's directory when dwMessageId is 0), for error details.
    std::string MessagePath(DWORD dwMessageId);
    /// Records a failure of a call of this folder (on message dwMessageId, if any); returns hr.
    HRESULT Fail(HRESULT hr, EStoreOp op, DWORD dwMessageId = 0);
    /// Fills *pProps for a listed file, reading its head from fd (no texts when fd is invalid).
    HRESULT FillProps(const CSnapEntry& entry, const CFileHandle& fd,
                      const CMaildirKeywords& keywords, MESSAGEPROPS* pProps);
    HRESULT MessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps);
    /// Fills *pProps with the next entry that still exists; S_FALSE at the end.
    HRESULT NextListed(CMessageEnum& messageEnum, MESSAGEPROPS* pProps);
    /// Opens a listed file; when it vanished, looks for the same base name under other flags.
    /// Returns the open file, or an invalid handle when the message is gone.
    CFileHandle OpenListed(CMessageEnum& messageEnum, CSnapEntry& entry, int* pnErr);
    /// Finds the current file of a message (which may have been renamed since it was listed).
    /// Sets *pbNew and *pstrName; STG_E_FILENOTFOUND when it is gone.
    HRESULT LocateMessage(int fdFolder, CMessageEntry& entry);
    /// Moves the message's file into fdTrash (a Deleted Items folder; *pstrCopy gets the name
    /// it has there) or, with bRemove, removes it; finds it again when it is renamed meanwhile.
    HRESULT DeleteOne(int fdFolder, int fdTrash, bool bRemove, CMessageEntry& entry,
                      std::string* pstrCopy);
    /// Opens the message's file for reading (regular files only, no symlinks).
    HRESULT OpenMessageFile(DWORD dwMessageId, CFileHandle* pfd);
    /// Fills *pFinish with the current state (flags, place, time, mode) of message
    /// dwMessageId; STG_E_FILENOTFOUND when it is gone.
    HRESULT TakeStateOf(int fdFolder, DWORD dwMessageId, CMaildirWriteStream::CFinish* pFinish);

    std::shared_ptr<CMaildirStore> m_pStore;
    DWORD m_dwFolderId;
    LONG m_nType;
    bool m_bVirtual;
    CDisplayText m_displayText;
    std::string m_strHead; ///< read buffer of the enumeration, reused between messages
    /// Replace markers found by ScanReplacements: marker value -> base name of the message
    /// that carries it. Pairs are left only by runs that were stopped, so one scan per folder
    /// object finds them.
    std::unordered_map<std::string, std::string> m_mapReplacements;
    bool m_bReplacementsScanned = false;
};

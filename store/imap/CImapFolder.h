// One IMAP mailbox behind IStoreFolder.
#pragma once

#include "store/CDisplayText.h"
#include "store/CStoreFolderBase.h"
#include "store/IStoreFolder.h"
#include "store/imap/CImapAccount.h"

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

/// A selectable mailbox of a CImapAccount. Message ids are UIDs, valid with the UIDVALIDITY
/// the folder saw when it was opened; when the server changes it, every call on a message
/// fails instead of reaching another message.
class CImapFolder : public CStoreFolderBase
{
public:
    CImapFolder(std::shared_ptr<CImapAccount> pAccount, const CImapFolderEntry& folder);

    /// Selects the mailbox and notes its UIDVALIDITY.
    HRESULT Open();

    HRESULT OpenMessage(DWORD dwMessageId, IStream** ppStream) override;
    HRESULT OpenMessage(DWORD dwMessageId, IMimeMessage** ppMessage) override;
    HRESULT DeleteMessages(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                           void* pProgress) override;
    HRESULT DeleteMessage(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult) override;
    HRESULT GetMessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps) override;
    HRESULT GetMessageIdByKey(const char* pszKey, DWORD* pdwMessageId) override;
    HRESULT FindReplacement(const char* pszKey, DWORD cbMessage, DWORD* pdwMessageId) override;
    HRESULT GetLastError(CStoreError* pError) override;
    HRESULT CreateStream(HBATCHLOCK hBatchLock, DWORD dwReserved, IStream** ppStream,
                         DWORD* pdwMessageId) override;
    HRESULT CommitStream(HBATCHLOCK hBatchLock, DWORD dwFlags, DWORD dwMsgFlags, IStream* pStream,
                         DWORD dwMessageId, IMimeMessage* pMessage,
                         const STORECOMMITPROPS* pCommit) override;

    uint32_t GetUidValidity() const { return m_nUidValidity; }

private:
    struct CMessageEnum : CStoreEnum
    {
        std::vector<CImapMessageInfo> m_vecInfo;
        size_t m_nNext = 0;
    };

    /// Selects the mailbox when another is selected; a changed UIDVALIDITY fails. *pInfo (may
    /// be null) gets what the last SELECT reported.
    HRESULT EnsureSelected(CImapSelectInfo* pInfo = nullptr);
    /// Keeps the cache true after the folder's own expunge or move of nUid.
    void ForgetCached(uint32_t nUid);
    /// The UID an id stands for (ids of committed streams are mapped to their UIDs).
    uint32_t UidOf(DWORD dwMessageId) const;
    /// Fetches the listing record of one message; STG_E_FILENOTFOUND when it is gone.
    /// A missing message is recorded as a failure of op, the call the caller makes.
    HRESULT FetchOne(uint32_t nUid, CImapMessageInfo* pInfo, EStoreOp op = EStoreOp::ReadMessage);
    HRESULT FillProps(const CImapMessageInfo& info, MESSAGEPROPS* pProps);
    /// The checks' failures are not recorded; the listing's are, unless recorded already.
    HRESULT FirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                         std::unique_ptr<CStoreEnum>* ppEnum) override;
    HRESULT NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps) override;
    HRESULT ReadListing(DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                        std::unique_ptr<CStoreEnum>* ppEnum);
    HRESULT FetchText(DWORD dwMessageId, std::string* pstrText);
    HRESULT DeleteById(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult);
    /// Removes exactly message nUid for good: \Deleted, then UID EXPUNGE of that UID alone.
    HRESULT RemoveUid(uint32_t nUid);
    HRESULT Commit(const std::string& strText, const STORECOMMITPROPS* pCommit, uint32_t* pnUid);
    /// Expunges the originals that a stopped replace marked \Deleted but did not expunge, when
    /// their rebuilt messages are in the folder. Best effort: a failure leaves them as they were.
    void FinishMarkedOriginals();
    /// The UID of a live message whose marker names the message with key strKey and cbMessage
    /// bytes: S_OK, S_FALSE when there is none (*pnUid 0), or a failure.
    HRESULT FindMarked(const std::string& strKey, DWORD cbMessage, uint32_t* pnUid);
    /// Reads which messages carry a marker, and what each names, unless that is known for the
    /// present selection of the mailbox and recent.
    HRESULT LoadMarkers();
    /// Notes the marker of a message this folder stored (strText: its text) as message nUid.
    void NoteMarker(const std::string& strText, uint32_t nUid);
    /// Checks that message nUid is there with cbText bytes; *pInfo (may be null) gets its record.
    HRESULT CheckAppended(uint32_t nUid, size_t cbText, CImapMessageInfo* pInfo = nullptr);
    /// The replace for a full account: the original is kept on the local disk (flushed), removed
    /// from the server, the rebuilt message appended and checked, and only then the local copy
    /// removed; when the rebuilt message still does not fit, the original is appended again.
    HRESULT ReplaceWhenFull(const std::string& strNew, uint32_t nOldUid, DWORD dwState,
                            const std::string& strKeywords, bool bHasDate, int64_t nReceived,
                            uint32_t* pnUid);
    /// Moves message nUid into the Trash (UID MOVE, else COPY, \Deleted and UID EXPUNGE of that
    /// UID). *pnTrashUid and *pnValidity (when given): its UID there (COPYUID) and the UIDVALIDITY
    /// it is valid with, 0 when the server named none.
    HRESULT MoveToTrash(uint32_t nUid, DWORD* pdwTrashId, std::string* pstrTrash,
                        uint32_t* pnTrashUid, uint32_t* pnValidity);
    /// The server is Gmail (X-GM-EXT-1): an expunge from a label folder removes only the label
    /// and frees nothing, and APPEND carries no labels.
    bool IsGmail() const;
    /// Gmail: the labels of message nUid its replacement must get, without the one this folder
    /// stands for (the APPEND into the folder gives that one).
    HRESULT ReadGmailLabels(uint32_t nUid, std::vector<std::string>* pvecLabels);
    /// Gmail: gives the replacement nNewUid (stored and checked) the old message's labels, then
    /// deletes the old message nOldUid for good through the Trash. A failure before the old
    /// message moves leaves it where it was.
    HRESULT FinishGmailReplace(uint32_t nOldUid, uint32_t nNewUid,
                               const std::vector<std::string>& vecLabels);
    /// Gmail: deletes message nUid for good: into the Trash, there \Deleted and UID EXPUNGE of
    /// its UID alone, then this folder is selected again. *pbGone (when given): the message has
    /// left this folder, also when a later step failed.
    HRESULT PurgeOnGmail(uint32_t nUid, bool* pbGone = nullptr);
    std::string KeyOf(uint32_t nUid) const;
    /// Records a failure that the session's last command caused; returns hr.
    HRESULT FailSession(HRESULT hr);

    std::shared_ptr<CImapAccount> m_pAccount;
    DWORD m_dwFolderId;
    std::string m_strMailbox;
    LONG m_nType;
    uint32_t m_nUidValidity = 0;
    CDisplayText m_displayText;
    /// Ids CreateStream handed out (counting down from the top, where no UID lives) and the
    /// UID each became at its commit.
    std::map<DWORD, uint32_t> m_mapStreamIds;
    DWORD m_dwNextStreamId = 0xFFFFFFFEu;
    /// Old messages a commit replaced and removed: deleting them again is done already.
    std::set<uint32_t> m_setReplaced;
    /// The folder's markers (their value: the replaced message's size and key) and the UID of
    /// the message carrying each, as read under SELECT number m_nMarkersSelect at
    /// m_tMarkers. A hit is checked on the server before it counts; a miss costs nothing.
    std::map<std::string, uint32_t> m_mapMarkers;
    uint64_t m_nMarkersSelect = 0;
    std::chrono::steady_clock::time_point m_tMarkers;
    bool m_bMarkersKnown = false;
    /// The record of the message the last commit stored and checked, for the properties asked
    /// for right after (UID 0: none).
    CImapMessageInfo m_lastAdded;
    /// The records of the last listing, by UID, as read under SELECT number m_nListedSelect at
    /// m_tListed: a run that goes through the messages just listed asks for no record again.
    std::unordered_map<uint32_t, CImapMessageInfo> m_mapListed;
    uint64_t m_nListedSelect = 0;
    std::chrono::steady_clock::time_point m_tListed;
};

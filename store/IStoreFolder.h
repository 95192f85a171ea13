// One folder of the mail store: its messages.
#pragma once

#include "store/IMimeMessage.h"
#include "store/IStream.h"

/// A folder opened from IStoreNamespace. Message ids are those of the namespace that opened
/// the folder and stay valid for its lifetime (until the message is deleted).
class IStoreFolder : public IStoreUnknown
{
public:
    /// Starts an enumeration of the folder's messages in store order (received time, then
    /// stable key), from dwMsgIdFirst on (MESSAGEID_FIRST: from the first). Fills *pProps with the
    /// first message and sets *phEnum. Returns S_OK with a message, S_FALSE when there is none
    /// (then *phEnum is null), or a failure. dwFlags and dwMsgFlags must be 0.
    virtual HRESULT GetFirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst,
                                    MESSAGEPROPS* pProps, HENUMSTORE* phEnum) = 0;
    /// Fills *pProps with the next message: S_OK, S_FALSE at the end, or a failure.
    virtual HRESULT GetNextMessage(HENUMSTORE hEnum, DWORD dwFlags, MESSAGEPROPS* pProps) = 0;
    /// Ends an enumeration; hEnum is invalid afterwards. A null handle is accepted.
    virtual HRESULT GetMessageClose(HENUMSTORE hEnum) = 0;
    /// Frees the strings of *pProps filled by an enumeration and sets them to null.
    virtual HRESULT FreeMessageProps(MESSAGEPROPS* pProps) = 0;

    /// Opens message dwMessageId as a stream of its whole text. *ppStream is the caller's
    /// (Release it). STG_E_FILENOTFOUND when the message is gone, E_ACCESSDENIED when it
    /// cannot be read.
    virtual HRESULT OpenMessage(DWORD dwMessageId, IStream** ppStream) = 0;
    /// Opens message dwMessageId as a parsed message (for GetFlags). *ppMessage is the caller's.
    virtual HRESULT OpenMessage(DWORD dwMessageId, IMimeMessage** ppMessage) = 0;

    /// Deletes the listed messages: from a normal folder they move to Deleted Items (created
    /// when missing; the file keeps its time), in Deleted Items they are removed. dwReserved
    /// must be 0, pProgress null. Stops at the first failure; messages before it are deleted.
    virtual HRESULT DeleteMessages(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                                   void* pProgress) = 0;
    /// Deletes one message as DeleteMessages does, or for good with DELETE_PERMANENT, and tells
    /// in *pResult (may be null) where its copy went. S_OK or a failure (nothing deleted).
    virtual HRESULT DeleteMessage(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult) = 0;

    /// Fills *pProps (cbSize set by the caller) with the properties of message dwMessageId, as
    /// an enumeration would, without listing the folder. Free them with FreeMessageProps.
    /// STG_E_FILENOTFOUND when the message is gone.
    virtual HRESULT GetMessageProps(DWORD dwMessageId, MESSAGEPROPS* pProps) = 0;

    /// The id of the message whose stable key (MESSAGEPROPS::pszKey) is pszKey, found without
    /// listing the folder's properties. STG_E_FILENOTFOUND when it is not (any more) in the folder.
    virtual HRESULT GetMessageIdByKey(const char* pszKey, DWORD* pdwMessageId) = 0;

    /// The id of a message of this folder stored to replace the message whose stable key is
    /// pszKey and whose size is cbMessage (its CReplaceMarker field names them). A replace
    /// interrupted after the new message was stored leaves such a pair. S_OK with the id, S_FALSE
    /// when there is none, or a failure.
    virtual HRESULT FindReplacement(const char* pszKey, DWORD cbMessage, DWORD* pdwMessageId) = 0;

    /// Details of the last failed call of this folder or of a stream it opened (the store's
    /// namespace shares them). S_OK; *pError has hr S_OK when nothing failed yet.
    virtual HRESULT GetLastError(CStoreError* pError) = 0;

    /// Makes a writable stream for a new message of this folder and the id the message will
    /// have. Nothing is visible in the folder until CommitStream. Release without a commit
    /// discards the text.
    virtual HRESULT CreateStream(HBATCHLOCK hBatchLock, DWORD dwReserved, IStream** ppStream,
                                 DWORD* pdwMessageId) = 0;
    /// Stores the stream's text as message dwMessageId (the id CreateStream gave): flushed to disk
    /// and renamed into place, so the message is either complete or absent. pCommit (may be
    /// null) gives the received time, state and keywords, or the message it replaces.
    /// pMessage must be null. The caller still releases the stream. After a failure nothing is
    /// added to the folder. S_OK, or STORE_S_OLDMARKEDONLY when the replaced message could only
    /// be marked deleted.
    virtual HRESULT CommitStream(HBATCHLOCK hBatchLock, DWORD dwFlags, DWORD dwMsgFlags,
                                 IStream* pStream, DWORD dwMessageId, IMimeMessage* pMessage,
                                 const STORECOMMITPROPS* pCommit = nullptr) = 0;
};

// One folder of a memory store behind IStoreFolder.
#pragma once

#include "tests/support/CMemoryStoreData.h"

#include "store/CStoreFolderBase.h"

#include <memory>
#include <string>
#include <vector>

namespace vt::test
{

/// A folder of a CMemoryStore: lists, reads, deletes and adds messages held in memory, with the
/// Maildir folder's results, properties and error details.
class CMemoryFolder : public CStoreFolderBase
{
public:
    CMemoryFolder(std::shared_ptr<CMemoryStoreData> pData, DWORD dwFolderId);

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

private:
    struct CMessageEnum : CStoreEnum
    {
        std::vector<DWORD> m_vecIds; ///< the folder's messages at the start, in store order
        size_t m_nNext = 0;
    };

    HRESULT FirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                         std::unique_ptr<CStoreEnum>* ppEnum) override;
    /// Fills *pProps with the next listed message that still exists; S_FALSE at the end.
    HRESULT NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps) override;
    // As the Maildir folder: the listing calls' failures are recorded, the checks' too.
    HRESULT FailListing(HRESULT hr) override;
    /// Fills *pProps as the Maildir folder does for a file with that text, time and state.
    HRESULT FillProps(const CMemoryMessageEntry& entry, MESSAGEPROPS* pProps);
    /// The live message dwMessageId of this folder, or null.
    CMemoryMessageEntry* FindOwn(DWORD dwMessageId);
    HRESULT DeleteById(DWORD dwMessageId, DWORD dwFlags, STOREDELETERESULT* pResult);
    /// Stores strText as message dwMessageId with the state pCommit gives or takes over;
    /// STG_E_REVERTED when the stream was committed already.
    HRESULT Commit(DWORD dwMessageId, const std::string& strText, bool bCommitted,
                   const STORECOMMITPROPS* pCommit);

    std::shared_ptr<CMemoryStoreData> m_pData;
    DWORD m_dwFolderId;
    LONG m_nType;
};

} // namespace vt::test

#pragma once
// A folder of a network store whose calls run on the store's own thread.

#include "app/CStoreWorker.h"
#include "store/CStoreFolderBase.h"

#include <memory>
#include <vector>

namespace vt
{

/// The folder side of CWorkerNamespace. A listing is read whole on the worker at
/// GetFirstMessage and handed out from memory, one call instead of one per message.
class CWorkerFolder : public CStoreFolderBase
{
public:
    /// Takes over the reference pInner carries.
    CWorkerFolder(std::shared_ptr<CStoreWorker> pWorker, IStoreFolder* pInner);
    ~CWorkerFolder() override;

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
                         const STORECOMMITPROPS* pCommit = nullptr) override;

private:
    /// A listing read whole: the messages not handed out yet, and how the inner one ended.
    struct CListing : CStoreEnum
    {
        ~CListing() override;
        std::vector<MESSAGEPROPS> m_vecProps;
        size_t m_nNext = 0;
        HRESULT m_hrEnd = S_FALSE;
    };

    HRESULT FirstMessage(DWORD dwFlags, DWORD dwMsgFlags, DWORD dwMsgIdFirst, MESSAGEPROPS* pProps,
                         std::unique_ptr<CStoreEnum>* ppEnum) override;
    HRESULT NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps) override;
    // The flags and record sizes are the inner folder's to check (and to record).
    bool ChecksListArgs() const override { return false; }

    std::shared_ptr<CStoreWorker> m_pWorker;
    IStoreFolder* m_pInner;
};

} // namespace vt

#include "store/StoreNamespace.h"

#include "store/CIdentities.h"
#include "store/CStoreLocation.h"
#include "store/imap/CImapNamespace.h"
#include "store/maildir/CMaildirNamespace.h"

#include "mime/CMimeRegistry.h"

#include <mutex>
#include <new>

HRESULT CreateStoreNamespace(IStoreNamespace** ppNamespace, const CStoreOptions* pOptions)
{
    if (!ppNamespace)
        return E_POINTER;
    *ppNamespace = nullptr;
    // The attachment flag needs the MIME coding tables; fill them once, whoever comes first.
    static std::once_flag s_onceCodings;
    std::call_once(s_onceCodings, [] { CMimeRegistry::RegisterStandardCodings(); });
    CStoreOptions options = pOptions ? *pOptions : CStoreOptions();
    // The kind of store decides the class; a Maildir namespace reports what it cannot open.
    std::string strStore = options.m_strStore;
    if (strStore.empty())
    {
        CIdentities identities(options.m_strIdentitiesPath.empty() ? CIdentities::DefaultPath()
                                                                   : options.m_strIdentitiesPath);
        if (SUCCEEDED(identities.Load()))
            strStore = identities.GetCurrentStore();
    }
    if (CStoreLocation::Parse(strStore).kind == CStoreLocation::EKind::Imap)
        *ppNamespace = new (std::nothrow) CImapNamespace(std::move(options));
    else
        *ppNamespace = new (std::nothrow) CMaildirNamespace(std::move(options));
    return *ppNamespace ? S_OK : E_OUTOFMEMORY;
}

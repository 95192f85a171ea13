#include "StoreNamespace.h"

#include "CMaildirNamespace.h"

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
    *ppNamespace = new (std::nothrow) CMaildirNamespace(pOptions ? *pOptions : CStoreOptions());
    return *ppNamespace ? S_OK : E_OUTOFMEMORY;
}

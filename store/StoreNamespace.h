// Creating a store namespace (the stand-in for the COM server's class factory).
#pragma once

#include "IStoreNamespace.h"

#include <string>

/// Settings of a namespace made by CreateStoreNamespace; the defaults give the program's
/// behaviour (identities file in the user's configuration folder).
struct CStoreOptions
{
    /// A store to open instead of the current identity's: a Maildir root or a server address,
    /// as an identity's "Store" value names one (CStoreLocation). Empty: use the identities.
    std::string m_strStore;
    /// The identities file to read (empty: CIdentities::DefaultPath()).
    std::string m_strIdentitiesPath;
};

/// Makes a new, uninitialised Maildir store namespace into *ppNamespace (refcount 1, the
/// caller's). Also makes sure the MIME library's coding tables are filled (once per process).
/// Returns S_OK, E_POINTER for a null out pointer, or E_OUTOFMEMORY.
HRESULT CreateStoreNamespace(IStoreNamespace** ppNamespace,
                             const CStoreOptions* pOptions = nullptr);

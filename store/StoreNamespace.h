// Creating a store namespace (the stand-in for the COM server's class factory).
#pragma once

#include "store/IStoreNamespace.h"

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

    // An IMAP account: what its address does not say. Empty values are taken from the
    // identity (its "Password Command" and "Fingerprint").
    /// The password; never stored by the library.
    std::string m_strPassword;
    /// A shell command whose first line of output is the password (used when m_strPassword is
    /// empty).
    std::string m_strPasswordCommand;
    /// SHA-256 fingerprint of a server certificate the user accepted (hex, colons allowed).
    std::string m_strFingerprint;
    /// A PEM file of extra trust anchors besides the system's.
    std::string m_strCaFile;
    /// Longest wait for the server at any step, in seconds.
    int m_nTimeoutSeconds = 30;
    /// Keep the listings of IMAP folders in a local cache, so that opening a folder again
    /// fetches only what changed. Off: every listing fetches every message's record.
    bool m_bImapCache = true;
    /// The cache's database file (empty: CImapCache::DefaultPath(), under the XDG cache folder).
    std::string m_strImapCachePath;
};

/// Makes a new, uninitialised store namespace for the store the options (or else the current
/// identity) name: a Maildir or an IMAP account. It goes into *ppNamespace (refcount 1, the
/// caller's). Also makes sure the MIME library's coding tables are filled (once per process).
/// Returns S_OK, E_POINTER for a null out pointer, or E_OUTOFMEMORY.
HRESULT CreateStoreNamespace(IStoreNamespace** ppNamespace,
                             const CStoreOptions* pOptions = nullptr);

// The mail store of one identity: its folder tree.
#pragma once

#include "store/IStoreFolder.h"

/// The store namespace. Create it with CreateStoreNamespace, then Initialize it once.
/// Folder ids: FOLDERID_ROOT (0) is the root, whose direct sub-folders are the Inbox
/// (FOLDERID_INBOX) and the top-level Maildir++ folders; ids stay stable for the lifetime.
class IStoreNamespace : public IStoreUnknown
{
public:
    /// Opens the store of the identity that the identities file names as current now
    /// ("Start As", else "Last User ID", else "Default User ID", else the first identity; with
    /// no file the default identity), or the store given at creation. The identity's store is
    /// a Maildir path or a server address (CStoreLocation); STORE_E_UNSUPPORTED for a kind this
    /// build cannot open. STG_E_PATHNOTFOUND when a Maildir root does not exist,
    /// STG_E_INVALIDHEADER when it is not a Maildir. Nothing is created. hwndOwner is unused;
    /// dwReserved is 0 at start-up, 1 on an identity change.
    virtual HRESULT Initialize(HWND hwndOwner, DWORD dwReserved) = 0;

    /// Starts an enumeration of the direct sub-folders of dwFolderId, in store order. Fills
    /// *pProps (cbSize set by the caller) and sets *phEnum. S_OK, S_FALSE when there is none
    /// (then *phEnum is null), or a failure (STG_E_FILENOTFOUND: no such folder).
    virtual HRESULT GetFirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                                      HENUMSTORE* phEnum) = 0;
    /// Fills *pProps with the next sub-folder: S_OK, S_FALSE at the end, or a failure.
    virtual HRESULT GetNextSubFolder(HENUMSTORE hEnum, FOLDERPROPS* pProps) = 0;
    /// Ends a sub-folder enumeration; a null handle is accepted.
    virtual HRESULT GetSubFolderClose(HENUMSTORE hEnum) = 0;

    /// Opens folder dwFolderId (0 opens the Inbox). *ppFolder is the caller's (Release it).
    virtual HRESULT OpenFolder(DWORD dwFolderId, DWORD dwReserved, IStoreFolder** ppFolder) = 0;
    /// Fills *pProps with the properties of dwFolderId, including message counts.
    virtual HRESULT GetFolderProps(DWORD dwFolderId, DWORD dwReserved, FOLDERPROPS* pProps) = 0;
    /// Opens the first folder of special type sfType (a SPECIALFOLDER) in enumeration order.
    /// STG_E_FILENOTFOUND when the store has none (Deleted Items appears with the first delete).
    virtual HRESULT OpenSpecialFolder(LONG sfType, DWORD dwReserved, IStoreFolder** ppFolder) = 0;

    /// Details of the last failed call of this namespace or of anything opened from it. S_OK;
    /// *pError has hr S_OK when nothing failed yet.
    virtual HRESULT GetLastError(CStoreError* pError) = 0;
};

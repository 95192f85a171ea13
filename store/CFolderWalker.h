// Walking a store's folder tree without writing out the enumeration calls each time.
#pragma once

#include "store/IStoreNamespace.h"

#include <functional>
#include <string>
#include <vector>

/// The folders of a namespace, one level or the whole tree below a folder.
class CFolderWalker
{
public:
    /// The deepest level Walk descends to: deeper than any real tree, and it bounds the walk
    /// whatever a store reports.
    static constexpr int MAX_DEPTH = 256;

    /// One folder as the walk meets it.
    struct CVisit
    {
        FOLDERPROPS props;
        DWORD dwParent = FOLDERID_ROOT;
        int nDepth = 0;      ///< 0 for the direct sub-folders of the starting folder
        std::string strPath; ///< display names from the starting folder down, joined by '/'
    };

    /// The direct sub-folders of dwParent in store order into *pvecOut. S_OK or the store's
    /// failure (the folders read before it stay in *pvecOut).
    static HRESULT Children(IStoreNamespace* pNamespace, DWORD dwParent,
                            std::vector<FOLDERPROPS>* pvecOut);

    /// Every folder below dwParent, depth first in store order: visit is called for a folder
    /// before its sub-folders, and returns false to leave them out. S_OK or the first failure.
    static HRESULT Walk(IStoreNamespace* pNamespace, DWORD dwParent,
                        const std::function<bool(const CVisit& visit)>& visit);

    /// The folder whose path of display names joined by '/' is strPath ("Archief/2024"; "INBOX"
    /// in any letter case is the Inbox); several folders of one name are tried in store order.
    /// STG_E_FILENOTFOUND when there is none.
    static HRESULT FindPath(IStoreNamespace* pNamespace, const std::string& strPath, DWORD* pdwId);
    /// The path of folder dwFolderId as FindPath reads it. STG_E_FILENOTFOUND when it is none.
    static HRESULT PathOf(IStoreNamespace* pNamespace, DWORD dwFolderId, std::string* pstrPath);
};

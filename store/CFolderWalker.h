// Walking a store's folder tree without writing out the enumeration calls each time.
#pragma once

#include "IStoreNamespace.h"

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
};

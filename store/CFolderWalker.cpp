#include "CFolderWalker.h"

HRESULT CFolderWalker::Children(IStoreNamespace* pNamespace, DWORD dwParent,
                                std::vector<FOLDERPROPS>* pvecOut)
{
    FOLDERPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = pNamespace->GetFirstSubFolder(dwParent, &props, &hEnum);
    while (hr == S_OK)
    {
        pvecOut->push_back(props);
        hr = pNamespace->GetNextSubFolder(hEnum, &props);
    }
    pNamespace->GetSubFolderClose(hEnum);
    return FAILED(hr) ? hr : S_OK;
}

namespace
{
HRESULT WalkLevel(IStoreNamespace* pNamespace, DWORD dwParent, int nDepth,
                  const std::string& strPrefix,
                  const std::function<bool(const CFolderWalker::CVisit& visit)>& visit)
{
    if (nDepth >= CFolderWalker::MAX_DEPTH)
        return S_OK;
    std::vector<FOLDERPROPS> vecLevel;
    HRESULT hr = CFolderWalker::Children(pNamespace, dwParent, &vecLevel);
    if (FAILED(hr))
        return hr;
    for (const FOLDERPROPS& props : vecLevel)
    {
        CFolderWalker::CVisit v{props, dwParent, nDepth, strPrefix + props.szName};
        if (!visit(v))
            continue;
        hr = WalkLevel(pNamespace, props.dwFolderId, nDepth + 1, v.strPath + "/", visit);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
} // namespace

HRESULT CFolderWalker::Walk(IStoreNamespace* pNamespace, DWORD dwParent,
                            const std::function<bool(const CVisit& visit)>& visit)
{
    return WalkLevel(pNamespace, dwParent, 0, "", visit);
}

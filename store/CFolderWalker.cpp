/*
 * Reads a store's folder tree through IStoreNamespace. Children gathers one level with the
 * first/next/close enumeration calls. Walk and FindPath build on Children, so each level is read
 * completely and its enumeration closed before any visit or descent. Walk goes depth first down to
 * MAX_DEPTH; FindPath matches a '/'-split path level by level and backtracks over folders of the
 * same name; PathOf walks from the root until a folder id matches.
 */
#include "store/CFolderWalker.h"

#include <strings.h>

HRESULT CFolderWalker::Children(IStoreNamespace* pNamespace, DWORD dwParent,
                                std::vector<FOLDERPROPS>* pvecOut)
{
    FOLDERPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = pNamespace->GetFirstSubFolder(dwParent, &props, &hEnum);
    // Enumeration stops at the first result other than S_OK, whether the end or a failure. Close
    // is called in every case, and only failures are passed on, so any other success counts as
    // S_OK.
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
    // Levels at MAX_DEPTH and deeper are left out without an error.
    if (nDepth >= CFolderWalker::MAX_DEPTH)
        return S_OK;
    std::vector<FOLDERPROPS> vecLevel;
    HRESULT hr = CFolderWalker::Children(pNamespace, dwParent, &vecLevel);
    if (FAILED(hr))
        return hr;
    for (const FOLDERPROPS& props : vecLevel)
    {
        CFolderWalker::CVisit v{props, dwParent, nDepth, strPrefix + props.szName};
        // false skips only this folder's sub-folders; its siblings are still visited.
        if (!visit(v))
            continue;
        // Example: a folder at path "Archief" passes the prefix "Archief/", so its children get
        // paths like "Archief/2024".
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

namespace
{
std::vector<std::string> SplitPath(const std::string& strPath)
{
    std::vector<std::string> vec;
    size_t nStart = 0;
    for (;;)
    {
        const size_t nSlash = strPath.find('/', nStart);
        // "a/b" gives {"a", "b"}; a trailing slash adds an empty last name.
        vec.push_back(strPath.substr(nStart, nSlash - nStart));
        if (nSlash == std::string::npos)
            return vec;
        nStart = nSlash + 1;
    }
}

HRESULT FindLevel(IStoreNamespace* pNamespace, DWORD dwParent,
                  const std::vector<std::string>& vecNames, size_t nLevel, DWORD* pdwId)
{
    std::vector<FOLDERPROPS> vecLevel;
    const HRESULT hr = CFolderWalker::Children(pNamespace, dwParent, &vecLevel);
    if (FAILED(hr))
        return hr;
    for (const FOLDERPROPS& props : vecLevel)
    {
        // "INBOX" names the Inbox in any letter case, as in IMAP.
        const bool bMatch =
            vecNames[nLevel] == props.szName || (nLevel == 0 && props.sfType == FOLDER_INBOX &&
                                                 strcasecmp(vecNames[0].c_str(), "inbox") == 0);
        if (!bMatch)
            continue;
        if (nLevel + 1 == vecNames.size())
        {
            *pdwId = props.dwFolderId;
            return S_OK;
        }
        // Any failure deeper down, a store failure included, counts as no match here, and the next
        // sibling with the same name is tried. Only a failure listing this level is returned.
        if (FindLevel(pNamespace, props.dwFolderId, vecNames, nLevel + 1, pdwId) == S_OK)
            return S_OK;
    }
    return STG_E_FILENOTFOUND;
}
} // namespace

HRESULT CFolderWalker::FindPath(IStoreNamespace* pNamespace, const std::string& strPath,
                                DWORD* pdwId)
{
    if (strPath.empty())
        return STG_E_FILENOTFOUND;
    return FindLevel(pNamespace, FOLDERID_ROOT, SplitPath(strPath), 0, pdwId);
}

HRESULT CFolderWalker::PathOf(IStoreNamespace* pNamespace, DWORD dwFolderId, std::string* pstrPath)
{
    bool bFound = false;
    const HRESULT hr = Walk(pNamespace, FOLDERID_ROOT,
                            [&](const CVisit& visit)
                            {
                                if (visit.props.dwFolderId == dwFolderId)
                                {
                                    *pstrPath = visit.strPath;
                                    bFound = true;
                                }
                                // After the match every visit returns false, so nothing more is
                                // descended into, though the remaining siblings are still visited.
                                return !bFound;
                            });
    if (bFound)
        return S_OK;
    // A store failure is reported only when the folder was not found before it.
    return FAILED(hr) ? hr : STG_E_FILENOTFOUND;
}

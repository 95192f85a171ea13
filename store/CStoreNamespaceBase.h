// What every IStoreNamespace does alike: argument checks and the sub-folder enumeration handles.
#pragma once

#include "store/CStoreEnumTable.h"
#include "store/CStoreObject.h"
#include "store/IStoreNamespace.h"

#include <memory>
#include <string>

/// Implements the sub-folder listing of IStoreNamespace over the protected hooks: it checks
/// pointers and record sizes and keeps the enumeration handles (E_HANDLE for one it did not
/// hand out, a null one accepted on close). A store lists its folders and opens them; how it
/// records failures stays its own (the hooks below).
class CStoreNamespaceBase : public CStoreObject<IStoreNamespace>
{
public:
    HRESULT GetFirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps, HENUMSTORE* phEnum) final;
    HRESULT GetNextSubFolder(HENUMSTORE hEnum, FOLDERPROPS* pProps) final;
    HRESULT GetSubFolderClose(HENUMSTORE hEnum) final;

protected:
    /// Copies a UTF-8 name into szName, cut at a character boundary so that it stays valid.
    static void CopyFolderName(const std::string& strName, char (&szName)[CCHMAX_FOLDER_NAME]);

    /// Lists the direct sub-folders of dwFolderId: *pProps gets the first and *ppEnum the
    /// enumeration, which the base keeps when S_OK comes back. S_OK, S_FALSE when there is
    /// none, or a failure.
    virtual HRESULT FirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                                   std::unique_ptr<CStoreEnum>* ppEnum) = 0;
    /// Fills *pProps with the next sub-folder of an enumeration FirstSubFolder made.
    virtual HRESULT NextSubFolder(CStoreEnum& storeEnum, FOLDERPROPS* pProps) = 0;

    /// Called before GetFirstSubFolder checks anything, for a store that starts each call's
    /// error record.
    virtual void BeginListing() {}
    /// Records a failure of GetFirstSubFolder (with its checks) on dwFolderId and returns hr;
    /// by default nothing is recorded here.
    virtual HRESULT FailListing(HRESULT hr, DWORD /*dwFolderId*/) { return hr; }
    /// Forgets every enumeration (a store opened anew); their handles are unknown afterwards.
    void CloseEnums() { m_enums.Clear(); }

private:
    HRESULT ListFirst(DWORD dwFolderId, FOLDERPROPS* pProps, HENUMSTORE* phEnum);

    CStoreEnumTable m_enums;
};

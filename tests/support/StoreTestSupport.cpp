/*
 * Gives tests plain views of a store through its interfaces: opening folders, listing messages and
 * sub-folders into simple structs, and reading message streams into strings. Each listing runs a
 * GetFirst/GetNext enumeration until the first non-S_OK result and then closes the handle. ListIds
 * and ListTexts build on ListFolder, so ids and texts keep enumeration order.
 */
#include "tests/support/StoreTestSupport.h"

#include "store/maildir/CMaildirName.h"

#include <gtest/gtest.h>

namespace vt::test
{

CStorePtr<IStoreFolder> OpenFolder(IStoreNamespace* pNamespace, DWORD dwId)
{
    CStorePtr<IStoreFolder> pFolder;
    // EXPECT_EQ records a failure without ending the test, so whatever pFolder holds is returned
    // to the caller.
    EXPECT_EQ(pNamespace->OpenFolder(dwId, 0, pFolder.Put()), S_OK) << "folder " << dwId;
    return pFolder;
}

std::vector<CListedMessage> ListFolder(IStoreFolder* pFolder, HRESULT* phr)
{
    std::vector<CListedMessage> vec;
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum);
    while (hr == S_OK)
    {
        CListedMessage msg;
        msg.m_dwId = props.dwMessageId;
        msg.m_cbSize = props.cbMessage;
        msg.m_nReceived = FileTimeToU64(props.ftReceived);
        // A null subject and an empty one both become "" in m_strSubject, so this flag keeps them
        // apart.
        msg.m_bHasSubject = props.pszSubject != nullptr;
        msg.m_strSubject = props.pszSubject ? props.pszSubject : "";
        msg.m_strFrom = props.pszDisplayFrom ? props.pszDisplayFrom : "";
        msg.m_strTo = props.pszDisplayTo ? props.pszDisplayTo : "";
        msg.m_strFlags = CMaildirName::FlagsOfState(props.dwState);
        msg.m_strKeywords = props.pszKeywords ? props.pszKeywords : "";
        msg.m_strKey = props.pszKey ? props.pszKey : "";
        msg.m_nAttachments = props.nAttachments;
        msg.m_dwState = props.dwState;
        vec.push_back(msg);
        // Every string is copied out above, before the props are freed for the next fetch.
        pFolder->FreeMessageProps(&props);
        hr = pFolder->GetNextMessage(hEnum, 0, &props);
    }
    // The close runs even when the first call failed and hEnum may still be null.
    pFolder->GetMessageClose(hEnum);
    if (phr)
        *phr = hr;
    return vec;
}

std::vector<DWORD> ListIds(IStoreFolder* pFolder)
{
    std::vector<DWORD> vec;
    for (const CListedMessage& msg : ListFolder(pFolder))
        vec.push_back(msg.m_dwId);
    return vec;
}

HRESULT ReadMessage(IStoreFolder* pFolder, DWORD dwId, std::string* pstrText)
{
    CStorePtr<IStream> pStream;
    HRESULT hr = pFolder->OpenMessage(dwId, pStream.Put());
    if (FAILED(hr))
        return hr;
    pstrText->clear();
    std::vector<char> vecBuf(65535);
    for (;;)
    {
        ULONG cbRead = 0;
        hr = pStream->Read(vecBuf.data(), static_cast<ULONG>(vecBuf.size()), &cbRead);
        // A zero-byte read ends the message and returns that read's own result, so a clean end
        // returns whatever success code Read gave.
        if (FAILED(hr) || cbRead == 0)
            return hr;
        pstrText->append(vecBuf.data(), cbRead);
    }
}

std::vector<std::string> ListTexts(IStoreFolder* pFolder)
{
    std::vector<std::string> vec;
    for (DWORD dwId : ListIds(pFolder))
    {
        std::string strText;
        // The result is ignored: a message that fails to open adds an empty string, and one that
        // fails midway adds its partial text.
        ReadMessage(pFolder, dwId, &strText);
        vec.push_back(strText);
    }
    return vec;
}

std::vector<CListedFolder> ListSubFolders(IStoreNamespace* pNamespace, DWORD dwParent, HRESULT* phr)
{
    std::vector<CListedFolder> vec;
    FOLDERPROPS props;
    HENUMSTORE hEnum = nullptr;
    HRESULT hr = pNamespace->GetFirstSubFolder(dwParent, &props, &hEnum);
    while (hr == S_OK)
    {
        vec.push_back({props.szName, props.sfType, props.dwFolderId});
        hr = pNamespace->GetNextSubFolder(hEnum, &props);
    }
    pNamespace->GetSubFolderClose(hEnum);
    if (phr)
        *phr = hr;
    return vec;
}

} // namespace vt::test

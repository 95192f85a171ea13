// The checks, handles and recording hooks the store bases give every store, on stores of
// their own (the contract test covers them only as far as the Maildir and memory stores show).
#include "store/CStoreFolderBase.h"
#include "store/CStoreNamespaceBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Counts its enumerations alive, so that a test sees the bases free them.
struct CCountedEnum : CStoreEnum
{
    // The constructor and destructor keep *m_pnAlive equal to the number of these enumerations
    // alive, so a count of 0 after a close or an empty listing shows the base destroyed the one
    // the hook handed over.
    explicit CCountedEnum(int* pnAlive) : m_pnAlive(pnAlive) { ++*m_pnAlive; }
    ~CCountedEnum() override { --*m_pnAlive; }
    // Points at a counter in the test folder or namespace, which must outlive every enumeration it
    // counts.
    int* m_pnAlive;
    // How many items NextMessage or NextSubFolder may still give before answering S_FALSE.
    int m_nLeft = 0;
};

// A folder of m_nMessages messages that notes what the base asks of its hooks.
class CTestFolder : public CStoreFolderBase
{
public:
    // How many messages a new listing starts with; the listing test sets it to 0 to get an empty
    // folder.
    int m_nMessages = 2;
    // Returned by ChecksListArgs. With false, GetFirstMessage accepts flags and a record size of
    // 20, yet GetNextMessage still refuses flags with E_INVALIDARG.
    bool m_bChecksArgs = true;
    int m_nAlive = 0;
    int m_nBegun = 0;
    // Every result the base hands to FailListing, S_OK and S_FALSE included, so the rows can tell
    // which calls go through the recording hook.
    std::vector<HRESULT> m_vecRecorded;

    HRESULT OpenMessage(DWORD, IStream**) override { return E_NOTIMPL; }
    HRESULT OpenMessage(DWORD, IMimeMessage**) override { return E_NOTIMPL; }
    HRESULT DeleteMessages(const MESSAGEIDLIST* pMsgIdList, DWORD dwReserved,
                           void* pProgress) override
    {
        // Returns the base's list check alone, so the delete rows see only that check: a null list
        // gives E_POINTER, a count of 1 gives E_INVALIDARG.
        return CheckIdList(pMsgIdList, dwReserved, pProgress);
    }
    HRESULT DeleteMessage(DWORD, DWORD, STOREDELETERESULT*) override { return E_NOTIMPL; }
    HRESULT GetMessageProps(DWORD, MESSAGEPROPS*) override { return E_NOTIMPL; }
    HRESULT GetMessageIdByKey(const char*, DWORD*) override { return E_NOTIMPL; }
    HRESULT FindReplacement(const char*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetLastError(CStoreError*) override { return E_NOTIMPL; }
    HRESULT CreateStream(HBATCHLOCK, DWORD, IStream**, DWORD*) override { return E_NOTIMPL; }
    HRESULT CommitStream(HBATCHLOCK, DWORD, DWORD, IStream*, DWORD, IMimeMessage*,
                         const STORECOMMITPROPS*) override
    {
        return E_NOTIMPL;
    }

private:
    HRESULT FirstMessage(DWORD, DWORD, DWORD, MESSAGEPROPS* pProps,
                         std::unique_ptr<CStoreEnum>* ppEnum) override
    {
        // The enumeration is handed to the base even when the folder is empty; the empty-folder
        // case then expects the base to have freed it and returned a null handle.
        auto pEnum = std::make_unique<CCountedEnum>(&m_nAlive);
        pEnum->m_nLeft = m_nMessages;
        const HRESULT hr = NextMessage(*pEnum, pProps);
        *ppEnum = std::move(pEnum);
        return hr;
    }
    HRESULT NextMessage(CStoreEnum& storeEnum, MESSAGEPROPS* pProps) override
    {
        // The downcast relies on every enumeration this folder gives the base being made in
        // FirstMessage as a CCountedEnum.
        auto& countedEnum = static_cast<CCountedEnum&>(storeEnum);
        if (countedEnum.m_nLeft == 0)
            return S_FALSE;
        // Ids count down through the post-decrement: with m_nMessages at 2 the first call gives id
        // 2, the next id 1, and the third finds m_nLeft at 0 and returns S_FALSE.
        pProps->dwMessageId = static_cast<DWORD>(countedEnum.m_nLeft--);
        return S_OK;
    }
    void BeginListing() override { ++m_nBegun; }
    HRESULT FailListing(HRESULT hr) override
    {
        // Returns the result unchanged, so the caller receives exactly what the base chose.
        m_vecRecorded.push_back(hr);
        return hr;
    }
    bool ChecksListArgs() const override { return m_bChecksArgs; }
};

// The namespace counterpart of CTestFolder, for the sub-folder listing's handles, check order and
// recording.
class CTestNamespace : public CStoreNamespaceBase
{
public:
    int m_nAlive = 0;
    int m_nBegun = 0;
    std::vector<HRESULT> m_vecRecorded;

    HRESULT Initialize(HWND, DWORD) override { return S_OK; }
    HRESULT OpenFolder(DWORD, DWORD, IStoreFolder**) override { return E_NOTIMPL; }
    HRESULT GetFolderProps(DWORD, DWORD, FOLDERPROPS*) override { return E_NOTIMPL; }
    HRESULT OpenSpecialFolder(LONG, DWORD, IStoreFolder**) override { return E_NOTIMPL; }
    HRESULT GetLastError(CStoreError*) override { return E_NOTIMPL; }

    // Makes the base's protected name copy callable from the test, the buffer size fixed by the
    // array reference.
    static void CopyName(const std::string& strName, char (&szName)[CCHMAX_FOLDER_NAME])
    {
        CopyFolderName(strName, szName);
    }

private:
    // Folder 1 has one sub-folder; every other folder none.
    HRESULT FirstSubFolder(DWORD dwFolderId, FOLDERPROPS* pProps,
                           std::unique_ptr<CStoreEnum>* ppEnum) override
    {
        auto pEnum = std::make_unique<CCountedEnum>(&m_nAlive);
        // Folder 1 starts with one sub-folder to give; any other id starts empty, so
        // GetFirstSubFolder answers S_FALSE for it.
        pEnum->m_nLeft = dwFolderId == 1 ? 1 : 0;
        const HRESULT hr = NextSubFolder(*pEnum, pProps);
        *ppEnum = std::move(pEnum);
        return hr;
    }
    HRESULT NextSubFolder(CStoreEnum& storeEnum, FOLDERPROPS* pProps) override
    {
        auto& countedEnum = static_cast<CCountedEnum&>(storeEnum);
        if (countedEnum.m_nLeft == 0)
            return S_FALSE;
        --countedEnum.m_nLeft;
        // The one sub-folder always has id 2, which the namespace test checks.
        pProps->dwFolderId = 2;
        return S_OK;
    }
    void BeginListing() override { ++m_nBegun; }
    HRESULT FailListing(HRESULT hr, DWORD) override
    {
        m_vecRecorded.push_back(hr);
        return hr;
    }
};

// Each row runs on a fresh folder and compares the result, the results that reached FailListing
// and the BeginListing count. A first call reaches both hooks whatever its outcome, and so does a
// next call that passes its checks; the close, free and delete rows and a refused next call reach
// neither.
TEST(StoreFolderBase, ChecksInTheirOrderAndRecordOnlyTheListingsOwn)
{
    using Call = std::function<HRESULT(CTestFolder&)>;
    const struct
    {
        const char* m_pszCase;
        bool m_bChecksArgs;
        Call m_call;
        HRESULT m_hr;
        std::vector<HRESULT> m_vecRecorded; ///< what reached FailListing
        int m_nBegun;                       ///< BeginListing calls
    } arrRows[] = {
        {"first without a record",
         true,
         [](CTestFolder& f)
         {
             HENUMSTORE hEnum = nullptr;
             return f.GetFirstMessage(0, 0, MESSAGEID_FIRST, nullptr, &hEnum);
         },
         E_POINTER,
         {E_POINTER},
         1},
        {"first without a handle",
         true,
         [](CTestFolder& f)
         {
             MESSAGEPROPS props;
             return f.GetFirstMessage(1, 0, MESSAGEID_FIRST, &props, nullptr);
         },
         E_POINTER,
         {E_POINTER},
         1},
        {"first with message flags",
         true,
         [](CTestFolder& f)
         {
             MESSAGEPROPS props;
             HENUMSTORE hEnum = nullptr;
             // The second argument carries the flags; a set bit is refused while the folder checks
             // list arguments.
             return f.GetFirstMessage(0, 1, MESSAGEID_FIRST, &props, &hEnum);
         },
         E_INVALIDARG,
         {E_INVALIDARG},
         1},
        {"first with flags, left to the store behind",
         false,
         [](CTestFolder& f)
         {
             MESSAGEPROPS props;
             // With checks left to the store, both a non-zero flag and a record size of 20 pass.
             props.cbSize = 20;
             HENUMSTORE hEnum = nullptr;
             return f.GetFirstMessage(1, 1, MESSAGEID_FIRST, &props, &hEnum);
         },
         S_OK,
         {S_OK},
         1},
        {"first into a 32-bit caller's record",
         true,
         [](CTestFolder& f)
         {
             MESSAGEPROPS props;
             // A record size of 68, the size the row names a 32-bit caller's record, is accepted.
             props.cbSize = 68;
             HENUMSTORE hEnum = nullptr;
             return f.GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum);
         },
         S_OK,
         {S_OK},
         1},
        {"next without a record, of no listing",
         true,
         [](CTestFolder& f) { return f.GetNextMessage(nullptr, 1, nullptr); },
         E_POINTER,
         {},
         0},
        {"next of no listing, with flags and a bad size",
         true,
         [](CTestFolder& f)
         {
             MESSAGEPROPS props;
             props.cbSize = 20;
             // The record's own address stands in the handle's place; it is no listing, so
             // E_HANDLE comes back before the flags or the size of 20 are looked at.
             return f.GetNextMessage(&props, 1, &props);
         },
         E_HANDLE,
         {},
         0},
        {"next with flags",
         false,
         [](CTestFolder& f)
         {
             MESSAGEPROPS props;
             HENUMSTORE hEnum = nullptr;
             // The first call is recorded; the next call with flags is refused without beginning a
             // step, even with checks left to the store.
             EXPECT_EQ(f.GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_OK);
             return f.GetNextMessage(hEnum, 1, &props);
         },
         E_INVALIDARG,
         {S_OK},
         1},
        {"next into a record of another size",
         true,
         [](CTestFolder& f)
         {
             MESSAGEPROPS props;
             HENUMSTORE hEnum = nullptr;
             EXPECT_EQ(f.GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_OK);
             // The size changes between calls, so the next call refuses a record the first call
             // accepted.
             props.cbSize = 20;
             return f.GetNextMessage(hEnum, 0, &props);
         },
         E_INVALIDARG,
         {S_OK},
         1},
        {"next to the end",
         true,
         [](CTestFolder& f)
         {
             MESSAGEPROPS props;
             HENUMSTORE hEnum = nullptr;
             // With two messages the first call gives id 2 and this next id 1; the last next ends
             // with S_FALSE, also recorded, for three hook calls.
             EXPECT_EQ(f.GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_OK);
             EXPECT_EQ(f.GetNextMessage(hEnum, 0, &props), S_OK);
             return f.GetNextMessage(hEnum, 0, &props);
         },
         S_FALSE,
         {S_OK, S_OK, S_FALSE},
         3},
        {"close of no listing",
         true,
         [](CTestFolder& f)
         {
             MESSAGEPROPS props;
             return f.GetMessageClose(&props);
         },
         E_HANDLE,
         {},
         0},
        {"close of a null handle",
         true,
         [](CTestFolder& f) { return f.GetMessageClose(nullptr); },
         S_OK,
         {},
         0},
        {"free without a record",
         true,
         [](CTestFolder& f) { return f.FreeMessageProps(nullptr); },
         E_POINTER,
         {},
         0},
        {"delete without a list",
         true,
         [](CTestFolder& f) { return f.DeleteMessages(nullptr, 1, nullptr); },
         E_POINTER,
         {},
         0},
        {"delete with a 32-bit caller's list",
         true,
         [](CTestFolder& f)
         {
             MESSAGEIDLIST list;
             list.cbSize = 12;
             return f.DeleteMessages(&list, 0, nullptr);
         },
         S_OK,
         {},
         0},
        {"delete of ids it does not give",
         true,
         [](CTestFolder& f)
         {
             MESSAGEIDLIST list;
             // A count of 1 is refused by CheckIdList.
             list.cMsgs = 1;
             return f.DeleteMessages(&list, 0, nullptr);
         },
         E_INVALIDARG,
         {},
         0},
    };
    for (const auto& row : arrRows)
    {
        CTestFolder folder;
        folder.m_bChecksArgs = row.m_bChecksArgs;
        EXPECT_EQ(row.m_call(folder), row.m_hr) << row.m_pszCase;
        EXPECT_EQ(folder.m_vecRecorded, row.m_vecRecorded) << row.m_pszCase;
        EXPECT_EQ(folder.m_nBegun, row.m_nBegun) << row.m_pszCase;
    }
}

TEST(StoreFolderBase, KeepsAListingUntilItIsClosedOrEnded)
{
    // Made with new because the folder is ended through Release at the end, not by leaving scope.
    auto* pFolder = new CTestFolder;
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    ASSERT_EQ(pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_OK);
    EXPECT_NE(hEnum, nullptr);
    EXPECT_EQ(pFolder->m_nAlive, 1);
    // Closing destroys the enumeration; the same handle is then unknown to both close and next.
    EXPECT_EQ(pFolder->GetMessageClose(hEnum), S_OK);
    EXPECT_EQ(pFolder->m_nAlive, 0);
    EXPECT_EQ(pFolder->GetMessageClose(hEnum), E_HANDLE);
    EXPECT_EQ(pFolder->GetNextMessage(hEnum, 0, &props), E_HANDLE);

    // An empty folder: no handle, nothing kept.
    pFolder->m_nMessages = 0;
    // Set to a non-null address first, so the check below shows the empty listing cleared it.
    hEnum = &props;
    // With no messages the first call answers S_FALSE and frees the enumeration at once, so
    // nothing is left to close.
    EXPECT_EQ(pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_FALSE);
    EXPECT_EQ(hEnum, nullptr);
    EXPECT_EQ(pFolder->m_nAlive, 0);
    pFolder->Release();
}

TEST(StoreNamespaceBase, ChecksInTheirOrderKeepsHandlesAndRecordsOnlyTheFirstCall)
{
    auto* pNamespace = new CTestNamespace;
    FOLDERPROPS props;
    HENUMSTORE hEnum = &props;
    // The checks run in this order: a null record, a null handle pointer, then the record size;
    // each failing first call still begins and is recorded, and a refused one leaves no handle.
    EXPECT_EQ(pNamespace->GetFirstSubFolder(1, nullptr, &hEnum), E_POINTER);
    EXPECT_EQ(pNamespace->GetFirstSubFolder(1, &props, nullptr), E_POINTER);
    props.cbSize = 12;
    EXPECT_EQ(pNamespace->GetFirstSubFolder(1, &props, &hEnum), E_INVALIDARG);
    EXPECT_EQ(hEnum, nullptr);
    props.cbSize = sizeof(FOLDERPROPS);
    // Folder 3 has no sub-folders: S_FALSE, no handle and no live enumeration.
    EXPECT_EQ(pNamespace->GetFirstSubFolder(3, &props, &hEnum), S_FALSE);
    EXPECT_EQ(hEnum, nullptr);
    EXPECT_EQ(pNamespace->m_nAlive, 0);
    ASSERT_EQ(pNamespace->GetFirstSubFolder(1, &props, &hEnum), S_OK);
    EXPECT_EQ(props.dwFolderId, 2u);
    EXPECT_EQ(pNamespace->m_nAlive, 1);
    EXPECT_EQ(pNamespace->m_vecRecorded,
              (std::vector<HRESULT>{E_POINTER, E_POINTER, E_INVALIDARG, S_FALSE, S_OK}));
    EXPECT_EQ(pNamespace->m_nBegun, 5);

    // Next and close record nothing: a null record before an unknown handle before a size.
    EXPECT_EQ(pNamespace->GetNextSubFolder(&props, nullptr), E_POINTER);
    props.cbSize = 12;
    // The record's address is no listing handle, so E_HANDLE wins over the bad size of 12.
    EXPECT_EQ(pNamespace->GetNextSubFolder(&props, &props), E_HANDLE);
    EXPECT_EQ(pNamespace->GetNextSubFolder(hEnum, &props), E_INVALIDARG);
    props.cbSize = sizeof(FOLDERPROPS);
    // The one sub-folder came with the first call, so this ends with S_FALSE; the enumeration
    // stays alive until the close below frees it.
    EXPECT_EQ(pNamespace->GetNextSubFolder(hEnum, &props), S_FALSE);
    EXPECT_EQ(pNamespace->GetSubFolderClose(nullptr), S_OK);
    EXPECT_EQ(pNamespace->GetSubFolderClose(&props), E_HANDLE);
    EXPECT_EQ(pNamespace->GetSubFolderClose(hEnum), S_OK);
    EXPECT_EQ(pNamespace->m_nAlive, 0);
    EXPECT_EQ(pNamespace->GetSubFolderClose(hEnum), E_HANDLE);
    // None of the next and close calls above reached either hook.
    EXPECT_EQ(pNamespace->m_vecRecorded.size(), 5u);
    EXPECT_EQ(pNamespace->m_nBegun, 5);
    pNamespace->Release();
}

TEST(StoreNamespaceBase, CopiesANameCutAtACharacterBoundary)
{
    char szName[CCHMAX_FOLDER_NAME];
    CTestNamespace::CopyName("Archief", szName);
    EXPECT_STREQ(szName, "Archief");
    // "é" is two bytes; the one that would end on its first byte is left out whole.
    const std::string strLong = std::string(CCHMAX_FOLDER_NAME - 2, 'a') + "\xC3\xA9";
    CTestNamespace::CopyName(strLong, szName);
    EXPECT_EQ(std::string(szName), std::string(CCHMAX_FOLDER_NAME - 2, 'a'));
}

} // namespace

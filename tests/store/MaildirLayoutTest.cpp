// Maildir trees as the sync tools and mail clients lay them out: which folders the store lists,
// with which paths and special types, and that their messages can be read, replaced and
// deleted without touching the tools' own files.
#include "tests/support/CScratchMaildir.h"

#include "store/CFolderWalker.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vt::test::CScratchMaildir;

const char g_szMessage[] = "From: a@example.org\nSubject: hello\n\nbody\n";

// The id of the folder's first message; 0 when it lists none.
DWORD FirstMessageId(IStoreFolder* pFolder)
{
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    DWORD dwId = 0;
    if (pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum) == S_OK)
    {
        dwId = props.dwMessageId;
        pFolder->FreeMessageProps(&props);
    }
    pFolder->GetMessageClose(hEnum);
    return dwId;
}

// The folder at a path of display names; null (and a failure of the test) when it cannot be
// found or opened.
CStorePtr<IStoreFolder> OpenPath(IStoreNamespace* pNamespace, const std::string& strPath)
{
    CStorePtr<IStoreFolder> pFolder;
    DWORD dwId = 0;
    EXPECT_EQ(CFolderWalker::FindPath(pNamespace, strPath, &dwId), S_OK) << strPath;
    EXPECT_EQ(pNamespace->OpenFolder(dwId, 0, pFolder.Put()), S_OK) << strPath;
    return pFolder;
}

// Builds a tree below a scratch folder: "M:path" is a Maildir (cur, new, tmp and one message),
// "D:path" a plain directory, "F:path" a file, "L:path>target" a symlink.
class CTree
{
public:
    explicit CTree(const std::vector<std::string>& vecItems)
    {
        m_root = fs::path(m_scratch.Root()).parent_path() / "tree";
        fs::create_directories(m_root);
        for (const std::string& strItem : vecItems)
        {
            const std::string strPath = strItem.substr(2);
            switch (strItem[0])
            {
            case 'M':
                for (const char* pszSub : {"cur", "new", "tmp"})
                    fs::create_directories(m_root / strPath / pszSub);
                std::ofstream(m_root / strPath / "cur" / "1700000000.1.host,U=7:2,S")
                    << g_szMessage;
                break;
            case 'D':
                fs::create_directories(m_root / strPath);
                break;
            case 'F':
                fs::create_directories((m_root / strPath).parent_path());
                std::ofstream(m_root / strPath) << "state";
                break;
            case 'L':
            {
                const size_t nArrow = strPath.find('>');
                fs::create_directory_symlink(strPath.substr(nArrow + 1),
                                             m_root / strPath.substr(0, nArrow));
                break;
            }
            }
        }
    }
    std::string Root() const { return m_root.string(); }

    CStorePtr<IStoreNamespace> Open(HRESULT* phr = nullptr) const
    {
        CStoreOptions options;
        options.m_strStore = Root();
        CStorePtr<IStoreNamespace> pNamespace;
        EXPECT_EQ(CreateStoreNamespace(pNamespace.Put(), &options), S_OK);
        const HRESULT hr = pNamespace->Initialize(nullptr, 0);
        if (phr)
            *phr = hr;
        else
            EXPECT_EQ(hr, S_OK) << Root();
        return pNamespace;
    }

    // Every real folder of a tree holds one message; a level without a directory none.
    static bool HasMessage(IStoreNamespace* pNamespace, DWORD dwFolderId)
    {
        CStorePtr<IStoreFolder> pFolder;
        return pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put()) == S_OK &&
               FirstMessageId(pFolder.Get()) != 0;
    }

    // Every folder as "path" (with " [sent]", " [trash]", " [drafts]" for special ones, " (empty)"
    // for a level without a directory of its own), depth first in store order.
    std::vector<std::string> Folders() const
    {
        CStorePtr<IStoreNamespace> pNamespace = Open();
        std::vector<std::string> vec;
        EXPECT_EQ(CFolderWalker::Walk(pNamespace.Get(), FOLDERID_ROOT,
                                      [&](const CFolderWalker::CVisit& visit)
                                      {
                                          std::string str = visit.strPath;
                                          if (visit.props.sfType == FOLDER_SENT)
                                              str += " [sent]";
                                          else if (visit.props.sfType == FOLDER_DELETED)
                                              str += " [trash]";
                                          else if (visit.props.sfType == FOLDER_DRAFT)
                                              str += " [drafts]";
                                          if (!HasMessage(pNamespace.Get(), visit.props.dwFolderId))
                                              str += " (empty)";
                                          vec.push_back(str);
                                          return true;
                                      }),
                  S_OK);
        return vec;
    }

private:
    CScratchMaildir m_scratch;
    fs::path m_root;
};

struct CLayoutCase
{
    const char* m_pszName;
    std::vector<std::string> m_vecItems;
    std::vector<std::string> m_vecFolders;
};

class MaildirLayouts : public testing::TestWithParam<CLayoutCase>
{
};

TEST_P(MaildirLayouts, ListEveryFolderWithItsPath)
{
    const CLayoutCase& row = GetParam();
    EXPECT_EQ(CTree(row.m_vecItems).Folders(), row.m_vecFolders);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, MaildirLayouts,
    testing::Values(
        // mbsync "SubFolders Maildir++", Courier, Dovecot's default.
        CLayoutCase{
            "MaildirPlusPlus",
            {"M:", "M:.Archive", "M:.Archive.2024", "M:.Sent", "M:.Lists.dev", "F:.mbsyncstate",
             "F:.uidvalidity"},
            {"Inbox", "Archive", "Archive/2024", "Lists (empty)", "Lists/dev", "Sent [sent]"}},
        // mbsync "SubFolders Verbatim" with the Inbox inside the tree, mutt and notmuch users.
        CLayoutCase{
            "Verbatim",
            {"M:INBOX", "M:Archive", "M:Archive/2024", "M:Sent", "D:Lists", "M:Lists/dev",
             "F:Archive/.mbsyncstate", "F:INBOX/.uidvalidity", "D:.notmuch/xapian"},
            {"Inbox", "Archive", "Archive/2024", "Lists (empty)", "Lists/dev", "Sent [sent]"}},
        // Dovecot's LAYOUT=fs: the root holds the Inbox's messages.
        CLayoutCase{"DovecotFs",
                    {"M:", "M:Archive", "M:Archive/2024", "M:Trash"},
                    {"Inbox", "Archive", "Archive/2024", "Trash [trash]"}},
        // offlineimap: flat names with '.' between the levels.
        CLayoutCase{"OfflineImap",
                    {"M:INBOX", "M:Archive", "M:Archive.2024", "M:Sent Items", "M:Lists.dev",
                     "M:Lists.misc"},
                    {"Inbox", "Archive", "Archive/2024", "Lists (empty)", "Lists/dev", "Lists/misc",
                     "Sent Items [sent]"}},
        // A lone dotted name in a flat tree stays one folder.
        CLayoutCase{"FlatWithoutLevels",
                    {"M:INBOX", "M:v1.2", "M:Drafts"},
                    {"Inbox", "Drafts [drafts]", "v1.2"}},
        // mbsync "SubFolders Legacy".
        CLayoutCase{
            "Legacy",
            {"M:INBOX", "M:Archive", "M:Archive/.2024", "M:Archive/.2024/.Q1", "D:Lists",
             "M:Lists/.dev", "D:Lists/.git/objects"},
            {"Inbox", "Archive", "Archive/2024", "Archive/2024/Q1", "Lists (empty)", "Lists/dev"}},
        // KMail: the children of a folder in ".NAME.directory".
        CLayoutCase{"KMail",
                    {"M:inbox", "M:Archive", "M:.Archive.directory/2024",
                     "M:.Archive.directory/.2024.directory/Q1", "M:trash"},
                    {"Inbox", "Archive", "Archive/2024", "Archive/2024/Q1", "trash [trash]"}},
        // Gmail's folders as a sync tool copies them.
        CLayoutCase{"Gmail",
                    {"M:INBOX", "M:[Gmail]/Sent Mail", "M:[Gmail]/Trash", "M:[Gmail]/Drafts",
                     "M:[Gmail]/All Mail"},
                    {"Inbox", "[Gmail] (empty)", "[Gmail]/All Mail", "[Gmail]/Drafts [drafts]",
                     "[Gmail]/Sent Mail [sent]", "[Gmail]/Trash [trash]"}},
        // Symlinks are not followed: neither a loop nor a tree elsewhere is listed.
        CLayoutCase{"Symlinks",
                    {"M:INBOX", "M:Archive", "L:Loop>.", "L:Archive/Again>..", "M:../outside",
                     "L:Outside>../outside"},
                    {"Inbox", "Archive"}}),
    [](const testing::TestParamInfo<CLayoutCase>& info) { return info.param.m_pszName; });

// A folder whose mail directories go while a child stays becomes a level without messages at
// the next scan, in the namespace that knew it as a folder.
TEST(MaildirLayout, AFolderThatLosesItsMailBecomesAnEmptyLevel)
{
    CTree tree({"M:INBOX", "M:Archive", "M:Archive/2024"});
    CStorePtr<IStoreNamespace> pNamespace = tree.Open();
    CStorePtr<IStoreFolder> pFolder = OpenPath(pNamespace.Get(), "Archive");
    ASSERT_TRUE(pFolder);
    EXPECT_NE(FirstMessageId(pFolder.Get()), 0u);
    pFolder.Reset();
    for (const char* pszSub : {"cur", "new", "tmp"})
        fs::remove_all(fs::path(tree.Root()) / "Archive" / pszSub);
    std::vector<FOLDERPROPS> vecTop;
    ASSERT_EQ(CFolderWalker::Children(pNamespace.Get(), FOLDERID_ROOT, &vecTop), S_OK);
    pFolder = OpenPath(pNamespace.Get(), "Archive");
    ASSERT_TRUE(pFolder);
    MESSAGEPROPS props;
    HENUMSTORE hEnum = nullptr;
    EXPECT_EQ(pFolder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &hEnum), S_FALSE);
    pFolder->GetMessageClose(hEnum);
    EXPECT_NE(FirstMessageId(OpenPath(pNamespace.Get(), "Archive/2024").Get()), 0u);
}

TEST(MaildirLayout, NoMaildirAnywhereIsRefused)
{
    for (const std::vector<std::string>& vecItems : {std::vector<std::string>{},
                                                     {"D:a/b/c", "F:a/file"},
                                                     {"D:only/cur"},
                                                     {"L:link>../elsewhere", "M:../elsewhere"}})
    {
        HRESULT hr = S_OK;
        CTree(vecItems).Open(&hr);
        EXPECT_EQ(hr, STG_E_INVALIDHEADER) << testing::PrintToString(vecItems);
    }
}

// Thunderbird's own folders (maildir or mbox) carry its index in "NAME.msf" files; a change of
// ours would leave the index wrong, so such a tree is refused whole and left as it was.
TEST(MaildirLayout, AMailClientsOwnStoreIsRefusedUntouched)
{
    for (const std::vector<std::string>& vecItems :
         {std::vector<std::string>{"M:Inbox", "F:Inbox.msf", "D:Inbox.sbd", "M:Inbox.sbd/Sub",
                                   "F:Inbox.sbd/Sub.msf"},
          {"F:Inbox", "F:Inbox.msf", "F:Trash", "F:Trash.msf"},
          {"M:INBOX", "M:Archive", "M:Archive/Old", "F:Archive/Old.msf"}})
    {
        CTree tree(vecItems);
        std::vector<std::string> vecBefore;
        for (const auto& entry : fs::recursive_directory_iterator(tree.Root()))
            vecBefore.push_back(entry.path().string());
        HRESULT hr = S_OK;
        tree.Open(&hr);
        EXPECT_EQ(hr, STORE_E_UNSUPPORTED) << testing::PrintToString(vecItems);
        std::vector<std::string> vecAfter;
        for (const auto& entry : fs::recursive_directory_iterator(tree.Root()))
            vecAfter.push_back(entry.path().string());
        EXPECT_EQ(vecAfter, vecBefore);
    }
}

TEST(MaildirLayout, NamesThatAreNotUtf8AreShownAndStillOpen)
{
    CTree tree({"M:INBOX", "M:Caf\xe9", "M:&AOk-t&AOk-"});
    CStorePtr<IStoreNamespace> pNamespace = tree.Open();
    for (const char* pszPath : {"Caf\xc3\xa9", "\xc3\xa9t\xc3\xa9"})
    {
        CStorePtr<IStoreFolder> pFolder = OpenPath(pNamespace.Get(), pszPath);
        ASSERT_TRUE(pFolder);
        EXPECT_NE(FirstMessageId(pFolder.Get()), 0u) << pszPath;
    }
}

// A sync tool keeps its own files beside the messages; a delete in a tree without a Trash
// deletes directly (a Trash of ours would travel to the server).
TEST(MaildirLayout, DeleteInATreeWithoutTrashLeavesTheToolsFilesAndMakesNoFolder)
{
    CTree tree({"M:INBOX", "M:Archive", "M:Archive/2024", "F:Archive/2024/.mbsyncstate",
                "F:Archive/2024/.uidvalidity", "F:Archive/2024/maildirfolder"});
    CStorePtr<IStoreNamespace> pNamespace = tree.Open();
    CStorePtr<IStoreFolder> pFolder = OpenPath(pNamespace.Get(), "Archive/2024");
    ASSERT_TRUE(pFolder);
    const DWORD dwMessage = FirstMessageId(pFolder.Get());
    ASSERT_NE(dwMessage, 0u);
    STOREDELETERESULT deleted;
    ASSERT_EQ(pFolder->DeleteMessage(dwMessage, 0, &deleted), S_OK);
    EXPECT_EQ(deleted.dwCopyId, 0u);
    const fs::path dir = fs::path(tree.Root()) / "Archive/2024";
    EXPECT_TRUE(fs::is_empty(dir / "cur"));
    for (const char* pszFile : {".mbsyncstate", ".uidvalidity", "maildirfolder"})
    {
        std::ifstream in(dir / pszFile);
        std::string str;
        std::getline(in, str);
        EXPECT_EQ(str, "state") << pszFile;
    }
    std::vector<std::string> vecTop;
    for (const auto& entry : fs::directory_iterator(tree.Root()))
        vecTop.push_back(entry.path().filename().string());
    std::sort(vecTop.begin(), vecTop.end());
    EXPECT_EQ(vecTop, (std::vector<std::string>{"Archive", "INBOX"}));
}

// A replaced message is a new one to the sync tool: it must not carry the old file's UID
// (",U=7"), or the tool would take it for the message it already has. The flags stay.
TEST(MaildirLayout, AReplacedMessageDropsTheSyncToolsUidAndKeepsItsFlags)
{
    CTree tree({"M:INBOX", "M:Archive"});
    CStorePtr<IStoreNamespace> pNamespace = tree.Open();
    CStorePtr<IStoreFolder> pFolder = OpenPath(pNamespace.Get(), "Archive");
    ASSERT_TRUE(pFolder);
    const DWORD dwOld = FirstMessageId(pFolder.Get());
    ASSERT_NE(dwOld, 0u);

    CStorePtr<IStream> pStream;
    DWORD dwNew = 0;
    ASSERT_EQ(pFolder->CreateStream(nullptr, 0, pStream.Put(), &dwNew), S_OK);
    const std::string strText = "From: a@example.org\nSubject: hello\n\nshorter\n";
    ULONG cbWritten = 0;
    ASSERT_EQ(pStream->Write(strText.data(), static_cast<ULONG>(strText.size()), &cbWritten), S_OK);
    STORECOMMITPROPS commit;
    commit.dwReplacesId = dwOld;
    ASSERT_EQ(pFolder->CommitStream(nullptr, 0, 0, pStream.Get(), dwNew, nullptr, &commit), S_OK);
    ASSERT_EQ(pFolder->DeleteMessage(dwOld, 0, nullptr), S_OK);

    std::vector<std::string> vecNames;
    for (const auto& entry : fs::directory_iterator(fs::path(tree.Root()) / "Archive/cur"))
        vecNames.push_back(entry.path().filename().string());
    ASSERT_EQ(vecNames.size(), 1u);
    EXPECT_EQ(vecNames[0].find(",U="), std::string::npos) << vecNames[0];
    EXPECT_EQ(vecNames[0].substr(vecNames[0].size() - 4), ":2,S") << vecNames[0];
}

} // namespace

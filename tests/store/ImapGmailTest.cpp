// Gmail (X-GM-EXT-1) against a scripted responder, as no Gmail server runs here: a replaced
// message keeps its labels, and the old one is deleted for good through the Trash, since an
// expunge from a label folder only takes the label away.
#include "tests/support/CScriptedImapServer.h"
#include "tests/support/StoreTestSupport.h"

#include "store/Store.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vt::test;

namespace
{
const char* const kGmailCaps = "IMAP4rev1 UIDPLUS MOVE X-GM-EXT-1";
const std::string kNewText = "Subject: x\r\n\r\nshorter\r\n";
// The labels of the old message (UID 5 in the label folder "Work") unless a row says otherwise.
const std::string kLabels =
    "(\\Inbox \\Important Work \"Muy Importante\" \"\\\\Starred\" &AOQ-rger)";
const std::string kStoreLabels =
    "UID STORE 6 +X-GM-LABELS (\"\\\\Inbox\" \"\\\\Important\" \"Muy Importante\" "
    "\"\\\\Starred\" \"&AOQ-rger\")";

// A Gmail account as LIST shows it: the Inbox, a label, and the Trash by its special use.
void SetUpGmail(CScriptedImapServer* pServer)
{
    pServer->SetListReply("* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
                          "* LIST (\\HasNoChildren) \"/\" \"Work\"\r\n"
                          "* LIST (\\HasChildren \\Noselect) \"/\" \"[Gmail]\"\r\n"
                          "* LIST (\\All \\HasNoChildren) \"/\" \"[Gmail]/All Mail\"\r\n"
                          "* LIST (\\HasNoChildren \\Trash) \"/\" \"[Gmail]/Trash\"\r\n");
    pServer->SetSelectReply("[Gmail]/Trash",
                            "* 3 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\n* OK [UIDNEXT 41] n\r\n");
}

// The answers of a Gmail server that does everything asked; labels is the reply's list.
std::string GmailAnswer(const std::string& strCommand, const std::string& strLabels)
{
    if (strCommand.starts_with("UID FETCH 5 (UID X-GM-LABELS)"))
        return "* 1 FETCH (UID 5 X-GM-LABELS " + strLabels + ")\r\nTAG OK done\r\n";
    if (strCommand.starts_with("UID FETCH 5"))
        return ListingReply(5, 2000);
    if (strCommand.starts_with("UID FETCH 6"))
        return ListingReply(6, kNewText.size());
    if (strCommand.starts_with("UID FETCH 40"))
        return ListingReply(40, 2000);
    if (strCommand.starts_with("APPEND"))
        return "TAG OK [APPENDUID 7 6] done\r\n";
    if (strCommand.starts_with("UID STORE 6 +X-GM-LABELS"))
        return "* 2 FETCH (X-GM-LABELS " + strLabels + " UID 6)\r\nTAG OK done\r\n";
    if (strCommand.starts_with("UID MOVE 5") || strCommand.starts_with("UID COPY 5"))
        return "* OK [COPYUID 9 5 40] done\r\n" +
               std::string(strCommand.starts_with("UID MOVE") ? "* 1 EXPUNGE\r\n" : "") +
               "TAG OK done\r\n";
    if (strCommand.starts_with("UID EXPUNGE"))
        return "* 1 EXPUNGE\r\nTAG OK done\r\n";
    return "TAG OK done\r\n";
}

CStorePtr<IStoreFolder> OpenNamed(const CScriptedImapServer& server, const std::string& strName,
                                  CStorePtr<IStoreNamespace>* ppNamespace)
{
    CStoreOptions options;
    options.m_strStore = "imap://jan@127.0.0.1:" + std::to_string(server.Port());
    options.m_strPassword = "secret";
    options.m_nTimeoutSeconds = 1;
    CStorePtr<IStoreFolder> pFolder;
    if (CreateStoreNamespace(ppNamespace->Put(), &options) != S_OK ||
        (*ppNamespace)->Initialize(nullptr, 0) != S_OK)
        return pFolder;
    if (strName == "Trash")
    {
        (*ppNamespace)->OpenSpecialFolder(FOLDER_DELETED, 0, pFolder.Put());
        return pFolder;
    }
    for (const CListedFolder& folder : ListSubFolders(ppNamespace->Get(), FOLDERID_ROOT))
        if (folder.m_strName == strName)
            return OpenFolder(ppNamespace->Get(), folder.m_dwId);
    return pFolder;
}

// Replaces message 5 of pFolder by kNewText; the commit's result.
HRESULT Replace(IStoreFolder* pFolder)
{
    CStorePtr<IStream> pStream;
    DWORD dwNewId = 0;
    if (pFolder->CreateStream(nullptr, 0, pStream.Put(), &dwNewId) != S_OK ||
        pStream->Write(kNewText.data(), static_cast<ULONG>(kNewText.size()), nullptr) != S_OK)
        return E_UNEXPECTED;
    STORECOMMITPROPS commit;
    commit.dwReplacesId = 5;
    return pFolder->CommitStream(nullptr, 0, 0, pStream.Get(), dwNewId, nullptr, &commit);
}

// Where a command starting with strStart first appears in vecCommands, or -1.
long IndexOf(const std::vector<std::string>& vecCommands, const std::string& strStart)
{
    for (size_t i = 0; i < vecCommands.size(); ++i)
        if (vecCommands[i].starts_with(strStart))
            return static_cast<long>(i);
    return -1;
}

// The mailbox selected when command nIndex was sent.
std::string SelectedAt(const std::vector<std::string>& vecCommands, long nIndex)
{
    for (long i = nIndex; i >= 0; --i)
        if (vecCommands[static_cast<size_t>(i)].starts_with("SELECT "))
            return vecCommands[static_cast<size_t>(i)].substr(7);
    return {};
}

// What must hold whatever happened: never a plain EXPUNGE, which would remove what other
// clients marked \Deleted, and nothing of the old message touched before the new one was
// stored, checked and labelled.
void ExpectOldTouchedOnlyAfterNewIsComplete(const std::vector<std::string>& vecCommands,
                                            const std::string& strCase)
{
    for (const std::string& strCommand : vecCommands)
        EXPECT_FALSE(strCommand.starts_with("EXPUNGE")) << strCase;
    for (const char* pszOld : {"UID MOVE 5", "UID COPY 5", "UID STORE 5", "UID EXPUNGE 5"})
    {
        const long nOld = IndexOf(vecCommands, pszOld);
        if (nOld < 0)
            continue;
        EXPECT_GT(nOld, IndexOf(vecCommands, "UID FETCH 6")) << strCase << ": " << pszOld;
        EXPECT_GT(IndexOf(vecCommands, "UID FETCH 6"), IndexOf(vecCommands, "APPEND")) << strCase;
        EXPECT_GT(IndexOf(vecCommands, "UID FETCH 6"),
                  IndexOf(vecCommands, "UID FETCH 5 (UID X-GM-LABELS)"))
            << strCase;
    }
}
} // namespace

TEST(ImapGmail, AReplacedMessageKeepsItsLabelsAndTheOldOneIsExpungedInTheTrashByItsUid)
{
    struct CRow
    {
        const char* pszCase;
        const char* pszCaps;
        std::string strLabels;      ///< the list the server sends for the old message
        std::string strStoreLabels; ///< the STORE expected, "" for none
    };
    const CRow rows[] = {
        {"flags, quoted, modified UTF-7", kGmailCaps, kLabels, kStoreLabels},
        {"without MOVE", "IMAP4rev1 UIDPLUS X-GM-EXT-1", kLabels, kStoreLabels},
        {"escapes and brackets", kGmailCaps, "(\"a\\\"b\" \"c\\\\d\" [Gmail]/x)",
         "UID STORE 6 +X-GM-LABELS (\"a\\\"b\" \"c\\\\d\" \"[Gmail]/x\")"},
        {"a label as a literal", kGmailCaps, "({5}\r\nTeam1 Work)",
         "UID STORE 6 +X-GM-LABELS (Team1)"},
        {"no labels", kGmailCaps, "()", ""},
        {"only the folder's own", kGmailCaps, "(Work)", ""},
    };
    for (const CRow& row : rows)
    {
        CScriptedImapServer server(row.pszCaps, [&row](const std::string& strCommand, bool*)
                                   { return GmailAnswer(strCommand, row.strLabels); });
        SetUpGmail(&server);
        ASSERT_NE(server.Port(), 0);
        {
            CStorePtr<IStoreNamespace> pNamespace;
            CStorePtr<IStoreFolder> pWork = OpenNamed(server, "Work", &pNamespace);
            ASSERT_TRUE(pWork) << row.pszCase;
            CStoreError error;
            EXPECT_EQ(Replace(pWork.Get()), S_OK)
                << row.pszCase << ": "
                << (pWork->GetLastError(&error) == S_OK ? error.strReason : "");
            // The removal's delete afterwards knows the commit did it, and leaves no copy.
            STOREDELETERESULT deleted;
            EXPECT_EQ(pWork->DeleteMessage(5, 0, &deleted), S_OK) << row.pszCase;
            EXPECT_EQ(deleted.dwCopyId, 0u) << row.pszCase;
        }
        server.Join();
        const std::vector<std::string>& vecCommands = server.Commands();
        ExpectOldTouchedOnlyAfterNewIsComplete(vecCommands, row.pszCase);
        const long nStoreLabels = IndexOf(vecCommands, "UID STORE 6 +X-GM-LABELS");
        if (row.strStoreLabels.empty())
            EXPECT_EQ(nStoreLabels, -1) << row.pszCase;
        else
        {
            ASSERT_GE(nStoreLabels, 0) << row.pszCase;
            EXPECT_EQ(vecCommands[static_cast<size_t>(nStoreLabels)], row.strStoreLabels);
            EXPECT_GT(nStoreLabels, IndexOf(vecCommands, "UID FETCH 6")) << row.pszCase;
        }
        // Out of the label folder into the Trash, only after the labels were set.
        const bool bMove = std::string(row.pszCaps).find("MOVE") != std::string::npos;
        const long nOut = IndexOf(vecCommands, bMove ? "UID MOVE 5 \"[Gmail]/Trash\""
                                                     : "UID COPY 5 \"[Gmail]/Trash\"");
        ASSERT_GE(nOut, 0) << row.pszCase;
        EXPECT_GT(nOut, nStoreLabels) << row.pszCase;
        EXPECT_EQ(SelectedAt(vecCommands, nOut), "Work") << row.pszCase;
        if (!bMove)
        {
            // Without MOVE: the copy, then the original taken out of the label folder.
            EXPECT_GT(IndexOf(vecCommands, "UID STORE 5 +FLAGS.SILENT (\\Deleted)"), nOut);
            EXPECT_EQ(SelectedAt(vecCommands, IndexOf(vecCommands, "UID EXPUNGE 5")), "Work");
        }
        else
            EXPECT_EQ(IndexOf(vecCommands, "UID EXPUNGE 5"), -1) << row.pszCase;
        // Expunged in the Trash, by the UID the move reported and nothing else.
        const long nMark = IndexOf(vecCommands, "UID STORE 40 +FLAGS.SILENT (\\Deleted)");
        const long nExpunge = IndexOf(vecCommands, "UID EXPUNGE 40");
        ASSERT_GT(nMark, nOut) << row.pszCase;
        ASSERT_GT(nExpunge, nMark) << row.pszCase;
        EXPECT_EQ(SelectedAt(vecCommands, nExpunge), "\"[Gmail]/Trash\"") << row.pszCase;
        EXPECT_EQ(std::count_if(vecCommands.begin(), vecCommands.end(),
                                [](const std::string& str)
                                { return str.find("EXPUNGE") != std::string::npos; }),
                  bMove ? 1 : 2)
            << row.pszCase;
        // And back to the label folder.
        EXPECT_EQ(SelectedAt(vecCommands, static_cast<long>(vecCommands.size()) - 1), "Work")
            << row.pszCase;
    }
}

TEST(ImapGmail, AFailureAtAnyStepOfTheReplaceLosesNothing)
{
    enum class EHow
    {
        Refuse,  ///< the server answers NO
        Close,   ///< the server goes away
        Renumber ///< the Trash has another UIDVALIDITY than the move reported
    };
    struct CRow
    {
        std::string strStep; ///< the command of the replace that fails
        EHow how;
    };
    // The commands of the replace in their order.
    const char* const steps[] = {"UID FETCH 5 (UID X-GM-LABELS)",
                                 "APPEND",
                                 "UID FETCH 6",
                                 "UID STORE 6 +X-GM-LABELS",
                                 "UID MOVE 5",
                                 "SELECT \"[Gmail]/Trash\"",
                                 "UID STORE 40",
                                 "UID EXPUNGE 40"};
    std::vector<CRow> vecRows;
    for (const char* pszStep : steps)
        for (const EHow how : {EHow::Refuse, EHow::Close})
            vecRows.push_back({pszStep, how});
    vecRows.push_back({"SELECT \"[Gmail]/Trash\"", EHow::Renumber});
    for (const CRow& row : vecRows)
    {
        const std::string strCase = row.strStep + (row.how == EHow::Refuse  ? ", refused"
                                                   : row.how == EHow::Close ? ", connection lost"
                                                                            : ", renumbered");
        const bool bClose = row.how == EHow::Close;
        CScriptedImapServer server(kGmailCaps,
                                   [&](const std::string& strCommand, bool* pbClose)
                                   {
                                       if (!strCommand.starts_with(row.strStep))
                                           return GmailAnswer(strCommand, kLabels);
                                       *pbClose = bClose;
                                       return bClose ? std::string()
                                                     : std::string("TAG NO [SERVERBUG] no\r\n");
                                   });
        SetUpGmail(&server);
        // SELECT is answered by the responder itself.
        if (row.how == EHow::Renumber)
            server.SetSelectReply("[Gmail]/Trash", "* 1 EXISTS\r\n* OK [UIDVALIDITY 8] v\r\n");
        else if (row.strStep.starts_with("SELECT"))
            server.FailSelect("[Gmail]/Trash", bClose);
        ASSERT_NE(server.Port(), 0);
        CStoreError error;
        {
            CStorePtr<IStoreNamespace> pNamespace;
            CStorePtr<IStoreFolder> pWork = OpenNamed(server, "Work", &pNamespace);
            ASSERT_TRUE(pWork) << strCase;
            EXPECT_TRUE(FAILED(Replace(pWork.Get()))) << strCase;
            ASSERT_EQ(pWork->GetLastError(&error), S_OK);
        }
        server.Join();
        const std::vector<std::string>& vecCommands = server.Commands();
        ExpectOldTouchedOnlyAfterNewIsComplete(vecCommands, strCase);
        const long nFailed = IndexOf(vecCommands, row.strStep);
        ASSERT_GE(nFailed, 0) << strCase;
        // Nothing after the failing step happens to the old message or its copy.
        for (size_t i = static_cast<size_t>(nFailed) + 1; i < vecCommands.size(); ++i)
        {
            EXPECT_EQ(vecCommands[i].find(" 5 "), std::string::npos)
                << strCase << ": " << vecCommands[i];
            EXPECT_EQ(vecCommands[i].find(" 40"), std::string::npos)
                << strCase << ": " << vecCommands[i];
        }
        // Before the move the old message is untouched; after it, the reason says where it
        // waits, and the label folder is selected again while the connection lasts.
        const long nMove = IndexOf(vecCommands, "UID MOVE 5");
        if (nMove < 0 || nMove == nFailed)
            continue;
        EXPECT_NE(error.strReason.find("in the Trash (UID 40)"), std::string::npos)
            << strCase << ": " << error.strReason;
        if (!bClose)
        {
            EXPECT_EQ(SelectedAt(vecCommands, static_cast<long>(vecCommands.size()) - 1), "Work")
                << strCase;
        }
    }
}

TEST(ImapGmail, HostileLabelRepliesFailTheReplaceBeforeAnythingChanges)
{
    struct CRow
    {
        const char* pszCase;
        std::string strReply; ///< the whole answer to the labels FETCH
        HRESULT hrExpected;
        const char* pszReason = ""; ///< in the reason, when not ""
    };
    auto labels = [](const std::string& strList)
    { return "* 1 FETCH (UID 5 X-GM-LABELS " + strList + ")\r\nTAG OK done\r\n"; };
    std::string strMany = "(";
    for (int i = 0; i <= 1000; ++i)
        strMany += (i ? " l" : "l") + std::to_string(i);
    strMany += ")";
    const char* const kCannotKeep = "cannot be kept";
    const CRow rows[] = {
        {"a flag and a literal", labels("(\\Inbox {3}\r\nabc)"), E_FAIL},
        {"unterminated quote", labels("(\\Inbox \"open)"), E_FAIL},
        {"two spaces", labels("(\\Inbox  two)"), E_FAIL},
        {"a lone backslash", labels("(\\ x)"), E_FAIL},
        {"NIL for the list", labels("NIL"), E_FAIL},
        {"list without end", "* 1 FETCH (UID 5 X-GM-LABELS (\\Inbox\r\nTAG OK done\r\n", E_FAIL},
        // Taken apart, but refused by the check of what can be sent back.
        {"8-bit label", labels("(\\Inbox \"caf\xc3\xa9\")"), E_FAIL, kCannotKeep},
        {"a byte of 0xFF in a literal", labels("({3}\r\nx\xffy)"), E_FAIL, kCannotKeep},
        {"a control byte in a literal", labels("({3}\r\nx\x01y)"), E_FAIL, kCannotKeep},
        {"DEL in a literal", labels("({3}\r\nx\x7fy)"), E_FAIL, kCannotKeep},
        {"line end in a literal", labels("({4}\r\nab\r\n)"), E_FAIL},
        {"over a thousand labels", labels(strMany), E_FAIL},
        {"a label of 1001 bytes", labels("(" + std::string(1001, 'k') + ")"), E_FAIL},
        {"no labels in the reply", "* 1 FETCH (UID 5)\r\nTAG OK done\r\n", E_FAIL},
        {"labels of another message", "* 1 FETCH (UID 9 X-GM-LABELS (a))\r\nTAG OK done\r\n",
         STG_E_FILENOTFOUND},
        {"refused", "TAG BAD [CLIENTBUG] no such item\r\n", E_FAIL},
    };
    for (const CRow& row : rows)
    {
        CScriptedImapServer server(kGmailCaps,
                                   [&row](const std::string& strCommand, bool*)
                                   {
                                       return strCommand.starts_with("UID FETCH 5 (UID X-GM")
                                                  ? row.strReply
                                                  : GmailAnswer(strCommand, kLabels);
                                   });
        SetUpGmail(&server);
        ASSERT_NE(server.Port(), 0);
        {
            CStorePtr<IStoreNamespace> pNamespace;
            CStorePtr<IStoreFolder> pWork = OpenNamed(server, "Work", &pNamespace);
            ASSERT_TRUE(pWork) << row.pszCase;
            EXPECT_EQ(Replace(pWork.Get()), row.hrExpected) << row.pszCase;
            CStoreError error;
            ASSERT_EQ(pWork->GetLastError(&error), S_OK);
            EXPECT_EQ(error.hr, row.hrExpected) << row.pszCase;
            EXPECT_FALSE(error.strReason.empty()) << row.pszCase;
            EXPECT_NE(error.strReason.find(row.pszReason), std::string::npos)
                << row.pszCase << ": " << error.strReason;
        }
        server.Join();
        // Refused before the APPEND: the account is as it was.
        for (const std::string& strCommand : server.Commands())
            for (const char* pszChange : {"APPEND", "STORE", "MOVE", "COPY", "EXPUNGE"})
                EXPECT_EQ(strCommand.find(pszChange), std::string::npos)
                    << row.pszCase << ": " << strCommand;
    }
}

TEST(ImapGmail, DeletingGoesThroughTheTrashAndForGoodOnlyThere)
{
    struct CRow
    {
        const char* pszCase;
        const char* pszFolder;
        DWORD dwId;
        DWORD dwFlags;
        DWORD dwCopyExpected;    ///< the copy the delete reports (the removal then purges it)
        const char* pszExpunged; ///< "UID EXPUNGE n" expected in the Trash, or ""
    };
    const CRow rows[] = {
        {"into the Trash", "Work", 5, 0, 40, ""},
        {"for good from a label", "Work", 5, DELETE_PERMANENT, 0, "UID EXPUNGE 40"},
        {"in the Trash", "Trash", 40, 0, 0, "UID EXPUNGE 40"},
        {"for good in the Trash", "Trash", 40, DELETE_PERMANENT, 0, "UID EXPUNGE 40"},
    };
    for (const CRow& row : rows)
    {
        CScriptedImapServer server(kGmailCaps, [](const std::string& strCommand, bool*)
                                   { return GmailAnswer(strCommand, kLabels); });
        SetUpGmail(&server);
        ASSERT_NE(server.Port(), 0);
        {
            CStorePtr<IStoreNamespace> pNamespace;
            CStorePtr<IStoreFolder> pFolder = OpenNamed(server, row.pszFolder, &pNamespace);
            ASSERT_TRUE(pFolder) << row.pszCase;
            STOREDELETERESULT deleted;
            EXPECT_EQ(pFolder->DeleteMessage(row.dwId, row.dwFlags, &deleted), S_OK) << row.pszCase;
            EXPECT_EQ(deleted.dwCopyId, row.dwCopyExpected) << row.pszCase;
        }
        server.Join();
        const std::vector<std::string>& vecCommands = server.Commands();
        for (const std::string& strCommand : vecCommands)
        {
            EXPECT_FALSE(strCommand.starts_with("EXPUNGE")) << row.pszCase;
            // Expunging in a label folder would only take the label away.
            if (strCommand.starts_with("UID EXPUNGE"))
            {
                EXPECT_EQ(SelectedAt(vecCommands, IndexOf(vecCommands, strCommand)),
                          "\"[Gmail]/Trash\"")
                    << row.pszCase;
            }
        }
        const long nExpunge = IndexOf(vecCommands, "UID EXPUNGE");
        if (*row.pszExpunged)
        {
            ASSERT_GE(nExpunge, 0) << row.pszCase;
            EXPECT_EQ(vecCommands[static_cast<size_t>(nExpunge)], row.pszExpunged);
        }
        else
            EXPECT_EQ(nExpunge, -1) << row.pszCase;
        const bool bFromLabel = std::string(row.pszFolder) == "Work";
        EXPECT_EQ(IndexOf(vecCommands, "UID MOVE 5 \"[Gmail]/Trash\"") >= 0, bFromLabel)
            << row.pszCase;
    }
}

TEST(ImapGmail, AFullAccountFailsTheReplaceAndChangesNothing)
{
    // Elsewhere the store makes room by removing the original first; on Gmail only the Trash
    // frees room, so the replace is given up before anything changes.
    CScriptedImapServer server(kGmailCaps,
                               [](const std::string& strCommand, bool*)
                               {
                                   return strCommand.starts_with("APPEND")
                                              ? std::string("TAG NO [OVERQUOTA] over quota\r\n")
                                              : GmailAnswer(strCommand, kLabels);
                               });
    SetUpGmail(&server);
    ASSERT_NE(server.Port(), 0);
    {
        CStorePtr<IStoreNamespace> pNamespace;
        CStorePtr<IStoreFolder> pWork = OpenNamed(server, "Work", &pNamespace);
        ASSERT_TRUE(pWork);
        EXPECT_EQ(Replace(pWork.Get()), STG_E_MEDIUMFULL);
    }
    server.Join();
    const std::vector<std::string>& vecCommands = server.Commands();
    EXPECT_GE(IndexOf(vecCommands, "APPEND"), 0);
    for (const std::string& strCommand : vecCommands)
        for (const char* pszChange : {"BODY.PEEK[]", "STORE", "MOVE", "COPY", "EXPUNGE"})
            EXPECT_EQ(strCommand.find(pszChange), std::string::npos) << strCommand;
    EXPECT_EQ(std::count_if(vecCommands.begin(), vecCommands.end(),
                            [](const std::string& str) { return str.starts_with("APPEND"); }),
              1);
}

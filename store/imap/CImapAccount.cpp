/*
 * Keeps the account's folder table in step with the server's LIST reply and routes failures to the
 * shared error record. Open resets the error record, sets up the optional listing cache and its
 * account key, connects, and then calls ReadFolders. ReadFolders rebuilds m_vecFolders from LIST
 * and keeps the ids of mailboxes it already knows. FindFolder and FindSpecial search that table,
 * and GetTrash creates a Trash folder and lists again when none exists. FailSession and Fail turn
 * a failed HRESULT into a recorded error that names the folder's display path.
 */
#include "store/imap/CImapAccount.h"

#include "store/ImapUtf7.h"

#include <algorithm>
#include <strings.h>

namespace
{
// The usual names of special folders, for servers without special-use attributes.
LONG TypeByName(const std::string& strName)
{
    // Consulted only for folders without a special-use attribute; matching ignores case, so "sent
    // items" counts as well.
    static const std::pair<const char*, LONG> NAMES[] = {
        {"Outbox", FOLDER_OUTBOX},
        {"Sent", FOLDER_SENT},
        {"Sent Items", FOLDER_SENT},
        {"Sent Messages", FOLDER_SENT},
        {"Trash", FOLDER_DELETED},
        {"Deleted Items", FOLDER_DELETED},
        {"Deleted Messages", FOLDER_DELETED},
        {"Drafts", FOLDER_DRAFT},
    };
    for (const auto& [pszName, nType] : NAMES)
        if (strcasecmp(strName.c_str(), pszName) == 0)
            return nType;
    return FOLDER_NOTSPECIAL;
}
} // namespace

HRESULT CImapAccount::Open(const CImapSettings& settings)
{
    // Called first, before any step that may record a failure.
    CStoreErrors::Begin();
    // Drops any cache left from an earlier Open, so an empty cache path leaves the account with
    // none.
    m_pCache.reset();
    if (!m_strCachePath.empty())
    {
        m_pCache = std::make_unique<CImapCache>(m_strCachePath);
        m_strCacheAccount =
            CImapCache::AccountKey(settings.m_strUser, settings.m_strHost, settings.m_nPort);
    }
    const HRESULT hr = m_session.Connect(settings);
    if (FAILED(hr))
        return FailSession(hr, FOLDERID_ROOT);
    return ReadFolders();
}

HRESULT CImapAccount::ReadFolders()
{
    std::vector<CImapMailbox> vecBoxes;
    const HRESULT hr = m_session.List(&vecBoxes);
    if (FAILED(hr))
        return FailSession(hr, FOLDERID_ROOT);
    // Root and Inbox are made only on the first read and stay elements 0 and 1 from then on, which
    // the copy into vecNew below relies on.
    if (m_vecFolders.empty())
    {
        CImapFolderEntry root;
        root.m_dwId = FOLDERID_ROOT;
        root.m_bNoSelect = true;
        CImapFolderEntry inbox;
        inbox.m_dwId = FOLDERID_INBOX;
        inbox.m_strMailbox = "INBOX";
        inbox.m_strName = inbox.m_strPath = "Inbox";
        inbox.m_nType = FOLDER_INBOX;
        m_vecFolders = {root, inbox};
    }
    // Parents come before children in LIST order only by chance: sort by name length, so
    // that a parent is always known when its children are placed.
    std::vector<size_t> vecOrder(vecBoxes.size());
    for (size_t i = 0; i < vecOrder.size(); ++i)
        vecOrder[i] = i;
    std::stable_sort(vecOrder.begin(), vecOrder.end(),
                     [&vecBoxes](size_t a, size_t b)
                     { return vecBoxes[a].m_strName.size() < vecBoxes[b].m_strName.size(); });
    // Records which special types some mailbox announces by attribute, so that a guessed name
    // never claims one of them. It is indexed by type, so m_nSpecialUse must lie between 0 and
    // FOLDER_DRAFT.
    std::vector<bool> vecHasAttr(FOLDER_DRAFT + 1, false);
    for (const CImapMailbox& box : vecBoxes)
        if (box.m_nSpecialUse >= 0)
            vecHasAttr[static_cast<size_t>(box.m_nSpecialUse)] = true;
    // Starts from the current root and Inbox entries; every other entry is rebuilt, so mailboxes
    // gone from LIST drop out of the table.
    std::vector<CImapFolderEntry> vecNew(m_vecFolders.begin(), m_vecFolders.begin() + 2);
    for (const size_t nIndex : vecOrder)
    {
        const CImapMailbox& box = vecBoxes[nIndex];
        // The fixed Inbox entry stands for the server's INBOX whatever the case of its name.
        if (strcasecmp(box.m_strName.c_str(), "INBOX") == 0)
            continue;
        CImapFolderEntry entry;
        entry.m_strMailbox = box.m_strName;
        entry.m_bNoSelect = box.m_bNoSelect;
        // The LIST position, which the final sort uses to restore server order after the sort by
        // length.
        entry.m_nOrder = nIndex;
        std::string strLeaf = box.m_strName;
        // The parent is everything before the last delimiter: with '/', "Work/Projects/Old" has
        // parent "Work/Projects" and leaf "Old".
        const size_t nCut =
            box.m_chDelimiter ? box.m_strName.rfind(box.m_chDelimiter) : std::string::npos;
        if (nCut != std::string::npos)
        {
            const std::string strParent = box.m_strName.substr(0, nCut);
            // Looks the parent up by server name among the entries placed so far; the root, whose
            // mailbox name is empty, is skipped.
            auto itParent =
                std::find_if(vecNew.begin(), vecNew.end(),
                             [&strParent](const CImapFolderEntry& e)
                             { return e.m_dwId != FOLDERID_ROOT && e.m_strMailbox == strParent; });
            // A child of INBOX spelt in another case, such as "Inbox/Lists", hangs below the fixed
            // Inbox entry, whose mailbox name is "INBOX".
            if (itParent == vecNew.end() && strcasecmp(strParent.c_str(), "INBOX") == 0)
                itParent = vecNew.begin() + 1;
            // With no known parent the folder stays at the top and keeps its full server name,
            // delimiters included, as its leaf.
            if (itParent != vecNew.end())
            {
                entry.m_dwParent = itParent->m_dwId;
                strLeaf = box.m_strName.substr(nCut + 1);
            }
        }
        // Only the display name is decoded from modified UTF-7; m_strMailbox keeps the raw form
        // for commands.
        entry.m_strName = DecodeImapUtf7(strLeaf);
        const CImapFolderEntry* pParent = nullptr;
        for (const CImapFolderEntry& e : vecNew)
            if (e.m_dwId == entry.m_dwParent)
                pParent = &e;
        // A child of the root gets its bare name as path; leaf "Old" under a folder whose path is
        // "Work" gets "Work/Old".
        entry.m_strPath = pParent && pParent->m_dwId != FOLDERID_ROOT
                              ? pParent->m_strPath + "/" + entry.m_strName
                              : entry.m_strName;
        entry.m_nType = box.m_nSpecialUse;
        // A usual name makes a special folder at the top only (or below the Inbox, where some
        // servers keep every folder); deeper down it is an ordinary folder.
        if (entry.m_nType < 0 &&
            (entry.m_dwParent == FOLDERID_ROOT || entry.m_dwParent == FOLDERID_INBOX))
        {
            const LONG nByName = TypeByName(entry.m_strName);
            // The type from the name is taken only when no mailbox announces that type by
            // attribute.
            if (nByName >= 0 && !vecHasAttr[static_cast<size_t>(nByName)])
                entry.m_nType = nByName;
        }
        // Looks the mailbox up in the previous table by server name, so a known mailbox keeps its
        // id across reads and a new one takes the next id.
        auto itOld = std::find_if(m_vecFolders.begin(), m_vecFolders.end(),
                                  [&entry](const CImapFolderEntry& e)
                                  { return e.m_strMailbox == entry.m_strMailbox; });
        entry.m_dwId = itOld != m_vecFolders.end() ? itOld->m_dwId : m_dwNextId++;
        vecNew.push_back(std::move(entry));
    }
    // Enumeration follows the server's order.
    std::stable_sort(vecNew.begin() + 2, vecNew.end(),
                     [](const CImapFolderEntry& a, const CImapFolderEntry& b)
                     { return a.m_nOrder < b.m_nOrder; });
    m_vecFolders = std::move(vecNew);
    return S_OK;
}

HRESULT CImapAccount::EnsureConnected()
{
    // Reconnects only when the session reports no connection; a failure is recorded against the
    // root.
    if (m_session.IsConnected())
        return S_OK;
    const HRESULT hr = m_session.Reconnect();
    return FAILED(hr) ? FailSession(hr, FOLDERID_ROOT) : S_OK;
}

const CImapFolderEntry* CImapAccount::FindFolder(DWORD dwId) const
{
    for (const CImapFolderEntry& entry : m_vecFolders)
        if (entry.m_dwId == dwId)
            return &entry;
    return nullptr;
}

const CImapFolderEntry* CImapAccount::FindSpecial(LONG nType) const
{
    // Skips the root and folders that cannot be selected; the first match in table order, which is
    // server order, wins.
    for (const CImapFolderEntry& entry : m_vecFolders)
        if (entry.m_dwId != FOLDERID_ROOT && entry.m_nType == nType && !entry.m_bNoSelect)
            return &entry;
    return nullptr;
}

HRESULT CImapAccount::GetTrash(const CImapFolderEntry** ppTrash)
{
    *ppTrash = FindSpecial(FOLDER_DELETED);
    if (*ppTrash)
        return S_OK;
    HRESULT hr = EnsureConnected();
    if (FAILED(hr))
        return hr;
    // Creates "Trash" at the top and lists again so that it gets an entry. It is then found
    // through its attribute or through the name "Trash"; otherwise the result is
    // STG_E_FILENOTFOUND.
    hr = m_session.Create("Trash");
    if (FAILED(hr))
        return hr;
    hr = ReadFolders();
    if (FAILED(hr))
        return hr;
    *ppTrash = FindSpecial(FOLDER_DELETED);
    return *ppTrash ? S_OK : STG_E_FILENOTFOUND;
}

HRESULT CImapAccount::FailSession(HRESULT hr, DWORD dwFolderId)
{
    if (SUCCEEDED(hr))
        return hr;
    // An unknown folder id records an empty path instead of failing.
    const CImapFolderEntry* pFolder = FindFolder(dwFolderId);
    return m_pErrors->Fail(hr, m_session.LastOp(), pFolder ? pFolder->m_strPath : std::string(),
                           m_session.Where(), m_session.LastReason());
}

HRESULT CImapAccount::Fail(HRESULT hr, EStoreOp op, DWORD dwFolderId, std::string strReason)
{
    if (SUCCEEDED(hr))
        return hr;
    // Same as FailSession, except that the operation and reason come from the caller; only the
    // place comes from the session.
    const CImapFolderEntry* pFolder = FindFolder(dwFolderId);
    return m_pErrors->Fail(hr, op, pFolder ? pFolder->m_strPath : std::string(), m_session.Where(),
                           std::move(strReason));
}

#include "store/imap/CImapFolder.h"

#include "store/CFileHandle.h"
#include "store/XdgFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Where originals wait while a full account makes room: $XDG_DATA_HOME (else ~/.local/share)
// /Brannick/parclip/imap-originals, created with mode 0700.
std::string OriginalsDir()
{
    const std::string strBase = XdgDataHome();
    if (strBase.empty())
        return {};
    std::error_code ec;
    std::filesystem::create_directories(strBase, ec);
    std::string strDir = strBase;
    for (const char* pszPart : {"/Brannick", "/parclip", "/imap-originals"})
    {
        strDir += pszPart;
        if (mkdir(strDir.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    return strDir;
}

// Writes strText to strPath and flushes file and folder to the disk; false on any failure.
bool WriteDurably(const std::string& strPath, const std::string& strText)
{
    CFileHandle fd(open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.IsValid())
        return false;
    size_t nDone = 0;
    while (nDone < strText.size())
    {
        const ssize_t n = write(fd.Get(), strText.data() + nDone, strText.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            unlink(strPath.c_str());
            return false;
        }
        nDone += static_cast<size_t>(n);
    }
    if (fsync(fd.Get()) != 0)
    {
        unlink(strPath.c_str());
        return false;
    }
    const std::string strDir = strPath.substr(0, strPath.rfind('/'));
    CFileHandle fdDir(open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fdDir.IsValid() && fsync(fdDir.Get()) == 0;
}
} // namespace

bool CImapFolder::IsGmail() const
{
    return m_pAccount->Session().HasCapability("X-GM-EXT-1");
}

HRESULT CImapFolder::ReadGmailLabels(uint32_t nUid, std::vector<std::string>* pvecLabels)
{
    HRESULT hr = m_pAccount->Session().FetchLabels(nUid, pvecLabels);
    if (FAILED(hr))
        return FailSession(hr);
    if (hr == S_FALSE)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::CommitMessage, m_dwFolderId,
                                "no message with UID " + std::to_string(nUid));
    // Gmail names the Inbox, Sent Mail and Drafts by system labels, the others by their names.
    const char* pszOwn = m_nType == FOLDER_INBOX   ? "\\Inbox"
                         : m_nType == FOLDER_SENT  ? "\\Sent"
                         : m_nType == FOLDER_DRAFT ? "\\Draft"
                                                   : nullptr;
    std::erase_if(*pvecLabels,
                  [this, pszOwn](const std::string& strLabel) {
                      return strLabel == m_strMailbox ||
                             (pszOwn && strcasecmp(strLabel.c_str(), pszOwn) == 0);
                  });
    return S_OK;
}

HRESULT CImapFolder::FinishGmailReplace(uint32_t nOldUid, uint32_t nNewUid,
                                        const std::vector<std::string>& vecLabels)
{
    // Gmail may answer an APPEND of a message it holds already with that message's UID:
    // removing "the old one" then would remove the only one.
    if (nNewUid == nOldUid)
        return m_pAccount->Fail(STG_E_WRITEFAULT, EStoreOp::CommitMessage, m_dwFolderId,
                                "the server gave the rebuilt message the old one's UID " +
                                    std::to_string(nOldUid) + "; the old message is kept");
    if (!vecLabels.empty())
    {
        const HRESULT hr = m_pAccount->Session().AddLabels(nNewUid, vecLabels);
        if (FAILED(hr))
            return FailSession(hr); // both stay: the old one untouched, the new one beside it
    }
    bool bGone = false;
    const HRESULT hr = PurgeOnGmail(nOldUid, &bGone);
    if (bGone)
        m_setReplaced.insert(nOldUid);
    return hr;
}

HRESULT CImapFolder::PurgeOnGmail(uint32_t nUid, bool* pbGone)
{
    if (pbGone)
        *pbGone = false;
    // Expunging in the Trash deletes for good.
    if (m_nType == FOLDER_DELETED)
    {
        const HRESULT hr = RemoveUid(nUid);
        if (pbGone)
            *pbGone = SUCCEEDED(hr);
        return hr;
    }
    DWORD dwTrashId = 0;
    std::string strTrash;
    uint32_t nTrashUid = 0;
    uint32_t nValidity = 0;
    HRESULT hr = MoveToTrash(nUid, &dwTrashId, &strTrash, &nTrashUid, &nValidity);
    if (FAILED(hr))
        return hr;
    if (pbGone)
        *pbGone = true;
    // Without a UID from the server the copy cannot be named: it stays in the Trash, which
    // Gmail empties by itself after 30 days.
    if (nTrashUid == 0)
        return S_OK;
    CImapSession& session = m_pAccount->Session();
    EStoreOp op = EStoreOp::DeleteMessage;
    std::string strWhy;
    CImapSelectInfo info;
    hr = session.Select(strTrash, &info);
    if (SUCCEEDED(hr) && info.m_nUidValidity != nValidity)
    {
        // Renumbered since the move: the UID may name another message now.
        hr = STG_E_FILENOTFOUND;
        strWhy = "the Trash was renumbered (UIDVALIDITY " + std::to_string(nValidity) + " is now " +
                 std::to_string(info.m_nUidValidity) + ")";
    }
    // Exactly that UID: other messages in the Trash are the user's to keep or to empty.
    if (SUCCEEDED(hr))
        hr = session.MarkDeleted(nTrashUid);
    if (SUCCEEDED(hr))
        hr = session.ExpungeUid(nTrashUid);
    if (FAILED(hr) && strWhy.empty())
    {
        op = session.LastOp();
        strWhy = session.LastReason();
    }
    // Back to this folder for the calls that follow, whatever happened in the Trash.
    const HRESULT hrBack = EnsureSelected();
    if (SUCCEEDED(hr))
        return hrBack;
    // Recorded after the selection, which may have recorded a failure of its own.
    return m_pAccount->Fail(hr, op, dwTrashId,
                            "the old message is in the Trash (UID " + std::to_string(nTrashUid) +
                                ") but could not be deleted there: " + strWhy);
}

HRESULT CImapFolder::ReplaceWhenFull(const std::string& strNew, uint32_t nOldUid, DWORD dwState,
                                     const std::string& strKeywords, bool bHasDate,
                                     int64_t nReceived, uint32_t* pnUid)
{
    CImapSession& session = m_pAccount->Session();
    const std::string strWhy = session.LastReason();
    auto full = [&](const std::string& strWhat)
    { return m_pAccount->Fail(STG_E_MEDIUMFULL, EStoreOp::CommitMessage, m_dwFolderId, strWhat); };
    // 1. The original, written and flushed to the local disk before anything is removed.
    std::string strOriginal;
    HRESULT hr = session.FetchText(nOldUid, &strOriginal);
    if (FAILED(hr))
        return FailSession(hr);
    if (hr == S_FALSE)
        return m_pAccount->Fail(STG_E_FILENOTFOUND, EStoreOp::CommitMessage, m_dwFolderId);
    const std::string strDir = OriginalsDir();
    std::string strLocal;
    for (char c : session.Where() + "-" + m_strMailbox + "-" + KeyOf(nOldUid))
        strLocal += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    strLocal = strDir + "/" + strLocal + ".eml";
    if (strDir.empty() || !WriteDurably(strLocal, strOriginal))
        return full(strWhy + "; the original could not be kept on the local disk first, so "
                             "nothing was changed");
    // 2. Room: the original goes from the server.
    hr = RemoveUid(nOldUid);
    if (FAILED(hr))
    {
        unlink(strLocal.c_str()); // still on the server (at worst marked \Deleted)
        return hr;
    }
    m_setReplaced.insert(nOldUid);
    // 3. The rebuilt message, checked; only then the local copy goes.
    uint32_t nValidity = 0;
    hr = session.Append(m_strMailbox, strNew, dwState, strKeywords, bHasDate, nReceived, pnUid,
                        &nValidity);
    if (SUCCEEDED(hr) && nValidity == m_nUidValidity && *pnUid != 0 &&
        SUCCEEDED(CheckAppended(*pnUid, strNew.size())))
    {
        unlink(strLocal.c_str());
        return S_OK;
    }
    const std::string strNewWhy = session.LastReason();
    if (SUCCEEDED(hr) && *pnUid != 0)
        RemoveUid(*pnUid); // stored but not as written: not kept beside the original
    *pnUid = 0;
    // 4. The rebuilt message does not fit even now: the original goes back as it was.
    uint32_t nBackUid = 0;
    hr = session.Append(m_strMailbox, strOriginal, dwState, strKeywords, bHasDate, nReceived,
                        &nBackUid, &nValidity);
    if (FAILED(hr))
        return full("the account is full (" + strNewWhy +
                    ") and the original could not be put back (" + session.LastReason() +
                    "): it is kept in " + strLocal);
    // An OK alone is not the original back: the local copy goes only once it is found whole.
    if (nValidity != m_nUidValidity || nBackUid == 0 ||
        FAILED(CheckAppended(nBackUid, strOriginal.size())))
        return full("the account is full (" + strNewWhy +
                    ") and the original put back cannot be found on the server: it is kept in " +
                    strLocal);
    unlink(strLocal.c_str());
    return full(strWhy +
                "; even with the original removed the rebuilt message did not fit, so "
                "the original was put back" +
                (nBackUid ? " (now UID " + std::to_string(nBackUid) + ")" : std::string()));
}

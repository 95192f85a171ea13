#pragma once
// An IMAP server of one script, for what a real server will not do on request.

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vt::test
{

/// A one-connection IMAP server on 127.0.0.1 that answers the store's opening commands
/// properly (CAPABILITY with the given list, LOGIN, LIST, SELECT, LOGOUT), takes literals
/// (APPEND's text, a long or 8-bit argument), and leaves the other commands to a script. It
/// offers no STARTTLS, so the store speaks to it in plain text (allowed to this machine only).
/// Every mailbox selects with UIDVALIDITY 7 unless SetSelectReply says otherwise.
class CScriptedImapServer
{
public:
    /// Returns the reply to one command ("TAG" is replaced by its tag); *pbClose: close the
    /// connection after it.
    using CScript = std::function<std::string(const std::string& strCommand, bool* pbClose)>;

    /// Serves nConnections connections one after the other; then nothing listens any more,
    /// so a further connection is refused at once.
    CScriptedImapServer(std::string strCapabilities, CScript script, int nConnections = 1);
    ~CScriptedImapServer();
    CScriptedImapServer(const CScriptedImapServer&) = delete;
    CScriptedImapServer& operator=(const CScriptedImapServer&) = delete;

    /// The port, 0 when the server could not listen.
    int Port() const { return m_nPort; }
    /// Waits until the client has gone; then Commands() holds every command line it sent.
    void Join();
    /// The commands without their tags, a literal's text inline where its "{n}" stood.
    const std::vector<std::string>& Commands() const { return m_vecCommands; }
    /// Closes the connection as soon as APPEND was told to go on, before its text arrives.
    /// Call before the client connects.
    void CloseAfterContinuation() { m_bCloseAfterContinuation = true; }
    /// The untagged LIST lines ("* LIST ...\r\n"), instead of INBOX alone. Call before the
    /// client connects.
    void SetListReply(std::string strUntagged) { m_strList = std::move(strUntagged); }
    /// The untagged lines SELECT of strMailbox (as sent, without quotes) answers. Call before
    /// the client connects.
    void SetSelectReply(const std::string& strMailbox, std::string strUntagged)
    {
        m_mapSelect[strMailbox] = std::move(strUntagged);
    }
    /// SELECT of strMailbox is refused (NO), or with bClose the connection ends at it. Call
    /// before the client connects.
    void FailSelect(const std::string& strMailbox, bool bClose)
    {
        m_mapSelectFail[strMailbox] = bClose;
    }

private:
    void Serve();
    void ServeOne(int fd);
    /// Reads one command line and the literals it announces; false when the client is gone.
    bool ReadCommand(int fd, std::string* pstrCommand, bool* pbAppendCut);

    std::string m_strCapabilities;
    CScript m_script;
    int m_nConnections;
    int m_fdListen = -1;
    int m_nPort = 0;
    std::vector<std::string> m_vecCommands;
    bool m_bCloseAfterContinuation = false;
    std::string m_strList = "* LIST () \"/\" INBOX\r\n";
    std::map<std::string, std::string> m_mapSelect;
    std::map<std::string, bool> m_mapSelectFail;
    std::thread m_thread;
};

/// The listing's record of one message of subject "x" (UID nUid, cbSize bytes, flagged \Seen),
/// as the store's FETCH of a folder's listing gets it, with the tagged OK after it.
std::string ListingReply(int nUid, size_t cbSize);

} // namespace vt::test

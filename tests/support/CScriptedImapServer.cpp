/*
 * Runs a small IMAP server on a loopback port in its own thread and serves a set number of
 * connections one after another. Serve accepts each connection, and ServeOne greets the client and
 * then loops. In each round, ReadCommand reads one command line with its literals and the command
 * is recorded without its tag. Built-in replies answer CAPABILITY, LOGIN, LIST, SELECT and LOGOUT,
 * and the script answers everything else. Replies are written with the placeholder "TAG", which is
 * swapped for the client's tag before sending. The server thread fills m_vecCommands, which tests
 * read after Join has waited for that thread.
 */
#include "tests/support/CScriptedImapServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace vt::test
{

namespace
{
// The write result is discarded: a short or failed send is not retried.
void Send(int fd, const std::string& str)
{
    (void)!write(fd, str.data(), str.size());
}

// A silent client ends the conversation, so that a broken test cannot hang.
bool ReadByte(int fd, char* pc)
{
    pollfd pfd{fd, POLLIN, 0};
    // The 20000 ms wait ends the conversation when the client is silent; a timeout, an error or a
    // closed peer all give false.
    return poll(&pfd, 1, 20000) > 0 && read(fd, pc, 1) == 1;
}

// Reads one line without its line end; false when the client is gone or silent for long.
bool ReadLine(int fd, std::string* pstrLine)
{
    pstrLine->clear();
    for (char c = 0; ReadByte(fd, &c);)
    {
        if (c == '\n')
            return true;
        // A CR is dropped wherever it appears, not only just before the LF.
        if (c != '\r')
            *pstrLine += c;
    }
    return false;
}

// The size a line's closing "{n}" announces, or -1.
long LiteralSize(const std::string& strLine)
{
    if (!strLine.ends_with("}"))
        return -1;
    const size_t nOpen = strLine.rfind('{');
    // Rejects "{}" with no digits. Example: "a APPEND x {12}" yields 12. Values above 2^30 give
    // -1, which keeps n * 10 from overflowing.
    if (nOpen == std::string::npos || nOpen + 2 > strLine.size() - 1)
        return -1;
    long n = 0;
    for (size_t i = nOpen + 1; i + 1 < strLine.size(); ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(strLine[i])) || n > (1L << 30))
            return -1;
        n = n * 10 + (strLine[i] - '0');
    }
    return n;
}

std::string Upper(std::string str)
{
    for (char& c : str)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return str;
}

// The mailbox argument of "SELECT name" without its quotes.
std::string MailboxOf(const std::string& strCommand)
{
    // With no space, find gives npos and npos + 1 wraps to 0, so the whole line is taken. A
    // backslash makes the next character literal: "My \"box\"" in quotes gives My "box".
    std::string str = strCommand.substr(strCommand.find(' ') + 1);
    if (str.size() < 2 || str.front() != '"' || str.back() != '"')
        return str;
    std::string strOut;
    for (size_t i = 1; i + 1 < str.size(); ++i)
    {
        // A backslash just before the closing quote is kept as an ordinary character.
        if (str[i] == '\\' && i + 2 < str.size())
            ++i;
        strOut += str[i];
    }
    return strOut;
}
} // namespace

CScriptedImapServer::CScriptedImapServer(std::string strCapabilities, CScript script,
                                         int nConnections)
    : m_strCapabilities(std::move(strCapabilities)), m_script(std::move(script)),
      m_nConnections(nConnections)
{
    // The port is left at 0, so bind takes a free port, which getsockname then reads. If any step
    // fails, m_nPort stays 0 and Serve stops at once.
    m_fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cb = sizeof(addr);
    if (m_fdListen >= 0 && bind(m_fdListen, reinterpret_cast<sockaddr*>(&addr), cb) == 0 &&
        listen(m_fdListen, 1) == 0 &&
        getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&addr), &cb) == 0)
        m_nPort = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

CScriptedImapServer::~CScriptedImapServer()
{
    Join();
}

void CScriptedImapServer::Join()
{
    // Waits for Serve to finish every connection, or for it to time out. Serve may already have
    // closed the listener and set it to -1.
    if (m_thread.joinable())
        m_thread.join();
    if (m_fdListen >= 0)
        close(m_fdListen);
    m_fdListen = -1;
}

void CScriptedImapServer::Serve()
{
    for (int i = 0; i < m_nConnections; ++i)
    {
        pollfd pfd{m_fdListen, POLLIN, 0};
        // Serving also ends after 20 s with no connection.
        if (m_nPort == 0 || poll(&pfd, 1, 20000) <= 0)
            break;
        const int fd = accept(m_fdListen, nullptr, nullptr);
        if (fd < 0)
            break;
        // The listener closes before the last connection is served, so any further attempt is
        // refused at once instead of waiting.
        if (i + 1 == m_nConnections)
        {
            close(m_fdListen);
            m_fdListen = -1;
        }
        ServeOne(fd);
    }
}

bool CScriptedImapServer::ReadCommand(int fd, std::string* pstrCommand, bool* pbAppendCut)
{
    *pbAppendCut = false;
    if (!ReadLine(fd, pstrCommand))
        return false;
    // APPEND's text is not kept: tests look at its flags and date, and a text could hold
    // words the tests look for in commands.
    const bool bAppend =
        Upper(pstrCommand->substr(pstrCommand->find(' ') + 1)).starts_with("APPEND");
    // The loop runs while the line ends in "{n}": a literal's trailing text may announce another
    // literal.
    for (long nSize = LiteralSize(*pstrCommand); nSize >= 0; nSize = LiteralSize(*pstrCommand))
    {
        Send(fd, "+ go on\r\n");
        // With CloseAfterContinuation set, APPEND returns right after the go-ahead, before its
        // text is read; ServeOne then records the command and closes.
        if (bAppend && m_bCloseAfterContinuation)
        {
            *pbAppendCut = true;
            return true;
        }
        std::string strText;
        for (char c = 0; strText.size() < static_cast<size_t>(nSize) && ReadByte(fd, &c);)
            strText += c;
        std::string strRest;
        // A short literal, or no line end after it, is treated as the client having gone.
        if (strText.size() < static_cast<size_t>(nSize) || !ReadLine(fd, &strRest))
            return false;
        // For APPEND the text is read and dropped, and the command keeps only its first line.
        // Other commands get it inline: "a LOGIN {3}" with "bob" and " pw" becomes "a LOGIN
        // {3}\r\nbob pw".
        if (bAppend)
            return true;
        *pstrCommand += "\r\n" + strText + strRest;
    }
    return true;
}

void CScriptedImapServer::ServeOne(int fd)
{
    Send(fd, "* OK scripted server ready\r\n");
    std::string strLine;
    bool bAppendCut = false;
    while (ReadCommand(fd, &strLine, &bAppendCut))
    {
        const size_t nSpace = strLine.find(' ');
        // A line with no space gives an empty command; the whole line is then the tag.
        const std::string strTag = strLine.substr(0, nSpace);
        const std::string strCommand =
            nSpace == std::string::npos ? "" : strLine.substr(nSpace + 1);
        // The command is recorded before any reply, so a cut APPEND still appears in Commands().
        m_vecCommands.push_back(strCommand);
        if (bAppendCut)
            break;
        const std::string strUpper = Upper(strCommand);
        bool bClose = false;
        std::string strReply;
        if (strUpper.starts_with("CAPABILITY"))
            strReply = "* CAPABILITY " + m_strCapabilities + "\r\nTAG OK done\r\n";
        else if (strUpper.starts_with("LOGIN"))
            strReply = "TAG OK logged in\r\n";
        else if (strUpper.starts_with("LIST"))
            strReply = m_strList + "TAG OK done\r\n";
        else if (strUpper.starts_with("SELECT") && m_mapSelectFail.count(MailboxOf(strCommand)))
        {
            // true closes the connection without a reply; false answers NO.
            bClose = m_mapSelectFail[MailboxOf(strCommand)];
            strReply = bClose ? "" : "TAG NO [NONEXISTENT] no such mailbox\r\n";
        }
        else if (strUpper.starts_with("SELECT"))
        {
            auto it = m_mapSelect.find(MailboxOf(strCommand));
            // The default reply reports 1 message, UIDVALIDITY 7 and UIDNEXT 6.
            strReply = (it != m_mapSelect.end()
                            ? it->second
                            : "* 1 EXISTS\r\n* OK [UIDVALIDITY 7] v\r\n* OK [UIDNEXT 6] n\r\n") +
                       "TAG OK [READ-WRITE] done\r\n";
        }
        else if (strUpper.starts_with("LOGOUT"))
        {
            strReply = "* BYE bye\r\nTAG OK done\r\n";
            bClose = true;
        }
        else
            strReply = m_script(strCommand, &bClose);
        // Every "TAG" in the reply is replaced, untagged lines included.
        for (size_t n = strReply.find("TAG"); n != std::string::npos; n = strReply.find("TAG"))
            strReply.replace(n, 3, strTag);
        Send(fd, strReply);
        if (bClose)
            break;
    }
    // Reached when the client has gone, the APPEND was cut, or a reply asked for a close.
    close(fd);
}

std::string ListingReply(int nUid, size_t cbSize)
{
    // The literal's size comes from strHead, so its "{n}" always matches: 14 bytes here, giving
    // "{14}".
    const std::string strHead = "Subject: x\r\n\r\n";
    return "* 1 FETCH (UID " + std::to_string(nUid) +
           " FLAGS (\\Seen) INTERNALDATE \"14-Nov-2023 22:13:20 +0000\" RFC822.SIZE " +
           std::to_string(cbSize) +
           " BODYSTRUCTURE (\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 6 1 NIL NIL NIL NIL) "
           "BODY[HEADER.FIELDS (SUBJECT FROM TO CONTENT-TYPE CONTENT-DISPOSITION)] {" +
           std::to_string(strHead.size()) + "}\r\n" + strHead + ")\r\nTAG OK done\r\n";
}

} // namespace vt::test

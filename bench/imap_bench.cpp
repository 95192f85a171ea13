// IMAP benchmark: the listing of one folder through the store (connect, log in, open, one
// FETCH of the listing fields, every MESSAGEPROPS filled), or the same UID FETCH sent by a bare
// client over a plain socket with its reply read and thrown away, the yardstick for the store.
//
//   imap_bench list --store URL --password-file F [--fingerprint HEX] [--folder-id ID]
//   imap_bench bare --port PORT --user USER --password-file F [--folder NAME]
//
// Prints one line: "imap=store mode=list msgs=N open_s=O list_s=L seconds=S cpu_s=C msgs/s=R
// peak_rss_mb=P" or "imap=bare mode=fetch msgs=N bytes=B login_s=O fetch_s=F seconds=S cpu_s=C
// msgs/s=R"; seconds runs from the start of the connection to the last record (or byte), cpu_s
// is the client's own user and system time.
#include "store/Store.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace
{

using CClock = std::chrono::steady_clock;

double SecondsSince(CClock::time_point t)
{
    return std::chrono::duration<double>(CClock::now() - t).count();
}

// User and system time of this process: what the client itself spent, the rest was waiting.
double CpuSeconds(const rusage& usage)
{
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The first line of the file, as a password command would print it.
bool ReadPassword(const std::string& strPath, std::string* pstrPassword)
{
    std::ifstream in(strPath);
    return in && std::getline(in, *pstrPassword) && !pstrPassword->empty();
}

int Usage()
{
    std::fprintf(stderr, "usage: imap_bench list --store URL --password-file F [--fingerprint HEX] "
                         "[--folder-id ID]\n"
                         "       imap_bench bare --port PORT --user USER --password-file F "
                         "[--folder NAME]\n");
    return 2;
}

int RunList(const std::string& strStore, const std::string& strPassword,
            const std::string& strFingerprint, DWORD dwFolderId)
{
    const auto tStart = CClock::now();
    CStoreOptions options;
    options.m_strStore = strStore;
    options.m_strPassword = strPassword;
    options.m_strFingerprint = strFingerprint;
    CStorePtr<IStoreNamespace> pNamespace;
    HRESULT hr = CreateStoreNamespace(pNamespace.Put(), &options);
    if (SUCCEEDED(hr))
        hr = pNamespace->Initialize(nullptr, 0);
    CStorePtr<IStoreFolder> pFolder;
    if (SUCCEEDED(hr))
        hr = pNamespace->OpenFolder(dwFolderId, 0, pFolder.Put());
    if (FAILED(hr))
    {
        std::fprintf(stderr, "Error opening %s, folder %u: 0x%x\n", strStore.c_str(), dwFolderId,
                     static_cast<unsigned>(hr));
        return 1;
    }
    const double dOpen = SecondsSince(tStart);

    size_t nMessages = 0, nTextBytes = 0;
    CMessageEnumerator messages(pFolder.Get());
    while (const MESSAGEPROPS* pProps = messages.Next())
    {
        ++nMessages;
        // Touch every text so the work cannot be skipped.
        for (const char* psz : {pProps->pszSubject, pProps->pszDisplayFrom, pProps->pszDisplayTo})
            nTextBytes += psz ? std::strlen(psz) : 0;
    }
    const double dSeconds = SecondsSince(tStart);
    if (FAILED(messages.Result()))
    {
        std::fprintf(stderr, "Error listing folder %u: 0x%x\n", dwFolderId,
                     static_cast<unsigned>(messages.Result()));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("imap=store mode=list msgs=%zu text_bytes=%zu open_s=%.3f list_s=%.3f "
                "seconds=%.3f cpu_s=%.3f msgs/s=%.0f peak_rss_mb=%.1f\n",
                nMessages, nTextBytes, dOpen, dSeconds - dOpen, dSeconds, CpuSeconds(usage),
                dSeconds > 0 ? nMessages / dSeconds : 0.0, usage.ru_maxrss / 1024.0);
    return 0;
}

// A plain IMAP connection that reads replies whole, literals included, and keeps nothing.
class CBareConnection
{
public:
    ~CBareConnection()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    bool Connect(int nPort)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(nPort));
        if (m_fd < 0 || connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            return false;
        const int nOne = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));
        std::string strLine;
        return ReadLine(&strLine) && strLine.rfind("* OK", 0) == 0;
    }

    /// Sends "TAG COMMAND" and reads up to the tagged reply; true when it is OK.
    bool Command(const std::string& strTag, const std::string& strCommand)
    {
        const std::string strOut = strTag + " " + strCommand + "\r\n";
        for (size_t nSent = 0; nSent < strOut.size();)
        {
            const ssize_t n = send(m_fd, strOut.data() + nSent, strOut.size() - nSent, 0);
            if (n <= 0)
                return false;
            nSent += static_cast<size_t>(n);
        }
        const std::string strDone = strTag + " ";
        std::string strLine;
        while (ReadLine(&strLine))
        {
            if (strLine.rfind(strDone, 0) == 0)
                return strLine.compare(strDone.size(), 2, "OK") == 0;
            if (strLine.rfind("* ", 0) == 0 && strLine.find(" FETCH ") != std::string::npos)
                ++m_nFetched;
        }
        return false;
    }

    size_t Fetched() const { return m_nFetched; }
    uint64_t BytesRead() const { return m_nBytes; }

private:
    // One response line with its literals skipped: the text before each "{N}" is kept, so that
    // the caller can tell a tagged line from an untagged one.
    bool ReadLine(std::string* pstrLine)
    {
        pstrLine->clear();
        for (;;)
        {
            const char* pEnd =
                static_cast<const char*>(std::memchr(m_buf + m_nPos, '\n', m_nFill - m_nPos));
            if (!pEnd)
            {
                pstrLine->append(m_buf + m_nPos, m_nFill - m_nPos);
                if (!Fill())
                    return false;
                continue;
            }
            const size_t nLen = static_cast<size_t>(pEnd - (m_buf + m_nPos));
            pstrLine->append(m_buf + m_nPos, nLen);
            m_nPos += nLen + 1;
            uint64_t cbLiteral = 0;
            if (!LiteralAtEnd(*pstrLine, &cbLiteral))
                return true;
            if (!Skip(cbLiteral))
                return false;
        }
    }

    static bool LiteralAtEnd(std::string_view strLine, uint64_t* pcb)
    {
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.remove_suffix(1);
        if (strLine.size() < 3 || strLine.back() != '}')
            return false;
        const size_t nOpen = strLine.rfind('{');
        if (nOpen == std::string_view::npos || nOpen + 2 > strLine.size() - 1)
            return false;
        uint64_t cb = 0;
        for (size_t i = nOpen + 1; i + 1 < strLine.size(); ++i)
        {
            if (strLine[i] < '0' || strLine[i] > '9')
                return false;
            cb = cb * 10 + static_cast<uint64_t>(strLine[i] - '0');
        }
        *pcb = cb;
        return true;
    }

    bool Skip(uint64_t cb)
    {
        while (cb > 0)
        {
            if (m_nPos == m_nFill && !Fill())
                return false;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(cb, m_nFill - m_nPos));
            m_nPos += n;
            cb -= n;
        }
        return true;
    }

    bool Fill()
    {
        const ssize_t n = recv(m_fd, m_buf, sizeof(m_buf), 0);
        if (n <= 0)
            return false;
        m_nPos = 0;
        m_nFill = static_cast<size_t>(n);
        m_nBytes += static_cast<uint64_t>(n);
        return true;
    }

    int m_fd = -1;
    char m_buf[65536];
    size_t m_nPos = 0;
    size_t m_nFill = 0;
    size_t m_nFetched = 0;
    uint64_t m_nBytes = 0;
};

std::string Quoted(const std::string& str)
{
    std::string strOut = "\"";
    for (char c : str)
    {
        if (c == '"' || c == '\\')
            strOut += '\\';
        strOut += c;
    }
    return strOut + "\"";
}

int RunBare(int nPort, const std::string& strUser, const std::string& strPassword,
            const std::string& strFolder)
{
    const auto tStart = CClock::now();
    CBareConnection connection;
    if (!connection.Connect(nPort) ||
        !connection.Command("a1", "LOGIN " + Quoted(strUser) + " " + Quoted(strPassword)) ||
        !connection.Command("a2", "SELECT " + Quoted(strFolder)))
    {
        std::fprintf(stderr, "bare client: could not log in and select %s on port %d\n",
                     strFolder.c_str(), nPort);
        return 1;
    }
    const double dLogin = SecondsSince(tStart);
    // The items of the store's listing, in its order (CImapSession::FetchInfo).
    const bool bOk =
        connection.Command("a3", "UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE BODYSTRUCTURE "
                                 "BODY.PEEK[HEADER.FIELDS (Subject From To Content-Type "
                                 "Content-Disposition X-Trimlet-Replaces)])");
    const double dSeconds = SecondsSince(tStart);
    if (!bOk)
    {
        std::fprintf(stderr, "bare client: the FETCH failed\n");
        return 1;
    }
    connection.Command("a4", "LOGOUT");
    const size_t nMessages = connection.Fetched();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("imap=bare mode=fetch msgs=%zu bytes=%llu login_s=%.3f fetch_s=%.3f seconds=%.3f "
                "cpu_s=%.3f msgs/s=%.0f\n",
                nMessages, static_cast<unsigned long long>(connection.BytesRead()), dLogin,
                dSeconds - dLogin, dSeconds, CpuSeconds(usage),
                dSeconds > 0 ? nMessages / dSeconds : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string strMode = argv[1];
    std::string strStore, strPasswordFile, strFingerprint, strUser, strFolder = "INBOX";
    DWORD dwFolderId = FOLDERID_INBOX;
    int nPort = 0;
    for (int i = 2; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string strValue = argv[++i];
        if (strArg == "--store")
            strStore = strValue;
        else if (strArg == "--password-file")
            strPasswordFile = strValue;
        else if (strArg == "--fingerprint")
            strFingerprint = strValue;
        else if (strArg == "--user")
            strUser = strValue;
        else if (strArg == "--port")
            nPort = std::atoi(strValue.c_str());
        else if (strArg == "--folder")
            strFolder = strValue;
        else if (strArg == "--folder-id")
            dwFolderId = static_cast<DWORD>(std::strtoul(strValue.c_str(), nullptr, 10));
        else
            return Usage();
    }
    std::string strPassword;
    if (!ReadPassword(strPasswordFile, &strPassword))
    {
        std::fprintf(stderr, "no password in '%s'\n", strPasswordFile.c_str());
        return 2;
    }
    if (strMode == "list" && !strStore.empty())
        return RunList(strStore, strPassword, strFingerprint, dwFolderId);
    if (strMode == "bare" && nPort > 0 && !strUser.empty())
        return RunBare(nPort, strUser, strPassword, strFolder);
    return Usage();
}

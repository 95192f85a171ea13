/*
 * Relays TCP connections from a loopback listening port to a target port on the same machine, all
 * on one thread, and lets a test cut them. Run polls the listener, a wake pipe and both ends of
 * every pair. Bytes read from one end are written to the other, and a pair whose read or write
 * fails is closed. Tests steer it through flags the thread reads: CutAll closes every pair,
 * CutAfterClientBytes arms a cut by byte count, and refusing closes new connections as soon as
 * they are accepted. The wake pipe lets other threads end a poll early.
 */
#include "tests/support/CTcpRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vt::test
{

CTcpRelay::CTcpRelay(int nTargetPort) : m_nTargetPort(nTargetPort)
{
    if (pipe(m_nWake) != 0)
        return;
    m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cb = sizeof(addr);
    // Binding to port 0 takes a free port, which getsockname reports. On any failure the
    // constructor returns without starting the thread.
    if (m_nListen < 0 || bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_nListen, 16) != 0 ||
        getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &cb) != 0)
        return;
    m_nPort = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
}

CTcpRelay::~CTcpRelay()
{
    m_bStop = true;
    // The wake byte ends the current poll at once instead of after its 50 ms timeout.
    if (m_nWake[1] >= 0)
        (void)!write(m_nWake[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    // After the join, nothing else touches the pairs, so closing them here cannot race with Run.
    ClosePairs();
    for (int fd : {m_nListen, m_nWake[0], m_nWake[1]})
        if (fd >= 0)
            close(fd);
}

void CTcpRelay::CutAll(bool bRefuse)
{
    m_bRefuse = bRefuse;
    // Run acts on the request at the top of its next round. exchange(false) makes each request
    // close the pairs only once.
    m_bCutNow = true;
    (void)!write(m_nWake[1], "x", 1);
}

void CTcpRelay::CutAfterClientBytes(uint64_t cbMore, bool bRefuse)
{
    m_bRefuseAfterCut = bRefuse;
    // The threshold is counted from the bytes already relayed. Example: with 100 counted and
    // cbMore 10, the cut comes on the read that takes the total past 110. That read's bytes are
    // still forwarded first.
    m_cbCutAt = m_cbFromClients + cbMore;
}

void CTcpRelay::ClosePairs()
{
    for (const CPair& pair : m_vecPairs)
    {
        close(pair.nClient);
        close(pair.nServer);
    }
    m_vecPairs.clear();
}

void CTcpRelay::Run()
{
    char buf[16384];
    while (!m_bStop)
    {
        if (m_bCutNow.exchange(false))
            ClosePairs();
        // Entry 0 is the listener and entry 1 the wake pipe. Pair i uses entry 2 + 2i for its
        // client and 3 + 2i for its server.
        std::vector<pollfd> vecPoll{{m_nListen, POLLIN, 0}, {m_nWake[0], POLLIN, 0}};
        for (const CPair& pair : m_vecPairs)
        {
            vecPoll.push_back({pair.nClient, POLLIN, 0});
            // While stalled, the server ends are not polled for input, so their data waits unread.
            vecPoll.push_back({pair.nServer, static_cast<short>(m_bStall ? 0 : POLLIN), 0});
        }
        // A stall ends without a wake: look again now and then.
        if (poll(vecPoll.data(), vecPoll.size(), 50) < 0)
            continue;
        if (vecPoll[1].revents & POLLIN)
            (void)!read(m_nWake[0], buf, sizeof(buf));
        if (vecPoll[0].revents & POLLIN)
        {
            const int nClient = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
            // A refused connection is accepted and closed immediately, so the client sees it end.
            if (nClient >= 0 && m_bRefuse)
                close(nClient);
            else if (nClient >= 0)
            {
                const int nServer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in addr{};
                addr.sin_family = AF_INET;
                addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                addr.sin_port = htons(static_cast<uint16_t>(m_nTargetPort));
                // The connect to the target runs on the relay thread. If it fails, the client is
                // closed.
                if (nServer >= 0 &&
                    connect(nServer, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
                {
                    m_vecPairs.push_back({nClient, nServer});
                    ++m_nConnections;
                }
                else
                {
                    close(nClient);
                    if (nServer >= 0)
                        close(nServer);
                }
            }
        }
        bool bCut = false;
        // A pair accepted just now was not polled yet.
        const size_t nPolled = (vecPoll.size() - 2) / 2;
        for (size_t i = 0; i < nPolled && !bCut; ++i)
        {
            // The pair is copied because it may be erased below.
            const CPair pair = m_vecPairs[i];
            const pollfd& client = vecPoll[2 + 2 * i];
            const pollfd& server = vecPoll[3 + 2 * i];
            bool bClosed = false;
            if (client.revents & (POLLIN | POLLHUP | POLLERR))
            {
                const ssize_t n = read(pair.nClient, buf, sizeof(buf));
                // End of file, a read error or a short write closes the pair. Each round reads at
                // most one buffer per direction.
                bClosed = n <= 0 || write(pair.nServer, buf, static_cast<size_t>(n)) != n;
                if (n > 0 && (m_cbFromClients += static_cast<uint64_t>(n)) > m_cbCutAt)
                {
                    // The threshold is disarmed, so one call to CutAfterClientBytes cuts only
                    // once.
                    m_cbCutAt = UINT64_MAX;
                    bCut = true;
                }
            }
            if (!bClosed && (server.revents & (POLLIN | POLLHUP | POLLERR)))
            {
                const ssize_t n = read(pair.nServer, buf, sizeof(buf));
                bClosed = n <= 0 || write(pair.nClient, buf, static_cast<size_t>(n)) != n;
            }
            if (bClosed)
            {
                close(pair.nClient);
                close(pair.nServer);
                m_vecPairs.erase(m_vecPairs.begin() + static_cast<std::ptrdiff_t>(i));
                break; // the poll entries no longer match: poll again
            }
        }
        if (bCut)
        {
            // Refusing is switched on before the pairs close, so the client's reconnect is
            // refused.
            if (m_bRefuseAfterCut)
                m_bRefuse = true;
            ClosePairs();
        }
    }
}

} // namespace vt::test

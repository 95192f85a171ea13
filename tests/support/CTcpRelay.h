#pragma once
// A relay on 127.0.0.1 between a client and a server, for tests that need the network to stall
// or break under a client: what the server sends can be held back, and every connection cut.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vt::test
{

/// Passes bytes both ways between the clients that connect to Port() and nTargetPort on
/// 127.0.0.1, on a thread of its own; TLS passes through untouched.
class CTcpRelay
{
public:
    explicit CTcpRelay(int nTargetPort);
    ~CTcpRelay();
    CTcpRelay(const CTcpRelay&) = delete;
    CTcpRelay& operator=(const CTcpRelay&) = delete;

    /// The port clients connect to (0 when the relay could not listen).
    int Port() const { return m_nPort; }
    /// Holds back (true) or passes again (false) what the server sends: a server that stalls.
    void Stall(bool bStall) { m_bStall = bStall; }
    /// Closes every connection now; new ones are taken as before unless bRefuse, after
    /// which each new connection is closed at once (a server gone).
    void CutAll(bool bRefuse = false);
    /// Cuts every connection once the clients have sent more than cbMore further bytes from
    /// now on (for instance in the middle of an APPEND); with bRefuse, as CutAll(true).
    void CutAfterClientBytes(uint64_t cbMore, bool bRefuse = false);
    /// Takes new connections again after a refusing cut.
    void Accept() { m_bRefuse = false; }
    /// Bytes the clients sent so far, and connections taken.
    uint64_t ClientBytes() const { return m_cbFromClients; }
    int Connections() const { return m_nConnections; }

private:
    struct CPair
    {
        int nClient = -1;
        int nServer = -1;
    };
    void Run();
    void ClosePairs();

    int m_nTargetPort;
    int m_nListen = -1;
    int m_nPort = 0;
    int m_nWake[2] = {-1, -1};
    std::atomic<bool> m_bStall{false};
    std::atomic<bool> m_bRefuse{false};
    std::atomic<bool> m_bCutNow{false};
    std::atomic<bool> m_bRefuseAfterCut{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_cbFromClients{0};
    std::atomic<uint64_t> m_cbCutAt{UINT64_MAX};
    std::atomic<int> m_nConnections{0};
    std::vector<CPair> m_vecPairs; // the relay thread's own
    std::thread m_thread;
};

} // namespace vt::test

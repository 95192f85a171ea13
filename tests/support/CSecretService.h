#pragma once
// A desktop keyring of its own for a test: a private D-Bus session bus with gnome-keyring's
// Secret Service on it, unlocked, its keyrings in a scratch folder.
#include <string>
#include <sys/types.h>
#include <vector>

namespace vt::test
{

/// dbus-daemon and gnome-keyring-daemon (secrets only), with this process's session bus
/// (DBUS_SESSION_BUS_ADDRESS) and data folders pointed at them, for the rest of the process:
/// GLib ends a process whose session bus goes away, and the keyring library keeps its
/// connection. Both daemons end with the process. A failure to start is recorded in the test.
class CSecretService
{
public:
    /// The one keyring of the process, started on first use.
    static CSecretService& Shared();
    ~CSecretService();
    CSecretService(const CSecretService&) = delete;
    CSecretService& operator=(const CSecretService&) = delete;

    bool IsRunning() const { return m_bRunning; }

private:
    CSecretService();
    bool Start();
    static pid_t Spawn(const std::vector<std::string>& vecArgs, int fdIn, int fdOut);

    std::string m_strDir;
    pid_t m_pidBus = -1;
    pid_t m_pidKeyring = -1;
    bool m_bRunning = false;
};

} // namespace vt::test

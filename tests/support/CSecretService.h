#pragma once
// A desktop keyring of its own for a test: a private D-Bus session bus with gnome-keyring's
// Secret Service on it, unlocked, its keyrings in a scratch folder.
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vt::test
{

/// Starts dbus-daemon and gnome-keyring-daemon (secrets only) and points this process's session
/// bus (DBUS_SESSION_BUS_ADDRESS) and data folders at them; stops both and puts the environment
/// back when it goes. A failure to start is recorded in the test.
class CSecretService
{
public:
    CSecretService();
    ~CSecretService();
    CSecretService(const CSecretService&) = delete;
    CSecretService& operator=(const CSecretService&) = delete;

    bool IsRunning() const { return m_bRunning; }
    /// The folder that holds the keyring files.
    std::string KeyringDir() const { return m_strDir + "/data/keyrings"; }

private:
    bool Start();
    void SetEnv(const char* pszName, const std::string& strValue);
    static pid_t Spawn(const std::vector<std::string>& vecArgs, int fdIn, int fdOut);

    std::string m_strDir;
    pid_t m_pidBus = -1;
    pid_t m_pidKeyring = -1;
    bool m_bRunning = false;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_vecOldEnv;
};

} // namespace vt::test

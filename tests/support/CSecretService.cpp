#include "tests/support/CSecretService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vt::test
{
namespace
{
// The login keyring's own password; only this test's keyring knows it.
constexpr const char* kKeyringPassword = "test-keyring";

bool IsNameOwned(const std::string& strName)
{
    const std::string strCommand =
        "dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:" +
        strName + " 2>/dev/null | grep -q 'boolean true'";
    return std::system(strCommand.c_str()) == 0;
}
} // namespace

CSecretService& CSecretService::Shared()
{
    static CSecretService s_service;
    if (!s_service.m_bRunning)
        ADD_FAILURE() << "no Secret Service could be started (dbus-daemon, gnome-keyring-daemon: "
                         "scripts/install-deps.sh installs them)";
    return s_service;
}

CSecretService::CSecretService()
{
    m_bRunning = Start();
}

CSecretService::~CSecretService()
{
    // The daemons are not stopped here: they go with the process (their parent-death signal),
    // after everything that holds a connection to them.
    if (!m_strDir.empty())
        std::filesystem::remove_all(m_strDir);
}

pid_t CSecretService::Spawn(const std::vector<std::string>& vecArgs, int fdIn, int fdOut)
{
    std::vector<char*> vecArgv;
    for (const std::string& str : vecArgs)
        vecArgv.push_back(const_cast<char*>(str.c_str()));
    vecArgv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Gone with the test process, even when it crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int fdNull = open("/dev/null", O_RDWR);
        dup2(fdIn >= 0 ? fdIn : fdNull, 0);
        dup2(fdOut >= 0 ? fdOut : fdNull, 1);
        dup2(fdNull, 2);
        execvp(vecArgv[0], vecArgv.data());
        _exit(127);
    }
    return pid;
}

bool CSecretService::Start()
{
    char szDir[] = "/tmp/vt-keyring-XXXXXX";
    if (!mkdtemp(szDir))
        return false;
    m_strDir = szDir;
    std::filesystem::create_directories(m_strDir + "/data");
    std::filesystem::create_directories(m_strDir + "/run");
    chmod((m_strDir + "/run").c_str(), 0700);

    const std::string strAddress = "unix:path=" + m_strDir + "/bus";
    m_pidBus = Spawn({"dbus-daemon", "--session", "--nofork", "--address=" + strAddress}, -1, -1);
    if (m_pidBus <= 0)
        return false;
    for (int i = 0; i < 250 && !std::filesystem::exists(m_strDir + "/bus"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    setenv("DBUS_SESSION_BUS_ADDRESS", strAddress.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_strDir + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_strDir + "/run").c_str(), 1);
    // Whichever desktop the developer runs, the keyring library goes to the Secret Service.
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);

    // --unlock reads the login keyring's password from standard input and makes that keyring.
    // Close-on-exec, so that the daemon's end of the pipe is its standard input alone and it
    // sees the end of the password.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    m_pidKeyring = Spawn(
        {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, fds[0], -1);
    close(fds[0]);
    const std::string strPassword = kKeyringPassword;
    const bool bWritten = write(fds[1], strPassword.data(), strPassword.size()) ==
                          static_cast<ssize_t>(strPassword.size());
    close(fds[1]);
    if (m_pidKeyring <= 0 || !bWritten)
        return false;
    for (int i = 0; i < 250; ++i)
    {
        if (IsNameOwned("org.freedesktop.secrets"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace vt::test

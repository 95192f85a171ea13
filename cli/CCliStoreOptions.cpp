/*
 * Registers the store options, whose lambdas write into a CStoreOptions, and turns those options
 * into an opened store namespace. Opening first asks for an IMAP password on the terminal when
 * nothing else supplies one, then creates and initialises the namespace and prints any failure
 * with its store detail. Without --store, the identities file decides the store, its password
 * command and the archive folder.
 */
#include "cli/CCliStoreOptions.h"

#include "cli/CCliCommand.h"
#include "cli/CCliFormat.h"

#include "store/CIdentities.h"
#include "store/CStoreLocation.h"
#include "store/CStorePtr.h"

#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

void CCliStoreOptions::AddTo(CLI::App* pApp, CStoreOptions* pOptions)
{
    CCliCommand::AddValue(pApp, "--store", "DIR|URL",
                          "open the Maildir at DIR (default: the current identity's\n"
                          "store from ~/.config/Brannick/Identities.conf, else\n"
                          "$MAILDIR, else ~/Maildir); imaps://USER@HOST[:PORT]/\n"
                          "opens an IMAP account over TLS (port 993 by default);\n"
                          "imap://USER@HOST[:PORT]/ uses STARTTLS on port 143, and\n"
                          "without it only a server on 127.0.0.1 or ::1 is spoken to",
                          "--store needs a directory or an imap:// or imaps:// address",
                          [pOptions](const std::string& strValue)
                          { pOptions->m_strStore = strValue; });
    CCliCommand::AddValue(pApp, "--password-command", "CMD",
                          "run CMD with the shell; the first line it prints is the\n"
                          "password (default: the identity's PasswordCommand, else a\n"
                          "prompt without echo when standard input is a terminal)",
                          "--password-command needs a command",
                          [pOptions](const std::string& strValue)
                          { pOptions->m_strPasswordCommand = strValue; });
    CCliCommand::AddValue(pApp, "--fingerprint", "HEX",
                          "accept the server certificate with this SHA-256\n"
                          "fingerprint even when it cannot be verified",
                          "--fingerprint needs a SHA-256 fingerprint",
                          [pOptions](const std::string& strValue)
                          { pOptions->m_strFingerprint = strValue; });
    CCliCommand::AddValue(
        pApp, "--ca-file", "FILE", "trust the certificates in FILE (PEM) besides the system's",
        "--ca-file needs a file of certificates",
        [pOptions](const std::string& strValue) { pOptions->m_strCaFile = strValue; });
    // Kept in a string so the lambda can hold a copy and throw the same reason the option gives
    // for a missing value.
    const std::string strTimeoutNeeds = "--timeout needs a number of seconds (1 to 3600)";
    CCliCommand::AddValue(pApp, "--timeout", "SECONDS",
                          "longest wait for the server at any step (default 30)", strTimeoutNeeds,
                          [pOptions, strTimeoutNeeds](const std::string& strValue)
                          {
                              // Digits are read by hand: "45" gives 45; "3601" gives 3601 and is
                              // refused; a digit after the value passes 3600, or any non-digit as
                              // in "4s", sets -1; an empty value stays 0. Each of these fails the
                              // range check.
                              int nSeconds = 0;
                              for (char c : strValue)
                                  nSeconds = c >= '0' && c <= '9' && nSeconds <= 3600
                                                 ? nSeconds * 10 + (c - '0')
                                                 : -1;
                              if (nSeconds < 1 || nSeconds > 3600)
                                  throw CCliUsageError(strTimeoutNeeds);
                              pOptions->m_nTimeoutSeconds = nSeconds;
                          });
}

void CCliStoreOptions::AskPassword(CStoreOptions* pOptions, std::ostream& err)
{
    // A password or command already given means no prompt.
    if (!pOptions->m_strPassword.empty() || !pOptions->m_strPasswordCommand.empty())
        return;
    std::string strStore = pOptions->m_strStore;
    // Without --store the current identity decides: an unreadable identities file, no current
    // identity or an identity with its own PasswordCommand means no prompt.
    if (strStore.empty())
    {
        CIdentities identities(pOptions->m_strIdentitiesPath.empty()
                                   ? CIdentities::DefaultPath()
                                   : pOptions->m_strIdentitiesPath);
        if (FAILED(identities.Load()))
            return;
        const CIdentity* pIdentity = identities.GetCurrent();
        if (!pIdentity || !pIdentity->m_strPasswordCommand.empty())
            return;
        strStore = identities.GetCurrentStore();
    }
    const CStoreLocation location = CStoreLocation::Parse(strStore);
    // Only an IMAP store is asked for, and only when standard input is a terminal someone can type
    // at.
    if (location.kind != CStoreLocation::EKind::Imap || !isatty(STDIN_FILENO))
        return;
    // The prompt goes to err, apart from the command's results on standard output.
    err << "Password for " << location.strUser << "@" << location.strHost << ": " << std::flush;
    termios old{};
    // If the terminal settings cannot be read, the line is read with echo as it is.
    const bool bTerm = tcgetattr(STDIN_FILENO, &old) == 0;
    if (bTerm)
    {
        termios quiet = old;
        // Only ECHO is cleared, so line editing and Enter still work; TCSAFLUSH drops input typed
        // before the prompt.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::getline(std::cin, pOptions->m_strPassword);
    // The saved settings are put back even when getline reached end of input.
    if (bTerm)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The newline typed with Enter was not echoed, so one is written here.
    err << "\n";
}

HRESULT CCliStoreOptions::OpenNamespace(CStoreOptions* pOptions, std::ostream& err,
                                        IStoreNamespace** ppNamespace)
{
    AskPassword(pOptions, err);
    CStorePtr<IStoreNamespace> pNamespace;
    // Creation and initialisation share one failure path, so both print "Error initializing"; when
    // creation fails the pointer may be null, which ErrorDetailOf accepts.
    HRESULT hr = CreateStoreNamespace(pNamespace.Put(), pOptions);
    if (SUCCEEDED(hr))
        hr = pNamespace->Initialize(nullptr, 0);
    if (FAILED(hr))
    {
        err << "Error initializing IStoreNamespace: " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return hr;
    }
    *ppNamespace = pNamespace.Detach();
    return S_OK;
}

HRESULT CCliStoreOptions::OpenNamespaceStepwise(CStoreOptions* pOptions, std::ostream& err,
                                                IStoreNamespace** ppNamespace)
{
    AskPassword(pOptions, err);
    CStorePtr<IStoreNamespace> pNamespace;
    HRESULT hr = CreateStoreNamespace(pNamespace.Put(), pOptions);
    // A creation failure is reported on its own, and Initialize is not tried.
    if (FAILED(hr))
    {
        err << "Error creating IStoreNamespace: " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return hr;
    }
    hr = pNamespace->Initialize(nullptr, 0);
    if (FAILED(hr))
    {
        err << "Error initializing IStoreNamespace: " << CCliFormat::Hex(hr) << "\n"
            << CCliFormat::ErrorDetailOf(hr, pNamespace.Get());
        return hr;
    }
    *ppNamespace = pNamespace.Detach();
    return S_OK;
}

std::string CCliStoreOptions::EffectiveStore(const CStoreOptions& options)
{
    std::string strStore = options.m_strStore;
    if (strStore.empty())
    {
        CIdentities identities(options.m_strIdentitiesPath.empty() ? CIdentities::DefaultPath()
                                                                   : options.m_strIdentitiesPath);
        // Load's result is not checked; the store then is whatever GetCurrentStore gives.
        identities.Load();
        strStore = identities.GetCurrentStore();
    }
    // Restore compares each record's store and the opened store through this result, so two
    // spellings of one store match.
    return CIdentities::NormalStore(strStore);
}

std::string CCliStoreOptions::IdentityArchive(const CStoreOptions& options)
{
    CIdentities identities(options.m_strIdentitiesPath.empty() ? CIdentities::DefaultPath()
                                                               : options.m_strIdentitiesPath);
    // Only S_OK counts as loaded; any other result, failing or not, gives no archive.
    if (identities.Load() != S_OK)
        return {};
    const CIdentity* pIdentity = nullptr;
    if (options.m_strStore.empty())
        pIdentity = identities.GetCurrent();
    else
    {
        // The loop does not stop at a match, so when several identities name the same store the
        // last one wins; both sides are home-expanded so a "~/" spelling matches its full path.
        for (const CIdentity& identity : identities.GetIdentities())
        {
            if (CIdentities::ExpandHome(identity.m_strStore) ==
                CIdentities::ExpandHome(options.m_strStore))
                pIdentity = &identity;
        }
    }
    // No identity found gives an empty string.
    return pIdentity ? CIdentities::ExpandHome(pIdentity->m_strArchive) : std::string();
}

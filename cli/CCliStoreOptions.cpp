#include "cli/CCliStoreOptions.h"

#include "cli/CCliFormat.h"

#include "store/CIdentities.h"
#include "store/CStoreLocation.h"
#include "store/CStorePtr.h"

#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

namespace
{
struct COption
{
    const char* pszName;
    const char* pszNeeds; ///< the usage text for a missing value
};

const COption OPTIONS[] = {
    {"--store", "--store needs a directory or an imap:// or imaps:// address"},
    {"--password-command", "--password-command needs a command"},
    {"--fingerprint", "--fingerprint needs a SHA-256 fingerprint"},
    {"--ca-file", "--ca-file needs a file of certificates"},
    {"--timeout", "--timeout needs a number of seconds (1 to 3600)"},
};

const COption* Find(const std::string& strArg, bool* pbInline)
{
    for (const COption& option : OPTIONS)
    {
        const std::string strName = option.pszName;
        if (strArg == strName || strArg.starts_with(strName + "="))
        {
            *pbInline = strArg.size() > strName.size();
            return &option;
        }
    }
    return nullptr;
}
} // namespace

bool CCliStoreOptions::TakesValue(const std::string& strArg)
{
    bool bInline = false;
    return Find(strArg, &bInline) && !bInline;
}

bool CCliStoreOptions::Take(const std::vector<std::string>& vecArgs, size_t* pi,
                            CStoreOptions* pOptions, std::string* pstrError)
{
    const std::string& strArg = vecArgs[*pi];
    bool bInline = false;
    const COption* pOption = Find(strArg, &bInline);
    if (!pOption)
        return false;
    std::string strValue;
    if (bInline)
        strValue = strArg.substr(std::string(pOption->pszName).size() + 1);
    else if (*pi + 1 < vecArgs.size())
        strValue = vecArgs[++*pi];
    if (strValue.empty())
    {
        *pstrError = pOption->pszNeeds;
        return true;
    }
    const std::string strName = pOption->pszName;
    if (strName == "--store")
        pOptions->m_strStore = strValue;
    else if (strName == "--password-command")
        pOptions->m_strPasswordCommand = strValue;
    else if (strName == "--fingerprint")
        pOptions->m_strFingerprint = strValue;
    else if (strName == "--ca-file")
        pOptions->m_strCaFile = strValue;
    else
    {
        int nSeconds = 0;
        for (char c : strValue)
            nSeconds = c >= '0' && c <= '9' && nSeconds <= 3600 ? nSeconds * 10 + (c - '0') : -1;
        if (nSeconds < 1 || nSeconds > 3600)
            *pstrError = pOption->pszNeeds;
        else
            pOptions->m_nTimeoutSeconds = nSeconds;
    }
    return true;
}

void CCliStoreOptions::AskPassword(CStoreOptions* pOptions, std::ostream& err)
{
    if (!pOptions->m_strPassword.empty() || !pOptions->m_strPasswordCommand.empty())
        return;
    std::string strStore = pOptions->m_strStore;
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
    if (location.kind != CStoreLocation::EKind::Imap || !isatty(STDIN_FILENO))
        return;
    err << "Password for " << location.strUser << "@" << location.strHost << ": " << std::flush;
    termios old{};
    const bool bTerm = tcgetattr(STDIN_FILENO, &old) == 0;
    if (bTerm)
    {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::getline(std::cin, pOptions->m_strPassword);
    if (bTerm)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    err << "\n";
}

HRESULT CCliStoreOptions::OpenNamespace(CStoreOptions* pOptions, std::ostream& err,
                                        IStoreNamespace** ppNamespace)
{
    AskPassword(pOptions, err);
    CStorePtr<IStoreNamespace> pNamespace;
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

std::string CCliStoreOptions::EffectiveStore(const CStoreOptions& options)
{
    std::string strStore = options.m_strStore;
    if (strStore.empty())
    {
        CIdentities identities(options.m_strIdentitiesPath.empty() ? CIdentities::DefaultPath()
                                                                   : options.m_strIdentitiesPath);
        identities.Load();
        strStore = identities.GetCurrentStore();
    }
    return CIdentities::NormalStore(strStore);
}

std::string CCliStoreOptions::IdentityArchive(const CStoreOptions& options)
{
    CIdentities identities(options.m_strIdentitiesPath.empty() ? CIdentities::DefaultPath()
                                                               : options.m_strIdentitiesPath);
    if (identities.Load() != S_OK)
        return {};
    const CIdentity* pIdentity = nullptr;
    if (options.m_strStore.empty())
        pIdentity = identities.GetCurrent();
    else
    {
        for (const CIdentity& identity : identities.GetIdentities())
        {
            if (CIdentities::ExpandHome(identity.m_strStore) ==
                CIdentities::ExpandHome(options.m_strStore))
                pIdentity = &identity;
        }
    }
    return pIdentity ? CIdentities::ExpandHome(pIdentity->m_strArchive) : std::string();
}

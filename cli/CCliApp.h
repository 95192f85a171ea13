// The commands of trimlet-cli, callable without a process.
#pragma once

#include "store/IStoreNamespace.h"

#include <ostream>
#include <string>
#include <vector>

/// Runs trimlet-cli command lines against the store library.
class CCliApp
{
public:
    /// Exit statuses.
    static constexpr int EXIT_OK = 0;
    static constexpr int EXIT_STORE_ERROR = 1;
    static constexpr int EXIT_USAGE = 2;

    /// Runs one command line (arguments without the program name), writing results to out and
    /// errors to err. Returns EXIT_OK, EXIT_STORE_ERROR (the store failed; the HRESULT is
    /// printed) or EXIT_USAGE (bad arguments; a short reason and "--help" hint are printed).
    /// Options may stand anywhere on the line, before the command's name as well as after it;
    /// "--" ends them.
    int Run(const std::vector<std::string>& vecArgs, std::ostream& out, std::ostream& err);

    /// Whether str is a folder or message id: digits only, at most 4294967295.
    static bool ParseId(const std::string& str, DWORD* pdw);

    /// Finds a folder by id or by its path of names joined by "/" ("Inbox/Sub"); several
    /// folders of one name are tried in store order. STG_E_FILENOTFOUND when there is none.
    static HRESULT ResolveFolder(IStoreNamespace* pNamespace, const std::string& strFolder,
                                 DWORD* pdwId);
    /// Finds a message of pFolder by its stable key (as 'list' prints it), or by an id as 'list'
    /// printed it in this run of the program (a number). STG_E_FILENOTFOUND when there is none.
    static HRESULT ResolveMessage(IStoreFolder* pFolder, const std::string& strMessage,
                                  DWORD* pdwId);
};

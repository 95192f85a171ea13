// The command line's options that say which store to open and how to log in to a server.
#pragma once

#include "store/StoreNamespace.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace CLI
{
class App;
} // namespace CLI

/// Options shared by every command: --store, and for an IMAP account --password-command,
/// --fingerprint, --ca-file and --timeout. The password itself is never an argument.
class CCliStoreOptions
{
public:
    /// Adds --store, --password-command, --fingerprint, --ca-file and --timeout to pApp, read
    /// into *pOptions; a missing or bad value is refused with the reason the option names.
    static void AddTo(CLI::App* pApp, CStoreOptions* pOptions);

    /// For an IMAP store without a password command (neither given nor in the identity),
    /// asks for the password on the terminal without echo when standard input is one.
    static void AskPassword(CStoreOptions* pOptions, std::ostream& err);

    /// The archive folder of the identity whose store the command opens (the current identity
    /// without --store, else the identity with that Store), "~/" expanded; empty when none.
    static std::string IdentityArchive(const CStoreOptions& options);

    /// The store the command opens, as the archive's manifest names it: --store, else the
    /// current identity's store; "~/" expanded and a folder made absolute, so that one store
    /// always has one name.
    static std::string EffectiveStore(const CStoreOptions& options);

    /// Asks for the password when needed (AskPassword), then makes and initialises the store's
    /// namespace into *ppNamespace. On failure the error and its details are printed to err.
    static HRESULT OpenNamespace(CStoreOptions* pOptions, std::ostream& err,
                                 IStoreNamespace** ppNamespace);
    /// The same, but a namespace that cannot be made is told apart from one that does not open
    /// ("Error creating" or "Error initializing IStoreNamespace"), as folders, list and show
    /// always told them.
    static HRESULT OpenNamespaceStepwise(CStoreOptions* pOptions, std::ostream& err,
                                         IStoreNamespace** ppNamespace);
};

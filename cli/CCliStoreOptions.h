// The command line's options that say which store to open and how to log in to a server.
#pragma once

#include "store/StoreNamespace.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

/// Options shared by every command: --store, and for an IMAP account --password-command,
/// --fingerprint, --ca-file and --timeout. The password itself is never an argument.
class CCliStoreOptions
{
public:
    /// Whether the option strName takes a value (as the next argument or after "=").
    static bool TakesValue(const std::string& strArg);

    /// Reads the store option at vecArgs[*pi] (moving *pi past its value) into *pOptions.
    /// Returns false when vecArgs[*pi] is no store option; *pstrError is set when it is one
    /// with a missing or bad value.
    static bool Take(const std::vector<std::string>& vecArgs, size_t* pi, CStoreOptions* pOptions,
                     std::string* pstrError);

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
};

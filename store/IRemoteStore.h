// What the window asks of a store that lives on a server, beyond the store interface.
#pragma once

#include "store/CPeerCertificate.h"
#include "store/StoreNamespace.h"

#include <functional>

/// Implemented by the namespaces of network stores; the layers above the store reach it with a
/// dynamic_cast from IStoreNamespace, so that they never name a back end.
class IRemoteStore
{
public:
    /// After Initialize failed with STORE_E_CERTIFICATE: the certificate that was refused
    /// (HasCertificate() false when none was sent or TLS was missing).
    virtual CPeerCertificate RefusedCertificate() const = 0;
    /// What cuts the connection under a command that waits for the server; callable from any
    /// thread while the namespace lives.
    virtual std::function<void()> Interrupter() const = 0;
    /// Forgets a connection that was interrupted; the next call connects anew.
    virtual void Abandon() = 0;
    /// The account Initialize opened, without the password: another namespace made from these
    /// options (with the password) reaches the same account whatever the identities say later.
    virtual const CStoreOptions& OpenedOptions() const = 0;

protected:
    ~IRemoteStore() = default;
};

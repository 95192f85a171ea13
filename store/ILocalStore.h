// What the window asks of a store on the local disk, beyond the store interface.
#pragma once

#include <string>

/// Implemented by the namespaces of stores in the file system.
class ILocalStore
{
public:
    /// The root Initialize opened (empty before).
    virtual std::string GetRootPath() const = 0;

protected:
    ~ILocalStore() = default;
};

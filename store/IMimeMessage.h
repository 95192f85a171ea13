// A stored message opened as a parsed message.
#pragma once

#include "store/IStoreUnknown.h"

/// A parsed stored message, only used for its flags.
class IMimeMessage : public IStoreUnknown
{
public:
    /// Sets *pdwFlags to the message's flags (IMF_ATTACHMENTS when some leaf part is an
    /// attachment). Returns S_OK, or E_POINTER for a null pointer.
    virtual HRESULT GetFlags(DWORD* pdwFlags) = 0;
};

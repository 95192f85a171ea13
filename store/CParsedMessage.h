// A stored message opened as a parsed message (IMimeMessage), for its attachment flag.
#pragma once

#include "store/CStoreObject.h"
#include "store/IMimeMessage.h"

#include <string_view>

/// The flags of one message, worked out from its text when it is opened.
class CParsedMessage : public CStoreObject<IMimeMessage>
{
public:
    /// Parses strText with the MIME library. Returns S_OK and a new object (refcount 1, the
    /// caller's) in *ppMessage, or E_OUTOFMEMORY when the text is too large to parse.
    static HRESULT Create(std::string_view strText, IMimeMessage** ppMessage);

    HRESULT GetFlags(DWORD* pdwFlags) override;

private:
    explicit CParsedMessage(DWORD dwFlags) : m_dwFlags(dwFlags) {}

    DWORD m_dwFlags;
};

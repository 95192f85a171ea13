// Reading a message stream to its end.
#pragma once

#include "store/IStream.h"

#include <string>

/// Appends everything pStream still has to *pstrOut, in reads of up to 65,535 bytes, NUL bytes
/// included. S_OK, or the failure of a read (what was read before it stays in *pstrOut).
HRESULT ReadWholeStream(IStream* pStream, std::string* pstrOut);

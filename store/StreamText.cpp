/*
 * Drains a stream by reading chunks into one reused buffer until a read fails or returns no bytes.
 */
#include "store/StreamText.h"

#include <vector>

HRESULT ReadWholeStream(IStream* pStream, std::string* pstrOut)
{
    std::vector<char> vecBuffer(65536);
    for (;;)
    {
        ULONG cbRead = 0;
        const HRESULT hr = pStream->Read(vecBuffer.data(), 65535, &cbRead);
        if (FAILED(hr))
            return hr;
        // A successful read of zero bytes marks the end of the stream.
        if (cbRead == 0)
            return S_OK;
        pstrOut->append(vecBuffer.data(), cbRead);
    }
}

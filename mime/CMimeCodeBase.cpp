/*
 * Implements the identity coding that subclasses override. SetInput records a borrowed input and a
 * direction, and GetOutputLength and GetOutput dispatch on that direction to the virtual methods.
 * The default methods report the input size and copy the input unchanged.
 */
#include "mime/CMimeCodeBase.h"

#include <algorithm>
#include <climits>
#include <cstring>

void CMimeCodeBase::SetInput(const char* data, int size, bool encoding)
{
    // A missing buffer is empty input, so no coding ever reads through a null pointer.
    const bool empty = data == nullptr || size <= 0;
    m_pInput = empty ? nullptr : data;
    m_nInputSize = empty ? 0 : size;
    m_bEncoding = encoding;
}

int CMimeCodeBase::GetOutputLength()
{
    return m_bEncoding ? GetEncodeLength() : GetDecodeLength();
}

int CMimeCodeBase::GetOutput(char* out, int max)
{
    return m_bEncoding ? Encode(out, max) : Decode(out, max);
}

int CMimeCodeBase::GetEncodeLength()
{
    return m_nInputSize;
}

int CMimeCodeBase::GetDecodeLength()
{
    return m_nInputSize;
}

int CMimeCodeBase::Encode(char* out, int max)
{
    return CopyInput(out, max);
}

int CMimeCodeBase::Decode(char* out, int max)
{
    return CopyInput(out, max);
}

int CMimeCodeBase::CopyInput(char* out, int max) const
{
    if (out == nullptr || max <= 0 || m_nInputSize <= 0)
        return 0;
    // Output is cut at max, so a short buffer receives a truncated copy rather than nothing.
    const int n = std::min(max, m_nInputSize);
    std::memcpy(out, m_pInput, static_cast<size_t>(n));
    return n;
}

int CMimeCodeBase::ClampLength(long long length)
{
    // For example, 3000000000 becomes -1, which callers treat as "cannot code".
    return length > INT_MAX ? kLengthTooLarge : static_cast<int>(length);
}

#pragma once

#include "mime/CMimeCodeBase.h"

#include <string>

// RFC 2047 encoded words. Encoding writes the whole input as one or more encoded words of at
// most 75 characters each, separated by single spaces; decoding turns every encoded word of a
// field value into raw bytes and keeps the rest of the value as it is.
class CMimeEncodedWord : public CMimeCodeBase
{
public:
    // Charset written before encoding (empty = the input is copied unchanged); after Decode,
    // the charset of the first encoded word met (empty if there was none).
    std::string m_strCharset;
    // 'B' or 'Q' (either case) chosen by the caller before encoding; any other value encodes
    // as Q. After Decode, the lower-case letter of the first encoded word met (unchanged when
    // there was none).
    int m_nEncoding = 'Q';

    // Upper bound of Encode's output (see CMimeCodeBase for the -1 contract).
    int GetEncodeLength() override;
    // Writes at most `max` bytes; returns the count.
    int Encode(char* out, int max) override;
    // Writes at most `max` bytes; returns the count. Never longer than the input.
    int Decode(char* out, int max) override;

private:
    bool IsBForm() const { return m_nEncoding == 'B' || m_nEncoding == 'b'; }
    int EncodeB(char* out, int max) const;
    int EncodeQ(char* out, int max) const;
    long long ExactBLength() const;
    long long ExactQLength() const;
};

#pragma once

#include "mime/CMimeCodeBase.h"

#include <string>

// RFC 2047 encoded words. Encoding writes the whole input as one or more encoded words of at
// most 75 characters each, separated by single spaces; decoding turns every encoded word of a
// field value into raw bytes and keeps the rest of the value as it is.
//
// A charset name so long that a 75-character word has no room for text (65 characters or more
// for B, 66 or more for Q) still encodes everything: each word then carries one base64 group
// (B) or one byte (Q) and is longer than 75 characters. Such names are not real charsets; the
// point is that the encoder neither divides by zero nor loops nor drops input.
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

    // Upper bound of Encode's output (see CMimeCodeBase for the -1 contract): the larger of
    // n + (charset length + 11) * (n / (68 - charset length) + 1) and the exact output length,
    // since the first alone undercounts the words of many values.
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

#pragma once

#include "mime/CMimeCodeBase.h"

// Base64 content coding. Decoding skips CR and LF and ends at the first other byte outside the
// alphabet ("=" and white space included).
class CMimeCodeBase64 : public CMimeCodeBase
{
public:
    // True: the encoder ends every 76-character line, and the output, with CR LF. The content
    // coding table turns it on; encoded words turn it off.
    bool m_bLineBreaks = true;

    // Upper bound of Encode's output (see CMimeCodeBase for the -1 contract).
    int GetEncodeLength() override;
    // Upper bound of Decode's output: input size * 3 / 4 + 2.
    int GetDecodeLength() override;
    // Writes at most `max` bytes; a full buffer ends the output early.
    int Encode(char* out, int max) override;
    // Writes at most `max` bytes.
    int Decode(char* out, int max) override;

    // Encodes [in, in + size) into at most `max` bytes of `out`; returns the count written.
    static int EncodeBytes(const char* in, int size, char* out, int max, bool lineBreaks);
    // Decodes [in, in + size) into at most `max` bytes of `out`; returns the count written.
    static int DecodeBytes(const char* in, int size, char* out, int max);
    // Encoded length without line breaks, ((size + 2) / 3) * 4, in 64 bits.
    static long long PlainLengthFor(long long size) { return (size + 2) / 3 * 4; }
};

#pragma once

#include "mime/CMimeCodeBase.h"

// Quoted-printable content coding: soft line breaks keep lines below 76 characters, hard line
// breaks of the input stay line breaks; decoding passes malformed escapes through.
class CMimeCodeQP : public CMimeCodeBase
{
public:
    // Upper bound of Encode's output (see CMimeCodeBase for the -1 contract).
    int GetEncodeLength() override;
    // Writes at most `max` bytes; an escape that no longer fits is left out.
    int Encode(char* out, int max) override;
    // Writes at most `max` bytes; a "=" with fewer than two bytes after it ends decoding.
    int Decode(char* out, int max) override;

    // Decodes [in, in + size) into at most `max` bytes of `out`; with `underscoreIsSpace` every
    // "_" gives a space (the Q form of encoded words). Returns the count written.
    static int DecodeBytes(const char* in, int size, char* out, int max, bool underscoreIsSpace);
    // The length formula for `size` bytes of which `notAlnum` are not letters or digits, in 64
    // bits so that callers can check it against the int range.
    static long long EncodeLengthFor(long long size, long long notAlnum);
    // Number of bytes of [in, in + size) that are not ASCII letters or digits.
    static long long CountNotAlnum(const char* in, int size);
};

#pragma once

// One-use coding object: the caller gives it an input and a direction, asks for the output
// length, lets it write into a buffer of that size and destroys it. The base class is the
// identity coding ("7bit", "8bit", "binary" and every name the library does not know).
//
// Length contract: GetEncodeLength/GetDecodeLength/GetOutputLength are true upper bounds of
// what Encode/Decode/GetOutput write for the current input. When that bound does not fit in an
// int the result is -1 (kLengthTooLarge); callers must treat a negative length as "cannot code"
// and not allocate from it.
//
// Buffer contract: Encode/Decode/GetOutput write at most `max` bytes to `out` and return the
// number written (0 for a null `out` or `max` <= 0). The input is read only within
// [m_pInput, m_pInput + m_nInputSize); no trailing NUL is needed or read.
class CMimeCodeBase
{
public:
    static constexpr int kLengthTooLarge = -1;

    CMimeCodeBase() = default;
    virtual ~CMimeCodeBase() = default;

    // Sets the input (not owned; must stay alive while the object codes) and the direction
    // (true = encode, bytes to text). A null pointer or a negative size counts as empty input.
    void SetInput(const char* data, int size, bool encoding);

    // GetEncodeLength() when encoding, GetDecodeLength() when decoding.
    int GetOutputLength();
    // Encode() when encoding, Decode() when decoding.
    int GetOutput(char* out, int max);

    // Upper bound of what Encode writes; identity: the input size.
    virtual int GetEncodeLength();
    // Upper bound of what Decode writes; identity: the input size.
    virtual int GetDecodeLength();
    // Writes the coded input, at most `max` bytes; returns the count. Identity: a plain copy.
    virtual int Encode(char* out, int max);
    // Writes the decoded input, at most `max` bytes; returns the count. Identity: a plain copy.
    virtual int Decode(char* out, int max);

protected:
    // Identity copy of min(max, input size) bytes, shared by subclasses for pass-through cases.
    int CopyInput(char* out, int max) const;
    // Narrows a 64-bit length to the int result contract (kLengthTooLarge when it does not fit).
    static int ClampLength(long long length);

    const char* m_pInput = nullptr; // not owned
    int m_nInputSize = 0;
    bool m_bEncoding = false;
};

#pragma once

#include "mime/CMimeCodeBase.h"

#include <string>

// Coding of one header field value: decoding turns all encoded words into the raw bytes of
// their charset; encoding re-encodes the words that hold 8-bit bytes as encoded words in
// m_strCharset (an empty charset copies the value unchanged). Subclasses only decide where
// words end and where structured fields may be folded. White space between two words that
// both need encoding is encoded into the first of them, because decoders drop white space
// between encoded words.
class CFieldCodeBase : public CMimeCodeBase
{
public:
    // Charset to encode with (empty = copy unchanged); after Decode, the charset of the first
    // encoded word met (empty if there was none).
    std::string m_strCharset;

    // Upper bound of Encode's output (see CMimeCodeBase for the -1 contract).
    int GetEncodeLength() override;
    // Encodes the value word by word; at most `max` bytes; returns the count.
    int Encode(char* out, int max) override;
    // Decodes every encoded word of the value; at most `max` bytes; returns the count.
    int Decode(char* out, int max) override;

    // True for the list separators after which an encoded value is folded.
    virtual bool IsDelimiter(char ch);
    // Closer a value starts with: 0 = words end at white space and specials, 0xFF = one word.
    virtual int GetInitialCloser();
};

// Address lists: folded after "," and ":".
class CFieldCodeAddress : public CFieldCodeBase
{
public:
    bool IsDelimiter(char ch) override;
};

// Parameter lists (Content-Type, Content-Disposition): folded after ";".
class CFieldCodeParameter : public CFieldCodeBase
{
public:
    bool IsDelimiter(char ch) override;
};

// Unstructured text: the whole value is one word.
class CFieldCodeText : public CFieldCodeBase
{
public:
    int GetInitialCloser() override;
};

// Length of the next word of [p, p + len): it ends before white space or a special character,
// or, once an opening quote, "(" or "<" was met, at the matching closer. `closer` carries the
// pending closer (low byte compared) from word to word; `nonAscii` receives the count of bytes
// 0x80 and above in the word. Returns len at the end of the input; 0 for len <= 0.
int ScanWord(const char* p, int len, int& closer, int& nonAscii);

// Letter for an encoded word of `size` bytes of which `nonAscii` are 8-bit: 'B' when the Q form
// would be longer and more than a fifth of the bytes are 8-bit, else 'Q'.
int ChooseWordEncoding(int size, int nonAscii);

#pragma once

#include <cstdint>

// Character classes of the message model, one byte of bits per ASCII code.
// Bytes 0x80-0xFF carry no class bit.
enum : std::uint8_t
{
    CHAR_CONTROL = 0x01,  // 0x00-0x1F and 0x7F
    CHAR_SPACE = 0x02,    // space, TAB, LF, VT, FF, CR
    CHAR_ALNUM = 0x04,    // 0-9, A-Z, a-z
    CHAR_PUNCT = 0x10,    // printable, not alphanumeric, not space
    CHAR_SPECIAL = 0x20,  // " ( ) , : ; < = > @ [ \ ]
    CHAR_HEXDIGIT = 0x40, // 0-9, A-F (upper case only)
};

extern const std::uint8_t CharClassTable[128];

// Class bits of any byte; 0 for bytes 0x80 and above.
inline std::uint8_t CharClass(unsigned char ch)
{
    return ch < 0x80 ? CharClassTable[ch] : 0;
}

inline bool IsCharClass(unsigned char ch, std::uint8_t bits)
{
    return (CharClass(ch) & bits) != 0;
}

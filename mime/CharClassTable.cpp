/*
 * Builds the 128-entry class table at compile time. Classify gives each ASCII code its bits, the
 * constexpr Table runs it over codes 0 to 127, and the exported array copies those bytes eight at
 * a time through ROW. CharClass then reads a constant array and needs no start-up step.
 */
#include "mime/CharClassTable.h"

namespace
{
constexpr std::uint8_t Classify(int ch)
{
    std::uint8_t bits = 0;
    if (ch < 0x20 || ch == 0x7F)
        bits |= CHAR_CONTROL;
    // TAB, LF, VT, FF and CR lie in 0x09-0x0D, so they carry CHAR_SPACE as well as CHAR_CONTROL.
    if (ch == ' ' || (ch >= 0x09 && ch <= 0x0D))
        bits |= CHAR_SPACE;
    const bool digit = ch >= '0' && ch <= '9';
    const bool upper = ch >= 'A' && ch <= 'Z';
    const bool lower = ch >= 'a' && ch <= 'z';
    if (digit || upper || lower)
        bits |= CHAR_ALNUM;
    else if (ch > 0x20 && ch < 0x7F)
        bits |= CHAR_PUNCT;
    switch (ch)
    {
    case '"':
    case '(':
    case ')':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '@':
    case '[':
    case '\\':
    case ']':
        bits |= CHAR_SPECIAL;
        break;
    default:
        break;
    }
    // Lower-case a-f are left out, so "3f" does not count as hex here.
    if (digit || (ch >= 'A' && ch <= 'F'))
        bits |= CHAR_HEXDIGIT;
    return bits;
}

struct Table
{
    std::uint8_t bits[128];
    constexpr Table() : bits{}
    {
        for (int i = 0; i < 128; ++i)
            bits[i] = Classify(i);
    }
};

constexpr Table kTable;
} // namespace

const std::uint8_t CharClassTable[128] = {
#define ROW(b)                                                                                     \
    kTable.bits[b], kTable.bits[b + 1], kTable.bits[b + 2], kTable.bits[b + 3],                    \
        kTable.bits[b + 4], kTable.bits[b + 5], kTable.bits[b + 6], kTable.bits[b + 7]
    ROW(0),  ROW(8),  ROW(16), ROW(24), ROW(32), ROW(40),  ROW(48),  ROW(56),
    ROW(64), ROW(72), ROW(80), ROW(88), ROW(96), ROW(104), ROW(112), ROW(120),
#undef ROW
};
